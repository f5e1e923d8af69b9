// Driving the kit's controls from a test as a user would, and running a
// window's events without its loop. Only tests and benchmarks include this
// header; the backends define what it declares, each in the file of the
// control it drives. The program itself never acts in the user's place.
//
// Every call belongs to the GUI thread, as the controls do.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gui/widgets.h"

namespace quillmere::gui::testing {

// Replaces the entry's text as if typed, which writes into the bound value.
// Does nothing when the entry is disabled.
void type(Entry& entry, const std::string& text);

// A click: runs the command when the button is enabled.
void press(Button& button);

// Moves the slider as a user's drag would: the value is clamped to the
// range, written into the bound value, and the command runs with it. Does
// nothing when disabled.
void move(Slider& slider, double value);

// Picks entry `index` as the user would, also the one already shown: the
// entry is written into the bound value and the command runs. Does nothing
// when disabled or past the last entry.
void pick(Combo& combo, std::size_t index);
// Whether the list has a field to type in (it never has: the user only
// picks).
bool editable(const Combo& combo);

// A click: the tick flips and the flag follows. Does nothing when disabled.
void toggle(CheckBox& box);

// On the strip, `x` pixels from its left edge (as Waveform::x_of counts): a
// press of the left button, a drag to another place with the button held,
// the release. Nothing happens when the strip is disabled.
void press(Waveform& strip, int x);
void drag(Waveform& strip, int x);
void release(Waveform& strip);

// A drop of `paths` on the window as the file manager makes it.
void drop(Window& window, const std::vector<std::string>& paths);

// The enabled controls in the order Tab visits them, from the first.
std::vector<Control*> tab_order(const Window& window);

// Handles every event already waiting (posted closures, expired timers,
// layout and paint) and returns; for tests that drive a window without
// running its loop.
void process_events();
// Shows the window as run() does, without running its loop: for tests that
// read what a shown window lays out and paints.
void show(Window& window);

}  // namespace quillmere::gui::testing
