/*
 * Runs the revoke command: parses flags, validates both names, connects, then has the service
 * delete the account and report what it did through deleted_uid, removed and kept. These three
 * values feed both the normal messages and RevokeDone, which restates them when the output itself
 * fails. Bindings kept for a recreated account are shown on success and on failure alike.
 */
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/frame.h"
#include "core/escape.h"
#include "core/format.h"
#include "service/records/validate_name.h"

namespace tessary::cli {
namespace {

void WriteBindingList(const std::vector<std::string>& bindings, std::ostream& out) {
  for (const std::string& binding : bindings) {
    out << "  " << EscapeControls(binding) << "\n";
  }
}

// The bindings left to an account of that name created again while the
// revocation ran; nothing when there are none.
void WriteKeptBindings(const std::string& ns, const std::string& username,
                       const std::vector<std::string>& kept, std::ostream& out) {
  if (kept.empty()) {
    return;
  }
  out << Sprintf("Kept the bindings of the account %s/%s created again meanwhile:\n", ns, username);
  WriteBindingList(kept, out);
}

// Builds one line for use inside an error: "a" and "b" give "a, b", and an empty list gives an
// empty string.
std::string JoinBindings(const std::vector<std::string>& bindings) {
  std::string joined;
  for (const std::string& binding : bindings) {
    joined += (joined.empty() ? "" : ", ") + EscapeControls(binding);
  }
  return joined;
}

// What the revocation did, for an error that would otherwise hide it.
std::string RevokeDone(const std::string& ns, const std::string& username, const std::string& deleted_uid,
                       const std::vector<std::string>& removed, const std::vector<std::string>& kept) {
  // An empty UID means this run deleted no account, though it may still have removed leftover
  // bindings.
  std::string done = deleted_uid.empty()
                         ? Sprintf("account %s/%s was already gone", ns, username)
                         : Sprintf("deleted account %s/%s (UID %s); all tokens for this UID are invalid", ns,
                                   username, EscapeControls(deleted_uid));
  // Clauses are appended only for lists with entries, so the error names no empty step.
  if (!removed.empty()) {
    done += "; removed " + JoinBindings(removed);
  }
  if (!kept.empty()) {
    done += Sprintf("; kept the bindings of the account %s/%s created again meanwhile: ", ns, username) +
            JoinBindings(kept);
  }
  return done;
}

}  // namespace

Error RunRevoke(const Context& ctx, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err, const std::string& kubeconfig) {
  FlagSet fs("revoke", err);
  UseCommandUsage(fs);
  CommonFlags common;
  std::string username;
  std::string account_namespace;
  AddCommonFlags(fs, common, kubeconfig, "operator kubeconfig path (default: KUBECONFIG or ~/.kube/config)");
  fs.StringVar(&username, "username", "", "account name, a DNS-1123 label (required)");
  fs.StringVar(&account_namespace, "namespace", "tessary-users", "ServiceAccount namespace");
  if (Error parse_err = ParseCommandLine(fs, args, StrayArguments::kNamed)) {
    return HelpIsSuccess(parse_err);
  }

  // Checked before connecting, so a bad name ends the command without a cluster connection. The
  // messages below print both names without EscapeControls and rely on these checks.
  if (Error invalid = service::ValidateName(username)) {
    return invalid;
  }
  if (Error invalid = service::ValidateName(account_namespace)) {
    return invalid;
  }

  Expected<service::Service> service = ConnectCluster(common.kubeconfig, common.context);
  if (!service) {
    return service.error();
  }
  // Filled in by RevokeAccount; kept is read on the error path too.
  std::string deleted_uid;
  std::vector<std::string> removed;
  std::vector<std::string> kept;
  // Also after a failed binding clean-up the account is gone; the error says so.
  if (Error revoke_err =
          service->RevokeAccount(ctx, account_namespace, username, "", deleted_uid, &removed, &kept)) {
    // Goes to err, since the command has failed and out carries only the result of a completed
    // revocation.
    WriteKeptBindings(account_namespace, username, kept, err);
    return revoke_err;
  }
  if (deleted_uid.empty()) {
    out << Sprintf("Account %s/%s was already gone; removed the bindings it left behind:\n",
                   account_namespace, username);
    WriteBindingList(removed, out);
  } else {
    out << Sprintf("Deleted account %s/%s (UID %s). All tokens for this UID are invalid.\n",
                   account_namespace, username, EscapeControls(deleted_uid));
  }
  WriteKeptBindings(account_namespace, username, kept, out);
  // Lost output does not undo the deletion, so the flush error is extended with what was done;
  // otherwise the user could take the account for still present.
  if (Error lost = FlushOutput(out)) {
    return Errorf("%w (%s)", lost, RevokeDone(account_namespace, username, deleted_uid, removed, kept));
  }
  return {};
}

}  // namespace tessary::cli
