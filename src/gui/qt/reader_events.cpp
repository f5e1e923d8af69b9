#include "gui/qt/reader_events.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QWidget>

namespace quillmere::gui {

namespace {

// Qt's own connection to the accessibility bus, by the name Qt gives it:
// what the kit sends on it comes from the application a reader already
// knows, so the reader finds the object the change is about.
// https://doc.qt.io/qt-6/qdbusconnection.html#QDBusConnection-1
QDBusConnection reader_bus() {
  return QDBusConnection(QStringLiteral("a11y"));
}

// Where Qt places an object on that bus: the application at the root, every
// other object under its id.
constexpr char kObjectPathPrefix[] = "/org/a11y/atspi/accessible/";
constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";

}  // namespace

// The signal as AT-SPI defines it: the property, two numbers unused here,
// the new value, and the application it comes from, as a bus name and the
// path of its root.
void tell_description(QWidget& widget, const QString& text) {
  if (!QAccessible::isActive()) return;
  QDBusConnection bus = reader_bus();
  if (!bus.isConnected()) return;
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&widget);
  if (view == nullptr) return;
  const QString path =
      QLatin1StringView(kObjectPathPrefix) + QString::number(QAccessible::uniqueId(view));
  QDBusMessage change = QDBusMessage::createSignal(
      path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
  QDBusArgument application;
  application.beginStructure();
  application << bus.baseService() << QDBusObjectPath(QLatin1StringView(kRootPath));
  application.endStructure();
  change << QStringLiteral("accessible-description") << 0 << 0
         << QVariant::fromValue(QDBusVariant(text)) << QVariant::fromValue(application);
  bus.send(change);
}

namespace {

QWidget* held_widget = nullptr;
QAccessible::UpdateHandler handler_before_hold = nullptr;

void hold_value_reports(QAccessibleEvent* event);

// A report the hold lets through goes where it would have gone without it:
// to the handler installed before, or, with none, to Qt's own bridge, which
// Qt reaches only while no handler is installed. Qt updates a table's view
// before it hands a report on, so a table's report would update it twice:
// none is made during a hold, as nothing but the held widget changes then.
void pass_on(QAccessibleEvent* event) {
  if (handler_before_hold != nullptr) {
    handler_before_hold(event);
    return;
  }
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(hold_value_reports);
}

void hold_value_reports(QAccessibleEvent* event) {
  if (event->type() == QAccessible::ValueChanged && event->object() == held_widget) return;
  pass_on(event);
}

}  // namespace

// https://doc.qt.io/qt-6/qaccessible.html#installUpdateHandler
ValueReportsHeld::ValueReportsHeld(QWidget& widget) : earlier_(held_widget) {
  if (earlier_ == nullptr)
    handler_before_hold = QAccessible::installUpdateHandler(hold_value_reports);
  held_widget = &widget;
}

ValueReportsHeld::~ValueReportsHeld() {
  held_widget = earlier_;
  if (held_widget == nullptr) QAccessible::installUpdateHandler(handler_before_hold);
}

}  // namespace quillmere::gui
