/*
 * Registers on a FlagSet the flags that one access subcommand accepts, so a flag belonging to
 * another subcommand is refused as not defined. Each registration writes its default into a field
 * of the AccessFlags object at once, and parsing later overwrites that field through the stored
 * pointer. The object must therefore stay in place until parsing is done. Fields whose flag is not
 * declared keep the value the caller gave them.
 */
#include "cli/access_command.h"

namespace tessary::cli {

void DeclareAccessFlags(FlagSet& fs, AccessCommand command, AccessFlags& f, const std::string& kubeconfig) {
  AddCommonFlags(fs, f.common, kubeconfig, "operator kubeconfig path");
  fs.StringVar(&f.username, "username", "", "existing tessary account name (required)");
  fs.StringVar(&f.account_namespace, "namespace", "tessary-users", "ServiceAccount namespace");
  fs.StringVar(&f.expected_uid, "expected-uid", "", "require this ServiceAccount UID");

  // Replace belongs to both groups: it takes the flags of the new grant and the --grant-id of the
  // old one.
  const bool adds_grant = command == AccessCommand::kGrant || command == AccessCommand::kReplace;
  const bool drops_grant = command == AccessCommand::kRemove || command == AccessCommand::kReplace;
  if (adds_grant) {
    fs.StringVar(&f.scope, "scope", "namespace", "cluster or namespace");
    fs.StringVar(&f.target_namespace, "target-namespace", "",
                 "existing namespace receiving the grant; never created");
    fs.StringVar(&f.cluster_role, "cluster-role", "", "existing ClusterRole name");
    fs.StringVar(&f.role, "role", "", "existing namespaced Role name");
  }
  if (drops_grant) {
    fs.StringVar(&f.grant_id, "grant-id", "", "managed grant ID from access list");
  }
  if (adds_grant || drops_grant) {
    fs.BoolVar(&f.dry_run, "dry-run", false, "show the plan without writing");
  }
  if (command == AccessCommand::kPlan || command == AccessCommand::kApply) {
    fs.StringVar(&f.file, "file", "", "desired access YAML with an explicit grants array");
  }
  if (command == AccessCommand::kCheck) {
    // The grant block declares this name too, but check is in neither group above, so one set
    // never gets it twice.
    fs.StringVar(&f.target_namespace, "target-namespace", "",
                 "existing target namespace (empty for cluster resources)");
    fs.StringVar(&f.api_group, "api-group", "", "API group (empty for core resources)");
    fs.StringVar(&f.resource, "resource", "", "resource or resource/subresource, e.g. pods/log");
    fs.StringVar(&f.verb, "verb", "", "operation, e.g. get, list, create");
    fs.StringVar(&f.resource_name, "resource-name", "", "optional resource name");
  }
}

}  // namespace tessary::cli
