// The grant rows of the access workspace, derived from the account's state
// and the staged draft; never stored.
#include <algorithm>

#include "service/records/grant_id.h"
#include "tui/model.h"

namespace tessary::tui {

// Merges the account's grants with the draft into one sorted list, computed anew on each call.
// Managed grants become KEEP or REMOVE depending on whether the draft still wants their spec,
// unmanaged ones become EXTERNAL, and draft specs no managed grant holds become ADD. KEEP rows
// sort first, then spec text and binding name decide. A change of status can therefore move a row,
// so an index into an earlier list may not fit the next one.
std::vector<AccessRow> Model::AccessRows() const {
  std::vector<service::GrantSpec> current;
  std::vector<AccessRow> rows;
  const auto wanted = [&](const service::GrantSpec& s) {
    return std::find(desired.begin(), desired.end(), s) != desired.end();
  };
  for (const service::Grant& g : access_state.grants) {
    std::string status = "EXTERNAL";
    if (g.managed) {
      status = wanted(g.spec) ? "KEEP" : "REMOVE";
      current.push_back(g.spec);
    }
    rows.push_back({g.binding_name, g.matched_subjects, g.spec, g.id, status, g.source, g.managed});
  }
  const service::AccountRef& account = access_state.account;
  for (const service::GrantSpec& spec : desired) {
    // Only managed grants are in current, so a wanted spec that just an external grant holds still
    // gets an ADD row.
    if (std::find(current.begin(), current.end(), spec) != current.end()) {
      continue;
    }
    service::Subject subject{"ServiceAccount", "", account.username, account.namespace_name};
    rows.push_back({service::BindingName(account, spec),
                    {subject},
                    spec,
                    service::GrantID(account, spec),
                    "ADD",
                    std::string(service::kSourceTessary),
                    true});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const AccessRow& a, const AccessRow& b) {
    const bool keepA = a.status == "KEEP";
    const bool keepB = b.status == "KEEP";
    if (keepA != keepB) {
      return keepA;
    }
    const std::string specA = a.spec.String();
    const std::string specB = b.spec.String();
    if (specA != specB) {
      return specA < specB;
    }
    return a.binding_name < b.binding_name;
  });
  return rows;
}

std::optional<AccessRow> Model::SelectedAccessRow() const {
  const std::vector<AccessRow> rows = AccessRows();
  // Must come before the clamp below, whose upper bound would be -1 and so under its lower bound.
  if (rows.empty()) {
    return std::nullopt;
  }
  return rows[static_cast<std::size_t>(std::clamp(grant_menu, 0, static_cast<int>(rows.size()) - 1))];
}

}  // namespace tessary::tui
