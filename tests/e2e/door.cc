#include "e2e/door.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace grodlin::testing {

Door::Door(const std::filesystem::path& dir, const std::vector<std::string>& args,
           const std::vector<std::string>& env, int runAsUser)
    : screenFile_(dir / "local-screen.out") {
  pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ == 0) {
    int screen = ::open(screenFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(screen, 2);
    if (chdir(dir.c_str()) != 0) _exit(120);
    setenv("LANG", "C", 1);
    setenv("LC_ALL", "C", 1);
    unsetenv("GRODLIN_LINE");
    setenv("GRODLIN_MIRROR", "always", 1);  // the captured file is a mirror, not a board's log
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(GRODLIN_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (runAsUser >= 0 && (setgid(static_cast<gid_t>(runAsUser)) != 0 || setuid(static_cast<uid_t>(runAsUser)) != 0))
      _exit(121);
    execv(GRODLIN_BINARY, argv.data());
    _exit(127);
  }
}

Door::~Door() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void Door::readAvailable(int waitMs) {
  if (master_ < 0) return;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return;
  char buf[4096];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n > 0) output.append(buf, static_cast<std::size_t>(n));
  if (n <= 0 && (p.revents & POLLHUP) != 0) ended_ = true;  // the program closed its side
}

bool Door::expect(std::string_view text, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::size_t at = output.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline || ended_) return false;
    readAvailable(50);
  }
}

void Door::send(std::string_view keys) {
  for (char ch : keys) {
    if (::write(master_, &ch, 1) != 1) return;
  }
}

void Door::hangUp() {
  ::close(master_);
  master_ = -1;
}

int Door::finish(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      readAvailable(0);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    readAvailable(20);
  }
}

std::string Door::localScreen() const {
  std::ifstream in(screenFile_, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string remoteDropFile(std::string_view first, std::string_view last, int level, int minutes) {
  std::string lines[] = {"THE TEST BOARD", "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0",
                         std::string(first), std::string(last), "Springfield", "1", std::to_string(level),
                         std::to_string(minutes), "-1"};
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::vector<Step> quitSteps() { return {{"", "q"}, {"Are you sure you want to?", "y"}}; }

std::vector<Step> entranceSteps(bool newcomer, bool quit) {
  std::vector<Step> steps(newcomer ? 3 : 2, Step{"Press any key", " "});
  for (const char* question : {"Champions list?", "instructions?", "lottery for $1?"}) steps.push_back({question, "n"});
  steps.insert(steps.end(), 3, Step{"Press any key", " "});
  steps.push_back({"? for Help", ""});
  if (quit) {
    for (Step& step : quitSteps()) steps.push_back(step);
  }
  return steps;
}

bool play(Door& door, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (!step.prompt.empty() && !door.expect(step.prompt)) return false;
    if (!step.keys.empty()) door.send(step.keys);
  }
  return true;
}

}  // namespace grodlin::testing
