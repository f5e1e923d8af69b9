/*
 * Adds the cell's padding to every size the layout item reports and strips it from the rectangle
 * the layout hands over, so the widget gets only the inside; while setGeometry runs, the size
 * queries answer for the widget alone.
 */
#include "gui/qt/padded_widget_item.h"

#include <QLayout>
#include <algorithm>

namespace quillmere::gui {

PaddedWidgetItem::PaddedWidgetItem(QWidget* widget, QMargins padding)
    : QWidgetItem(widget), padding_(padding) {}

// A hidden widget takes no room, padding included.
QSize PaddedWidgetItem::padded(QSize size) const {
  if (placing_) return size;
  if (isEmpty()) return {0, 0};
  const int width = size.width() + padding_.left() + padding_.right();
  const int height = size.height() + padding_.top() + padding_.bottom();
  // An unbounded maximum plus padding would pass QLAYOUTSIZE_MAX, so it is capped there and stays
  // unbounded.
  return {std::min(width, QLAYOUTSIZE_MAX), std::min(height, QLAYOUTSIZE_MAX)};
}

QSize PaddedWidgetItem::sizeHint() const {
  return padded(QWidgetItem::sizeHint());
}
QSize PaddedWidgetItem::minimumSize() const {
  return padded(QWidgetItem::minimumSize());
}
QSize PaddedWidgetItem::maximumSize() const {
  return padded(QWidgetItem::maximumSize());
}

int PaddedWidgetItem::heightForWidth(int width) const {
  if (placing_) return QWidgetItem::heightForWidth(width);
  const int inner = QWidgetItem::heightForWidth(width - padding_.left() - padding_.right());
  // A negative answer means no height-for-width and is passed on unpadded; width 100 with 4 left
  // and 4 right asks the widget for 92.
  return inner < 0 ? inner : inner + padding_.top() + padding_.bottom();
}

void PaddedWidgetItem::setGeometry(const QRect& rect) {
  QRect inner = rect.marginsRemoved(padding_);
  // A cell narrower than its padding leaves a negative size, held at zero.
  inner.setWidth(std::max(0, inner.width()));
  inner.setHeight(std::max(0, inner.height()));
  placing_ = true;
  QWidgetItem::setGeometry(inner);
  placing_ = false;
}

QRect PaddedWidgetItem::geometry() const {
  return QWidgetItem::geometry().marginsAdded(padding_);
}

}  // namespace quillmere::gui
