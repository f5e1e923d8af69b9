// Frames: groups of cells laid out by the shared grid. A frame has no window
// of its own, so that every control stays a direct child of the top-level
// window in creation order (see kit.h).
#include "gui/win32/kit.h"

namespace quillmere::gui {

namespace {

// Converts a cell's before and after spacing from 96-dpi pixels to device pixels; before 8 at 144
// dpi becomes MulDiv(8, 144, 96) = 12.
Cell scaled(const Cell& cell, UINT dpi) {
  Cell result = cell;
  result.horizontal = {win32::scale(cell.horizontal.before, dpi),
                       win32::scale(cell.horizontal.after, dpi)};
  result.vertical = {win32::scale(cell.vertical.before, dpi),
                     win32::scale(cell.vertical.after, dpi)};
  return result;
}

}  // namespace

// Rebuilt on each call, so every child's natural size is measured again; items follow the order of
// children, which lets place pair rects[i] with children[i].
GridSpec Frame::Native::grid() const {
  GridSpec layout;
  layout.column_weights = weights;
  layout.margin = win32::scale(margin, window.dpi);
  layout.items.reserve(children.size());
  for (const Child& child : children) {
    // A child holds either a control or a nested frame, and a frame measures itself through its
    // own grid.
    const Size natural = child.control != nullptr ? child.control->native().natural_size()
                                                  : child.frame->native().natural_size();
    layout.items.push_back({scaled(child.cell, window.dpi), natural});
  }
  return layout;
}

Size Frame::Native::natural_size() const {
  return grid_natural_size(grid());
}

void Frame::Native::place(const Rect& area, std::vector<win32::Move>& moves) {
  const std::vector<Rect> rects = grid_place(grid(), {area.width, area.height});
  for (std::size_t i = 0; i < children.size(); ++i) {
    // grid_place gives rectangles relative to the area, so the area's origin is added to reach
    // client coordinates.
    Rect rect = rects[i];
    rect.x += area.x;
    rect.y += area.y;
    if (children[i].control != nullptr) {
      children[i].control->native().move_to(rect, moves);
    } else {
      children[i].frame->native().place(rect, moves);
    }
  }
}

void Frame::Native::relayout_window() {
  window.schedule_relayout();
}

Frame::Frame(std::unique_ptr<Native> native) : native_(std::move(native)) {}

Frame::~Frame() = default;

void Frame::set_column_weight(int column, int weight) {
  if (column < 0) return;
  auto& weights = native_->weights;
  // Setting column 3 on empty weights gives {0, 0, 0, weight}; the skipped columns get 0.
  if (weights.size() <= static_cast<std::size_t>(column)) {
    weights.resize(static_cast<std::size_t>(column) + 1, 0);
  }
  weights[static_cast<std::size_t>(column)] = weight;
  native_->relayout_window();
}

Frame& Frame::add_frame(const Cell& cell) {
  Native& n = *native_;
  // The unique_ptr keeps the frame's address fixed while frames grows, so the raw pointer in
  // children stays valid.
  n.frames.push_back(std::make_unique<Frame>(std::make_unique<Native>(n.window)));
  Frame& frame = *n.frames.back();
  n.children.push_back({cell, nullptr, &frame});
  n.relayout_window();
  return frame;
}

}  // namespace quillmere::gui
