// Choosing files, probing the duration and converting, with the real ffmpeg
// and ffprobe of the test set-up on audio made here. Dialogs and boxes are
// answered by the kit's dialog hook; everything else is the real window.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_jobs_fixture.h"
#include "core/directories.h"
#include "gui/dialogs.h"
#include "gui/testing/driving.h"
#include "gui_pump.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "test_support.h"
#include "tools/native_path.h"
#include "tools/tool_locator.h"
#include "ui/app.h"
#include "wav_reader.h"

namespace quillmere::ui {
namespace {

TEST_F(AppJobs, PickingAnInputFillsTheOutputAndBringsTheSlidersToLife) {
  const std::string mp3 = make_mp3("vinheta da hora.mp3", 3.0);
  pick_input(mp3);
  // The fixture's own ffmpeg choice is the first request in the list, so the input dialog is the
  // last one and at least a second.
  ASSERT_GE(dialogs.asked.size(), 2u);
  const FileDialogRequest& request = dialogs.asked.back();
  EXPECT_EQ(request.kind, FileDialogRequest::Kind::open);
  EXPECT_EQ(request.title, "Selecione um arquivo MP3");
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].name, "MP3");
  EXPECT_EQ(request.filters[0].patterns, "*.mp3");
  EXPECT_EQ(request.filters[1].name, "Todos os arquivos");
  EXPECT_EQ(request.filters[1].patterns, "*.*");
  EXPECT_TRUE(request.initial_dir.empty());

  EXPECT_EQ(app->input_var.get(), mp3);
  // The output name is the input's stem with the first format's suffix, in the input's folder:
  // "vinheta da hora.mp3" gives "vinheta da hora_16000hz_mono_pcm16.wav", in native separators.
  EXPECT_EQ(app->output_var.get(),
            tools::native_path_text(
                dir.file("Músicas da repetidora/vinheta da hora_16000hz_mono_pcm16.wav")));
  EXPECT_TRUE(app->convert_button->enabled());
  EXPECT_TRUE(app->play_button->enabled());
  // The duration comes from a probe worker, not from the pick, so it must be pumped for; the
  // sliders are only judged once it has arrived.
  ASSERT_TRUE(wait_for_duration());
  EXPECT_NEAR(*app->duration_seconds, 3.0, 0.1);
  EXPECT_TRUE(app->trim_end_scale->enabled());
  // A fresh duration sets the end slider to the whole length, so the default cut is the entire
  // file.
  EXPECT_EQ(app->trim_end_var.get(), *app->duration_seconds);
  // The label is minutes and seconds: 3 s of audio reads "00:03".
  EXPECT_EQ(app->duration_var.get(), "Duração: 00:03");
}

TEST_F(AppJobs, FormatPicksRewriteTheOutputNameAlsoForTheSameEntry) {
  gui::testing::pick(*app->preset_combo, 1);
  // With no input there is no stem to build a name from, so the output stays empty.
  EXPECT_EQ(app->output_var.get(), "");  // no input: nothing to name

  const std::string mp3 = make_mp3("aviso.hora.cheia.mp3", 1.0);
  pick_input(mp3);
  // A hand-typed output must be replaced by a format pick, even when the pick is the entry already
  // shown, as the next lines check twice.
  app->output_var.set("/algum/outro.wav");
  gui::testing::pick(*app->preset_combo, 1);
  // Only the last extension is dropped: "aviso.hora.cheia.mp3" keeps its inner dots and becomes
  // "aviso.hora.cheia_8000hz_mono_pcm16.wav".
  const std::string echolink = tools::native_path_text(
      dir.file("Músicas da repetidora/aviso.hora.cheia_8000hz_mono_pcm16.wav"));
  EXPECT_EQ(app->output_var.get(), echolink);
  app->output_var.set("/algum/outro.wav");
  gui::testing::pick(*app->preset_combo, 1);
  EXPECT_EQ(app->output_var.get(), echolink);
  gui::testing::pick(*app->preset_combo, 0);
  EXPECT_NE(app->output_var.get().find("_16000hz_mono_pcm16.wav"), std::string::npos);
}

TEST_F(AppJobs, SaveDialogProposesTheDefaultNameBesideTheInput) {
  // No answer is queued, so the save dialog is cancelled and the output must stay as it was.
  app->_pick_output();  // empty input: no proposal
  const FileDialogRequest& empty = dialogs.asked.back();
  EXPECT_EQ(empty.kind, FileDialogRequest::Kind::save);
  EXPECT_EQ(empty.title, "Salvar arquivo convertido");
  EXPECT_EQ(empty.default_extension, ".wav");
  ASSERT_EQ(empty.filters.size(), 1u);
  EXPECT_EQ(empty.filters[0].name, "WAV");
  EXPECT_EQ(empty.filters[0].patterns, "*.wav");
  EXPECT_TRUE(empty.initial_dir.empty());
  EXPECT_TRUE(empty.initial_file.empty());
  EXPECT_EQ(app->output_var.get(), "");  // cancelled

  // The input need not exist: its folder and stem alone make the proposal, whatever the output
  // currently holds.
  app->input_var.set(dir.file("pasta/trilha"));
  app->output_var.set("/em/outro/lugar.wav");
  const std::string chosen = dir.file("escolhido.wav");
  dialogs.answers.push_back(chosen);
  app->_pick_output();
  const FileDialogRequest& proposed = dialogs.asked.back();
  // The dialog opens in the input's folder, not the folder of the current output
  // "/em/outro/lugar.wav".
  EXPECT_EQ(proposed.initial_dir, tools::native_path_text(dir.file("pasta")));
  EXPECT_EQ(proposed.initial_file, "trilha_16000hz_mono_pcm16.wav");
  EXPECT_EQ(app->output_var.get(), chosen);
}

