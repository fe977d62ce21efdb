#pragma once

#include <string_view>

#include "core/expected.h"
#include "kube/environment.h"
#include "kube/loading_rules.h"
#include "kube/rest_config.h"

namespace tessary::kube {

// The service-account files a pod gets mounted.
inline constexpr std::string_view kInClusterTokenPath = "/var/run/secrets/kubernetes.io/serviceaccount/token";
inline constexpr std::string_view kInClusterCAPath = "/var/run/secrets/kubernetes.io/serviceaccount/ca.crt";

// True when KUBERNETES_SERVICE_HOST and KUBERNETES_SERVICE_PORT are set and
// the service-account token file exists.
[[nodiscard]] bool InClusterPossible(const Environment& env);

// The configuration of a pod's own service account: the API server from the
// service variables, the mounted token (reread as it rotates) and CA.
[[nodiscard]] Expected<RestConfig> InClusterConfig(const Environment& env);

// Loads the kubeconfig files of `rules` and resolves `context_override` (or
// the current context), like the standard deferred client configuration:
// only when no kubeconfig configuration exists at all (and no context is
// requested) does it fall back to the in-cluster configuration.
[[nodiscard]] Expected<RestConfig> DeferredLoad(const LoadingRules& rules, std::string_view context_override);

}  // namespace tessary::kube
