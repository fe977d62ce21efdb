#include "tui/run.h"

namespace tessary::tui {

Error Run(const std::string& /*kubeconfig*/, const std::string& /*locale*/) {
  return Error::New("the terminal UI is not built yet; use the issue, list, revoke or access commands");
}

}  // namespace tessary::tui
