#include "cli/entry.h"

#include <iostream>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "cli/frame.h"
#include "cli/signal_context.h"
#include "core/escape.h"
#include "core/format.h"

namespace tessary::cli {

int Main(int argc, char** argv, const TUIEntry& tui) {
  // Text from a kubeconfig, a cluster or a file is escaped where each command
  // formats it (EscapeControls), so tables are measured on what is printed;
  // the streams themselves carry tessary's own text unchanged. The terminal
  // UI draws on the terminal directly and sanitises its own texts.
  std::ostream& out = std::cout;
  std::ostream& errOut = std::cerr;
  Error err;
  {
    // Released before the error line, so a late signal ends the process as usual.
    SignalContext signals;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    err = RunWithTUI(args, out, errOut, tui, signals.Context());
  }
  if (Error lost = FlushOutput(out); lost && !err) {
    err = lost;
  }
  if (err) {
    // The message is ours; the outside values in it were escaped where they
    // were formatted, and whatever slipped through cannot steer the terminal.
    errOut << "Error: " << EscapeControlsKeepingLines(err.Message()) << '\n';
    errOut.flush();
    return 1;
  }
  return 0;
}

}  // namespace tessary::cli
