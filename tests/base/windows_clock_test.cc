// The Windows clock's two waits and an alert: a call queued to the thread (how a hang-up or a
// stop will reach a waiting thread) cuts a pause short and never a sleep.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/platform.h"

namespace grodlin {
namespace {

void CALLBACK onAlert(ULONG_PTR) {}

// Queues an alert to the calling thread every 50 ms while call() runs, and measures what it
// waited.
template <typename Call>
std::int64_t waitedWithAnAlert(Call call) {
  HANDLE self = OpenThread(THREAD_SET_CONTEXT, FALSE, GetCurrentThreadId());
  std::atomic<bool> done = false;
  std::thread sender([self, &done] {
    while (!done) {
      Sleep(50);
      if (!done) QueueUserAPC(onAlert, self, 0);
    }
  });
  std::int64_t start = platform::monotonicMs();
  call();
  std::int64_t waited = platform::monotonicMs() - start;
  done = true;
  sender.join();
  SleepEx(0, TRUE);  // alerts still queued are delivered here, not in a later test
  CloseHandle(self);
  return waited;
}

TEST(WindowsClock, AnAlertCutsAPauseShortAndNeverASleep) {
  EXPECT_LT(waitedWithAnAlert([] { platform::pauseMs(10000); }), 5000);
  EXPECT_GE(waitedWithAnAlert([] { platform::sleepMs(300); }), 299);
}

}  // namespace
}  // namespace grodlin
