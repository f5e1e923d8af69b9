// The waveform strip: the input's envelope decoded in the background, drawn
// with the cut, and pressed and dragged on to move the cut.
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "clips/wav_check.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "tools/text_util.h"
#include "tools/waveform_envelope.h"
#include "ui/app.h"
#include "ui/cut_range.h"

namespace quillmere::ui {

namespace fs = std::filesystem;

namespace {

std::vector<gui::WaveColumn> strip_columns(const tools::Envelope& envelope) {
  std::vector<gui::WaveColumn> columns;
  columns.reserve(envelope.columns.size());
  for (const tools::EnvelopePeak& peak : envelope.columns) {
    columns.push_back({peak.low / 32768.0f, peak.high / 32768.0f});
  }
  return columns;
}

void end_run(const std::shared_ptr<platform::ChildProcess>& run) {
  if (!run) return;
  try {
    run->terminate();
  } catch (...) {
    // It may have ended on its own meanwhile.
  }
}

}  // namespace

std::uint64_t App::_end_waveform_decode() {
  AppShared& shared = *_shared;
  std::shared_ptr<platform::ChildProcess> older;
  const std::uint64_t generation = shared.envelope_generation.next([&] {
    older = shared.envelope_proc.load();
    shared.envelope_proc.store(nullptr);
  });
  end_run(older);
  return generation;
}

void App::_load_waveform_async() {
  const std::uint64_t generation = _end_waveform_decode();
  envelope.reset();
  _envelope_input.reset();
  _show_waveform();

  const std::string input = std::string(tools::trim_white_space(input_var.get()));
  if (input.empty()) return;
  const ToolLocation ffmpeg = ffmpeg_path.load();
  if (!ffmpeg || !platform::path_exists(*ffmpeg)) return;
  const fs::path input_path = platform::path_from_utf8(input);
  if (!platform::path_exists(input_path)) return;

  const auto decoded = std::make_shared<std::optional<tools::Envelope>>();
  _start_job({
      .quiet = true,  // a failure just leaves the strip empty
      .latest = {&_shared->envelope_generation, generation},
      .work =
          [shared = _shared, tool = *ffmpeg, input_path, generation, decoded] {
            *decoded = tools::decode_envelope(tool, input_path, [&](const auto& run) {
              shared->tool_runs.add(run);
              // A run that starts after a newer input was chosen is ended here.
              if (!shared->envelope_generation.if_current(
                      generation, [&] { shared->envelope_proc.store(run); })) {
                end_run(run);
              }
            });
          },
      .tidy =
          [shared = _shared, generation] {
            shared->envelope_generation.if_current(generation,
                                                   [&] { shared->envelope_proc.store(nullptr); });
          },
      .restored =
          [this, input, decoded] {
            if (!*decoded) return;
            envelope = std::move(**decoded);
            _envelope_input = input;
            _show_waveform();
            _trust_decoded_length();
          },
  });
}

void App::_show_waveform() {
  // Nothing to draw or point at before the length is known; then the
  // envelope once decoded, or a flat line over the duration meanwhile.
  if (!duration_seconds) {
    waveform->set_envelope({}, 0.0);
  } else if (envelope && envelope->seconds > 0) {
    waveform->set_envelope(strip_columns(*envelope), envelope->seconds);
  } else {
    waveform->set_envelope({}, *duration_seconds);
  }
  _show_cut(trim_start_var.get(), trim_end_var.get());
}

void App::_trust_decoded_length() {
  if (!duration_seconds || !envelope || _envelope_input != duration_input) return;
  const double decoded = envelope->seconds;
  // Without a frame index an MP3's length is estimated from its bit rate,
  // and the estimate can be far off; the decode has read the real audio.
  // The sliders then span what the strip shows and what a conversion finds.
  // A difference within a frame is the two readers' rounding.
  if (decoded <= 0 || std::abs(decoded - *duration_seconds) <= clips::kLengthTolerance) return;
  const std::string input = *duration_input;  // _set_duration_of rewrites the field
  _set_duration_of(input, decoded);
}

void App::_on_waveform_pointer(double at, bool pressed) {
  if (!duration_seconds) return;
  if (pressed) _dragged = nearer_handle(trim_start_var.get(), trim_end_var.get(), at);
  const double value = within_input(at, *duration_seconds);
  // As the slider's own move: the value written, then the same rules.
  (_dragged == CutHandle::start ? trim_start_var : trim_end_var).set(value);
  _on_trim_change(value);
}

}  // namespace quillmere::ui
