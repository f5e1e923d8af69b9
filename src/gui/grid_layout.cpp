// First the natural tracks (every column and row at its widest or tallest
// cell, spanning cells last), then the extra width shared out by weight;
// every share is split to the pixel, so the columns always add up.
#include "gui/grid_layout.h"

#include <algorithm>
#include <cstddef>

namespace quillmere::gui {

namespace {

int span_of(const Cell& cell) {
  return std::max(cell.column_span, 1);
}

int padded_width(const GridItem& item) {
  return item.natural.width + item.cell.horizontal.before + item.cell.horizontal.after;
}

int padded_height(const GridItem& item) {
  return item.natural.height + item.cell.vertical.before + item.cell.vertical.after;
}

int weight_of(const GridSpec& grid, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= grid.column_weights.size()) return 0;
  return std::max(grid.column_weights[static_cast<std::size_t>(column)], 0);
}

// Splits `amount` over `shares` in proportion, to the pixel: each share is
// the difference of two rounded-down running totals, so they add up exactly.
std::vector<int> split(int amount, const std::vector<int>& shares) {
  long long total = 0;
  for (int s : shares) total += s;
  std::vector<int> added(shares.size(), 0);
  if (total <= 0 || amount <= 0) return added;
  long long running = 0;
  long long given = 0;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    running += shares[i];
    const long long upto = static_cast<long long>(amount) * running / total;
    added[i] = static_cast<int>(upto - given);
    given = upto;
  }
  return added;
}

struct Tracks {
  std::vector<int> columns;  // widths
  std::vector<int> rows;     // heights
};

// Columns as wide as their widest single-column cell; a spanning cell that
// still falls short widens the columns it spans in proportion to their
// weights, or evenly when none of them has a weight. Narrow spans go first, so that a
// wide span sees the columns the narrow ones already widened.
Tracks natural_tracks(const GridSpec& grid) {
  int column_count = 0;
  int row_count = 0;
  for (const GridItem& item : grid.items) {
    column_count = std::max(column_count, item.cell.column + span_of(item.cell));
    row_count = std::max(row_count, item.cell.row + 1);
  }
  // A weighted column takes its share even when nothing sits in it.
  for (std::size_t c = 0; c < grid.column_weights.size(); ++c) {
    if (grid.column_weights[c] > 0) column_count = std::max(column_count, static_cast<int>(c) + 1);
  }

  Tracks tracks{std::vector<int>(static_cast<std::size_t>(column_count), 0),
                std::vector<int>(static_cast<std::size_t>(row_count), 0)};
  std::vector<const GridItem*> spanning;
  for (const GridItem& item : grid.items) {
    if (item.cell.row < 0 || item.cell.column < 0) continue;
    int& row = tracks.rows[static_cast<std::size_t>(item.cell.row)];
    row = std::max(row, padded_height(item));
    if (span_of(item.cell) == 1) {
      int& column = tracks.columns[static_cast<std::size_t>(item.cell.column)];
      column = std::max(column, padded_width(item));
    } else {
      spanning.push_back(&item);
    }
  }
  std::stable_sort(spanning.begin(), spanning.end(), [](const GridItem* a, const GridItem* b) {
    return span_of(a->cell) < span_of(b->cell);
  });
  for (const GridItem* item : spanning) {
    const int first = item->cell.column;
    const int span = span_of(item->cell);
    int have = 0;
    std::vector<int> weights;
    for (int c = first; c < first + span; ++c) {
      have += tracks.columns[static_cast<std::size_t>(c)];
      weights.push_back(weight_of(grid, c));
    }
    const int missing = padded_width(*item) - have;
    if (missing <= 0) continue;
    if (std::all_of(weights.begin(), weights.end(), [](int w) { return w == 0; })) {
      std::fill(weights.begin(), weights.end(), 1);
    }
    const std::vector<int> added = split(missing, weights);
    for (int i = 0; i < span; ++i) {
      tracks.columns[static_cast<std::size_t>(first + i)] += added[static_cast<std::size_t>(i)];
    }
  }
  return tracks;
}

int sum(const std::vector<int>& values) {
  int total = 0;
  for (int v : values) total += v;
  return total;
}

}  // namespace

Size grid_natural_size(const GridSpec& grid) {
  const Tracks tracks = natural_tracks(grid);
  return {2 * grid.margin + sum(tracks.columns), 2 * grid.margin + sum(tracks.rows)};
}

std::vector<Rect> grid_place(const GridSpec& grid, Size area) {
  Tracks tracks = natural_tracks(grid);

  const int extra = area.width - 2 * grid.margin - sum(tracks.columns);
  if (extra > 0) {
    std::vector<int> weights;
    for (std::size_t c = 0; c < tracks.columns.size(); ++c) {
      weights.push_back(weight_of(grid, static_cast<int>(c)));
    }
    const std::vector<int> added = split(extra, weights);
    for (std::size_t c = 0; c < tracks.columns.size(); ++c) tracks.columns[c] += added[c];
  }

  std::vector<int> column_x(tracks.columns.size() + 1, grid.margin);
  for (std::size_t c = 0; c < tracks.columns.size(); ++c) {
    column_x[c + 1] = column_x[c] + tracks.columns[c];
  }
  std::vector<int> row_y(tracks.rows.size() + 1, grid.margin);
  for (std::size_t r = 0; r < tracks.rows.size(); ++r) row_y[r + 1] = row_y[r] + tracks.rows[r];

  std::vector<Rect> placed;
  placed.reserve(grid.items.size());
  for (const GridItem& item : grid.items) {
    const Cell& cell = item.cell;
    if (cell.row < 0 || cell.column < 0) {
      placed.push_back({0, 0, item.natural.width, item.natural.height});
      continue;
    }
    const auto first = static_cast<std::size_t>(cell.column);
    const auto last = static_cast<std::size_t>(cell.column + span_of(cell));
    const auto row = static_cast<std::size_t>(cell.row);
    const int inner_x = column_x[first] + cell.horizontal.before;
    const int inner_width =
        column_x[last] - column_x[first] - cell.horizontal.before - cell.horizontal.after;
    const int inner_height = tracks.rows[row] - cell.vertical.before - cell.vertical.after;

    Rect rect{inner_x, 0, item.natural.width, item.natural.height};
    switch (cell.align) {
      case Align::left:
        break;
      case Align::right:
        rect.x = inner_x + inner_width - item.natural.width;
        break;
      case Align::stretch:
        rect.width = std::max(inner_width, item.natural.width);
        break;
    }
    rect.y = row_y[row] + cell.vertical.before + (inner_height - item.natural.height) / 2;
    placed.push_back(rect);
  }
  return placed;
}

}  // namespace quillmere::gui