TEST_F(AppJobs, FfmpegWithoutFfprobeLeavesNoDuration) {
  const std::string mp3 = make_mp3("a.mp3", 1.0);
  pick_input(mp3);
  ASSERT_TRUE(wait_for_duration());
  // A lone copy of ffmpeg: no ffprobe beside it and none on PATH.
  const fs::path lone = dir.path() / platform::path_from_utf8("só ffmpeg") /
                        platform::path_from_utf8(tools::tool_file_name("ffmpeg"));
  // The copy sits in a folder of its own and PATH was emptied by the fixture, so no ffprobe can be
  // found for it.
  fs::create_directories(lone.parent_path());
  fs::copy_file(platform::path_from_utf8(test::test_ffmpeg_path()), lone);
  dialogs.answers.push_back(platform::path_to_utf8(lone));
  app->_pick_ffmpeg();
  EXPECT_EQ(app->ffmpeg_path.load(), lone);
  EXPECT_FALSE(app->ffprobe_path.load());
  // Losing ffprobe clears the duration synchronously; nothing is left to pump for.
  EXPECT_FALSE(app->duration_seconds);  // at once, no worker
  EXPECT_FALSE(app->trim_end_scale->enabled());
  EXPECT_EQ(app->ffmpeg_var.get(), "ffmpeg: " + tools::native_path_text(lone));
}

TEST_F(AppJobs, ProbeFailuresAreSilent) {
  const std::string not_audio = dir.file("texto.mp3");
  test::write_file(platform::path_from_utf8(not_audio), "isto não é áudio");
  pick_input(make_mp3("b.mp3", 2.0));
  ASSERT_TRUE(wait_for_duration());
  pick_input(not_audio);
  // A failed probe clears the previous file's duration instead of keeping it, and raises no box.
  ASSERT_TRUE(pump_until([&] { return !app->duration_seconds; }));
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_FALSE(app->trim_start_scale->enabled());
  // Two picks in a row: whichever probe ends last decides.
  pick_input(make_mp3("c.mp3", 1.0));
  pick_input(make_mp3("d.mp3", 2.0));
  ASSERT_TRUE(wait_for_duration());
  EXPECT_TRUE(std::abs(*app->duration_seconds - 1.0) < 0.1 ||
              std::abs(*app->duration_seconds - 2.0) < 0.1);
}

TEST_F(AppJobs, ConvertsTheCutToPcmMonoAtTheFormatsRate) {
  // Cutting 0.5 to 2.0 s of a 3 s file leaves 1.5 s.
  const double cut = pick_and_cut("corte.mp3", 3.0, 0.5, 2.0);
  ASSERT_TRUE(app->duration_seconds);

  // While the box shows, the window is busy and the bar animates at 8 ms.
  bool busy_during_box = false, animating_during_box = false;
  // The hook runs while the result box is up, which is the last moment before the window is
  // restored.
  dialogs.on_box = [&] {
    busy_during_box = !app->input_entry->enabled() && !app->download_button->enabled();
    animating_during_box = app->progress->animating() && app->progress->step_ms() == 8 &&
                           !app->progress->determinate();
  };
  convert();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  const fs::path wav = platform::path_from_utf8(app->output_var.get());
  EXPECT_EQ(dialogs.boxes[0].kind, MessageBoxRequest::Kind::info);
  EXPECT_EQ(dialogs.boxes[0].title, "OK");
  EXPECT_EQ(dialogs.boxes[0].text, "Convertido com sucesso:\n" + tools::native_path_text(wav));
  EXPECT_TRUE(busy_during_box);
  EXPECT_TRUE(animating_during_box);
  EXPECT_FALSE(app->progress->animating());
  EXPECT_TRUE(app->progress->determinate());
  EXPECT_EQ(app->progress->value(), 0);
  EXPECT_TRUE(app->convert_button->enabled());

  const auto info = test::read_wav(wav);
  ASSERT_TRUE(info);
  // A 44-byte offset means the plain RIFF, fmt and data chunks, with no extra chunks before the
  // samples.
  EXPECT_EQ(info->data_offset, 44u);  // the canonical header
  EXPECT_EQ(info->format, 1);
  EXPECT_EQ(info->channels, 1);
  EXPECT_EQ(info->bits, 16);
  EXPECT_EQ(info->sample_rate, 16000u);
  // Within one MP3 frame (1152 samples at 44.1 kHz) of the cut.
  EXPECT_NEAR(static_cast<double>(info->data_size) / (16000 * 2), cut, 1152.0 / 44100);

  // EchoLink, overwriting: the whole file when the duration is unknown.
  gui::testing::pick(*app->preset_combo, 1);
  // With no duration the sliders cannot apply, so the whole 3 s is converted: about 48000 bytes at
  // 8000 Hz, 16000 bytes a second.
  app->_set_duration(std::nullopt);
  dialogs.boxes.clear();
  dialogs.on_box = nullptr;
  convert();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "OK");
  const auto whole = test::read_wav(platform::path_from_utf8(app->output_var.get()));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->sample_rate, 8000u);
  EXPECT_NEAR(static_cast<double>(whole->data_size) / (8000 * 2), 3.0, 1152.0 / 44100);
}

