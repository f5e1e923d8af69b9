// Small forms that each backend's own tests build alike and then read in
// their own system's terms.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/testing/driving.h"
#include "gui/widgets.h"

namespace quillmere::gui {

// One control of each kind the window names for a screen reader, named as
// the window names them.
struct NamedControls {
  ObservableText path;
  ObservableNumber start{11.4};
  ObservableText start_text{"00:11"};
  ObservableText format{"SvxLink"};
  Entry* entry = nullptr;
  Slider* slider = nullptr;
  Combo* combo = nullptr;
  ProgressBar* bar = nullptr;
  Waveform* strip = nullptr;
  Button* button = nullptr;

  // The slider runs from 0 to 83 and `on_move` gets each move of it; the
  // format list sits in a frame of its own, as the window holds it, when
  // `combo_in_a_frame` says so.
  NamedControls(Frame& frame, std::string path_text, bool combo_in_a_frame,
                std::function<void(double)> on_move = [](double) {})
      : path(std::move(path_text)) {
    const Label& path_caption = frame.add_label({.row = 0, .column = 0}, "Arquivo MP3:");
    entry = &frame.add_entry({.row = 0, .column = 1}, path);
    const Label& start_caption = frame.add_label({.row = 1, .column = 0}, "Início:");
    slider = &frame.add_slider({.row = 1, .column = 1}, start, 0.0, 83.0, std::move(on_move));
    const Label& format_caption = frame.add_label({.row = 2, .column = 0}, "Formato:");
    Frame& combo_frame = combo_in_a_frame ? frame.add_frame({.row = 2, .column = 1}) : frame;
    const Cell combo_cell =
        combo_in_a_frame ? Cell{.row = 0, .column = 0} : Cell{.row = 2, .column = 1};
    combo = &combo_frame.add_combo(combo_cell, format, {"SvxLink", "EchoLink"}, [] {});
    bar = &frame.add_progress({.row = 3, .column = 1});
    strip = &frame.add_waveform({.row = 4, .column = 1}, 72, [](double, bool) {});
    button = &frame.add_button({.row = 5, .column = 1}, "Converter", [] {});
    entry->set_accessible_name("Arquivo MP3", &path_caption);
    slider->set_accessible_name("Início", &start_caption);
    slider->set_value_text(start_text);
    combo->set_accessible_name("Formato", &format_caption);
    bar->set_accessible_name("Progresso");
    strip->set_accessible_name("Forma de onda");
    strip->set_accessible_description("corte de 00:11 a 01:11 de 01:23");
  }
};

// A slider over 0 to 100 with the waveform strip under it in one column,
// the strip's time aligned with the slider's track, on a window 700 wide:
// `pointed` gets each time a press on the strip points at.
struct SliderOverStrip {
  ObservableNumber value{0.0};
  std::vector<double> pointed;
  Slider& slider;
  Waveform& strip;

  SliderOverStrip(Window& window, Frame& frame)
      : slider(with_column_weight(frame).add_slider(
            {.row = 0, .column = 0, .align = Align::stretch}, value, 0.0, 100.0, [](double) {})),
        strip(frame.add_waveform({.row = 1, .column = 0, .align = Align::stretch}, 72,
                                 [this](double at, bool) { pointed.push_back(at); })) {
    strip.align_with(slider);
    window.set_size({700, 260});
  }

  // For each of a few times: the shade of a cut from that time starts right
  // below the handle's centre (both read by the backend's test in the
  // strip's pixels), and a press there points at that time. `settle` runs
  // after each move, before anything is read.
  void expect_times_line_up(const std::function<double()>& handle_centre,
                            const std::function<std::optional<double>()>& first_inside_column,
                            const std::function<void()>& settle = [] {}) {
    for (const double at : {0.0, 12.5, 50.0, 87.5, 100.0}) {
      SCOPED_TRACE(at);
      value.set(at);
      strip.set_cut(at, 100.0);
      settle();
      const double centre = handle_centre();
      const std::optional<double> edge = first_inside_column();
      ASSERT_TRUE(edge);
      EXPECT_NEAR(*edge, centre, 1.0);

      pointed.clear();
      testing::press(strip, static_cast<int>(std::lround(centre)) - 1);  // from inside the frame
      testing::release(strip);
      ASSERT_EQ(pointed.size(), 1u);
      EXPECT_NEAR(pointed[0], at, 100.0 / strip.width() + 1e-9);
    }
  }

 private:
  static Frame& with_column_weight(Frame& frame) {
    frame.set_column_weight(0, 1);
    return frame;
  }
};

}  // namespace quillmere::gui
