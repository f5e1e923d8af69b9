// Sizes and grid cells, shared by the widget kit's backends and its users.
#pragma once

namespace quillmere::gui {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// Space around a widget inside its cell, in pixels at 96 dots per inch (the
// backends scale it for the screen): (left, right) or (above, below).
struct Pad {
  int before = 0;
  int after = 0;
};

// left: natural width against the cell's left edge; right: against its right
// edge; stretch: the cell's whole width. Every widget is centred vertically.
enum class Align { left, right, stretch };

struct Cell {
  int row = 0;
  int column = 0;
  int column_span = 1;
  Align align = Align::left;
  Pad horizontal{};
  Pad vertical{};
};

}  // namespace quillmere::gui
