#include "cli/signal_context.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tessary::cli {
namespace {

constexpr char kSignalled = 1;
constexpr char kStop = 0;

// The handler may only make async-signal-safe calls, so it hands the signal
// to the watcher thread through a pipe.
volatile sig_atomic_t g_write_fd = -1;

void OnSignal(int /*signo*/) {
  const int saved = errno;
  const char byte = kSignalled;
  // A full pipe already holds a pending wake-up, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t n = ::write(g_write_fd, &byte, 1);
  errno = saved;
}

}  // namespace

SignalContext::SignalContext() : ctx_(Context::Background()) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  ctx_ = ctx;
  cancel_ = cancel;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return;
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  // The handler must never block on a full pipe.
  ::fcntl(write_fd_, F_SETFL, ::fcntl(write_fd_, F_GETFL) | O_NONBLOCK);
  g_write_fd = write_fd_;

  watcher_ = std::thread([fd = read_fd_, cancel = cancel_] {
    while (true) {
      char byte = kStop;
      const ssize_t n = ::read(fd, &byte, 1);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0 || byte == kStop) {
        return;
      }
      cancel();
    }
  });

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &old_int_);
  ::sigaction(SIGTERM, &action, &old_term_);
  ::sigaction(SIGHUP, &action, &old_hup_);
  installed_ = true;
}

SignalContext::~SignalContext() {
  if (installed_) {
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGTERM, &old_term_, nullptr);
    ::sigaction(SIGHUP, &old_hup_, nullptr);
  }
  if (watcher_.joinable()) {
    // The write end is non-blocking; retry until the stop byte is in the pipe.
    const char stop = kStop;
    while (::write(write_fd_, &stop, 1) != 1 && (errno == EINTR || errno == EAGAIN)) {
      std::this_thread::yield();
    }
    watcher_.join();
  }
  g_write_fd = -1;
  if (read_fd_ >= 0) {
    ::close(read_fd_);
  }
  if (write_fd_ >= 0) {
    ::close(write_fd_);
  }
}

}  // namespace tessary::cli