TEST_F(AppJobs, MissingOutputFoldersAreMadeAndExistingFilesReplaced) {
  // No duration is awaited here; the test judges only the folders and the replacement, not the
  // clip's length.
  pick_input(make_mp3("e.mp3", 1.0));
  const fs::path out = dir.path() / platform::path_from_utf8("nova/pasta funda/saída.wav");
  app->output_var.set(platform::path_to_utf8(out));
  convert();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "OK") << dialogs.boxes[0].text;
  EXPECT_TRUE(test::read_wav(out));
  dialogs.boxes.clear();
  // A non-WAV file at the output path must not stop the second run from writing a valid clip
  // there.
  test::write_file(out, "velho");
  convert();
  EXPECT_TRUE(test::read_wav(out));
}

TEST_F(AppJobs, HandlerChecksShowOneErrorBoxAndStartNothing) {
  const std::string mp3 = make_mp3("f.mp3", 2.0);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* text;
  } cases[] = {
      {"no ffmpeg", [&] { app->ffmpeg_path.store(std::nullopt); },
       "ffmpeg não encontrado. Instale ou selecione o ffmpeg.exe."},
      {"input missing", [&] { app->input_var.set(dir.file("não existe.mp3")); },
       "Arquivo de entrada não existe."},
      {"empty cut",
       [&] {
         // A duration must be set for the cut to be checked at all; start equal to end is an empty
         // cut.
         app->_set_duration(2.0);
         app->trim_start_var.set(1.0);
         app->trim_end_var.set(1.0);
       },
       "Corte inválido: o fim precisa ser maior que o início."},
      {"input emptied", [&] { app->input_var.set("  "); }, "Informe o arquivo de entrada."},
      {"output emptied", [&] { app->output_var.set(""); },
       "Informe onde salvar o arquivo convertido."},
  };
  // Each case restores the tool, the input, the output and an unknown duration first, so each
  // breaks exactly one thing.
  const ToolLocation ffmpeg = app->ffmpeg_path.load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->ffmpeg_path.store(ffmpeg);
    app->input_var.set(mp3);
    app->output_var.set(dir.file("saída/x.wav"));
    app->_set_duration(std::nullopt);
    c.arrange();
    dialogs.boxes.clear();
    // The handler is called directly, and process_events delivers the box it queued.
    app->_convert();
    gui::testing::process_events();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, MessageBoxRequest::Kind::error);
    EXPECT_EQ(dialogs.boxes[0].title, "Erro");
    EXPECT_EQ(dialogs.boxes[0].text, c.text);
    // The output's folder is never made, so every check runs before any file work.
    EXPECT_FALSE(fs::exists(dir.path() / platform::path_from_utf8("saída")));
    EXPECT_TRUE(app->input_entry->enabled());
  }
}

// "Converter" and "Play" check the cut alike: a value that is not a number
// fails the check as an end before the start does, and nothing starts.
TEST_F(AppJobs, BothHandlersRefuseACutWhoseEndIsNotAfterItsStart) {
  const std::string mp3 = make_mp3("corte.mp3", 2.0);
  // Every comparison with NaN is false, so "end after start" fails whichever side holds it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    double start, end;
  } cuts[] = {
      {"end before start", 1.5, 0.5},
      {"end not a number", 0.5, nan},
      {"start not a number", nan, 1.5},
  };
  const struct {
    const char* name;
    void (App::*press)();
  } handlers[] = {{"Converter", &App::_convert}, {"Play", &App::_play_audio}};
  for (const auto& handler : handlers) {
    for (const auto& cut : cuts) {
      SCOPED_TRACE(std::string(handler.name) + ", " + cut.name);
      app->input_var.set(mp3);
      app->output_var.set(dir.file("saída/x.wav"));
      app->_set_duration(2.0);
      app->trim_start_var.set(cut.start);
      app->trim_end_var.set(cut.end);
      dialogs.boxes.clear();
      (app.get()->*handler.press)();
      // Read before events are processed: a refused cut must never have marked a preview as busy.
      EXPECT_FALSE(app->preview_busy);
      gui::testing::process_events();
      ASSERT_EQ(dialogs.boxes.size(), 1u);
      EXPECT_EQ(dialogs.boxes[0].title, "Erro");
      EXPECT_EQ(dialogs.boxes[0].text, "Corte inválido: o fim precisa ser maior que o início.");
      EXPECT_TRUE(app->input_entry->enabled());
      EXPECT_FALSE(fs::exists(dir.path() / platform::path_from_utf8("saída")));
    }
  }
}

