/*
 * Starts the game as a child process on a pseudo-terminal and plays the caller from the other end.
 * The constructor prepares everything and forks; from then on expect and finish pull the child's
 * output into one growing string through readAvailable, and expect moves a mark forward past each
 * match. A pid_ or master_ of -1 means there is no child to wait for or no terminal to close,
 * which lets finish, hangUp and the destructor follow one another. The functions at the end build
 * drop files and scripted answers, which play runs against a door.
 */
#include "e2e/door.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace grodlin::testing {

namespace {

// The environment the game gets: this process's own, with the tests' settings on top.
std::vector<std::string> doorEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> settings{"LANG=C", "LC_ALL=C",
                                    "GRODLIN_MIRROR=always"};  // the captured file is a mirror, not a board's log
  settings.insert(settings.end(), overrides.begin(), overrides.end());
  auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    // An inherited GRODLIN_LINE is dropped even when no test replaces it, so the shell that runs
    // the tests cannot redirect the game's line. A test can still set it through the overrides.
    bool replaced = nameOf(entry) == "GRODLIN_LINE";
    for (const std::string& s : settings) replaced = replaced || nameOf(s) == nameOf(entry);
    if (!replaced) out.emplace_back(entry);
  }
  out.insert(out.end(), settings.begin(), settings.end());
  return out;
}

}  // namespace

// The tests start doors from several threads at once. Everything the child needs is made before
// the fork, and the child makes only system calls until it runs the game: a lock another thread
// held at the fork (the allocator's, the environment's) would never be released in the child. Every
// descriptor is opened close-on-exec, so that no door holds another door's terminal open.
Door::Door(const std::filesystem::path& dir, const std::vector<std::string>& args,
           const std::vector<std::string>& env, int runAsUser, int runAsGroup)
    : screenFile_(dir / "local-screen.out") {
  // The pointer arrays below point into these strings, so the strings must stay alive and
  // unchanged until execve.
  std::vector<std::string> environment = doorEnvironment(env);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = GRODLIN_BINARY;
  // A copy, because execve takes pointers to non-const characters and args is const.
  std::vector<std::string> words(args);
  std::vector<char*> argv{binary.data()};
  for (std::string& a : words) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string folder = dir.string();

  // O_NOCTTY keeps the test process from taking this terminal as its own controlling terminal.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128] = {};
  // ptsname_r fills a local buffer; plain ptsname uses a static one, which doors started on other
  // threads could overwrite.
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
    ADD_FAILURE() << "no pseudo-terminal for the door: " << std::strerror(errno);
    return;
  }
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  int screen = ::open(screenFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (slave < 0 || screen < 0) {
    ADD_FAILURE() << "cannot open the door's terminal or screen file: " << std::strerror(errno);
    if (slave >= 0) ::close(slave);
    if (screen >= 0) ::close(screen);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // The caller's terminal becomes the game's controlling terminal and standard input and
    // output; dup2 clears close-on-exec on the copies.
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) _exit(122);
    // Each setup step has its own exit code (120 to 123, and 127 for execve), which finish
    // returns, so a failed start can be told from the game's own codes.
    if (::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(screen, 2) < 0) _exit(123);
    // Done before the user changes, so the folder is entered with the parent's rights.
    if (::chdir(folder.c_str()) != 0) _exit(120);
    gid_t group = static_cast<gid_t>(runAsGroup >= 0 ? runAsGroup : runAsUser);
    if (runAsGroup >= 0 && ::setgroups(1, &group) != 0) _exit(121);
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (runAsUser >= 0 && (::setgid(group) != 0 || ::setuid(static_cast<uid_t>(runAsUser)) != 0))
      _exit(121);
    ::execve(binary.c_str(), argv.data(), envp.data());
    // Reached only if execve failed. _exit skips the exit handlers and buffered output inherited
    // from the parent.
    _exit(127);
  }
  ::close(slave);
  ::close(screen);
  if (pid_ < 0) ADD_FAILURE() << "cannot start the door: " << std::strerror(errno);
}

Door::~Door() {
  // finish sets pid_ to -1 once it has reaped the child, so this cannot hit an unrelated process
  // that was given the same number.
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
  // A hang-up can be reported while output is still buffered, so the end counts only when a read
  // brings nothing more.
  if (n <= 0 && (p.revents & POLLHUP) != 0) ended_ = true;  // the program closed its side
}

bool Door::expect(std::string_view text, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The search restarts at the mark, not at the newest bytes, so a prompt split over two reads
    // is still found.
    std::size_t at = output.find(text, matched_);
    if (at != std::string::npos) {
      // Moving past the match makes each repeated "Press any key" need a new occurrence.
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

void Door::signal(int number) {
  // The guard matters: kill with 0 or -1 would signal a whole group of processes, the tests
  // included.
  if (pid_ > 0) ::kill(pid_, number);
}

void Door::hangUp() {
  ::close(master_);
  // Later reads and the destructor then leave the closed descriptor alone.
  master_ = -1;
}

int Door::finish(int timeoutMs) {
  if (pid_ <= 0) return -1;  // never started, or already finished
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      readAvailable(0);
      // Death by signal is reported the way shells do it: SIGTERM, 15, gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    // Output is drained while waiting, because a child blocked on a full terminal buffer would
    // never exit.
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

// The "q" has no prompt to wait for, so the menu must already have been reached.
std::vector<Step> quitSteps() { return {{"", "q"}, {"Are you sure you want to?", "y"}}; }

std::vector<Step> entranceSteps(bool newcomer, bool quit) {
  std::vector<Step> steps(newcomer ? 3 : 2, Step{"Press any key", " "});
  for (const char* question : {"Champions list?", "instructions?", "lottery for $1?"}) steps.push_back({question, "n"});
  steps.insert(steps.end(), 3, Step{"Press any key", " "});
  // Waits for the menu without typing, so the caller can go on from there.
  steps.push_back({"? for Help", ""});
  if (quit) {
    for (Step& step : quitSteps()) steps.push_back(step);
  }
  return steps;
}

// Each step waits for its prompt before typing. For a newcomer who quits there are twelve: three
// pauses, three questions, three pauses, the menu and two to quit.
bool play(Door& door, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (!step.prompt.empty() && !door.expect(step.prompt)) return false;
    if (!step.keys.empty()) door.send(step.keys);
  }
  return true;
}

}  // namespace grodlin::testing
