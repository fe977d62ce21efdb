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
  if (Error err = ValidateServerURL(input.Server)) {
    return err;
  }
  const std::string clusterKey = input.ClusterName.empty() ? "cluster" : input.ClusterName;
  const std::string contextName = input.Username + "@" + clusterKey;
  const std::string userName = input.Credential ? input.Credential->KubeconfigUser : input.Username;

  nlohmann::json cluster = {{"server", input.Server}};
  if (input.Insecure) {
    cluster["insecure-skip-tls-verify"] = true;
  } else if (!input.CA.empty()) {
    cluster["certificate-authority-data"] = Base64Encode(input.CA);
  }

  nlohmann::json user = {{"token", input.Token}};
  if (input.Credential) {
    // The credential's own JSON form, so the file and the account's history
    // describe the credential with the same members.
    auto credential = kube::ParseJson(EncodeCredential(*input.Credential));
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
              {{"cluster", clusterKey}, {"user", userName}, {"namespace", input.ContextNamespace}}}}})},
      {"current-context", contextName},
      {"preferences", nlohmann::json::object()},
  };
  return WriteYAML(document);
}

}  // namespace tessary::service
