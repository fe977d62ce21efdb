#include "cli/signal_context.h"

#include <gtest/gtest.h>

namespace tessary::cli {
namespace {

using namespace std::chrono_literals;

void* Disposition(int signo) {
  struct sigaction current {};
  ::sigaction(signo, nullptr, &current);
  return reinterpret_cast<void*>(current.sa_handler);
}

// SIGHUP too: a closed terminal or a dropped SSH session stops a command
// the way Ctrl+C does, so it can clean up after itself.
TEST(SignalContextTest, SignalCancelsInsteadOfEndingTheProcess) {
  for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signo);
    void* const before = Disposition(signo);
    {
      SignalContext signals;
      ASSERT_TRUE(signals.Installed());
      EXPECT_FALSE(signals.Context().Done());
      ASSERT_EQ(::raise(signo), 0);
      // Sleep returns as soon as the context is cancelled.
      const auto start = Context::Clock::now();
      EXPECT_TRUE(IsCanceled(signals.Context().Sleep(10s)));
      EXPECT_LT(Context::Clock::now() - start, 5s);
      EXPECT_EQ(signals.Context().Err().Message(), "context canceled");
      // A second signal is harmless too.
      ASSERT_EQ(::raise(signo), 0);
    }
    // Released: the previous disposition is back.
    EXPECT_EQ(Disposition(signo), before);
  }
}

TEST(SignalContextTest, UnsignalledContextStaysLive) {
  SignalContext signals;
  EXPECT_FALSE(IsCanceled(signals.Context().Sleep(20ms)));
  EXPECT_FALSE(signals.Context().Done());
}

}  // namespace
}  // namespace tessary::cli
