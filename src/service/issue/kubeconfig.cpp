/*
 * Assembles the kubeconfig as one JSON document and renders it to YAML as the last step, so a
 * refused server URL or a credential that does not parse gives an error and no partial text.
 * Clusters, users and contexts refer to each other by name, which is why the three names are
 * worked out once and reused.
 */
#include "service/issue/kubeconfig.h"

#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "kube/json.h"
#include "service/encoding/credential_json.h"
#include "service/encoding/yaml_writer.h"
#include "service/records/ownership.h"
#include "service/server_url.h"

namespace tessary::service {

Expected<std::string> Kubeconfig(const KubeconfigInput& input) {
  if (Error err = ValidateServerURL(input.server)) {
    return err;
  }
  const std::string clusterKey = input.cluster_name.empty() ? "cluster" : input.cluster_name;
  // Username "ci" with an empty cluster name gives "ci@cluster". The context entry and
  // current-context must hold the same text, or clients find no current context.
  const std::string contextName = input.username + "@" + clusterKey;
  const std::string userName = input.credential ? input.credential->kubeconfig_user : input.username;

  nlohmann::json cluster = {{"server", input.server}};
  // The two members exclude each other, as Kubernetes clients reject a CA combined with the skip
  // flag; insecure therefore wins over a given CA. With neither, clients verify against the
  // system's roots.
  if (input.insecure) {
    cluster["insecure-skip-tls-verify"] = true;
  } else if (!input.ca.empty()) {
    cluster["certificate-authority-data"] = Base64Encode(input.ca);
  }

  nlohmann::json user = {{"token", input.token}};
  if (input.credential) {
    // The credential's own JSON form, so the file and the account's history
    // describe the credential with the same members.
    auto credential = kube::ParseJson(EncodeCredential(*input.credential));
    if (!credential) {
      return credential.error();
    }
    user["extensions"] = nlohmann::json::array(
        {{{"name", std::string(kCredentialExtension)}, {"extension", std::move(*credential)}}});
  }

  const nlohmann::json document = {
      {"apiVersion", "v1"},
      {"kind", "Config"},
      {"clusters", nlohmann::json::array({{{"name", clusterKey}, {"cluster", std::move(cluster)}}})},
      {"users", nlohmann::json::array({{{"name", userName}, {"user", std::move(user)}}})},
      {"contexts",
       nlohmann::json::array(
           {{{"name", contextName},
             {"context",
              {{"cluster", clusterKey}, {"user", userName}, {"namespace", input.context_namespace}}}}})},
      {"current-context", contextName},
      {"preferences", nlohmann::json::object()},
  };
  return WriteYAML(document);
}

}  // namespace tessary::service
