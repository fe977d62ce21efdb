/*
 * Turns parsed access flags into an AccessRequest, or returns the first problem found. The account
 * is checked for every command; the blocks after it run by command and fill only the fields that
 * command needs. Replace passes through both the grant and the grant ID block. Plan and apply also
 * read and parse their manifest here, so a bad file is reported from this step.
 */
#include "cli/access_command.h"
#include "cli/read_file.h"
#include "service/access/access_manifest.h"

namespace tessary::cli {

Expected<AccessRequest> ValidateAccessRequest(AccessCommand command, const AccessFlags& f) {
  AccessRequest request;
  request.account.namespace_name = f.account_namespace;
  request.account.username = f.username;
  request.expected_uid = f.expected_uid;
  if (Error invalid = request.account.Validate()) {
    return invalid;
  }

  if (command == AccessCommand::kGrant || command == AccessCommand::kReplace) {
    // Equal results cover both wrong cases: true and true means no role was named, false and false
    // means two were. With only --role view they differ and the check passes.
    if (f.cluster_role.empty() == f.role.empty()) {
      return Error::New("choose exactly one of --cluster-role and --role");
    }
    service::GrantSpec grant;
    grant.scope = f.scope;
    grant.namespace_name = f.target_namespace;
    grant.role_kind =
        f.cluster_role.empty() ? std::string(service::kKindRole) : std::string(service::kKindClusterRole);
    grant.role_name = f.cluster_role.empty() ? f.role : f.cluster_role;
    if (Error invalid = grant.Validate()) {
      return invalid;
    }
    request.grant = std::move(grant);
  }

  if (command == AccessCommand::kRemove || command == AccessCommand::kReplace) {
    if (f.grant_id.empty()) {
      return Error::New("--grant-id is required");
    }
    request.grant_id = f.grant_id;
  }

  if (command == AccessCommand::kCheck) {
    request.operation =
        service::Operation{f.target_namespace, f.api_group, f.resource, f.verb, f.resource_name};
    if (Error invalid = request.operation.Validate()) {
      return invalid;
    }
  }

  if (command == AccessCommand::kPlan || command == AccessCommand::kApply) {
    if (f.file.empty()) {
      return Error::New("--file is required");
    }
    Expected<std::string> content = ReadFile(f.file);
    if (!content) {
      return content.error();
    }
    // The request keeps the raw text beside the parsed grants. Parsing reads request.manifest
    // because content has been moved from.
    request.manifest = std::move(*content);
    Expected<std::vector<service::GrantSpec>> desired = service::ParseAccessManifest(request.manifest);
    if (!desired) {
      return desired.error();
    }
    request.desired = std::move(*desired);
  }
  return request;
}

}  // namespace tessary::cli
