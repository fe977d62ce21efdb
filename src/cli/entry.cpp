#include "cli/entry.h"

#include <iostream>
#include <string>
#include <vector>

#include "cli/control_escape.h"
#include "cli/dispatch.h"
#include "cli/signal_context.h"

namespace tessary::cli {

int Main(int argc, char** argv, const TUIEntry& tui) {
  // Everything printed passes through these, so text from a kubeconfig or a
  // cluster cannot reach the terminal as control sequences. The terminal UI
  // draws on the terminal directly and sanitises its own texts.
  ControlEscapingBuffer outBuffer(std::cout.rdbuf());
  ControlEscapingBuffer errBuffer(std::cerr.rdbuf());
  std::ostream out(&outBuffer);
  std::ostream errOut(&errBuffer);
  errOut.setf(std::ios::unitbuf);
  Error err;
  {
    // Released before the error line, so a late signal ends the process as usual.
    SignalContext signals;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    err = runWithTUI(args, out, errOut, tui, signals.context());
  }
  out.flush();
  std::cout.flush();
  if (err) {
    errOut << "Error: " << err.Message() << '\n';
    errOut.flush();
    return 1;
  }
  return 0;
}

}  // namespace tessary::cli
