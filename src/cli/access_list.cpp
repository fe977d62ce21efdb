#include <ostream>

#include "cli/access_command.h"
#include "cli/tabwriter.h"

namespace tessary::cli {

Error printAccessList(const service::AccessState& state, std::ostream& out) {
  out << "Identity: " << state.Account.Identity() << "\nUID: " << state.Account.UID << '\n';
  TabWriter table(out);
  table.Write("GRANT ID\tSCOPE\tNAMESPACE\tROLE\tSOURCE\n");
  for (const service::Grant& grant : state.Grants) {
    const service::GrantSpec& spec = grant.Spec;
    table.Write(grant.ID + "\t" + spec.Scope + "\t" + spec.Namespace + "\t" + spec.RoleKind + "/" +
                spec.RoleName + "\t" + grant.Source + "\n");
  }
  if (Error err = table.Flush()) {
    return err;
  }
  out << "Known RBAC grants only. External grants may still allow access.\n";
  return {};
}

}  // namespace tessary::cli
