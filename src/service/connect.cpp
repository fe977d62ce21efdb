#include <optional>
#include <string>
#include <utility>

#include "core/format.h"
#include "kube/file_util.h"
#include "kube/in_cluster.h"
#include "kube/loading_rules.h"
#include "service/connection.h"
#include "service/operator_info.h"

namespace tessary::service {
namespace {

// The PEM the connection trusts, for callers that write it into kubeconfig
// files of their own: inline data first, else the named file.
Expected<std::string> ClusterCA(const kube::RestConfig& config) {
  if (!config.ca_data.empty() || config.ca_file.empty()) {
    return config.ca_data;
  }
  auto bytes = kube::ReadFileBytes(config.ca_file);
  if (!bytes) {
    return Errorf("read cluster CA: %w", bytes.error());
  }
  return std::move(*bytes);
}

}  // namespace

Expected<Service> Connect(std::string_view kubeconfig, std::string_view context) {
  return Connect(kubeconfig, context, ConnectOptions{});
}

Expected<Service> Connect(std::string_view kubeconfig, std::string_view context,
                          const ConnectOptions& options) {
  const kube::LoadingRules rules{std::string(kubeconfig), options.env};
  auto config = kube::DeferredLoad(rules, context);
  if (!config) {
    return Errorf("load operator kubeconfig: %w", config.error());
  }
  // The raw entries name the context and cluster as the operator wrote them;
  // the resolved configuration no longer knows them.
  auto raw = kube::LoadRawConfig(rules);
  if (!raw) {
    return raw.error();
  }
  std::string contextName = context.empty() ? raw->current_context : std::string(context);
  std::string clusterName;
  if (const auto entry = raw->contexts.find(contextName); entry != raw->contexts.end()) {
    clusterName = entry->second.cluster;
  }

  auto ca = ClusterCA(*config);
  if (!ca) {
    return ca.error();
  }

  config->timeout = kRequestTimeout;
  auto client = kube::Client::New(*config, options.client);
  if (!client) {
    return client.error();
  }

  // Without the context or its cluster entry (the in-cluster fallback) there
  // is no operator identity to describe, which is not a failure.
  std::optional<OperatorInfo> operatorInfo;
  if (auto info = OperatorInfoFor(*raw, contextName)) {
    operatorInfo = std::move(*info);
  }

  std::string server = client->Host();
  return Service{
      .client = std::move(*client),
      .server = std::move(server),
      .ca = std::move(*ca),
      .context = std::move(contextName),
      .cluster_name = std::move(clusterName),
      .operator_info = std::move(operatorInfo),
  };
}

}  // namespace tessary::service
