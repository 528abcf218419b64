// The POSIX clock's two waits and a signal: a hang-up (here SIGUSR1, caught the way the line
// catches SIGHUP, without restarting) cuts a pause short and never a sleep.
#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/platform.h"

namespace grodlin {
namespace {

void onSignal(int) {}

// Sends SIGUSR1 to the calling thread every 50 ms while call() runs, and measures what it waited.
template <typename Call>
std::int64_t waitedWithASignal(Call call) {
  struct sigaction action{}, before{};
  action.sa_handler = onSignal;  // no SA_RESTART: the signal interrupts the wait
  sigaction(SIGUSR1, &action, &before);
  pthread_t self = pthread_self();
  std::atomic<bool> done = false;
  std::thread sender([self, &done] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!done) pthread_kill(self, SIGUSR1);
    }
  });
  std::int64_t start = platform::monotonicMs();
  call();
  std::int64_t waited = platform::monotonicMs() - start;
  done = true;
  sender.join();
  sigaction(SIGUSR1, &before, nullptr);
  return waited;
}

TEST(PosixClock, ASignalCutsAPauseShortAndNeverASleep) {
  EXPECT_LT(waitedWithASignal([] { platform::pauseMs(10000); }), 5000);
  EXPECT_GE(waitedWithASignal([] { platform::sleepMs(300); }), 299);
}

}  // namespace
}  // namespace grodlin
