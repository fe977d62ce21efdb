#pragma once

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "support/scoped_env.h"

namespace tessary::cli::testing {

// One in-process invocation and what it printed.
struct RunResult {
  Error err;
  std::string out;
  std::string err_text;
  std::optional<std::pair<std::string, std::string>> tui;  // kubeconfig and locale the UI was started with
};

inline RunResult RunArgs(const std::vector<std::string>& args) {
  RunResult r;
  std::ostringstream out;
  std::ostringstream err;
  const TUIEntry tui = [&r](const std::string& kubeconfig, const std::string& locale, const Context&) {
    r.tui = {kubeconfig, locale};
    return Error();
  };
  r.err = RunWithTUI(args, out, err, tui, Context::Background());
  r.out = out.str();
  r.err_text = err.str();
  return r;
}

using testsupport::ScopedEnv;

// How a command that passed its local checks fails when there is no cluster to connect to.
inline const std::string kConnectFailed = "load operator kubeconfig: ";

// Leaves no kubeconfig and no pod identity to connect with, so a command that
// gets past its local checks stops at the connection and never reaches the
// developer's own cluster.
class NoCluster {
 public:
  NoCluster()
      : env_({{"KUBECONFIG", "/nonexistent/tessary-test/kubeconfig"}, {"KUBERNETES_SERVICE_HOST", nullptr}}) {
  }

 private:
  ScopedEnv env_;
};

}  // namespace tessary::cli::testing
