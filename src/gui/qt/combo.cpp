// A read-only drop-down list: a non-editable QComboBox. The user's pick is
// taken from `activated`, which fires for every pick, also of the entry
// already shown; currentIndexChanged would miss that and would also fire for
// code's own changes. https://doc.qt.io/qt-6/qcombobox.html#activated
//
// A screen reader reads the list through the kit's own view of it, which
// Qt's differs from only in the name: on Linux Qt names a list by the entry
// it shows, and the list's name ("Formato") would never be heard; here the
// name is the one the kit was given, and the entry is the value. Orca 43
// finds no value in a Qt 6.4 list (it looks for a selected child, which Qt
// 6.4 does not report), so the entry shown is also the list's description,
// which Orca reads on focus; a change made with the arrow keys while the
// list is closed and has the focus is told with its text (reader_events.h),
// which Orca speaks.
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "gui/qt/accessible.h"
#include "gui/qt/control_native.h"
#include "gui/qt/frame_native.h"
#include "gui/qt/reader_events.h"
#include "gui/testing/driving.h"

namespace quillmere::gui {

namespace {

struct ComboNative final : Control::Native {
  ComboNative(QComboBox* c, ObservableText& bound, std::function<void()> on_pick)
      : Native(c), combo(c), value(bound), command(std::move(on_pick)) {}

  // A text that is no entry shows an empty box, as the value says nothing
  // the list could show. Changing the index emits no `activated`.
  void show(const std::string& text) {
    combo->setCurrentIndex(
        combo->findText(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchCaseSensitive));
  }

  void user_picked(int index) {
    run_guarded([&] {
      value.set_from_widget(combo->itemText(index).toStdString(), key);
      if (command) command();
    });
  }

  QComboBox* combo;
  ObservableText& value;
  std::size_t key = 0;
  std::function<void()> command;
};

ComboNative& native_of(const Combo& combo) {
  return static_cast<ComboNative&>(combo.native());
}

// One child, the list of entries the popup shows, whose selected entry a
// reader speaks as the value; the actions open and close the popup.
class ComboAccessible final : public QAccessibleWidget, public KitView {
 public:
  explicit ComboAccessible(QWidget& widget) : QAccessibleWidget(&widget, QAccessible::ComboBox) {}

  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == combo()->view() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text type) const override {
    switch (type) {
      case QAccessible::Value:
        return combo()->currentText();
      case QAccessible::Accelerator:
        return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
      default:
        return QAccessibleWidget::text(type);
    }
  }

  // The caption lives in another frame than the list: Qt looks for a
  // label among the list's siblings only.
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    if (match & QAccessible::Label) {
      if (QLabel* caption = caption_of(*combo())) {
        QAccessibleInterface* label = QAccessible::queryAccessibleInterface(caption);
        const bool listed = std::any_of(found.begin(), found.end(),
                                        [label](const auto& r) { return r.first == label; });
        if (label != nullptr && !listed) found.append({label, QAccessible::Label});
      }
    }
    return found;
  }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  QString localizedActionDescription(const QString& action) const override {
    if (action == showMenuAction() || action == pressAction()) {
      return QComboBox::tr("Open the combo box selection popup");
    }
    return {};
  }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) return;
    if (combo()->view()->isVisible()) {
      combo()->hidePopup();
    } else {
      combo()->showPopup();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* make_combo_accessible(QWidget& widget) {
  return new ComboAccessible(widget);
}

// A pick in the open list follows the popup's closing at once, and the list
// has the focus back by then: a reader announces the list, entry and all,
// and the entry told again would be heard twice. True from the popup's
// closing until the events of that moment have been handled.
class PopupJustClosed final : public QObject {
 public:
  explicit PopupJustClosed(QComboBox& combo) : QObject(&combo) {
    combo.view()->window()->installEventFilter(this);
  }
  bool value = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide && !value) {
      value = true;
      QTimer::singleShot(0, this, [this] { value = false; });
    }
    return false;
  }
};

}  // namespace

Combo& Frame::add_combo(const Cell& cell, ObservableText& value, std::vector<std::string> entries,
                        std::function<void()> command) {
  auto* combo = new QComboBox(native_->widget);
  make_accessible_with(*combo, make_combo_accessible);
  combo->setEditable(false);
  for (const std::string& entry : entries) combo->addItem(QString::fromStdString(entry));
  auto native = std::make_unique<ComboNative>(combo, value, std::move(command));
  ComboNative* self = native.get();
  self->show(value.get());
  self->key = value.bind([self, guard = QPointer<QComboBox>(combo)](const std::string& text) {
    if (guard) self->show(text);
  });
  QObject::connect(combo, &QComboBox::activated, combo,
                   [self](int index) { self->user_picked(index); });
  const auto* popup_closed = new PopupJustClosed(*combo);
  const auto describe = [combo, popup_closed] {
    combo->setAccessibleDescription(combo->currentText());
    if (combo->hasFocus() && !popup_closed->value) tell_description(*combo, combo->currentText());
  };
  describe();
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo, describe);
  return native_->adopt<Combo>(cell, std::move(native));
}

std::string Combo::text() const {
  return native_of(*this).combo->currentText().toStdString();
}

std::vector<std::string> Combo::entries() const {
  const QComboBox& combo = *native_of(*this).combo;
  std::vector<std::string> all;
  for (int i = 0; i < combo.count(); ++i) all.push_back(combo.itemText(i).toStdString());
  return all;
}

bool testing::editable(const Combo& combo) {
  return native_of(combo).combo->isEditable();
}

void testing::pick(Combo& combo, std::size_t index) {
  ComboNative& self = native_of(combo);
  if (!self.combo->isEnabled() || index >= static_cast<std::size_t>(self.combo->count())) return;
  const int picked = static_cast<int>(index);
  self.combo->setCurrentIndex(picked);
  self.user_picked(picked);
}

}  // namespace quillmere::gui
