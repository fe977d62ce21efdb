#include "service/batch/batch.h"

#include <set>

#include "core/format.h"
#include "core/task_group.h"
#include "service/batch/batch_output.h"
#include "service/issue/issue_steps.h"
#include "service/service.h"

namespace tessary::service {
namespace {

// What the requests before it in the batch claimed, as far as it concerns one
// request. A batch stops at its first failing request, so the requests
// before a failing one all passed and claimed their account and output:
// the claims can be worked out for every request up front, from local
// facts alone, and the requests then checked against the cluster together.
struct Claim {
  bool duplicateAccount = false;
  Error outputError;  // the output path could not be resolved
  internal::BatchOutput output;
  bool duplicateOutput = false;
};

std::vector<Claim> ClaimsOf(const std::vector<Options>& requests) {
  std::set<std::string> accounts;  // "<namespace>/<username>"
  std::set<std::string> outputs;   // resolved output paths
  std::vector<Claim> claims(requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    Claim& claim = claims[i];
    claim.duplicateAccount = !accounts.insert(requests[i].namespace_name + "/" + requests[i].username).second;
    if (claim.duplicateAccount) {
      continue;
    }
    auto output = internal::ResolveBatchOutput(requests[i].output);
    if (!output) {
      claim.outputError = output.error();
      continue;
    }
    claim.output = std::move(*output);
    // Two paths can name one file through a symbolic link in a parent; the
    // second issuance would then fail on the file the first one created.
    claim.duplicateOutput = !outputs.insert(claim.output.resolved).second;
  }
  return claims;
}

// Checks one request of a batch as far as possible without writing.
Expected<BatchIssueEntry> PlanEntry(const Service& service, const tessary::Context& ctx,
                                    const Options& request, const Claim& claim) {
  if (claim.duplicateAccount) {
    return Error::New("duplicate account");
  }
  if (Error err = internal::ValidateIssue(service, ctx, request)) {
    return err;
  }
  if (claim.outputError) {
    return claim.outputError;
  }
  if (claim.duplicateOutput) {
    return Errorf("duplicate output path %s", request.output);
  }
  if (Error err = internal::RequireFreeOutput(claim.output, request.output)) {
    return err;
  }
  auto access = service.PreviewIssueAccess(ctx, request.namespace_name, request.username, "");
  if (!access) {
    return access.error();
  }
  if (!access->credential_error.empty()) {
    return Errorf("credential history: %s", access->credential_error);
  }
  // Issuance reads the history strictly before writing it back.
  if (!access->invalid_credentials.empty()) {
    return Errorf("credential history: invalid credential record for %s/%s: %s", request.namespace_name,
                  request.username, access->invalid_credentials.front());
  }
  if (!request.expected_uid.empty() && request.expected_uid != access->account.uid) {
    return Error::New("account UID changed; review the account again");
  }
  BatchIssueEntry entry{request, !access->account.uid.empty(), std::move(*access)};
  entry.options.expected_uid = entry.access.account.uid;
  entry.options.output = claim.output.absolute;
  return entry;
}

}  // namespace

Expected<std::vector<BatchIssueEntry>> Service::PlanBatchIssue(const tessary::Context& ctx,
                                                               const std::vector<Options>& requests) const {
  if (requests.empty()) {
    return Error::New("at least one account is required");
  }
  const std::vector<Claim> claims = ClaimsOf(requests);
  // The accounts are checked together; the error is that of the first
  // failing request, as if they had been checked one by one.
  std::vector<BatchIssueEntry> entries(requests.size());
  std::vector<GroupTask> checks;
  checks.reserve(requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    checks.emplace_back([this, &requests, &claims, &entries, i](const tessary::Context& c) -> Error {
      const Options& request = requests[i];
      auto entry = PlanEntry(*this, c, request, claims[i]);
      if (!entry) {
        return Errorf("%s: %w", request.namespace_name + "/" + request.username, entry.error());
      }
      entries[i] = std::move(*entry);
      return {};
    });
  }
  if (Error err = RunConcurrently(ctx, std::move(checks))) {
    return err;
  }
  return entries;
}

}  // namespace tessary::service
