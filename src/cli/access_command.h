#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flagset.h"
#include "cli/frame.h"
#include "core/context.h"
#include "core/expected.h"
#include "service/check/operation.h"
#include "service/records/access_state.h"
#include "service/records/account_ref.h"
#include "service/records/grant_spec.h"
#include "service/service.h"

namespace tessary::cli {

// The subcommands of tessary access, in the order the usage lists them.
enum class AccessCommand { kList, kGrant, kReplace, kRemove, kPlan, kApply, kCheck };

struct AccessCommandInfo {
  AccessCommand command;
  std::string_view name;
  std::string_view description;
};

inline constexpr AccessCommandInfo kAccessCommands[] = {
    {AccessCommand::kList, "list", "List managed and external grants"},
    {AccessCommand::kGrant, "grant", "Grant an existing Role or ClusterRole"},
    {AccessCommand::kReplace, "replace", "Replace a managed grant, removing the old grant first"},
    {AccessCommand::kRemove, "remove", "Remove one managed grant"},
    {AccessCommand::kPlan, "plan", "Preview grant changes from a YAML file"},
    {AccessCommand::kApply, "apply", "Apply grant changes from a YAML file"},
    {AccessCommand::kCheck, "check", "Check permission for an operation"},
};

// "Usage: tessary access <command> [flags]", the command table and a pointer to per-command help.
void PrintAccessUsage(std::ostream& out);

// Every flag any access subcommand may declare; each declares only its own.
struct AccessFlags {
  CommonFlags common;
  std::string username;
  std::string account_namespace;
  std::string expected_uid;
  std::string scope;
  std::string target_namespace;
  std::string cluster_role;
  std::string role;
  std::string grant_id;
  bool dry_run = false;
  std::string file;
  std::string api_group;
  std::string resource;
  std::string verb;
  std::string resource_name;
};

// Declares the flags of `command` on `fs`, bound to `flags`.
void DeclareAccessFlags(FlagSet& fs, AccessCommand command, AccessFlags& flags,
                        const std::string& kubeconfig);

// What an access subcommand needs once its flags passed every local check.
struct AccessRequest {
  service::AccountRef account;              // namespace and username; UID unknown
  std::string expected_uid;                 // empty: any UID
  std::optional<service::GrantSpec> grant;  // grant, replace: the new grant
  std::string grant_id;                     // replace, remove: the managed grant to drop
  service::Operation operation;             // check
  std::string manifest;                     // plan, apply: the access file's content
  std::vector<service::GrantSpec> desired;  // plan, apply: the grants the access file asks for
};

// Runs the checks that need no cluster, in order: account names, the new
// grant (exactly one role flag, then grant validation), --grant-id, the
// operation, then --file, reading it and parsing it as an access file. The
// first failure is the error.
[[nodiscard]] Expected<AccessRequest> ValidateAccessRequest(AccessCommand command, const AccessFlags& flags);

// What the operation of an access subcommand prints and fails with, once
// the cluster is connected.

// access list: the account's identity, UID and every grant in a table.
[[nodiscard]] Error PrintAccessList(const service::AccessState& state, std::ostream& out);

// access grant, replace, remove: the account's managed grants with the
// request's change made to them; the grant to drop must be managed.
[[nodiscard]] Expected<std::vector<service::GrantSpec>> ChangedGrants(AccessCommand command,
                                                                      const service::AccessState& state,
                                                                      const AccessRequest& request);

// access grant, replace, remove, plan, apply: plans the desired grants and
// prints the plan; applies it unless `apply` is false, printing the report
// also when the application fails.
[[nodiscard]] Error PlanAndApply(const Context& ctx, const service::Service& service,
                                 const service::AccessState& state,
                                 const std::vector<service::GrantSpec>& desired, bool apply,
                                 std::ostream& out);

// access check: prints the decision; anything but "ALLOWED" fails.
[[nodiscard]] Error CheckOperation(const Context& ctx, const service::Service& service,
                                   const AccessRequest& request, std::ostream& out);

}  // namespace tessary::cli
