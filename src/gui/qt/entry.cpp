// A one-line entry: QLineEdit. textEdited fires for the user's changes only,
// never for setText, so code writing the bound value is never echoed back.
// https://doc.qt.io/qt-6/qlineedit.html#textEdited
#include <QLineEdit>
#include <QPointer>

#include "gui/qt/control_native.h"
#include "gui/qt/frame_native.h"
#include "gui/testing/driving.h"

namespace quillmere::gui {

namespace {

struct EntryNative final : Control::Native {
  EntryNative(QLineEdit* edit, ObservableText& bound) : Native(edit), value(bound) {}

  void user_edited(const QString& text) {
    run_guarded([&] { value.set_from_widget(text.toStdString(), key); });
  }

  ObservableText& value;
  std::size_t key = 0;
};

}  // namespace

Entry& Frame::add_entry(const Cell& cell, ObservableText& value) {
  auto* edit = new QLineEdit(QString::fromStdString(value.get()), native_->widget);
  auto native = std::make_unique<EntryNative>(edit, value);
  EntryNative* self = native.get();
  native->key = value.bind([guard = QPointer<QLineEdit>(edit)](const std::string& text) {
    const QString shown = QString::fromStdString(text);
    // setText moves the cursor to the end and clears undo: only on a change.
    if (guard && guard->text() != shown) guard->setText(shown);
  });
  QObject::connect(edit, &QLineEdit::textEdited, edit,
                   [self](const QString& text) { self->user_edited(text); });
  return native_->adopt<Entry>(cell, std::move(native));
}

void testing::type(Entry& entry, const std::string& text) {
  auto& self = static_cast<EntryNative&>(entry.native());
  auto* edit = static_cast<QLineEdit*>(self.widget.data());
  if (!edit->isEnabled()) return;
  const QString typed = QString::fromStdString(text);
  edit->setText(typed);
  self.user_edited(typed);
}

}  // namespace quillmere::gui
