// Frames: a QWidget with a QGridLayout each (frame_native.h), keeping the
// controls and frames made in it. Each control is made by the add_* in its
// own file and placed here.
#include <algorithm>

#include "gui/qt/frame_native.h"
#include "gui/qt/padded_widget_item.h"

namespace quillmere::gui {

namespace {

// Every widget is centred vertically; left and right keep the natural width
// against that edge, stretch fills the cell's width.
Qt::Alignment alignment_of(Align align) {
  switch (align) {
    case Align::left:
      return Qt::AlignLeft | Qt::AlignVCenter;
    case Align::right:
      return Qt::AlignRight | Qt::AlignVCenter;
    case Align::stretch:
      break;
  }
  return Qt::AlignVCenter;
}

// Paddings are in pixels at 96 dpi, which is what Qt's logical pixels are:
// Qt scales them for the screen itself.
QMargins padding_of(const Cell& cell) {
  return {cell.horizontal.before, cell.vertical.before, cell.horizontal.after, cell.vertical.after};
}

}  // namespace

Frame::Native::Native(QWidget* parent) : widget(new QWidget(parent)), grid(new QGridLayout) {
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  widget->setLayout(grid);
  apply_stretch(filler_column_);
}

// The controls first, each deleting its widget, then the frame's own.
Frame::Native::~Native() {
  controls.clear();
  frames.clear();
  delete widget.data();
}

void Frame::Native::place(QWidget* child, const Cell& cell) {
  const int span = std::max(1, cell.column_span);
  grid->addItem(new PaddedWidgetItem(child, padding_of(cell)), cell.row, cell.column, 1, span,
                alignment_of(cell.align));
  move_filler(cell.column + span);
  // A child made in a frame already on screen would stay hidden.
  if (widget->isVisible()) child->show();
}

void Frame::Native::set_column_weight(int column, int weight) {
  weights_[column] = std::max(0, weight);
  apply_stretch(column);
  apply_stretch(filler_column_);
}

void Frame::Native::activate_layouts() {
  for (const auto& frame : frames) frame->native().activate_layouts();
  grid->activate();
}

void Frame::Native::move_filler(int column) {
  if (column <= filler_column_) return;
  const int old = filler_column_;
  filler_column_ = column;
  apply_stretch(old);
  apply_stretch(filler_column_);
}

void Frame::Native::apply_stretch(int column) {
  if (column == filler_column_) {
    const bool weighted =
        std::any_of(weights_.begin(), weights_.end(), [](const auto& w) { return w.second > 0; });
    if (!weighted) {
      grid->setColumnStretch(column, 1);
      return;
    }
  }
  const auto found = weights_.find(column);
  grid->setColumnStretch(column, found == weights_.end() ? 0 : found->second);
}

Frame::Frame(std::unique_ptr<Native> native) : native_(std::move(native)) {}

Frame::~Frame() = default;

void Frame::set_column_weight(int column, int weight) {
  native_->set_column_weight(column, weight);
}

Frame& Frame::add_frame(const Cell& cell) {
  auto frame = std::make_unique<Frame>(std::make_unique<Native>(native_->widget));
  native_->place(frame->native().widget, cell);
  Frame& made = *frame;
  native_->frames.push_back(std::move(frame));
  return made;
}

}  // namespace quillmere::gui
