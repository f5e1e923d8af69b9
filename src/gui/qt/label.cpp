// Labels: QLabel showing its text as plain text, so that a file name with
// "<" or "&" is shown as it is rather than read as markup.
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>

#include "gui/qt/control_native.h"
#include "gui/qt/frame_native.h"

namespace quillmere::gui {

namespace {

QLabel* plain_label(QWidget* parent, const std::string& text) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(QString::fromStdString(text));
  return label;
}

QLabel& label_of(const Label& label) {
  return static_cast<QLabel&>(*label.native().widget);
}

}  // namespace

Label& Frame::add_label(const Cell& cell, const std::string& text) {
  return native_->adopt<Label>(
      cell, std::make_unique<Control::Native>(plain_label(native_->widget, text)));
}

Label& Frame::add_label(const Cell& cell, ObservableText& value, int width_chars) {
  QLabel* label = plain_label(native_->widget, value.get());
  if (width_chars > 0) {
    // A fixed width, as wide as the font's average character times the
    // count, so that a changing text never moves its neighbours.
    // https://doc.qt.io/qt-6/qfontmetrics.html#averageCharWidth
    label->setFixedWidth(label->fontMetrics().averageCharWidth() * width_chars);
  }
  value.bind([guard = QPointer<QLabel>(label)](const std::string& text) {
    if (guard) guard->setText(QString::fromStdString(text));
  });
  return native_->adopt<Label>(cell, std::make_unique<Control::Native>(label));
}

std::string Label::text() const {
  return label_of(*this).text().toStdString();
}

}  // namespace quillmere::gui
