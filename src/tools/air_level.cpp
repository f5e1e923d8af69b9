/*
 * Works out, from a meter fed with the decoded cut, where a clip for the air begins and ends and
 * what gain it needs, then words that for the user. measure_level streams the cut as 32-bit floats
 * into a meter; air_cut reads the meter's first and last loud samples and its peak into an AirCut,
 * counted both in samples and in seconds; air_cut_summary turns that cut into one Portuguese
 * sentence.
 */
#include "tools/air_level.h"

#include <algorithm>
#include <cmath>

#include "clips/seconds_text.h"
#include "platform/error.h"
#include "tools/sample_decode.h"

namespace quillmere::tools {

namespace {

// The numbers come formatted with a decimal point; the user's text uses a comma.
std::string decimal_comma(std::string text) {
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

}  // namespace

AirCut air_cut(const clips::LevelMeter& meter, int rate, double cut_start, bool normalize,
               bool trim_silence) {
  if (!meter.first_loud()) {
    throw Error(
        "O trecho escolhido é só silêncio (nada acima de -45 dBFS); nada foi gravado. Confira "
        "o arquivo e o corte.");
  }
  // Counted in samples, so that the clip written from the measured decode
  // and the seconds reported say the same.
  const std::uint64_t count = meter.samples();
  AirCut cut;
  cut.end_sample = count;
  if (trim_silence) {
    // At rate 8000, kept is 400 samples: a first loud sample at 1000 gives first_sample 600, one
    // at 300 gives 0, and the end is capped at the decode's length.
    const auto kept = static_cast<std::uint64_t>(std::llround(kSilenceKeptSeconds * rate));
    const std::uint64_t first = *meter.first_loud();
    const std::uint64_t after_last = *meter.last_loud() + 1;
    cut.first_sample = first > kept ? first - kept : 0;
    cut.end_sample = std::min(count, after_last + kept);
  }
  // Seconds follow from the sample bounds: 600 samples at 8000 Hz is a head cut of 0,075 s.
  cut.head_cut = static_cast<double>(cut.first_sample) / rate;
  cut.tail_cut = static_cast<double>(count - cut.end_sample) / rate;
  cut.start = cut_start + cut.head_cut;
  cut.end = cut_start + static_cast<double>(cut.end_sample) / rate;
  if (normalize) {
    // The peak is linear: 0.25 gives about -12.04 dBFS, so the gain is about +6.04 dB; a peak
    // above full scale gives a negative gain.
    const double peak_dbfs = 20.0 * std::log10(meter.peak());
    cut.gain_db = kTargetPeakDbfs - peak_dbfs;
  }
  return cut;
}

std::string gain_text(double gain_db) {
  // Rounding to tenths first means the two dropped digits are zeros: 8.46 becomes 8.5, "8,500",
  // then "+8,5 dB". A gain of -0.04 rounds to -0.0, which is not below zero, so it reads "+0,0
  // dB".
  const double tenths = std::round(gain_db * 10.0) / 10.0;
  std::string digits = decimal_comma(clips::format_decibels(std::fabs(tenths)));
  digits.pop_back();  // one decimal is enough for a person
  digits.pop_back();
  return (tenths < 0 ? "-" : "+") + digits + " dB";
}

std::string air_cut_summary(const AirCut& cut, bool normalize, bool trim_silence) {
  std::string line;
  if (normalize) line += "Volume ajustado em " + gain_text(cut.gain_db);
  if (trim_silence) {
    // The second clause takes a lower-case letter after a semicolon, or opens the sentence. With
    // neither option asked, the line is just ".".
    if (!line.empty())
      line += "; s";
    else
      line += "S";
    line += "ilêncio cortado: " + decimal_comma(clips::format_seconds(cut.head_cut)) +
            " s no início e " + decimal_comma(clips::format_seconds(cut.tail_cut)) + " s no fim";
  }
  return line + ".";
}

std::string air_cut_summary(const AirCut& cut, const AirOptions& options) {
  return air_cut_summary(cut, options.normalize, options.trim_silence);
}

clips::LevelMeter measure_level(const std::filesystem::path& ffmpeg,
                                const std::filesystem::path& input, int rate,
                                std::optional<double> trim_start, std::optional<double> trim_end,
                                const OnStart& on_start) {
  clips::LevelMeter meter;
  // Each block ffmpeg writes goes to the meter as it arrives, so the whole cut is never held in
  // memory.
  decode_cut({.ffmpeg = ffmpeg,
              .input = input,
              .rate = rate,
              .trim_start = trim_start,
              .trim_end = trim_end,
              .samples = RawSamples::f32,
              .failure = "Falha ao medir o volume.",
              .on_start = on_start},
             [&](std::string_view bytes) { meter.add_bytes(bytes); });
  return meter;
}

}  // namespace quillmere::tools
