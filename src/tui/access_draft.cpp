// The staged draft of the access workspace: which managed grants the account
// holds now, whether the draft differs from that, and toggling one row.
#include <algorithm>

#include "tui/model.h"

namespace tessary::tui {

std::vector<service::GrantSpec> Model::currentManagedSpecs() const {
  std::vector<service::GrantSpec> current;
  for (const service::Grant& g : accessState.grants) {
    if (g.managed && std::find(current.begin(), current.end(), g.spec) == current.end()) {
      current.push_back(g.spec);
    }
  }
  return current;
}

bool Model::accessDirty() const {
  const std::vector<service::GrantSpec> current = currentManagedSpecs();
  if (current.size() != desired.size()) {
    return true;
  }
  return std::any_of(current.begin(), current.end(), [&](const service::GrantSpec& s) {
    return std::find(desired.begin(), desired.end(), s) == desired.end();
  });
}

void Model::toggleGrant(const AccessRow& row) {
  if (row.Status == "REMOVE") {
    if (std::find(desired.begin(), desired.end(), row.spec) == desired.end()) {
      desired.push_back(row.spec);
    }
    setMessage([](const Model& m) { return m.text("access.remove_undone"); });
  } else {
    desired.erase(std::remove(desired.begin(), desired.end(), row.spec), desired.end());
    const bool added = row.Status == "ADD";
    setMessage(
        [added](const Model& m) { return m.text(added ? "access.add_cancelled" : "access.remove_staged"); });
  }
  // The selection follows the toggled grant; a cancelled addition is gone,
  // and the cursor stays where it was, within the rows left.
  const std::vector<AccessRow> rows = accessRows();
  grantMenu = std::clamp(grantMenu, 0, std::max(static_cast<int>(rows.size()) - 1, 0));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id == row.id) {
      grantMenu = static_cast<int>(i);
      break;
    }
  }
}

}  // namespace tessary::tui
