#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::kube {

// What configuration loading reads from outside the kubeconfig files: the
// environment variables (KUBECONFIG, HOME, KUBERNETES_SERVICE_*) and the
// root under which the in-cluster service-account files are looked for.
// Default-constructed, it is the real process environment and file system.
struct Environment {
  // Looks up one variable; unset means the process environment.
  std::function<std::optional<std::string>(std::string_view name)> lookup;
  // Prefix for the fixed in-cluster paths; empty means "/".
  std::string root;

  // The variable's value, or nothing when it is not set.
  [[nodiscard]] std::optional<std::string> Get(std::string_view name) const;
  // An absolute in-cluster path placed under `root`.
  [[nodiscard]] std::string Path(std::string_view absolute) const;
};

}  // namespace tessary::kube
