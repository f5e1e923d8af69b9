// Sound must not change how the process ends: after SDL's audio has started
// (the first preview), SIGTERM and SIGINT still end the program as they did
// before. Linux build only: SDL is its sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/sound.h"

namespace quillmere::platform {
namespace {

// A child starts the sound, then is sent the signal; it must die of it.
TEST(SoundSignals, AfterSoundStartedTheProcessStillEndsOnTermAndInt) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        ensure_sound_available();
      } catch (...) {
        _exit(3);
      }
      kill(getpid(), signal_number);
      // Still here: the signal was caught instead of ending the process.
      sleep(5);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "no sound device";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << "signal " << signal_number << ", status " << status;
  }
}

}  // namespace
}  // namespace quillmere::platform