// A mono clip of 5 s at 44.1 kHz: a 1 kHz tone at -20 dBFS from 2 to 3 s,
// digital silence around it (or silence throughout).
std::string make_speech(const TempDir& dir, const std::string& name, bool silent = false) {
  const std::string path = dir.file(name);
  // The commas inside the expression are escaped with a backslash so ffmpeg does not read them as
  // separators between filters; an amplitude of 0.1 is -20 dBFS.
  const std::string tone = silent ? "0" : "if(between(t\\,2\\,3)\\,0.1*sin(2*PI*1000*t)\\,0)";
  const auto made = platform::run_hidden(
      {test::test_ffmpeg_path(), "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
       "aevalsrc=" + tone + ":s=44100:d=5", "-c:a", "pcm_s16le", path});
  // A failed generation shows ffmpeg's stderr in the failure message.
  EXPECT_EQ(made.exit_code, 0) << made.err;
  return path;
}

// The seconds and the peak in dBFS of a clip's 16-bit mono samples, as the
// tests' own reader finds them.
std::pair<double, double> length_and_peak(const fs::path& clip) {
  const auto level = test::read_clip_level(clip);
  // An unreadable clip yields zeros, so the callers' expectations fail instead of dereferencing
  // nothing.
  if (!level) return {0, 0};
  return {level->seconds, level->peak_dbfs};
}

TEST_F(AppJobs, ClipsForTheAirAreMeasuredBeforeTheyAreWritten) {
  pick_input(make_speech(dir, "aviso com silêncio.wav"));
  ASSERT_TRUE(wait_for_duration());
  EXPECT_EQ(app->normalize_check->text(), "Normalizar volume (pico em -6 dBFS)");
  EXPECT_EQ(app->trim_silence_check->text(), "Cortar silêncio do início e do fim");
  EXPECT_FALSE(app->normalize_check->checked());
  EXPECT_FALSE(app->trim_silence_var.get());
  // Both options start off, and each toggle is checked through the other view, the variable or the
  // box.
  gui::testing::toggle(*app->normalize_check);
  gui::testing::toggle(*app->trim_silence_check);
  EXPECT_TRUE(app->normalize_var.get());
  EXPECT_TRUE(app->trim_silence_check->checked());

  bool boxes_off_while_busy = false;
  dialogs.on_box = [&] {
    boxes_off_while_busy = !app->normalize_check->enabled() && !app->trim_silence_check->enabled();
  };
  convert();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  const fs::path clip = platform::path_from_utf8(app->output_var.get());
  EXPECT_EQ(dialogs.boxes[0].title, "OK") << dialogs.boxes[0].text;
  // rfind with position 0 checks that the text starts with this prefix; a -20 dBFS peak raised to
  // -6 is +14 dB, written with a decimal comma.
  EXPECT_EQ(
      dialogs.boxes[0].text.rfind("Convertido com sucesso:\n" + tools::native_path_text(clip) +
                                      "\nVolume ajustado em +14,0 dB; silêncio cortado: ",
                                  0),
      0u)
      << dialogs.boxes[0].text;
  EXPECT_TRUE(boxes_off_while_busy);
  EXPECT_TRUE(app->normalize_check->enabled());
  const auto [seconds, peak] = length_and_peak(clip);
  // Of the 5 s only the 1 s tone and about a tenth of a second more are left once the silence is
  // cut.
  EXPECT_NEAR(seconds, 1.1, 0.02);
  EXPECT_NEAR(peak, -6.0, 0.1);

  // Silent throughout: an "Erro", and nothing written.
  dialogs.on_box = nullptr;
  dialogs.boxes.clear();
  pick_input(make_speech(dir, "mudo.wav", true));
  ASSERT_TRUE(wait_for_duration());
  convert();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "Erro");
  EXPECT_NE(dialogs.boxes[0].text.find("só silêncio"), std::string::npos) << dialogs.boxes[0].text;
  // Audio that is all silence must leave no file at the output path.
  EXPECT_FALSE(fs::exists(platform::path_from_utf8(app->output_var.get())));
}

