#include "gui/qt/accessible.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>
#include <string>

#include "gui/qt/control_native.h"

namespace quillmere::gui {

namespace {

constexpr char kMakerProperty[] = "quillmere_accessible_maker";
constexpr char kRoleProperty[] = "quillmere_accessible_role";

class RoleView final : public QAccessibleWidget, public KitView {
 public:
  RoleView(QWidget& widget, QAccessible::Role role) : QAccessibleWidget(&widget, role) {}
};

// Qt makes a view of a widget the first time it reports a change of it,
// with a reader there or not, and keeps it; one made before the kit said
// how is dropped, so that the next question gets the kit's.
void replace_early_view(QWidget& widget) {
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&widget);
  if (view != nullptr && dynamic_cast<KitView*>(view) == nullptr) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(view));
  }
}

// Qt asks each factory once per class of the object's ancestry, the most
// derived first, and the factory installed last first of all: the kit's
// view is made on the first question, before Qt's own for QSlider or
// QComboBox.
QAccessibleInterface* kit_factory(const QString& class_name, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  if (class_name != QLatin1StringView(object->metaObject()->className())) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  const QVariant maker = object->property(kMakerProperty);
  if (maker.isValid()) return reinterpret_cast<AccessibleMaker>(maker.value<quintptr>())(*widget);
  const QVariant role = object->property(kRoleProperty);
  if (role.isValid()) return new RoleView(*widget, static_cast<QAccessible::Role>(role.toInt()));
  return nullptr;
}

}  // namespace

void make_accessible_with(QWidget& widget, AccessibleMaker maker) {
  widget.setProperty(kMakerProperty, QVariant::fromValue(reinterpret_cast<quintptr>(maker)));
  replace_early_view(widget);
}

void make_accessible_as(QWidget& widget, QAccessible::Role role) {
  widget.setProperty(kRoleProperty, static_cast<int>(role));
  replace_early_view(widget);
}

void install_accessible_factory() {
  QAccessible::installFactory(kit_factory);
}

// Asked only by a screen reader, and the window holds a few dozen widgets.
QLabel* caption_of(const QWidget& widget) {
  for (QLabel* label : widget.window()->findChildren<QLabel*>()) {
    if (label->buddy() == &widget) return label;
  }
  return nullptr;
}

void announce_value_change(QWidget& widget, const QVariant& value) {
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent event(&widget, value);
  QAccessible::updateAccessibility(&event);
}

// The name and description are the widget's own accessible texts, which
// Qt's views read and announce when they change. A caption becomes the
// label's buddy: Qt then reports the label as labelling the control, and
// the control as labelled by it.
// https://doc.qt.io/qt-6/qlabel.html#setBuddy
void Control::set_accessible_name(const std::string& name, const Label* caption) {
  QWidget& widget = *native_->widget;
  widget.setAccessibleName(QString::fromStdString(name));
  if (caption == nullptr) return;
  auto* label = qobject_cast<QLabel*>(caption->native().widget.data());
  if (label == nullptr) return;
  label->setBuddy(&widget);
}

void Control::set_accessible_description(const std::string& description) {
  const QString text = QString::fromStdString(description);
  QWidget& widget = *native_->widget;
  if (widget.accessibleDescription() != text) widget.setAccessibleDescription(text);
}

}  // namespace quillmere::gui
