// The Win32 backend's grid, as pure arithmetic: what it asks for and where
// it puts each widget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/grid_layout.h"

namespace quillmere::gui {
namespace {

// Pairs a cell with its natural size, which keeps each table row short.
GridItem item(const Cell& cell, Size natural) {
  return {cell, natural};
}

// Each case: {items, column weights, margin}, the area it is placed in, the
// natural size it asks for, and the rectangle of each item.
struct LayoutCase {
  // Printed through SCOPED_TRACE, so a failing expectation names its case.
  std::string name;
  // Column weights are indexed by column. A column past the end of the weights vector gets no
  // extra width: with {0, 1} and an area of 180, column 1 takes all 100 spare pixels and column 2
  // stays 30 wide at x 150.
  GridSpec grid;
  Size area;
  // Compared with `grid_natural_size`, which includes the margin on both sides: an empty grid with
  // a margin of 7 asks for 14 by 14.
  Size natural;
  // One rectangle per item, in the order of `grid.items`, as `grid_place` returns them.
  std::vector<Rect> placed;
};

// A function-local static that is built once on the first call and shared by reference.
const std::vector<LayoutCase>& layout_cases() {
  // In the weighted case the natural width is 150 and the area 250, so 100 pixels are spare.
  // Weights 0, 1 and 3 split them 0, 25 and 75, giving columns of 50, 75 and 125. When a spanning
  // cell needs 120 pixels over two 40-wide columns, the 40 missing pixels go 20 to each unweighted
  // column, or all to the only weighted one.
  static const std::vector<LayoutCase> cases{
      {"an empty grid asks only for its margins", {{}, {}, 7}, {100, 100}, {14, 14}, {}},
      {"a lone widget sits inside the margin at its natural size",
       {{item({.row = 0, .column = 0}, {50, 20})}, {}, 10},
       {300, 200},
       {70, 40},
       {{10, 10, 50, 20}}},
      {"columns take their widest cell and rows their tallest",
       {{item({.row = 0, .column = 0}, {40, 10}), item({.row = 0, .column = 1}, {30, 25}),
         item({.row = 1, .column = 0}, {60, 15}), item({.row = 1, .column = 1}, {20, 5})},
        {},
        0},
       {90, 40},
       {90, 40},
       {{0, 7, 40, 10}, {60, 0, 30, 25}, {0, 25, 60, 15}, {60, 30, 20, 5}}},
      {"extra width goes to weighted columns in proportion",
       {{item({.row = 0, .column = 0, .align = Align::stretch}, {50, 10}),
         item({.row = 0, .column = 1, .align = Align::stretch}, {50, 10}),
         item({.row = 0, .column = 2, .align = Align::stretch}, {50, 10})},
        {0, 1, 3},
        0},
       {250, 10},
       {150, 10},
       {{0, 0, 50, 10}, {50, 0, 75, 10}, {125, 0, 125, 10}}},
      {"shares of the extra width add up to the pixel",
       {{item({.row = 0, .column = 0, .align = Align::stretch}, {0, 1}),
         item({.row = 0, .column = 1, .align = Align::stretch}, {0, 1}),
         item({.row = 0, .column = 2, .align = Align::stretch}, {0, 1})},
        {1, 1, 1},
        0},
       {100, 1},
       {0, 1},
       {{0, 0, 33, 1}, {33, 0, 33, 1}, {66, 0, 34, 1}}},
      {"without weights the extra width stays empty on the right",
       {{item({.row = 0, .column = 0, .align = Align::stretch}, {50, 10})}, {}, 5},
       {400, 100},
       {60, 20},
       {{5, 5, 50, 10}}},
      {"a weighted column with nothing in it still takes the extra width",
       {{item({.row = 0, .column = 0}, {50, 10}), item({.row = 0, .column = 2}, {30, 10})},
        {0, 1},
        0},
       {180, 10},
       {80, 10},
       {{0, 0, 50, 10}, {150, 0, 30, 10}}},
      {"a spanning cell that fits leaves the columns alone",
       {{item({.row = 0, .column = 0}, {40, 10}), item({.row = 0, .column = 1}, {40, 10}),
         item({.row = 1, .column = 0, .column_span = 2, .align = Align::stretch}, {70, 10})},
        {},
        0},
       {80, 20},
       {80, 20},
       {{0, 0, 40, 10}, {40, 0, 40, 10}, {0, 10, 80, 10}}},
      {"a wide spanning cell widens unweighted columns evenly",
       {{item({.row = 0, .column = 0}, {40, 10}), item({.row = 0, .column = 1}, {40, 10}),
         item({.row = 1, .column = 0, .column_span = 2, .align = Align::stretch}, {120, 10})},
        {},
        0},
       {120, 20},
       {120, 20},
       {{0, 0, 40, 10}, {60, 0, 40, 10}, {0, 10, 120, 10}}},
      {"a wide spanning cell widens the weighted column",
       {{item({.row = 0, .column = 0}, {40, 10}), item({.row = 0, .column = 1}, {40, 10}),
         item({.row = 1, .column = 0, .column_span = 2, .align = Align::stretch}, {120, 10})},
        {0, 2},
        0},
       {120, 20},
       {120, 20},
       {{0, 0, 40, 10}, {40, 0, 40, 10}, {0, 10, 120, 10}}},
      {"a spanning cell stretches over the extra width of its columns",
       {{item({.row = 0, .column = 0}, {40, 10}), item({.row = 0, .column = 1}, {40, 10}),
         item({.row = 1, .column = 0, .column_span = 2, .align = Align::stretch}, {10, 10})},
        {0, 1},
        0},
       {200, 20},
       {80, 20},
       {{0, 0, 40, 10}, {40, 0, 40, 10}, {0, 10, 200, 10}}},
      {"paddings belong to the cell and keep the widget off its edges",
       {{item({.row = 0,
               .column = 0,
               .align = Align::left,
               .horizontal = {4, 6},
               .vertical = {2, 8}},
              {50, 20}),
         item({.row = 0, .column = 1}, {10, 30})},
        {},
        0},
       {70, 30},
       {70, 30},
       {{4, 2, 50, 20}, {60, 0, 10, 30}}},
      {"left, right and stretch within a wider column",
       {{item({.row = 0, .column = 0}, {100, 10}),
         item({.row = 1, .column = 0, .align = Align::left}, {20, 10}),
         item({.row = 2, .column = 0, .align = Align::right}, {20, 10}),
         item({.row = 3, .column = 0, .align = Align::stretch}, {20, 10})},
        {},
        0},
       {100, 40},
       {100, 40},
       {{0, 0, 100, 10}, {0, 10, 20, 10}, {80, 20, 20, 10}, {0, 30, 100, 10}}},
      {"right and stretch respect the paddings",
       {{item({.row = 0, .column = 0}, {100, 10}),
         item({.row = 1, .column = 0, .align = Align::right, .horizontal = {3, 5}}, {20, 10}),
         item({.row = 2, .column = 0, .align = Align::stretch, .horizontal = {3, 5}}, {20, 10})},
        {},
        0},
       {100, 30},
       {100, 30},
       {{0, 0, 100, 10}, {75, 10, 20, 10}, {3, 20, 92, 10}}},
      {"a short widget is centred in a taller row, the odd pixel below it",
       {{item({.row = 0, .column = 0}, {10, 41}), item({.row = 0, .column = 1}, {10, 20}),
         item({.row = 0, .column = 2, .align = Align::left, .vertical = {5, 0}}, {10, 20})},
        {},
        0},
       {30, 41},
       {30, 41},
       {{0, 0, 10, 41}, {10, 10, 10, 20}, {20, 13, 10, 20}}},
      {"extra height stays below the last row",
       {{item({.row = 0, .column = 0}, {10, 10}), item({.row = 1, .column = 0}, {10, 10})}, {}, 2},
       {100, 500},
       {14, 24},
       {{2, 2, 10, 10}, {2, 12, 10, 10}}},
      {"a smaller area squeezes nothing",
       {{item({.row = 0, .column = 0, .align = Align::stretch}, {80, 20}),
         item({.row = 0, .column = 1, .align = Align::right}, {80, 20})},
        {1, 1},
        10},
       {50, 10},
       {180, 40},
       {{10, 10, 80, 20}, {90, 10, 80, 20}}},
  };
  return cases;
}

// All the cases run in one test, each under its own trace, so one failing case does not hide the
// others.
TEST(GridLayoutTest, NaturalSizeAndPlacement) {
  for (const LayoutCase& c : layout_cases()) {
    SCOPED_TRACE(c.name);
    // Columns take their widest cell and rows their tallest. In the third case column 0 is 60 wide
    // and row 0 is 25 tall, so the 10-high widget is centred at y = (25 − 10) / 2 = 7, rounded
    // down, with the odd pixel left below it.
    EXPECT_EQ(grid_natural_size(c.grid), c.natural);
    // Placement fills the given area but never shrinks below the natural size. In the last case an
    // area of 50 by 10 still places the items at their natural 80 by 20, each inside the margin of
    // 10.
    const std::vector<Rect> placed = grid_place(c.grid, c.area);
    ASSERT_EQ(placed.size(), c.placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
      // Rect is printed field by field, so a mismatch shows the numbers and not only the fact that
      // it failed.
      EXPECT_EQ(placed[i], c.placed[i])
          << "item " << i << ": got {" << placed[i].x << ", " << placed[i].y << ", "
          << placed[i].width << ", " << placed[i].height << "}";
    }
  }
}

// Paddings, spans and weights are mixed here to check that asking and placing round the same way.
TEST(GridLayoutTest, PlacingAtTheNaturalSizeMatchesWhatTheGridAskedFor) {
  // The bottom-right corner of the last cells plus the margin is exactly the
  // natural size: no pixel lost or added between asking and placing.
  GridSpec grid{{item({.row = 0,
                       .column = 0,
                       .align = Align::stretch,
                       .horizontal = {3, 4},
                       .vertical = {1, 2}},
                      {33, 17}),
                 item({.row = 0, .column = 1, .column_span = 2, .align = Align::stretch}, {21, 9}),
                 item({.row = 1,
                       .column = 0,
                       .column_span = 3,
                       .align = Align::stretch,
                       .horizontal = {0, 5},
                       .vertical = {6, 0}},
                      {101, 12})},
                {1, 2, 1},
                9};
  const Size natural = grid_natural_size(grid);
  // Placing into exactly the natural size leaves no spare width, so the weights have nothing to
  // share.
  const std::vector<Rect> placed = grid_place(grid, natural);
  // Item 1 spans columns 1 and 2 and has no padding, so its right edge plus the margin is the full
  // width.
  EXPECT_EQ(placed[1].x + placed[1].width + grid.margin, natural.width);
  // The 5 is item 2's trailing horizontal padding, which belongs to the cell but lies outside the
  // widget.
  EXPECT_EQ(placed[2].x + placed[2].width + 5 + grid.margin, natural.width);
  // Item 2 sits in the last row with no bottom padding, so its bottom edge plus the margin gives
  // the natural height.
  EXPECT_EQ(placed[2].y + placed[2].height + grid.margin, natural.height);
}

}  // namespace
}  // namespace quillmere::gui
