/*
 * Fills a program's options from an open terminal.
 */
#include "term/run_terminal.h"

namespace tessary::term {

ProgramOptions TerminalOptions(const Terminal& terminal, Environment environment) {
  ProgramOptions options;
  options.input_fd = terminal.InputFd();
  options.output_fd = terminal.OutputFd();
  options.environment = std::move(environment);
  options.window_size = terminal.Size();
  options.resize_fd = terminal.ResizeFd();
  // Keeps a reference, so the terminal must outlive the options and their copies.
  options.query_size = [&terminal] { return terminal.Size(); };
  return options;
}

}  // namespace tessary::term
