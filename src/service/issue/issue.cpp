#include <algorithm>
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

Time Now() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

// Everything after the output file is reserved: the cluster objects, the
// token, the record and the file content. The caller removes the file again
// unless this succeeds.
Error IssueReserved(const Service& service, const Context& ctx, const Options& options, OutputFile& file,
                    Result& result) {
  const std::string& ns = options.namespace_name;
  const std::string& username = options.username;

  if (Error err = internal::EnsureNamespace(service, ctx, options, result)) {
    return err;
  }
  bool adopted = false;
  auto account = internal::EnsureServiceAccount(service, ctx, options, result, adopted);
  if (!account) {
    return account.error();
  }
  // A history that cannot be read would be overwritten by the recording;
  // stop before a token exists that could not be recorded.
  if (auto history = ReadCredentials(*account); !history) {
    return history.error();
  }
  if (Error err = internal::EnsureBinding(service, ctx, options, *account, adopted, result)) {
    return Errorf("apply RBAC: %w", err);
  }

  const auto duration = ParseDuration(options.duration);  // validated by the preflight
  if (!duration) {
    return duration.error();
  }
  kube::TokenRequest request;
  request.spec.expiration_seconds = duration->count();
  auto token = service.client.CreateToken(ctx, ns, username, request);
  if (!token) {
    return Errorf("TokenRequest failed: %w", token.error());
  }
  if (token->status.token.empty()) {
    return Error::New("TokenRequest returned an empty token");
  }
  result.operations.push_back(internal::IssueLine("issued", "TokenRequest", ns, username + "/token"));

  Time expiry{};
  if (token->status.expiration_timestamp) {
    expiry = std::chrono::time_point_cast<std::chrono::nanoseconds>(*token->status.expiration_timestamp);
  }
  auto credential = NewCredential(token->status.token, username, expiry, Now());
  if (!credential) {
    return credential.error();
  }
  result.credential = *credential;
  result.expiry = credential->expires_at;

  KubeconfigInput input;
  input.username = username;
  input.context_namespace = options.ContextNamespace();
  input.cluster_name = service.cluster_name;
  input.server = options.server.empty() ? service.server : options.server;
  input.insecure = options.insecure;
  input.ca = service.ca;
  input.token = token->status.token;
  input.credential = *credential;
  auto bytes = Kubeconfig(input);
  if (!bytes) {
    return bytes.error();
  }
  // Recorded before the token reaches the file: a crash in between leaves a
  // recorded credential that nobody holds, never a held one that no history
  // lists. Once the token exists a stop by the caller no longer interrupts:
  // the credential is recorded and written, within the caller's deadline and
  // at most kIssueFinishLimit, so a cancelled issuance leaves no token that no
  // history lists, and a front end that stops knows how long to wait for it.
  Context::Clock::time_point deadline = Context::Clock::now() + kIssueFinishLimit;
  if (const std::optional<Context::Clock::time_point> callers = ctx.Deadline()) {
    deadline = std::min(deadline, *callers);
  }
  auto [finishing, stopFinishing] = Context::WithDeadline(Context::Background(), deadline);
  Error recorded =
      internal::RecordCredential(service, finishing, ns, username, result.uid, *credential, Now());
  stopFinishing();
  if (recorded) {
    return Errorf("record credential: %w", recorded);
  }
  result.operations.push_back(internal::IssueLine("updated", "ServiceAccount", ns, username, "credentials"));

  if (Error err = file.Write(*bytes)) {
    return Errorf("write kubeconfig: %w", err);
  }
  if (Error err = file.Sync()) {
    return err;
  }
  if (Error err = file.Close()) {
    return err;
  }
  result.operations.push_back(internal::IssueLine("updated", "kubeconfig", "", file.Path(), "written"));
  result.output = file.Path();
  return {};
}

}  // namespace

Error Service::Issue(const tessary::Context& ctx, const Options& options, Result& result) const {
  result = Result{};
  Options request = options;
  if (request.output.empty()) {
    auto path = DefaultOutputPath(request.username, cluster_name);
    if (!path) {
      return path.error();
    }
    request.output = std::move(*path);
  }
  if (Error err = internal::ValidateIssue(*this, ctx, request)) {
    return err;
  }
  auto file = OutputFile::Reserve(request.output);
  if (!file) {
    return Errorf("create output (choose a new path): %w", file.error());
  }
  result.operations.push_back(internal::IssueLine("created", "kubeconfig", "", file->Path(), "reserved"));

  Error err = IssueReserved(*this, ctx, request, *file, result);
  if (!err) {
    return {};
  }
  // A failed issuance never leaves a file behind that looks like a usable
  // credential; what remains on the cluster is listed in the result.
  if (Error removal = file->Remove()) {
    result.operations.push_back(internal::IssueLine("failed", "kubeconfig", "", file->Path(), "cleanup"));
    return Errorf("%w; remove incomplete output: %v", err, removal);
  }
  result.operations.push_back(internal::IssueLine("deleted", "kubeconfig", "", file->Path(), "cleanup"));
  return err;
}

}  // namespace tessary::service
