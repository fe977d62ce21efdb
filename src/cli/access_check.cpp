/*
 * Asks the service whether an account may perform an operation, prints the answer and turns it
 * into success or an error.
 */
#include <ostream>

#include "cli/access_command.h"
#include "core/format.h"
#include "service/check/check_result.h"

namespace tessary::cli {

Error CheckOperation(const Context& ctx, const service::Service& service, const AccessRequest& request,
                     std::ostream& out) {
  service::CheckResult result;
  // An error here means that the check itself failed, so it returns before any result is printed.
  if (Error err = service.CheckAccess(ctx, request.account.namespace_name, request.account.username,
                                      request.expected_uid, request.operation, result)) {
    return err;
  }
  // Printing comes before the decision is tested, so a refusal still shows its details.
  out << result.String() << '\n';
  // Scripts test the exit status: only an allowed operation succeeds.
  if (result.decision != service::kDecisionAllowed) {
    return Errorf("operation check: %s", result.decision);
  }
  return {};
}

}  // namespace tessary::cli
