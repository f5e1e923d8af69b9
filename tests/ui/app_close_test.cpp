// Closing the window ends every tool it started, also one that would wait
// for ever on its input, and the close itself waits for none of them. Which
// tools still run is asked of the system (the process list, the process
// handles), never of the window's own records.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/directories.h"
#include "gui/testing/driving.h"
#include "platform/platform_facts.h"
#include "platform/process.h"

#include "app_jobs_fixture.h"

namespace quillmere::ui {
namespace {

// What the user does once the input is chosen, before closing the window.
enum class Then { nothing, convert_levelled, convert, play };

struct CloseCase {
  const char* name;
  Then then;
  std::size_t runs;  // tool runs under way when the window closes
};

const CloseCase kCloseCases[] = {
    {"the probe and the waveform's decode of a chosen input", Then::nothing, 2},
    {"and the level measure of Converter", Then::convert_levelled, 3},
    {"and the conversion", Then::convert, 3},
    {"and the preview's render", Then::play, 3},
};

// Waits without running the window's loop, which has ended.
template <typename Pred>
bool wait_until(Pred done, int limit_ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class AppClose : public AppJobs {
 protected:
  // A new window with the real tools chosen, as the fixture makes its first.
  void new_window() {
    app = std::make_unique<App>(dialogs);
    dialogs.answers.push_back(test::test_ffmpeg_path());
    app->_pick_ffmpeg();
  }

  void act(Then then) {
    switch (then) {
      case Then::nothing:
        break;
      case Then::convert_levelled:
        gui::testing::toggle(*app->normalize_check);
        gui::testing::press(*app->convert_button);
        break;
      case Then::convert:
        gui::testing::press(*app->convert_button);
        break;
      case Then::play:
        gui::testing::press(*app->play_button);
        break;
    }
  }

  // Closes the window as the user does; returns when run() has returned.
  void close_window() {
    app->root->after(1, [this] { app->root->close(); });
    app->run();
  }
};

#ifndef _WIN32
// The running children of this test whose command line names `text`.
std::vector<long> children_naming(const std::string& text) {
  std::vector<long> found;
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::stol(name);
    if (!test::child_process_running(pid)) continue;
    const std::string command_line = test::read_proc_file("/proc/" + name + "/cmdline");
    if (command_line.find(text) != std::string::npos) found.push_back(pid);
  }
  return found;
}

// A named pipe that nobody writes to: ffprobe and ffmpeg wait for ever to
// open it.
TEST_F(AppClose, ToolsWaitingOnANamedPipeEndWithTheWindow) {
  const std::string pipe = dir.file("pipe sem escritor.mp3");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const CloseCase& c : kCloseCases) {
    SCOPED_TRACE(c.name);
    if (!app) new_window();
    pick_input(pipe);
    act(c.then);
    std::vector<long> waiting;
    const bool all_waiting = pump_until([&] {
      waiting = children_naming(pipe);
      return waiting.size() == c.runs;
    });
    EXPECT_TRUE(all_waiting) << waiting.size() << " tools wait on the pipe";

    close_window();
    EXPECT_TRUE(wait_until([&] { return children_naming(pipe).empty(); }))
        << children_naming(pipe).size() << " tools still wait on the pipe";
    for (const long pid : children_naming(pipe)) test::end_child_process(pid);
    app.reset();
  }
}
#endif

// Stand-ins for ffprobe and ffmpeg that sleep for ten minutes, each run
// leaving its process id in a folder: the same on Windows, where there are
// no named pipes of this kind.
TEST_F(AppClose, ToolsThatWouldRunOnEndWithTheWindow) {
  const std::string mp3 = make_mp3("longo.mp3", 1.0);
  const fs::path stand_in = stand_in_tool("parado");
  const TempDir pids{"pids"};
  ScopedEnv pid_dir{"QM_FAKE_PID_DIR", platform::path_to_utf8(pids.path())};
  ScopedEnv sleep{"QM_FAKE_SLEEP_MS", std::string("600000")};
  const auto started = [&] {
    std::vector<long> found;
    for (const auto& entry : fs::directory_iterator(pids.path())) {
      found.push_back(std::stol(entry.path().filename().string()));
    }
    return found;
  };
  const auto still_running = [](const std::vector<long>& runs) {
    std::vector<long> running;
    for (const long pid : runs) {
      if (test::child_process_running(pid)) running.push_back(pid);
    }
    return running;
  };

  for (const CloseCase& c : kCloseCases) {
    SCOPED_TRACE(c.name);
    if (!app) new_window();
    app->ffmpeg_path.store(stand_in);
    app->ffprobe_path.store(stand_in);
    pick_input(mp3);
    act(c.then);
    std::vector<long> runs;
    const bool all_running = pump_until([&] {
      runs = started();
      return runs.size() == c.runs && still_running(runs).size() == c.runs;
    });
    EXPECT_TRUE(all_running) << runs.size() << " runs started";

    close_window();
    EXPECT_TRUE(wait_until([&] { return still_running(runs).empty(); }))
        << still_running(runs).size() << " runs still going";
    for (const long pid : still_running(runs)) test::end_child_process(pid);
    for (const auto& entry : fs::directory_iterator(pids.path())) fs::remove(entry.path());
    app.reset();
  }
}

long this_process_id() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(::getpid());
#endif
}

