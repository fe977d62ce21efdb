// The grant form (scope, target namespaces, role kind, role), opened from the
// access workspace or from the issuance's grant list.
#include <algorithm>

#include "tui/model.h"

namespace tessary::tui {
namespace {

// The separator goes in only once something has been written, so {"a", "b"} gives "a, b", one name
// stands alone and an empty list gives an empty string.
std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    out += (out.empty() ? "" : ", ") + n;
  }
  return out;
}

}  // namespace

// Built afresh from the draft on each call, so a saved answer changes which fields follow.
// Namespace scope gives four fields (scope, namespaces, kind, role), cluster scope only two,
// because the namespace and kind questions are left out.
std::vector<Field> Model::GrantFields() const {
  std::vector<Field> out;
  out.push_back(
      {"grant-scope", Text("field.grant_scope"), Text("hint.grant_scope"), {"namespace", "cluster"}, false});
  if (grant_draft.scope == "namespace") {
    out.push_back({"role-namespace",
                   Text("namespace.multi_title"),
                   Text("namespace.multi_hint") + " " +
                       Text(issue_editing ? "hint.role_namespace" : "hint.target_namespace"),
                   {},
                   true});
    out.push_back(
        {"grant-kind", Text("field.role_kind"), Text("hint.role_kind"), {"ClusterRole", "Role"}, false});
  }
  // This test is independent of the scope. It relies on SaveAccessField setting the kind back to
  // ClusterRole when cluster scope is chosen; otherwise a cluster-wide grant would be asked for a
  // Role.
  if (grant_draft.role_kind == "Role") {
    const bool several = GrantNamespaces().size() > 1;
    out.push_back({"role", "Role", Text(several ? "namespace.common_role" : "hint.grant_role"), {}, true});
  } else {
    out.push_back({"clusterrole", "ClusterRole", Text("hint.grant_role"), {}, true});
  }
  return out;
}

std::string Model::AccessFieldValue(std::string_view key) const {
  if (action == Action::kCheck) {
    return CheckFieldValue(key);
  }
  if (key == "grant-scope") {
    return grant_draft.scope;
  }
  if (key == "grant-kind") {
    return grant_draft.role_kind;
  }
  if (key == "role" || key == "clusterrole") {
    return grant_draft.role_name;
  }
  if (key == "role-namespace") {
    // The list is empty after OpenGrantForm until the namespace field is saved, so a grant opened
    // for replacement shows the single namespace from its own spec.
    return grant_targets.empty() ? grant_draft.namespace_name : JoinNames(grant_targets);
  }
  return "";
}

// Each branch checks the value before storing it, so an error leaves the draft as it was. A key
// that matches no branch changes nothing and counts as success.
Error Model::SaveAccessField(std::string_view key, std::string_view t) {
  if (action == Action::kCheck) {
    return SaveCheckField(key, t);
  }
  if (key == "grant-scope") {
    if (t != "namespace" && t != "cluster") {
      return InputError("error.scope");
    }
    grant_draft.scope = std::string(t);
    // A cluster grant has no namespace and can only name a ClusterRole, so answers left from an
    // earlier namespace choice are dropped here. The role name is kept.
    if (t == "cluster") {
      grant_draft.namespace_name.clear();
      grant_targets.clear();
      grant_draft.role_kind = "ClusterRole";
    }
  } else if (key == "grant-kind") {
    if (t != "Role" && t != "ClusterRole") {
      return InputError("error.kind");
    }
    grant_draft.role_kind = std::string(t);
  } else if (key == "role-namespace") {
    Expected<std::vector<std::string>> names = ParseNamespaces(t);
    if (!names) {
      return InputError("namespace.multi_error", names.error());
    }
    grant_targets = *names;
    // The draft holds one namespace, the first of the targets. front() needs at least one element,
    // so ParseNamespaces must report an empty list as an error.
    grant_draft.namespace_name = grant_targets.front();
  } else if (key == "role" || key == "clusterrole") {
    if (t.empty()) {
      return InputError("error.role");
    }
    grant_draft.role_name = std::string(t);
  }
  return {};
}

term::Cmd Model::OpenGrantForm(Action formAction, std::optional<service::GrantSpec> replacing) {
  action = formAction;
  grant_targets.clear();
  if (replacing) {
    grant_draft = *replacing;
    // A separate copy of the original, because the form edits grant_draft. FinishAccessForm finds
    // the old entry by comparing with this copy.
    replace_spec = std::make_shared<const service::GrantSpec>(*replacing);
  } else {
    grant_draft = service::GrantSpec{"namespace", "", "ClusterRole", "view"};
    replace_spec.reset();
  }
  step = 0;
  return Focus();
}

// Turns the draft into one or more specs and merges them into the issuance's grants or, from the
// workspace, into the desired list. On failure it goes back one step with a message and keeps the
// form's state.
term::Cmd Model::FinishAccessForm() {
  if (action == Action::kCheck) {
    return FinishCheckForm();
  }
  const std::vector<service::GrantSpec> grants = DraftGrants();
  if (grants.empty()) {
    --step;
    SetMessage([](const Model& m) { return m.Text("namespace.multi_error"); });
    return {};
  }
  // All specs are validated before either list is touched, so one bad namespace cannot leave the
  // others half added.
  for (const service::GrantSpec& g : grants) {
    if (Error err = g.Validate()) {
      --step;
      SetMessage([err](const Model& m) { return m.ValidationDescription(err); });
      return {};
    }
  }
  if (issue_editing) {
    // Grants that were never set start as an empty list; storing the result below makes them set
    // from then on.
    std::vector<service::GrantSpec> list = options.grants.value_or(std::vector<service::GrantSpec>());
    if (replace_spec) {
      // The old entry is removed before the new ones are appended, so an edited grant moves to the
      // end: replacing A by C in [A, B] gives [B, C]. Saving A unchanged gives [B, A].
      list.erase(std::remove(list.begin(), list.end(), *replace_spec), list.end());
    }
    for (const service::GrantSpec& g : grants) {
      // A spec equal to one already listed is skipped, so the list gains no duplicates when the
      // same grant is entered twice.
      if (std::find(list.begin(), list.end(), g) == list.end()) {
        list.push_back(g);
      }
    }
    options.grants = list;
    grant_targets.clear();
    replace_spec.reset();
    issue_editing = false;
    action = Action::kIssue;
    screen = Screen::kIssueGrants;
    step = 3;
    // Index of the last entry, so a list of three gives 2; the lower bound keeps the index from
    // going negative.
    grant_menu = std::max(static_cast<int>(list.size()) - 1, 0);
    grant_empty_confirm = false;
    loading = false;
    scroll = 0;
    ClearMessage();
    return {};
  }
  // Same merge as above, but on the workspace's desired list; no command is returned, so nothing
  // is applied yet.
  if (replace_spec) {
    desired.erase(std::remove(desired.begin(), desired.end(), *replace_spec), desired.end());
  }
  for (const service::GrantSpec& g : grants) {
    if (std::find(desired.begin(), desired.end(), g) == desired.end()) {
      desired.push_back(g);
    }
  }
  grant_targets.clear();
  replace_spec.reset();
  action = Action::kAccess;
  screen = Screen::kAccess;
  grant_menu = 0;
  SetMessage([](const Model& m) { return m.Text("access.more"); });
  scroll = 0;
  return {};
}

}  // namespace tessary::tui
