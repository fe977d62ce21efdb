#pragma once

#include <csignal>
#include <thread>

#include "core/context.h"

namespace tessary::cli {

// While it lives, SIGINT, SIGTERM and SIGHUP (the terminal closed, the SSH
// session dropped) cancel context() instead of ending the process, so a
// running command can stop its request, clean up and report the cancellation. Destruction puts back the
// dispositions that were there before. Only one may exist at a time. If the handling cannot be set up (no
// pipe), the signals keep their usual effect and context() is never cancelled by them.
class SignalContext {
 public:
  SignalContext();
  ~SignalContext();
  SignalContext(const SignalContext&) = delete;
  SignalContext& operator=(const SignalContext&) = delete;

  const tessary::Context& Context() const { return ctx_; }
  bool Installed() const { return installed_; }

 private:
  tessary::Context ctx_;
  tessary::Context::CancelFunc cancel_;
  bool installed_ = false;
  int read_fd_ = -1;
  int write_fd_ = -1;
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
  struct sigaction old_hup_ {};
  std::thread watcher_;
};

}  // namespace tessary::cli
