#include "service/batch.h"

#include <set>

#include "core/format.h"
#include "service/batch_output.h"
#include "service/service.h"

namespace tessary::service {
namespace {

// What earlier requests of the batch claimed.
struct BatchClaims {
  std::set<std::string> accounts;  // "<namespace>/<username>"
  std::set<std::string> outputs;   // resolved output paths
};

// Checks one request of a batch as far as possible without writing.
Expected<BatchIssueEntry> planEntry(const Service& service, const tessary::Context& ctx,
                                    const Options& request, const std::string& key, BatchClaims& claims) {
  if (!claims.accounts.insert(key).second) {
    return Error::New("duplicate account");
  }
  if (Error err = service.validateIssue(ctx, request)) {
    return err;
  }
  auto output = internal::resolveBatchOutput(request.Output);
  if (!output) {
    return output.error();
  }
  // Two paths can name one file through a symbolic link in a parent; the
  // second issuance would then fail on the file the first one created.
  if (!claims.outputs.insert(output->Resolved).second) {
    return Errorf("duplicate output path %s", request.Output);
  }
  if (Error err = internal::requireFreeOutput(*output, request.Output)) {
    return err;
  }
  auto access = service.PreviewIssueAccess(ctx, request.Namespace, request.Username, "");
  if (!access) {
    return access.error();
  }
  if (!access->CredentialError.empty()) {
    return Errorf("credential history: %s", access->CredentialError);
  }
  if (!request.ExpectedUID.empty() && request.ExpectedUID != access->Account.UID) {
    return Error::New("account UID changed; review the account again");
  }
  BatchIssueEntry entry{request, !access->Account.UID.empty(), std::move(*access)};
  entry.Options.ExpectedUID = entry.Access.Account.UID;
  entry.Options.Output = output->Absolute;
  return entry;
}

}  // namespace

Expected<std::vector<BatchIssueEntry>> Service::PlanBatchIssue(const tessary::Context& ctx,
                                                               const std::vector<Options>& requests) const {
  if (requests.empty()) {
    return Error::New("at least one account is required");
  }
  BatchClaims claims;
  std::vector<BatchIssueEntry> entries;
  entries.reserve(requests.size());
  for (const Options& request : requests) {
    const std::string key = request.Namespace + "/" + request.Username;
    auto entry = planEntry(*this, ctx, request, key, claims);
    if (!entry) {
      return Errorf("%s: %w", key, entry.error());
    }
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace tessary::service
