/*
 * Reports which context, cluster and user a kubeconfig selects and how that user authenticates.
 * LoadOperatorInfo loads the raw configuration and hands it to OperatorInfoFor, which resolves the
 * context and passes the user entry to AuthenticationMethods. Only the configuration is inspected;
 * no credential is tried out, so a listed method may still be refused by the cluster.
 */
#include "service/operator_info.h"

#include <string>

#include "kube/loading_rules.h"
#include "service/service.h"

namespace tessary::service {

std::vector<std::string> AuthenticationMethods(const kube::AuthInfo& user) {
  std::vector<std::string> methods;
  // One of the four fields is enough, so a certificate without its key is still listed as
  // "certificate".
  if (!user.client_certificate.empty() || !user.client_certificate_data.empty() || !user.client_key.empty() ||
      !user.client_key_data.empty()) {
    methods.emplace_back("certificate");
  }
  // A token file is reread as it rotates and wins over an inline token.
  if (!user.token_file.empty()) {
    methods.emplace_back("token_file");
  } else if (!user.token.empty()) {
    methods.emplace_back("token");
  }
  if (user.exec) {
    methods.emplace_back("exec");
  }
  if (user.auth_provider) {
    methods.emplace_back("provider");
  }
  if (!user.username.empty() || !user.password.empty()) {
    methods.emplace_back("basic");
  }
  // Keeps the result non-empty, so callers can show the list without a special case.
  if (methods.empty()) {
    methods.emplace_back("none");
  }
  return methods;
}

Expected<OperatorInfo> OperatorInfoFor(const kube::RawConfig& raw, std::string_view context) {
  const std::string name = context.empty() ? raw.current_context : std::string(context);
  const auto entry = raw.contexts.find(name);
  // The context is tested first, since its entry may be dereferenced only when it was found. A
  // context naming an undefined cluster is refused with the same error.
  if (entry == raw.contexts.end() || !raw.clusters.contains(entry->second.cluster)) {
    return Error::New("operator context or cluster is unavailable");
  }
  // A user entry the context names but nobody defined has no methods at all.
  const auto user = raw.users.find(entry->second.user);
  return OperatorInfo{
      .context = name,
      .cluster_name = entry->second.cluster,
      .user_name = entry->second.user,
      .authentication = AuthenticationMethods(user == raw.users.end() ? kube::AuthInfo{} : user->second),
  };
}

Expected<OperatorInfo> LoadOperatorInfo(std::string_view kubeconfig, std::string_view context) {
  // A default-constructed environment stands in for the explicit one; the rest of the path is
  // shared with the other overload.
  return LoadOperatorInfo(kubeconfig, context, kube::Environment{});
}

Expected<OperatorInfo> LoadOperatorInfo(std::string_view kubeconfig, std::string_view context,
                                        const kube::Environment& env) {
  auto raw = kube::LoadRawConfig(kube::LoadingRules{std::string(kubeconfig), env});
  if (!raw) {
    return raw.error();
  }
  return OperatorInfoFor(*raw, context);
}

}  // namespace tessary::service
