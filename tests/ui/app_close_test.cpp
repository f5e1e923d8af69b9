// Closing the window ends every tool it started, also one that would wait
// for ever on its input, and the close itself waits for none of them. Which
// tools still run is asked of the system (the process list, the process
// handles), never of the window's own records.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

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
    app = std::make_unique<App>();
    dialogs.answers.push_back(test::test_ffmpeg_path());
    app->_pick_ffmpeg();
  }

  void act(Then then) {
    switch (then) {
      case Then::nothing:
        break;
      case Then::convert_levelled:
        app->normalize_check->user_toggle();
        app->convert_button->user_press();
        break;
      case Then::convert:
        app->convert_button->user_press();
        break;
      case Then::play:
        app->play_button->user_press();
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

}  // namespace
}  // namespace quillmere::ui
