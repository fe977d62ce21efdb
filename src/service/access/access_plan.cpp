#include "service/access/access_plan.h"

#include "core/escape.h"
#include "service/encoding/digest.h"

namespace tessary::service {

namespace {

constexpr std::string_view kClusterAdmin = "cluster-admin";

bool IsClusterAdminAddition(const AccessChange& change) {
  return change.Action == kChangeAdd && change.Grant.Spec.Scope == kScopeCluster &&
         change.Grant.Spec.RoleName == kClusterAdmin;
}

}  // namespace

std::string AccessPlan::String() const {
  std::vector<std::string> lines;
  // Names come from the cluster; escaped, none of them can add a line to the plan under review.
  lines.push_back("Account: " + EscapeControls(Account.Identity()));
  lines.push_back("UID: " + EscapeControls(Account.UID));
  for (const Grant& grant : Kept) {
    lines.push_back("KEEP " + EscapeControls(grant.String()));
  }
  bool removes = false;
  for (const AccessChange& change : Changes) {
    lines.push_back(change.String());
    if (IsClusterAdminAddition(change)) {
      lines.push_back("WARNING: cluster-admin grants full control of the cluster.");
    }
    removes = removes || change.Action == kChangeRemove;
  }
  for (const Grant& grant : External) {
    lines.push_back("EXTERNAL (unchanged) " + EscapeControls(grant.Spec.String()));
  }
  if (Changes.empty()) {
    lines.push_back("No changes.");
  }
  lines.push_back("");
  lines.push_back("Account UID and credential expiry remain unchanged.");
  lines.push_back(
      "All valid credentials use the updated access. External grants may still authorize operations.");
  if (removes) {
    lines.push_back("Removals run before additions; replacement may briefly interrupt access.");
  }
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      text += '\n';
    }
    text += lines[i];
  }
  return text;
}

std::string planSignature(const AccessPlan& plan) {
  JsonWriter w;
  w.BeginObject();
  w.Key("Account");
  WriteJSON(w, plan.Account);
  w.Key("Baseline").String(plan.baseline);
  w.Key("Roles");
  WriteJSON(w, plan.roles);
  w.Key("Changes");
  WriteJSON(w, plan.Changes);
  w.Key("Kept");
  WriteJSON(w, plan.Kept);
  w.Key("External");
  WriteJSON(w, plan.External);
  w.EndObject();
  return Sha256Hex(w.str());
}

}  // namespace tessary::service
