#include "tools/air_level.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/error.h"
#include "tools/native_path.h"
#include "tools/seconds_text.h"
#include "tools/text_util.h"

namespace quillmere::tools {

namespace {

// A sample is loud when its magnitude is above this: -45 dBFS of full scale.
const float kLoudMagnitude = static_cast<float>(std::pow(10.0, kSilenceDbfs / 20.0));

std::string decimal_comma(std::string text) {
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

}  // namespace

void LevelMeter::add(const float* samples, std::size_t count) {
  constexpr float kHuge = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < count; ++i) {
    const float magnitude = std::fabs(samples[i]);
    // Written so that NaN fails it too: no such sample sets the gain.
    if (!(magnitude <= kHuge)) continue;
    if (magnitude > peak_) peak_ = magnitude;
    if (magnitude > kLoudMagnitude) {
      if (!first_loud_) first_loud_ = count_ + i;
      last_loud_ = count_ + i;
    }
  }
  count_ += count;
}

void LevelMeter::add_bytes(std::string_view bytes) {
  bytes_.feed(bytes, [this](const float* samples, std::size_t count) { add(samples, count); });
}

AirCut air_cut(const LevelMeter& meter, int rate, double cut_start, bool normalize,
               bool trim_silence) {
  if (!meter.first_loud()) {
    throw Error(
        "O trecho escolhido é só silêncio (nada acima de -45 dBFS); nada foi gravado. Confira "
        "o arquivo e o corte.");
  }
  const double length = static_cast<double>(meter.samples()) / rate;
  AirCut cut;
  cut.start = cut_start;
  cut.end = cut_start + length;
  if (trim_silence) {
    const double first = static_cast<double>(*meter.first_loud()) / rate;
    const double last_end = static_cast<double>(*meter.last_loud() + 1) / rate;
    cut.head_cut = std::max(0.0, first - kSilenceKeptSeconds);
    cut.tail_cut = std::max(0.0, length - (last_end + kSilenceKeptSeconds));
    cut.start = cut_start + cut.head_cut;
    cut.end = cut_start + length - cut.tail_cut;
  }
  if (normalize) {
    const double peak_dbfs = 20.0 * std::log10(meter.peak());
    cut.gain_db = kTargetPeakDbfs - peak_dbfs;
  }
  return cut;
}

std::string gain_text(double gain_db) {
  const double tenths = std::round(gain_db * 10.0) / 10.0;
  std::string digits = decimal_comma(format_seconds(std::fabs(tenths)));
  digits.pop_back();  // one decimal is enough for a person
  digits.pop_back();
  return (tenths < 0 ? "-" : "+") + digits + " dB";
}

std::string air_cut_summary(const AirCut& cut, bool normalize, bool trim_silence) {
  std::string line;
  if (normalize) line += "Volume ajustado em " + gain_text(cut.gain_db);
  if (trim_silence) {
    if (!line.empty())
      line += "; s";
    else
      line += "S";
    line += "ilêncio cortado: " + decimal_comma(format_seconds(cut.head_cut)) + " s no início e " +
            decimal_comma(format_seconds(cut.tail_cut)) + " s no fim";
  }
  return line + ".";
}

std::vector<std::string> build_decode_command(const std::filesystem::path& ffmpeg,
                                              const std::filesystem::path& input, int rate,
                                              std::optional<double> trim_start,
                                              std::optional<double> trim_end, RawSamples samples) {
  std::vector<std::string> args{native_path_text(ffmpeg), "-hide_banner", "-loglevel", "error"};
  if (trim_start && *trim_start > 0) {
    args.push_back("-ss");
    args.push_back(format_seconds(*trim_start));
  }
  args.push_back("-i");
  args.push_back(native_path_text(input));
  if (trim_start && trim_end && *trim_end - *trim_start > 0) {
    args.push_back("-t");
    args.push_back(format_seconds(*trim_end - *trim_start));
  }
  for (const char* arg : {"-vn", "-ac", "1", "-ar"}) args.emplace_back(arg);
  args.push_back(std::to_string(rate));
  args.push_back("-f");
  args.push_back(samples == RawSamples::f32 ? "f32le" : "s16le");
  args.push_back("-");
  return args;
}

void run_decode(const std::vector<std::string>& command,
                const platform::ChildProcess::OutputSink& sink, const OnStart& on_start,
                const std::string& failure) {
  const auto child = platform::ChildProcess::start(command);
  if (on_start) on_start(child);
  const platform::ProcessResult result = child->wait(sink);
  const std::string message(trim_white_space(result.err));
  if (!message.empty()) throw Error(message);
  if (result.exit_code != 0) throw Error(failure);
}

LevelMeter measure_level(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                         int rate, std::optional<double> trim_start, std::optional<double> trim_end,
                         const OnStart& on_start) {
  LevelMeter meter;
  run_decode(
      build_decode_command(ffmpeg, input, rate, trim_start, trim_end, RawSamples::f32),
      [&](std::string_view bytes) { meter.add_bytes(bytes); }, on_start,
      "Falha ao medir o volume.");
  return meter;
}

AirCut fit_for_air(Conversion& c, bool normalize, bool trim_silence) {
  const LevelMeter meter =
      measure_level(c.ffmpeg, c.input, c.sample_rate, c.trim_start, c.trim_end, c.on_start);
  const AirCut cut =
      air_cut(meter, c.sample_rate, c.trim_start.value_or(0.0), normalize, trim_silence);
  c.trim_start = cut.start;
  c.trim_end = cut.end;
  if (normalize) c.gain_db = cut.gain_db;
  c.expected = ExpectedLength{cut.end - cut.start, false};
  return cut;
}

}  // namespace quillmere::tools
