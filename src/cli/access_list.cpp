#include <ostream>

#include "cli/access_command.h"
#include "cli/table_cell.h"
#include "cli/tabwriter.h"
#include "core/escape.h"

namespace tessary::cli {

Error PrintAccessList(const service::AccessState& state, std::ostream& out) {
  // Every value comes from the cluster and is escaped where it is placed, so
  // no name can add a row or a column of its own.
  out << "Identity: " << EscapeControls(state.account.Identity())
      << "\nUID: " << EscapeControls(state.account.uid) << '\n';
  TabWriter table(out);
  table.Write("GRANT ID\tSCOPE\tNAMESPACE\tROLE\tSOURCE\n");
  for (const service::Grant& grant : state.grants) {
    const service::GrantSpec& spec = grant.spec;
    table.Write(TableCell(grant.id) + "\t" + TableCell(spec.scope) + "\t" + TableCell(spec.namespace_name) +
                "\t" + TableCell(spec.role_kind + "/" + spec.role_name) + "\t" +
                EscapeControls(grant.source) + "\n");
  }
  if (Error err = table.Flush()) {
    return err;
  }
  out << "Known RBAC grants only. External grants may still allow access.\n";
  return {};
}

}  // namespace tessary::cli
