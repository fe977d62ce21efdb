/*
 * Checks that the terminal guard switches a terminal to raw mode and its own screen, and gives
 * both back however the program ends. Each test that needs a terminal makes a pseudo-terminal,
 * hands the slave side to the guard, and reads the written bytes from the master side. Endings
 * that kill the process run in a forked child, while the parent keeps the pseudo-terminal open and
 * inspects modes and output afterwards. Only one guard can exist at a time, so tests must let one
 * go before opening another.
 */
#include "term/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace tessary::term {
namespace {

// A pseudo-terminal: the test plays the terminal on the master side.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty() {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    // The slave side can be opened only after the master has been granted and unlocked.
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave, 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    ::close(slave);
    ::close(master);
  }
  // Everything the program wrote so far.
  std::string Drain() const {
    std::string out;
    char buf[512];
    pollfd p{master, POLLIN, 0};
    // Output counts as complete after 50 ms of silence, so an empty result costs one such wait.
    // Draining consumes the bytes: a later call returns only what was written since.
    while (::poll(&p, 1, 50) > 0) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) {
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  termios Modes() const {
    termios t{};
    EXPECT_EQ(::tcgetattr(slave, &t), 0);
    return t;
  }
};

// Compares the four flag words only; control characters and line speeds are left out.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

// Raw here means no line buffering, no echo and no signals from keys, all three at once.
bool IsRaw(const termios& t) { return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

TEST(TerminalTest, TakesAndGivesBackTheTerminal) {
  Pty pty;
  const termios before = pty.Modes();
  // A terminal that was raw from the start would make the later comparison prove nothing.
  ASSERT_FALSE(IsRaw(before));
  {
    auto term = Terminal::Open(pty.slave, pty.slave);
    ASSERT_TRUE(term) << term.error().Message();
    EXPECT_TRUE(IsRaw(pty.Modes()));
    EXPECT_EQ(pty.Drain(), kEnterScreen);

    auto second = Terminal::Open(pty.slave, pty.slave);
    EXPECT_FALSE(second) << "one guard at a time";

    winsize ws{};
    ws.ws_col = 120;
    ws.ws_row = 40;
    // The size is set from the master side, as a terminal window would do. This process is not
    // attached to the pseudo-terminal, so the kernel sends it no SIGWINCH and the test raises one
    // itself.
    ASSERT_EQ(::ioctl(pty.master, TIOCSWINSZ, &ws), 0);
    const WindowSize size = (*term)->Size();
    EXPECT_EQ(size.width, 120);
    EXPECT_EQ(size.height, 40);

    ::raise(SIGWINCH);
    pollfd p{(*term)->ResizeFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 1000), 1) << "a resize makes the descriptor readable";

    ASSERT_FALSE((*term)->Restore());
    EXPECT_TRUE(SameModes(pty.Modes(), before));
    EXPECT_EQ(pty.Drain(), kLeaveScreen);
    ASSERT_FALSE((*term)->Restore());
    EXPECT_EQ(pty.Drain(), "") << "restoring twice writes nothing more";
  }
  auto again = Terminal::Open(pty.slave, pty.slave);
  EXPECT_TRUE(again) << "a new guard once the last one is gone";
}

TEST(TerminalTest, DestructionRestores) {
  Pty pty;
  const termios before = pty.Modes();
  {
    auto term = Terminal::Open(pty.slave, pty.slave);
    ASSERT_TRUE(term);
  }
  EXPECT_TRUE(SameModes(pty.Modes(), before));
  EXPECT_EQ(pty.Drain(), std::string(kEnterScreen) + std::string(kLeaveScreen));
}

TEST(TerminalTest, NotATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A pipe has no terminal modes to read, so opening fails at that first step.
  auto term = Terminal::Open(fds[0], fds[1]);
  ASSERT_FALSE(term);
  EXPECT_NE(term.error().Message().find("terminal: read modes"), std::string::npos) << term.error().Message();
  ::close(fds[0]);
  ::close(fds[1]);
}

// An exception nothing catches (the test framework catches those of the test body).
void ThrowUncaught() {
  // An exception that leaves a thread's function calls std::terminate, which by default aborts the
  // process.
  std::thread([] { throw std::runtime_error("boom"); }).join();
}

