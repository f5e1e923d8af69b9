// A grid cell's widget with space around it. QGridLayout has no per-cell
// padding, so the layout item that holds the widget adds it: the cell asks
// for the widget's size plus the padding and hands the widget what is left.
// https://doc.qt.io/qt-6/qwidgetitem.html
#pragma once

#include <QMargins>
#include <QWidgetItem>

namespace quillmere::gui {

class PaddedWidgetItem final : public QWidgetItem {
 public:
  PaddedWidgetItem(QWidget* widget, QMargins padding);

  QSize sizeHint() const override;
  QSize minimumSize() const override;
  QSize maximumSize() const override;
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  QRect geometry() const override;

 private:
  QSize padded(QSize size) const;

  QMargins padding_;
  // QWidgetItem::setGeometry sizes the widget from this item's own
  // sizeHint and maximumSize, virtually: while it runs they must answer for
  // the widget alone.
  bool placing_ = false;
};

}  // namespace quillmere::gui