// Every entry below `folder`, in its folders too, with its size (0 for a
// folder).
std::map<fs::path, std::uintmax_t> entries_below(const fs::path& folder) {
  std::map<fs::path, std::uintmax_t> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code size_error;
    const std::uintmax_t size = it->is_regular_file(size_error) ? it->file_size(size_error) : 0;
    found[it->path()] = size_error ? 0 : size;
  }
  return found;
}

// What is below `folder` now and was not in `before`: in the log folder,
// which other test programs share, only what names this process.
std::map<fs::path, std::uintmax_t> new_entries(const fs::path& folder,
                                               const std::map<fs::path, std::uintmax_t>& before,
                                               bool ours_only) {
  const std::string ours = "_" + std::to_string(this_process_id()) + "_";
  std::map<fs::path, std::uintmax_t> found;
  for (const auto& [path, size] : entries_below(folder)) {
    if (before.count(path)) continue;
    if (ours_only &&
        platform::path_to_utf8(path.lexically_relative(folder)).find(ours) == std::string::npos) {
      continue;
    }
    found[path] = size;
  }
  return found;
}

// Closing the window in the middle of a job leaves nothing that the window
// made: the clip's temporary file beside the output (and the levelled
// clip's float spill), the preview's file and its render folder in the log
// folder. They must be gone when run() returns, since the program ends right
// after. The earlier clip at the output stays byte for byte, and no box
// shows. The stand-in ffmpeg is caught writing: it has put its first bytes
// into its output, holds it open and would sleep for ten minutes.
TEST_F(AppClose, NothingTheWindowMadeOutlivesACloseInTheMiddleOfAJob) {
  const std::string mp3 = make_mp3("fechada no meio.mp3", 1.0);
  const fs::path stand_in = stand_in_tool("escrevendo");
  const fs::path log_dir = core::_log_dir();
  const struct {
    const char* name;
    Then then;
  } cases[] = {
      {"Converter", Then::convert},
      {"Converter with the level option", Then::convert_levelled},
      {"Play", Then::play},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!app) new_window();
    pick_input(mp3);
    ASSERT_TRUE(wait_for_duration());  // the real ffprobe
    const TempDir out{"saída fechada"};
    const fs::path earlier = out.path() / platform::path_from_utf8("clipe de antes.wav");
    test::write_file(earlier, "o clipe de antes, intacto");
    app->output_var.set(platform::path_to_utf8(earlier));
    const auto out_before = entries_below(out.path());
    const auto log_before = entries_below(log_dir);

    ScopedEnv sleep{"QM_FAKE_SLEEP_MS", std::string("600000")};
    ScopedEnv hold{"QM_FAKE_HOLD", std::string("RIFF e o começo de um clipe")};
    app->ffmpeg_path.store(stand_in);
    act(c.then);
    std::map<fs::path, std::uintmax_t> made;
    const bool writing = pump_until([&] {
      made = new_entries(out.path(), out_before, false);
      made.merge(new_entries(log_dir, log_before, true));
      for (const auto& [path, size] : made) {
        if (size > 0) return true;
      }
      return false;
    });
    ASSERT_TRUE(writing) << made.size() << " new entries, none written";

    close_window();
    for (const auto& [path, size] : made) {
      EXPECT_FALSE(fs::exists(path)) << platform::path_to_utf8(path) << " outlived the window";
    }
    EXPECT_EQ(entries_below(out.path()), out_before);
    EXPECT_EQ(test::read_file(earlier), "o clipe de antes, intacto");
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
    app.reset();
    for (const auto& [path, size] : made) {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  }
}

