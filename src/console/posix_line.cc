// Placeholder: standard input and output, no raw mode.
#include "console/posix_line.h"

#include <poll.h>
#include <unistd.h>

#include <string>

namespace grodlin {
namespace {

struct StdioLine final : Line {
  std::string out;
  bool gone = false;
  bool open(bool, int) override { return true; }
  void close() override { flush(); }
  void toCaller(std::string_view) override {}
  void toScreen(std::string_view bytes) override { out += bytes; }
  void flush() override {
    if (!out.empty()) (void)::write(1, out.data(), out.size());
    out.clear();
  }
  KeyWait waitForKey(int timeoutMs) override {
    flush();
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return {};
    char ch;
    if (::read(0, &ch, 1) != 1) {
      gone = true;
      return KeyWait{KeyWait::hungUp, 0};
    }
    return KeyWait{KeyWait::key, ch};
  }
  bool carrier() override { return !gone; }
};

}  // namespace

std::unique_ptr<Line> makeSystemLine() { return std::make_unique<StdioLine>(); }
void restoreTerminals() {}

}  // namespace grodlin
