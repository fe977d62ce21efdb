#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"
#include "kube/environment.h"
#include "kube/kubeconfig.h"

namespace tessary::service {

// Who the operator is in the chosen kubeconfig context.
struct OperatorInfo {
  std::string context;
  std::string cluster_name;
  std::string user_name;
  // The user entry's authentication methods among "certificate", "token_file",
  // "token", "exec", "provider", "basic"; exactly {"none"} when it has none.
  std::vector<std::string> authentication;

  bool operator==(const OperatorInfo&) const = default;
};

// LoadOperatorInfo, with KUBECONFIG and HOME read from `env`.
[[nodiscard]] Expected<OperatorInfo> LoadOperatorInfo(std::string_view kubeconfig, std::string_view context,
                                                      const kube::Environment& env);

// The operator info of `context` (empty: the current context) of an already
// loaded kubeconfig; "operator context or cluster is unavailable" when the
// context or its cluster entry is missing.
[[nodiscard]] Expected<OperatorInfo> OperatorInfoFor(const kube::RawConfig& raw, std::string_view context);

// The authentication methods a user entry configures, in the order
// certificate, token_file or token, exec, provider, basic; exactly {"none"}
// when it configures none.
[[nodiscard]] std::vector<std::string> AuthenticationMethods(const kube::AuthInfo& user);

}  // namespace tessary::service
