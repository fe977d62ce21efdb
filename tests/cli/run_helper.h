#pragma once

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/dispatch.h"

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

// Sets or unsets environment variables for one test and puts them back.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value != nullptr) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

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
