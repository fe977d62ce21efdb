#pragma once

#include <memory>
#include <string_view>

#include "core/error.h"
#include "core/expected.h"
#include "term/events.h"

namespace tessary::term {

// Sequences the guard sends when it takes the terminal and when it gives it
// back: alternate screen, hidden cursor, bracketed paste; and their reverse
// with attributes reset.
inline constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25l\x1b[?2004h";
inline constexpr std::string_view kLeaveScreen = "\x1b[?2004l\x1b[0m\x1b[?25h\x1b[?1049l";

// Owns the terminal while the program runs: raw input (no echo, no line
// editing, no signals from keys, so Ctrl+C arrives as a key), the alternate
// screen, a hidden cursor and bracketed paste. The terminal is given back as
// it was on every way out: Restore or destruction (quit, error, exceptions
// unwinding), exit(), an uncaught exception (before its message is
// printed), termination signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT)
// whose disposition is the default, and crashes (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, SIGTRAP, SIGSYS); after a signal the terminal is restored
// first and the signal then takes its usual course. Resizes (SIGWINCH) make
// ResizeFd readable. Only one guard can be open at a time.
class Terminal {
 public:
  // Takes the terminal on input_fd (which must be a terminal) and writes
  // the mode sequences to output_fd.
  [[nodiscard]] static Expected<std::unique_ptr<Terminal>> Open(int input_fd, int output_fd);

  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Gives the terminal back; later calls do nothing.
  Error Restore();

  // The window size in cells; 80 × 24 when the terminal does not say.
  [[nodiscard]] WindowSize Size() const;
  // Readable after the window was resized; read it empty before asking Size.
  [[nodiscard]] int ResizeFd() const { return resize_read_fd_; }

  [[nodiscard]] int InputFd() const { return input_fd_; }
  [[nodiscard]] int OutputFd() const { return output_fd_; }

 private:
  Terminal(int input_fd, int output_fd, int resize_read_fd)
      : input_fd_(input_fd), output_fd_(output_fd), resize_read_fd_(resize_read_fd) {}
  int input_fd_;
  int output_fd_;
  int resize_read_fd_;
  bool restored_ = false;
};

}  // namespace tessary::term
