// A read-only drop-down list: a non-editable QComboBox. The user's pick is
// taken from `activated`, which fires for every pick, also of the entry
// already shown; currentIndexChanged would miss that and would also fire for
// code's own changes. https://doc.qt.io/qt-6/qcombobox.html#activated
#include <QComboBox>
#include <QPointer>

#include "platform/gui/qt/control_native.h"
#include "platform/gui/qt/frame_native.h"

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

}  // namespace

Combo& Frame::add_combo(const Cell& cell, ObservableText& value, std::vector<std::string> entries,
                        std::function<void()> command) {
  auto* combo = new QComboBox(native_->widget);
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

bool Combo::editable() const {
  return native_of(*this).combo->isEditable();
}

void Combo::user_pick(std::size_t index) {
  ComboNative& self = native_of(*this);
  if (!self.combo->isEnabled() || index >= static_cast<std::size_t>(self.combo->count())) return;
  const int picked = static_cast<int>(index);
  self.combo->setCurrentIndex(picked);
  self.user_picked(picked);
}

}  // namespace quillmere::gui