TEST_F(AppJobs, ThePreviewPlaysWhatWouldBeWritten) {
  pick_input(make_speech(dir, "prévia no ar.wav"));
  ASSERT_TRUE(wait_for_duration());
  gui::testing::toggle(*app->normalize_check);
  gui::testing::toggle(*app->trim_silence_check);
  gui::testing::press(*app->play_button);
  ASSERT_TRUE(pump_until([&] { return !app->preview_busy && app->play_button->enabled(); }));
  gui::testing::process_events();
  ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;
  const auto wav = app->preview_wav_path.load();
  ASSERT_TRUE(wav);
  // The preview keeps 44.1 kHz rather than a format's rate, yet its length and peak match the
  // written clip's.
  EXPECT_EQ(test::read_wav(*wav)->sample_rate, 44100u);
  const auto [seconds, peak] = length_and_peak(*wav);
  EXPECT_NEAR(seconds, 1.1, 0.02);
  EXPECT_NEAR(peak, -6.0, 0.1);
  // Stopping ends playback and removes the preview file.
  app->_stop_audio();
}

// Checked before anything runs: no box but the one "Erro", no job, the
// input's bytes as they were and nothing left in its folder.
TEST_F(AppJobs, OutputsThatWouldHarmAreRefusedBeforeAnythingRuns) {
  const std::string mp3 = make_mp3("entrada.mp3", 1.0);
  const fs::path input = platform::path_from_utf8(mp3);
  const std::string original = test::read_file(input);
  pick_input(mp3);
  const fs::path folder = input.parent_path();
  const fs::path blocker = dir.path() / "um arquivo";
  test::write_file(blocker, "no caminho");
  const struct {
    fs::path output;
    const char* text;
  } cases[] = {
      {folder / ".." / folder.filename() / "entrada.mp3", "é o próprio arquivo de entrada"},
      {blocker / "sub" / "x.wav", "Não foi possível criar a pasta"},
#ifdef _WIN32
      {folder / "nul.wav", "reservado pelo Windows"},
      {folder / "COM1.wav", "reservado pelo Windows"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::path_to_utf8(c.output));
    app->output_var.set(platform::path_to_utf8(c.output));
    dialogs.boxes.clear();
    app->_convert();
    gui::testing::process_events();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Erro");
    EXPECT_NE(dialogs.boxes[0].text.find(c.text), std::string::npos) << dialogs.boxes[0].text;
    EXPECT_TRUE(app->input_entry->enabled());
    EXPECT_TRUE(app->convert_button->enabled());
    EXPECT_EQ(test::read_file(input), original);
    // The input is the folder's only entry, so nothing, not even a temporary file, was left beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
}

// A run that fails, or one that ends with status 0 but wrote no whole clip
// (a full disk while it wrote the trailer, say): one "Erro", in the tool's
// words or the job's own, the earlier clip kept, no temporary file left and
// the window restored.
TEST_F(AppJobs, AFailedConversionIsOneErrorAndKeepsTheEarlierClip) {
  pick_input(make_mp3("k.mp3", 1.0));
  ASSERT_TRUE(wait_for_duration());
  app->_set_duration(std::nullopt);
  const fs::path output = platform::path_from_utf8(app->output_var.get());
  // The output already holds an earlier clip whose bytes every failing case must leave untouched.
  test::write_file(output, "clipe anterior");
  const fs::path fake = stand_in_tool();
  app->ffmpeg_path.store(fake);
  const struct {
    const char* exit;
    const char* err;
    const char* text;
  } cases[] = {
      {"1", "  o codec falhou \\n\\n", "o codec falhou"},
      {"1", "", "Falha ao converter."},
      {"1", " \\n \\n", "Falha ao converter."},
      {"0", "",
       "O arquivo gerado pelo ffmpeg está incompleto ou inválido (o arquivo é menor que um "
       "cabeçalho WAV). Nada foi salvo."},
      {"0", "Error closing file x: No space left on device\\n",
       "Error closing file x: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("exit ") + c.exit + ": " + c.err);
    ScopedEnv exit_code{"QM_FAKE_EXIT", std::string(c.exit)};
    ScopedEnv err{"QM_FAKE_ERR", std::string(c.err)};
    dialogs.boxes.clear();
    convert();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Erro");
    // Exit 1 shows the stderr text with its blanks trimmed, or "Falha ao converter." when it is
    // blank; exit 0 with no stderr leaves a file too short for a WAV header.
    EXPECT_EQ(dialogs.boxes[0].text, c.text);
    EXPECT_TRUE(app->convert_button->enabled());
    EXPECT_FALSE(app->progress->animating());
    EXPECT_EQ(test::read_file(output), "clipe anterior");
    EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), fs::directory_iterator()),
              2);  // the input and the earlier clip, no temporary file
  }

  // A tool whose file has gone: the operating system's message.
  fs::remove(fake);
  dialogs.boxes.clear();
  convert();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "Erro");
  EXPECT_FALSE(dialogs.boxes[0].text.empty());
  EXPECT_TRUE(app->convert_button->enabled());
}

