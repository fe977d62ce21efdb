#include <chrono>
#include <optional>

#include "core/format.h"
#include "service/issue/issue_steps.h"
#include "service/issue/kubeconfig.h"
#include "service/issue/new_credential.h"
#include "service/issue/output_file.h"
#include "service/issue/output_path.h"
#include "service/records/duration.h"
#include "service/registry/internal.h"
#include "service/registry/registry.h"
#include "service/service.h"

namespace tessary::service {

namespace {

// How long recording a credential may take after a caller without a deadline
// has stopped waiting.
constexpr std::chrono::seconds kFinishLimit{30};

Time Now() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

// Everything after the output file is reserved: the cluster objects, the
// token, the record and the file content. The caller removes the file again
// unless this succeeds.
Error issueReserved(const Service& service, const Context& ctx, const Options& options, OutputFile& file,
                    Result& result) {
  const std::string& ns = options.Namespace;
  const std::string& username = options.Username;

  if (Error err = internal::ensureNamespace(service, ctx, options, result)) {
    return err;
  }
  bool adopted = false;
  auto account = internal::ensureServiceAccount(service, ctx, options, result, adopted);
  if (!account) {
    return account.error();
  }
  // A history that cannot be read would be overwritten by the recording;
  // stop before a token exists that could not be recorded.
  if (auto history = readCredentials(*account); !history) {
    return history.error();
  }
  if (Error err = internal::ensureBinding(service, ctx, options, *account, adopted, result)) {
    return Errorf("apply RBAC: %w", err);
  }

  const auto duration = ParseDuration(options.Duration);  // validated by the preflight
  if (!duration) {
    return duration.error();
  }
  kube::TokenRequest request;
  request.spec.expiration_seconds = duration->count();
  auto token = service.Client.CreateToken(ctx, ns, username, request);
  if (!token) {
    return Errorf("TokenRequest failed: %w", token.error());
  }
  if (token->status.token.empty()) {
    return Error::New("TokenRequest returned an empty token");
  }
  result.Operations.push_back(internal::issueLine("issued", "TokenRequest", ns, username + "/token"));

  Time expiry{};
  if (token->status.expiration_timestamp) {
    expiry = std::chrono::time_point_cast<std::chrono::nanoseconds>(*token->status.expiration_timestamp);
  }
  auto credential = newCredential(token->status.token, username, expiry, Now());
  if (!credential) {
    return credential.error();
  }
  result.Credential = *credential;
  result.Expiry = credential->ExpiresAt;

  KubeconfigInput input;
  input.Username = username;
  input.ContextNamespace = options.contextNamespace();
  input.ClusterName = service.ClusterName;
  input.Server = options.Server.empty() ? service.Server : options.Server;
  input.Insecure = options.Insecure;
  input.CA = service.CA;
  input.Token = token->status.token;
  input.Credential = *credential;
  auto bytes = Kubeconfig(input);
  if (!bytes) {
    return bytes.error();
  }
  // Recorded before the token reaches the file: a crash in between leaves a
  // recorded credential that nobody holds, never a held one that no history
  // lists. Once the token exists a stop by the caller no longer interrupts:
  // the credential is recorded and written, within the caller's deadline (or
  // kFinishLimit), so a cancelled issuance leaves no token that no history lists.
  const std::optional<Context::Clock::time_point> deadline = ctx.Deadline();
  auto [finishing, stopFinishing] = deadline ? Context::WithDeadline(Context::Background(), *deadline)
                                             : Context::WithTimeout(Context::Background(), kFinishLimit);
  Error recorded =
      internal::recordCredential(service, finishing, ns, username, result.UID, *credential, Now());
  stopFinishing();
  if (recorded) {
    return Errorf("record credential: %w", recorded);
  }
  result.Operations.push_back(internal::issueLine("updated", "ServiceAccount", ns, username, "credentials"));

  if (Error err = file.Write(*bytes)) {
    return Errorf("write kubeconfig: %w", err);
  }
  if (Error err = file.Sync()) {
    return err;
  }
  if (Error err = file.Close()) {
    return err;
  }
  result.Operations.push_back(internal::issueLine("updated", "kubeconfig", "", file.Path(), "written"));
  result.Output = file.Path();
  return {};
}

}  // namespace

Error Service::Issue(const tessary::Context& ctx, const Options& options, Result& result) const {
  result = Result{};
  Options request = options;
  if (request.Output.empty()) {
    auto path = DefaultOutputPath(request.Username, ClusterName);
    if (!path) {
      return path.error();
    }
    request.Output = std::move(*path);
  }
  if (Error err = internal::validateIssue(*this, ctx, request)) {
    return err;
  }
  auto file = OutputFile::Reserve(request.Output);
  if (!file) {
    return Errorf("create output (choose a new path): %w", file.error());
  }
  result.Operations.push_back(internal::issueLine("created", "kubeconfig", "", file->Path(), "reserved"));

  Error err = issueReserved(*this, ctx, request, *file, result);
  if (!err) {
    return {};
  }
  // A failed issuance never leaves a file behind that looks like a usable
  // credential; what remains on the cluster is listed in the result.
  if (Error removal = file->Remove()) {
    result.Operations.push_back(internal::issueLine("failed", "kubeconfig", "", file->Path(), "cleanup"));
    return Errorf("%w; remove incomplete output: %v", err, removal);
  }
  result.Operations.push_back(internal::issueLine("deleted", "kubeconfig", "", file->Path(), "cleanup"));
  return err;
}

}  // namespace tessary::service
