/*
 * Renders a plan in the two forms its review depends on: the text to be read and a digest of the
 * content behind it. Both work from the plan alone and read nothing from the cluster. The digest
 * leaves out the signature field, so it can be computed to fill that field and computed again
 * later to compare with it.
 */
#include "service/access/access_plan.h"

#include "core/escape.h"
#include "service/encoding/digest.h"

namespace tessary::service {

namespace {

constexpr std::string_view kClusterAdmin = "cluster-admin";

// A namespace-scoped binding to cluster-admin does not count, nor does a cluster-wide one that is
// kept, relabelled or removed.
bool IsClusterAdminAddition(const AccessChange& change) {
  return change.action == kChangeAdd && change.grant.spec.scope == kScopeCluster &&
         change.grant.spec.role_name == kClusterAdmin;
}

}  // namespace

std::string AccessPlan::String() const {
  std::vector<std::string> lines;
  // Names come from the cluster; escaped, none of them can add a line to the plan under review.
  lines.push_back("Account: " + EscapeControls(account.Identity()));
  lines.push_back("UID: " + EscapeControls(account.uid));
  for (const Grant& grant : kept) {
    lines.push_back("KEEP " + EscapeControls(grant.String()));
  }
  bool removes = false;
  for (const AccessChange& change : changes) {
    lines.push_back(change.String());
    if (IsClusterAdminAddition(change)) {
      lines.emplace_back("WARNING: cluster-admin grants full control of the cluster.");
    }
    // Remembered across the loop because the note about interrupted access comes once, after the
    // closing lines.
    removes = removes || change.action == kChangeRemove;
  }
  for (const Grant& grant : external) {
    lines.push_back("EXTERNAL (unchanged) " + EscapeControls(grant.spec.String()));
  }
  if (changes.empty()) {
    lines.emplace_back("No changes.");
  }
  lines.emplace_back("");
  lines.emplace_back("Account UID and credential expiry remain unchanged.");
  lines.emplace_back(
      "All valid credentials use the updated access. External grants may still authorize operations.");
  if (removes) {
    lines.emplace_back("Removals run before additions; replacement may briefly interrupt access.");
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

// Key names and their order are part of the digested text, so changing either makes signatures of
// plans already made stop matching.
std::string PlanSignature(const AccessPlan& plan) {
  JsonWriter w;
  w.BeginObject();
  w.Key("Account");
  WriteJSON(w, plan.account);
  w.Key("Baseline").String(plan.baseline);
  w.Key("Roles");
  WriteJSON(w, plan.roles);
  w.Key("Changes");
  WriteJSON(w, plan.changes);
  w.Key("Kept");
  WriteJSON(w, plan.kept);
  w.Key("External");
  WriteJSON(w, plan.external);
  w.EndObject();
  return Sha256Hex(w.str());
}

}  // namespace tessary::service
