#include "cli/entry.h"

#include <iostream>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "cli/signal_context.h"

namespace tessary::cli {

int Main(int argc, char** argv, const TUIEntry& tui) {
  Error err;
  {
    // Released before the error line, so a late signal ends the process as usual.
    SignalContext signals;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    err = runWithTUI(args, std::cout, std::cerr, tui, signals.context());
  }
  std::cout.flush();
  if (err) {
    std::cerr << "Error: " << err.Message() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace tessary::cli
