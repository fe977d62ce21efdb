#pragma once

// Connection helpers beside the plain Connect, Contexts and LoadOperatorInfo
// of service.h: the same operations with the environment and the client's
// process-level options made explicit (tests, and a front end that owns the
// terminal), and the pure steps they are built from.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"
#include "kube/client_options.h"
#include "kube/environment.h"
#include "kube/kubeconfig.h"
#include "service/operator_info.h"
#include "service/service.h"

namespace tessary::service {

// Every API request made through a Service ends after this long at the latest.
inline constexpr std::chrono::seconds kRequestTimeout{30};

// What a connection reads and starts besides the kubeconfig path.
struct ConnectOptions {
  // KUBECONFIG, HOME and the in-cluster service-account files; default: the process's own.
  kube::Environment env{};
  // How exec credential plugins run (a full-screen UI keeps them off standard input).
  kube::ClientOptions client{};
};

// Connect, reading the environment and starting plugins as `options` say.
// Contacts no API server: the first request of an operation is the first one.
[[nodiscard]] Expected<Service> Connect(std::string_view kubeconfig, std::string_view context,
                                        const ConnectOptions& options);

// Contexts, with KUBECONFIG and HOME read from `env`.
[[nodiscard]] Expected<ContextList> Contexts(std::string_view kubeconfig, const kube::Environment& env);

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

// Puts "view", "edit", "admin" and "cluster-admin" first, in that order, and
// keeps every other name in ascending byte order after them.
void OrderClusterRoleNames(std::vector<std::string>& names);

}  // namespace tessary::service
