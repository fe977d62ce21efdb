#include "tui/run.h"

#include "term/run_terminal.h"
#include "tui/model.h"

namespace tessary::tui {

Error Run(const std::string& kubeconfig, const std::string& locale) {
  return RunWithContext(kubeconfig, locale, Context::Background());
}

Error RunWithContext(const std::string& kubeconfig, const std::string& locale, const Context& ctx) {
  return term::RunInTerminal(NewWithLocale(kubeconfig, locale), ctx);
}

}  // namespace tessary::tui
