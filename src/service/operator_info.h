#pragma once

#include <string>
#include <vector>

namespace tessary::service {

// Who the operator is in the chosen kubeconfig context.
struct OperatorInfo {
  std::string Context;
  std::string ClusterName;
  std::string UserName;
  // The user entry's authentication methods among "certificate", "token_file",
  // "token", "exec", "provider", "basic"; exactly {"none"} when it has none.
  std::vector<std::string> Authentication;

  bool operator==(const OperatorInfo&) const = default;
};

}  // namespace tessary::service