TEST_F(AppJobs, NoSecondConversionWhileOneRuns) {
  pick_input(make_mp3("h.mp3", 1.0));
  // No duration, so the run converts the whole file and is not refused by a cut check.
  app->_set_duration(std::nullopt);
  app->_convert();
  // Before the worker's first step arrives, a chooser's refresh must not
  // offer a second run, and the handler refuses one.
  app->_refresh_buttons();
  EXPECT_FALSE(app->convert_button->enabled());
  EXPECT_FALSE(app->play_button->enabled());
  // The second call must start no second job and show no second box.
  app->_convert();
  ASSERT_TRUE(
      pump_until([&] { return !dialogs.boxes.empty() && app->download_button->enabled(); }));
  gui::testing::process_events();
  // One box: the first run's result.
  EXPECT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_TRUE(app->convert_button->enabled());
}

TEST_F(AppJobs, PreviewRendersTheCutAt44100HzAndPlaysIt) {
  // The cut from 1.0 to 2.5 s is 1.5 s.
  const double cut = pick_and_cut("prévia.mp3", 3.0, 1.0, 2.5);
  ASSERT_TRUE(app->duration_seconds);
  gui::testing::press(*app->play_button);
  // The press marks the preview busy synchronously, before any worker step.
  EXPECT_TRUE(app->preview_busy);
  EXPECT_FALSE(app->play_button->enabled());
  EXPECT_TRUE(app->stop_button->enabled());
  ASSERT_TRUE(pump_until([&] { return !app->preview_busy && app->play_button->enabled(); }));
  gui::testing::process_events();
  ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;
  EXPECT_TRUE(app->preview_active);
  EXPECT_FALSE(app->preview_proc.load());
  const auto wav = app->preview_wav_path.load();
  ASSERT_TRUE(wav);
  EXPECT_EQ(platform::path_to_utf8(wav->extension()), ".wav");
  const auto info = test::read_wav(*wav);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->sample_rate, 44100u);
  EXPECT_EQ(info->channels, 1);
  EXPECT_EQ(info->bits, 16);
  // 16-bit mono at 44.1 kHz is 88200 bytes a second, so 1.5 s is about 132300 bytes.
  EXPECT_NEAR(static_cast<double>(info->data_size) / (44100 * 2), cut, 1152.0 / 44100);
  EXPECT_TRUE(app->play_button->enabled());
  EXPECT_TRUE(app->stop_button->enabled());

  // "Parar" after the sound: nothing audible left, the file goes.
  gui::testing::press(*app->stop_button);
  // The file is deleted inside the stop itself, with no events pumped.
  EXPECT_FALSE(fs::exists(*wav));
  EXPECT_FALSE(app->stop_button->enabled());
  EXPECT_FALSE(app->preview_active);
}

TEST_F(AppJobs, StopDuringARenderEndsItDeletesTheFileAndReportsTheEnd) {
  pick_input(make_mp3("longa.mp3", 1.0));
  ASSERT_TRUE(wait_for_duration());
  app->ffmpeg_path.store(stand_in_tool());
  // 600000 ms is ten minutes, far beyond any wait here, so only the stop can end the render.
  ScopedEnv sleep{"QM_FAKE_SLEEP_MS", std::string("600000")};
  ScopedEnv err{"QM_FAKE_ERR", std::string("renderização interrompida\\n")};
  // The stand-in writes its arguments after its message: once they are
  // there, the message is in the pipe.
  const TempDir plain("qm args");  // the stand-in opens it with a narrow name
  const fs::path args = plain.path() / "args.txt";
  ScopedEnv args_file{"QM_FAKE_ARGS_FILE", platform::path_to_utf8(args)};
  gui::testing::press(*app->play_button);
  // The arguments file is written after the stderr message, so once it exists the message the stop
  // reports is already in the pipe.
  ASSERT_TRUE(pump_until([&] { return app->preview_proc.load() != nullptr && fs::exists(args); }));
  const auto wav = app->preview_wav_path.load();
  ASSERT_TRUE(wav);
  const auto render = app->preview_proc.load();
  // Stopping deletes the preview file at once and restores the buttons without waiting for the
  // render.
  gui::testing::press(*app->stop_button);
  EXPECT_FALSE(fs::exists(*wav));
  EXPECT_FALSE(app->preview_busy);
  EXPECT_TRUE(app->play_button->enabled());
  EXPECT_FALSE(app->stop_button->enabled());
  // The render ended at once, not after its ten minutes, and said so.
  ASSERT_TRUE(pump_until([&] { return !dialogs.boxes.empty(); }));
  EXPECT_FALSE(render->running());
  EXPECT_EQ(dialogs.boxes[0].title, "Erro");
  EXPECT_EQ(dialogs.boxes[0].text, "renderização interrompida");
  EXPECT_FALSE(app->preview_active);
  EXPECT_FALSE(app->stop_button->enabled());
}