// A start removes the preview files and render folders that a run which
// could not tidy up left in the log folder (it crashed, or was killed):
// those named for a process that no longer exists, and those named without
// one, by earlier versions. What a window still open has there stays, and
// so does anything else, a link of that name included (and what it leads
// to).
TEST_F(AppClose, AStartSweepsOnlyThePreviewsOfRunsThatHaveEnded) {
  const fs::path log_dir = core::_log_dir();
  const TempDir pids{"pids"};
  const auto pid_of_a_run = [&](bool still_running) {
    for (const auto& entry : fs::directory_iterator(pids.path())) fs::remove(entry.path());
    ScopedEnv pid_dir{"QM_FAKE_PID_DIR", platform::path_to_utf8(pids.path())};
    ScopedEnv sleep{"QM_FAKE_SLEEP_MS", std::string(still_running ? "600000" : "0")};
    auto run = platform::ChildProcess::start({test::fake_tool_path()});
    EXPECT_TRUE(pump_until([&] { return !fs::is_empty(pids.path()); }));
    if (!still_running) run->wait();
    const long pid = std::stol(fs::directory_iterator(pids.path())->path().filename().string());
    return std::make_pair(pid, run);
  };
  const auto [ended, ended_run] = pid_of_a_run(false);
  const auto [open, open_run] = pid_of_a_run(true);
  ASSERT_FALSE(test::child_process_running(ended));

  std::mt19937_64 random(std::random_device{}());
  const auto tag = [&] {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
    return std::string(text);
  };
  const auto named = [&](const std::string& name) { return log_dir / name; };
  const std::string of_ended = "previa_" + std::to_string(ended) + "_";
  const std::string of_open = "previa_" + std::to_string(open) + "_";
  const std::string of_this = "previa_" + std::to_string(this_process_id()) + "_";
  const std::vector<fs::path> stale_files = {named(of_ended + tag() + ".wav"),
                                             named("previa_" + tag() + ".wav")};
  const std::vector<fs::path> stale_folders = {named(of_ended + tag() + ".tmp"),
                                               named("previa_" + tag() + ".tmp")};
  const std::string upper = "ABCDEF0123456789";
  const std::vector<fs::path> kept_files = {
      named(of_open + tag() + ".wav"),         named(of_this + tag() + ".wav"),
      named(of_ended + tag() + ".wav.txt"),    named(of_ended + upper + ".wav"),
      named(of_ended + tag() + "0.wav"),       named("previa_notas.wav"),
      named("minha previa_" + tag() + ".wav"), named(of_ended + tag() + ".tmp"),
  };
  const std::vector<fs::path> kept_folders = {named(of_open + tag() + ".tmp"),
                                              named(of_ended + tag() + ".wav")};
  for (const fs::path& file : stale_files) test::write_file(file, "RIFF de uma prévia");
  for (const fs::path& folder : stale_folders) test::write_file(folder / "previa.wav", "RIFF");
  for (const fs::path& file : kept_files) test::write_file(file, "não é lixo");
  for (const fs::path& folder : kept_folders) test::write_file(folder / "previa.wav", "RIFF");
  const TempDir outside{"fora da pasta"};
  const fs::path letter = outside.path() / "carta.txt";
  test::write_file(letter, "não apague");
  const fs::path link = named(of_ended + tag() + ".tmp");
  const bool linked = test::plant_link(link, outside.path(), platform::kWindows);

  new_window();

  for (const fs::path& path : stale_files) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : stale_folders) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : kept_files) {
    EXPECT_EQ(test::read_file(path), "não é lixo") << path;
    fs::remove(path);
  }
  for (const fs::path& path : kept_folders) {
    EXPECT_EQ(test::read_file(path / "previa.wav"), "RIFF") << path;
    fs::remove_all(path);
  }
  EXPECT_EQ(test::read_file(letter), "não apague");
  if (linked) {
    EXPECT_TRUE(fs::is_symlink(link) || fs::exists(link));
    fs::remove(link);
  }
  open_run->terminate();
  open_run->wait();
}

}  // namespace
}  // namespace quillmere::ui
