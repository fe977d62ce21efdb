#include <ostream>

#include "cli/access_command.h"
#include "cli/tabwriter.h"
#include "core/escape.h"

namespace tessary::cli {

Error printAccessList(const service::AccessState& state, std::ostream& out) {
  // Every value comes from the cluster and is escaped where it is placed, so
  // no name can add a row or a column of its own.
  out << "Identity: " << EscapeControls(state.Account.Identity()) << "\nUID: " << EscapeControls(state.Account.UID)
      << '\n';
  TabWriter table(out);
  table.Write("GRANT ID\tSCOPE\tNAMESPACE\tROLE\tSOURCE\n");
  for (const service::Grant& grant : state.Grants) {
    const service::GrantSpec& spec = grant.Spec;
    table.Write(EscapeControls(grant.ID) + "\t" + EscapeControls(spec.Scope) + "\t" +
                EscapeControls(spec.Namespace) + "\t" + EscapeControls(spec.RoleKind + "/" + spec.RoleName) + "\t" +
                EscapeControls(grant.Source) + "\n");
  }
  if (Error err = table.Flush()) {
    return err;
  }
  out << "Known RBAC grants only. External grants may still allow access.\n";
  return {};
}

}  // namespace tessary::cli
