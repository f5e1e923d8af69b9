// A horizontal rule between groups of rows: a sunken QFrame line, owned by
// the frame's widget. https://doc.qt.io/qt-6/qframe.html#Shape-enum
#include <QFrame>

#include "gui/qt/accessible.h"
#include "gui/qt/frame_native.h"

namespace quillmere::gui {

void Frame::add_separator(const Cell& cell) {
  auto* line = new QFrame(native_->widget);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  // Qt would report a bordered frame, which a screen reader takes for a
  // window.
  make_accessible_as(*line, QAccessible::Separator);
  native_->place(line, cell);
}

}  // namespace quillmere::gui