// Runs `body` in a child that holds the terminal; returns its wait status.
template <typename F>
int InChild(const Pty& pty, F body) {
  std::fflush(nullptr);  // or the child prints the parent's buffered output again
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Exit status 99 marks a child that could not take the terminal. The child leaves through
    // _exit so that it does not run the parent's exit handlers or go on with the remaining tests.
    auto term = Terminal::Open(pty.slave, pty.slave);
    if (!term) {
      ::_exit(99);
    }
    body(**term);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(TerminalTest, RestoredWhenTheProcessDies) {
  struct Case {
    std::string name;
    std::function<void(Terminal&)> body;
    int signal;  // 0: a normal exit
  };
  // std::exit runs exit handlers but does not destroy local objects, so the guard in the child
  // cannot rely on its destructor there. The signal cases skip the destructor too.
  const Case cases[] = {
      {"SIGTERM", [](Terminal&) { ::raise(SIGTERM); }, SIGTERM},
      {"SIGHUP", [](Terminal&) { ::raise(SIGHUP); }, SIGHUP},
      {"crash", [](Terminal&) { ::raise(SIGSEGV); }, SIGSEGV},
      {"abort", [](Terminal&) { std::abort(); }, SIGABRT},
      {"uncaught exception",
       [](Terminal&) {
         ::dup2(::open("/dev/null", O_WRONLY), STDERR_FILENO);  // keep the message out of the test log
         ThrowUncaught();
       },
       SIGABRT},
      {"exit without unwinding", [](Terminal&) { std::exit(3); }, 0},
  };
  for (const Case& c : cases) {
    // A fresh pseudo-terminal per case keeps one child's modes and output out of the next check.
    Pty pty;
    const termios before = pty.Modes();
    const int status = InChild(pty, c.body);
    if (c.signal != 0 && WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), c.signal) << c.name << ": the signal keeps its usual effect";
    } else if (c.signal != 0) {
      // A sanitizer's crash handler, which the guard hands the signal on to, exits instead.
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << c.name << " status " << status;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << c.name;
      EXPECT_EQ(WEXITSTATUS(status), 3) << c.name;
    }
    EXPECT_TRUE(SameModes(pty.Modes(), before)) << c.name;
    // The exact match also shows that the leave sequence is written once, even when ending the
    // process passes through several stages, as an uncaught exception does with terminate and then
    // abort.
    EXPECT_EQ(pty.Drain(), std::string(kEnterScreen) + std::string(kLeaveScreen)) << c.name;
  }
}

TEST(TerminalTest, UncaughtExceptionMessageLandsAfterTheRestore) {
  Pty pty;
  // Standard error goes to the same pseudo-terminal, so the message and the leave sequence share
  // one stream and their order can be compared.
  const int status = InChild(pty, [&](Terminal&) {
    ::dup2(pty.slave, STDERR_FILENO);
    ThrowUncaught();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string out = pty.Drain();
  const std::string restored = std::string(kEnterScreen) + std::string(kLeaveScreen);
  ASSERT_EQ(out.substr(0, restored.size()), restored) << out;
  // The search starts behind the restore sequence: a message printed earlier would be lost with
  // the program's own screen.
  EXPECT_NE(out.find("boom", restored.size()), std::string::npos) << out;
}

// This is the type a signal handler may portably write while other code reads it.
volatile sig_atomic_t g_handled = 0;

TEST(TerminalTest, LeavesAnInstalledTerminationHandlerAlone) {
  Pty pty;
  std::fflush(nullptr);
  // InChild does not fit here, since it opens the terminal before the body runs and the handler
  // must be in place first.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The program's own cancellation on SIGTERM shuts down the normal way.
    struct sigaction action {};
    action.sa_handler = [](int) { g_handled = 1; };
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    auto term = Terminal::Open(pty.slave, pty.slave);
    if (!term) {
      ::_exit(99);
    }
    ::raise(SIGTERM);
    // raise returns only after the handler has run, so the flag is settled by now. Reaching this
    // line also shows that the signal did not end the process.
    termios t{};
    ::tcgetattr(pty.slave, &t);
    // Line buffering still being off means the guard did not restore the terminal on this signal.
    const bool still_raw = (t.c_lflag & ICANON) == 0;
    ::_exit(g_handled == 1 && still_raw ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tessary::term