// The preview file is made exclusively, but someone may swap a link in for
// it while the render runs: the render goes to a folder of its own and then
// takes the file's name, replacing the link, never writing through it.
TEST_F(AppJobs, ALinkSwappedInForThePreviewFileIsNeverWrittenThrough) {
  pick_input(make_mp3("ligação.mp3", 1.0));
  ASSERT_TRUE(wait_for_duration());
  const TempDir plain("qm link");  // the stand-in opens its files with narrow names
  const fs::path clip = plain.path() / "render.wav";
  test::make_tone(platform::path_to_utf8(clip), 0.5, 44100, 1);
  const fs::path victim = plain.path() / "victim.txt";
  test::write_file(victim, "não mexa");
  // Without a link made by a program here, the swap this test relies on cannot be staged.
  if (!test::plant_link(plain.path() / "probe", victim)) {
    GTEST_SKIP() << "this system makes no link to a file from a program";
  }
  const fs::path args = plain.path() / "args.txt";
  app->ffmpeg_path.store(stand_in_tool());
  ScopedEnv sleep{"QM_FAKE_SLEEP_MS", std::string("1500")};
  ScopedEnv copy{"QM_FAKE_COPY", platform::path_to_utf8(clip)};
  ScopedEnv args_file{"QM_FAKE_ARGS_FILE", platform::path_to_utf8(args)};
  gui::testing::press(*app->play_button);
  // The stand-in writes its arguments one by one; the output comes last.
  const auto render_started = [&] {
    // The output is the last argument written, so a trailing ".wav" line means the whole command
    // line is there.
    return fs::exists(args) && test::read_file(args).ends_with(".wav\n") &&
           app->preview_wav_path.load();
  };
  ASSERT_TRUE(pump_until(render_started));
  const fs::path wav = *app->preview_wav_path.load();
  std::string render_target = test::read_file(args);
  // Drops the final newline, then keeps only the last line, the output argument.
  render_target.pop_back();
  render_target = render_target.substr(render_target.find_last_of('\n') + 1);
  // Named to ffmpeg as a file URL.
  ASSERT_EQ(render_target.rfind("file:", 0), 0u) << render_target;
  render_target.erase(0, 5);
  const fs::path render_folder = platform::path_from_utf8(render_target).parent_path();
  EXPECT_EQ(platform::entry_kind(render_folder), platform::EntryKind::directory);
  // The render's folder sits beside the preview file, in the same parent folder.
  EXPECT_EQ(render_folder.parent_path(), wav.parent_path());

  fs::remove(wav);
  ASSERT_TRUE(test::plant_link(wav, victim));
  ASSERT_TRUE(pump_until([&] { return !app->preview_busy && app->play_button->enabled(); }));
  gui::testing::process_events();
  ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;
  EXPECT_TRUE(app->preview_active);
  EXPECT_EQ(test::read_file(victim), "não mexa");
  // The link was replaced by a real file holding the render, and the victim kept its text.
  EXPECT_EQ(platform::entry_kind(wav), platform::EntryKind::regular_file);
  EXPECT_EQ(test::read_file(wav), test::read_file(clip));
  // The render's own folder is gone once its file has taken the preview's name.
  EXPECT_FALSE(fs::exists(render_folder));
  app->_stop_audio();
  EXPECT_FALSE(fs::exists(wav));
  EXPECT_EQ(test::read_file(victim), "não mexa");
}

TEST_F(AppJobs, AStoppedPreviewLeavesTheNewerOneAlone) {
  pick_input(make_mp3("duas.mp3", 1.0));
  ASSERT_TRUE(wait_for_duration());
  const ToolLocation real = app->ffmpeg_path.load();
  app->ffmpeg_path.store(stand_in_tool());
  {
    // The sleep applies only to the first press; it ends with this block, before the real tool is
    // restored.
    ScopedEnv sleep{"QM_FAKE_SLEEP_MS", std::string("600000")};
    gui::testing::press(*app->play_button);
    ASSERT_TRUE(pump_until([&] { return app->preview_proc.load() != nullptr; }));
  }
  const auto old_wav = app->preview_wav_path.load();
  gui::testing::press(*app->stop_button);
  app->ffmpeg_path.store(real);
  gui::testing::press(*app->play_button);
  ASSERT_TRUE(pump_until([&] { return !app->preview_busy && !dialogs.boxes.empty(); }));
  // Give the stopped worker every chance to meddle.
  ASSERT_TRUE(pump_until([&] { return app->preview_active.load(); }, 20000));
  for (int i = 0; i < 20; ++i) gui::testing::process_events();
  const auto wav = app->preview_wav_path.load();
  ASSERT_TRUE(wav);
  EXPECT_NE(*wav, *old_wav);
  EXPECT_TRUE(fs::exists(*wav));
  // The stopped render's file stays deleted and the new one survives whatever that worker does
  // late.
  EXPECT_FALSE(fs::exists(*old_wav));
  EXPECT_TRUE(app->preview_active);
  EXPECT_TRUE(app->stop_button->enabled());
  app->_stop_audio();
}

