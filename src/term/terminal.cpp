#include "term/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/format.h"
#include "term/renderer.h"

namespace tessary::term {
namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// What a signal handler needs to give the terminal back. Signal handlers
// cannot reach an object, so this is the one piece of global state; only
// async-signal-safe calls touch it from a handler.
struct Saved {
  volatile sig_atomic_t active = 0;
  int input_fd = -1;
  int output_fd = -1;
  termios modes{};
  int resize_write_fd = -1;
  bool installed[NSIG] = {};
  struct sigaction previous[NSIG] {};
};
Saved g_saved;
std::atomic<bool> g_open{false};

// Async-signal-safe: tcsetattr and write only. Returns 0 or the errno of
// the first failure.
int RestoreTerminal() {
  if (!g_saved.active) {
    return 0;
  }
  g_saved.active = 0;
  int failure = ::tcsetattr(g_saved.input_fd, TCSANOW, &g_saved.modes) == 0 ? 0 : errno;
  std::size_t off = 0;
  while (off < kLeaveScreen.size()) {
    const ssize_t n = ::write(g_saved.output_fd, kLeaveScreen.data() + off, kLeaveScreen.size() - off);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      failure = failure != 0 ? failure : (n < 0 ? errno : EIO);
      break;
    }
    off += static_cast<std::size_t>(n);
  }
  return failure;
}

void OnDeadlySignal(int signo) {
  const int saved_errno = errno;
  (void)RestoreTerminal();
  // Let the signal take its usual course: put back what was there and raise
  // it again; it is delivered once this handler returns.
  ::sigaction(signo, &g_saved.previous[signo], nullptr);
  g_saved.installed[signo] = false;
  ::raise(signo);
  errno = saved_errno;
}

void OnResize(int /*signo*/) {
  const int saved_errno = errno;
  const char byte = 1;
  // A full pipe already holds a pending wake-up.
  [[maybe_unused]] const ssize_t n = ::write(g_saved.resize_write_fd, &byte, 1);
  errno = saved_errno;
}

void Install(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(signo, &action, &g_saved.previous[signo]) == 0) {
    g_saved.installed[signo] = true;
  }
}

void UninstallAll() {
  for (int signo = 1; signo < NSIG; ++signo) {
    if (g_saved.installed[signo]) {
      ::sigaction(signo, &g_saved.previous[signo], nullptr);
      g_saved.installed[signo] = false;
    }
  }
}

void RestoreAtExit() { (void)RestoreTerminal(); }

// An uncaught exception prints its message before aborting: give the
// terminal back first so the message lands on the normal screen.
std::terminate_handler g_previous_terminate = nullptr;
void RestoreOnTerminate() {
  (void)RestoreTerminal();
  if (g_previous_terminate != nullptr) {
    g_previous_terminate();
  }
  std::abort();
}

}  // namespace

Expected<std::unique_ptr<Terminal>> Terminal::Open(int input_fd, int output_fd) {
  if (g_open.exchange(true)) {
    return Error::New("terminal: already in use by this program");
  }
  termios modes{};
  if (::tcgetattr(input_fd, &modes) != 0) {
    g_open = false;
    return Errorf("terminal: read modes: %s", std::strerror(errno));
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_open = false;
    return Errorf("terminal: resize pipe: %s", std::strerror(errno));
  }

  g_saved.input_fd = input_fd;
  g_saved.output_fd = output_fd;
  g_saved.modes = modes;
  g_saved.resize_write_fd = pipe_fds[1];

  termios raw = modes;
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(input_fd, TCSANOW, &raw) != 0) {
    const int err = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    g_open = false;
    return Errorf("terminal: enter raw mode: %s", std::strerror(err));
  }
  g_saved.active = 1;

  static const bool kRegistered = std::atexit(RestoreAtExit) == 0;
  (void)kRegistered;
  for (const int signo : kCrashSignals) {
    Install(signo, OnDeadlySignal);
  }
  for (const int signo : kTerminationSignals) {
    // A handler already there (the program's own cancellation) shuts down
    // through the normal path, which restores the terminal.
    struct sigaction current {};
    if (::sigaction(signo, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        (current.sa_flags & SA_SIGINFO) == 0) {
      Install(signo, OnDeadlySignal);
    }
  }
  Install(SIGWINCH, OnResize);
  g_previous_terminate = std::set_terminate(RestoreOnTerminate);

  std::unique_ptr<Terminal> term(new Terminal(input_fd, output_fd, pipe_fds[0]));
  if (Error err = WriteAll(output_fd, kEnterScreen)) {
    (void)term->Restore();
    return Errorf("terminal: %w", err);
  }
  return term;
}

Terminal::~Terminal() { (void)Restore(); }

Error Terminal::Restore() {
  if (restored_) {
    return {};
  }
  restored_ = true;
  UninstallAll();
  std::set_terminate(g_previous_terminate);
  g_previous_terminate = nullptr;
  const int failure = RestoreTerminal();
  ::close(resize_read_fd_);
  ::close(g_saved.resize_write_fd);
  g_saved.resize_write_fd = -1;
  g_open = false;
  if (failure != 0) {
    return Errorf("terminal: restore: %s", std::strerror(failure));
  }
  return {};
}

WindowSize Terminal::Size() const {
  winsize ws{};
  if (::ioctl(output_fd_, TIOCGWINSZ, &ws) != 0 && ::ioctl(input_fd_, TIOCGWINSZ, &ws) != 0) {
    return {80, 24};
  }
  return {ws.ws_col, ws.ws_row};
}

}  // namespace tessary::term
