/*
 * Converts both directions of the exec plugin exchange: the request document is built as JSON
 * text, and the reply is checked step by step before a credential is returned. The checks go from
 * document shape to version, kind, status and finally the credential itself, so the first mismatch
 * decides the error.
 */
#include "kube/exec_credential.h"

#include "core/base64.h"
#include "core/format.h"

namespace tessary::kube {

std::string ExecInfoJson(std::string_view api_version, bool interactive,
                         const std::optional<ExecClusterInfo>& cluster) {
  // The interactive flag is always written, even when false, whereas the boolean cluster settings
  // appear only when true.
  Json spec = {{"interactive", interactive}};
  if (cluster) {
    Json c = {{"server", cluster->server}};
    SetString(&c, "tls-server-name", cluster->tls_server_name);
    if (cluster->insecure_skip_tls_verify) {
      c["insecure-skip-tls-verify"] = true;
    }
    if (!cluster->certificate_authority_data.empty()) {
      c["certificate-authority-data"] = Base64Encode(cluster->certificate_authority_data);
    }
    SetString(&c, "proxy-url", cluster->proxy_url);
    if (cluster->disable_compression) {
      c["disable-compression"] = true;
    }
    // An extension that is absent or JSON null is left out of the document.
    if (cluster->config && !cluster->config->is_null()) {
      c["config"] = *cluster->config;
    }
    spec["cluster"] = std::move(c);
  }
  const Json doc = {{"apiVersion", api_version}, {"kind", "ExecCredential"}, {"spec", std::move(spec)}};
  return doc.dump();
}

Expected<ExecCredential> ParseExecCredential(std::string_view output, std::string_view api_version) {
  auto json = ParseJson(output);
  if (!json) {
    return Errorf("decoding stdout: %w", json.error());
  }
  if (!json->is_object()) {
    return Error::New("decoding stdout: not an ExecCredential object");
  }
  Error error;
  FieldReader doc(*json, "", &error);
  const std::string version = doc.String("apiVersion");
  // The version must equal the configured one exactly; a v1beta1 reply to a v1 configuration is
  // refused.
  if (version != api_version) {
    return Errorf("exec plugin is configured to use API version %s, plugin returned version %s", api_version,
                  version);
  }
  if (const std::string kind = doc.String("kind"); kind != "ExecCredential") {
    return Errorf("decoding stdout: kind %q is not ExecCredential", kind);
  }
  if (!doc.Has("status")) {
    return Error::New("exec plugin didn't return a status field");
  }
  const FieldReader status = doc.Object("status");
  ExecCredential cred;
  cred.token = status.String("token");
  cred.client_certificate_data = status.String("clientCertificateData");
  cred.client_key_data = status.String("clientKeyData");
  cred.expiration = status.OptionalTime("expirationTimestamp");
  // Checked before the emptiness tests, so a field of the wrong type is reported as a decoding
  // error and not as a missing credential.
  if (error) {
    return Errorf("decoding stdout: %w", error);
  }
  if (cred.token.empty() && cred.client_certificate_data.empty() && cred.client_key_data.empty()) {
    return Error::New("exec plugin didn't return a token or cert/key pair");
  }
  // True when exactly one of the two is empty. A token does not excuse half a pair.
  if (cred.client_certificate_data.empty() != cred.client_key_data.empty()) {
    return Error::New("exec plugin returned only certificate or key, not both");
  }
  return cred;
}

}  // namespace tessary::kube