TEST_F(AppJobs, FailedRenderKeepsItsFileUntilTheNextStop) {
  pick_input(make_mp3("falha.mp3", 1.0));
  ASSERT_TRUE(wait_for_duration());
  app->ffmpeg_path.store(stand_in_tool());
  ScopedEnv exit_code{"QM_FAKE_EXIT", std::string("1")};
  // The message comes only on standard output, and the box shows it trimmed.
  ScopedEnv out{"QM_FAKE_OUT", std::string("  só na saída padrão \\n")};
  gui::testing::press(*app->play_button);
  ASSERT_TRUE(pump_until([&] { return !app->preview_busy && !dialogs.boxes.empty(); }));
  gui::testing::process_events();
  EXPECT_EQ(dialogs.boxes[0].text, "só na saída padrão");
  const auto wav = app->preview_wav_path.load();
  ASSERT_TRUE(wav);
  // A failed render keeps its file and leaves "Parar" disabled; the next stop still removes it.
  EXPECT_TRUE(fs::exists(*wav));
  EXPECT_FALSE(app->stop_button->enabled());
  app->_stop_audio();
  EXPECT_FALSE(fs::exists(*wav));
}

TEST_F(AppJobs, PreviewChecksInTheirOwnOrder) {
  const std::string mp3 = make_mp3("checa.mp3", 2.0);
  app->input_var.set("   ");
  // The button is enabled by hand so the handler's checks are reached with a blank input.
  app->play_button->set_enabled(true);
  app->_play_audio();  // blank input: nothing at all
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_FALSE(app->preview_busy);

  const ToolLocation real = app->ffmpeg_path.load();
  // A tool path that does not exist counts as no ffmpeg; the preview's text is shorter than the
  // converter's.
  app->ffmpeg_path.store(dir.path() / "sumiu.exe");
  app->input_var.set(mp3);
  app->_play_audio();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].text, "ffmpeg não encontrado.");

  app->ffmpeg_path.store(real);
  app->input_var.set(dir.file("nada.mp3"));
  app->_play_audio();
  ASSERT_EQ(dialogs.boxes.size(), 2u);
  EXPECT_EQ(dialogs.boxes[1].text, "Arquivo de entrada não existe.");

  // A rejected cut comes after the earlier preview has been stopped.
  const fs::path earlier = dir.path() / "anterior.wav";
  test::write_file(earlier, "RIFF");
  app->preview_wav_path.store(earlier);
  // An earlier preview is faked as playing, with a file on disk.
  app->preview_active = true;
  app->input_var.set(mp3);
  app->_set_duration(2.0);
  app->trim_start_var.set(1.5);
  app->trim_end_var.set(1.5);
  app->_play_audio();
  ASSERT_EQ(dialogs.boxes.size(), 3u);
  EXPECT_EQ(dialogs.boxes[2].text, "Corte inválido: o fim precisa ser maior que o início.");
  // The earlier preview is stopped and its file removed before the cut is refused.
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_FALSE(app->preview_active);
  EXPECT_FALSE(app->preview_busy);
}

// The window closes while a probe, a decode and a preview are still
// running: their workers end later and must touch nothing that went with
// the window (which the address sanitizer watches), and what they post
// then is dropped: no box of theirs ever shows, and every tool they started
// has ended.
TEST_F(AppJobs, WorkersThatOutliveTheWindowTouchNothingFreed) {
  const std::string mp3 = make_mp3("fim.mp3", 1.0);
  const fs::path slow = stand_in_tool();
  app->ffmpeg_path.store(slow);
  app->ffprobe_path.store(slow);
  const TempDir pids{"pids"};
  ScopedEnv pid_dir{"QM_FAKE_PID_DIR", platform::path_to_utf8(pids.path())};
  ScopedEnv sleep{"QM_FAKE_SLEEP_MS", std::string("300")};
  ScopedEnv err{"QM_FAKE_ERR", std::string("tarde demais\\n")};
  ScopedEnv exit_code{"QM_FAKE_EXIT", std::string("1")};
  const fs::path log_dir = core::_log_dir();
  std::set<fs::path> before;
  // The log folder's entries before the test, so only what this test adds is removed at the end.
  for (const auto& entry : fs::directory_iterator(log_dir)) before.insert(entry.path());

  pick_input(mp3);                 // the probe's and the decode's workers
  gui::testing::press(*app->play_button);  // the preview's worker
  // The window goes while all three workers are still running.
  app.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Dispatches whatever the workers posted; none of it may show a box.
  for (int i = 0; i < 20; ++i) gui::testing::process_events();

  EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;
  for (const auto& entry : fs::directory_iterator(pids.path())) {
    const long pid = std::stol(entry.path().filename().string());
    EXPECT_FALSE(test::child_process_running(pid)) << pid;
    // A leftover child is ended here so it does not outlive the test.
    if (test::child_process_running(pid)) test::end_child_process(pid);
  }
  // The render's file stays where the preview made it; tidy up after it.
  for (const auto& entry : fs::directory_iterator(log_dir)) {
    // Removes only the entries this test added, including the preview's render file.
    if (!before.count(entry.path())) fs::remove(entry.path());
  }
}

}  // namespace
}  // namespace quillmere::ui
