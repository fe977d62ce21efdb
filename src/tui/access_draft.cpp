// The staged draft of the access workspace: which managed grants the account
// holds now, whether the draft differs from that, and toggling one row.
#include <algorithm>

#include "tui/model.h"

namespace tessary::tui {

std::vector<service::GrantSpec> Model::CurrentManagedSpecs() const {
  std::vector<service::GrantSpec> current;
  for (const service::Grant& g : access_state.grants) {
    if (g.managed && std::find(current.begin(), current.end(), g.spec) == current.end()) {
      current.push_back(g.spec);
    }
  }
  return current;
}

bool Model::AccessDirty() const {
  const std::vector<service::GrantSpec> current = CurrentManagedSpecs();
  if (current.size() != desired.size()) {
    return true;
  }
  return std::any_of(current.begin(), current.end(), [&](const service::GrantSpec& s) {
    return std::find(desired.begin(), desired.end(), s) == desired.end();
  });
}

void Model::ToggleGrant(const AccessRow& row) {
  if (row.status == "REMOVE") {
    if (std::find(desired.begin(), desired.end(), row.spec) == desired.end()) {
      desired.push_back(row.spec);
    }
    SetMessage([](const Model& m) { return m.Text("access.remove_undone"); });
  } else {
    desired.erase(std::remove(desired.begin(), desired.end(), row.spec), desired.end());
    const bool added = row.status == "ADD";
    SetMessage(
        [added](const Model& m) { return m.Text(added ? "access.add_cancelled" : "access.remove_staged"); });
  }
  // The selection follows the toggled grant; a cancelled addition is gone,
  // and the cursor stays where it was, within the rows left.
  const std::vector<AccessRow> rows = AccessRows();
  grant_menu = std::clamp(grant_menu, 0, std::max(static_cast<int>(rows.size()) - 1, 0));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id == row.id) {
      grant_menu = static_cast<int>(i);
      break;
    }
  }
}

}  // namespace tessary::tui
