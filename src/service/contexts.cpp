/*
 * Lists the context names of the loaded kubeconfig together with its current context; the short
 * overload supplies a default environment.
 */
#include <string>

#include "kube/loading_rules.h"
#include "service/connection.h"

namespace tessary::service {

Expected<ContextList> Contexts(std::string_view kubeconfig) {
  return Contexts(kubeconfig, kube::Environment{});
}

Expected<ContextList> Contexts(std::string_view kubeconfig, const kube::Environment& env) {
  auto raw = kube::LoadRawConfig(kube::LoadingRules{std::string(kubeconfig), env});
  if (!raw) {
    return raw.error();
  }
  ContextList out;
  // Copied as written and not compared with the names, so it may be empty or match none of them.
  out.current = raw->current_context;
  out.names.reserve(raw->contexts.size());
  // std::map<std::string, …> iterates in ascending byte order already.
  for (const auto& entry : raw->contexts) {
    out.names.push_back(entry.first);
  }
  return out;
}

}  // namespace tessary::service
