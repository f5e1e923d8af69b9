// The grid layout of the Win32 backend, as a pure computation so that it is
// tested on every build: natural sizes, spans, paddings, alignment and
// column weights in, one rectangle per widget out.
#pragma once

#include <vector>

#include "gui/geometry.h"

namespace quillmere::gui {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct GridItem {
  Cell cell;     // paddings already in device pixels
  Size natural;  // the widget's own natural size, without its paddings
};

struct GridSpec {
  std::vector<GridItem> items;
  std::vector<int> column_weights;  // by column; missing columns weigh 0
  int margin = 0;                   // on each side, device pixels
};

// The size the grid asks for: the margins, every column at the width of its
// widest single-column cell (a spanning cell widens the columns it spans
// when they fall short), every row at its tallest cell, paddings included.
Size grid_natural_size(const GridSpec& grid);

// Places each item (same order as grid.items) inside `area`, whose origin is
// the grid's top-left corner. Extra width goes to the weighted columns in
// proportion to their weights; extra height stays empty below the last row.
// A smaller area than the natural size squeezes nothing: the rectangles
// keep their natural sizes and overflow.
std::vector<Rect> grid_place(const GridSpec& grid, Size area);

}  // namespace quillmere::gui
