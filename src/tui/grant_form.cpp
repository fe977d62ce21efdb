// The grant form (scope, target namespaces, role kind, role), opened from the
// access workspace or from the issuance's grant list.
#include <algorithm>

#include "tui/model.h"

namespace tessary::tui {
namespace {

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    out += (out.empty() ? "" : ", ") + n;
  }
  return out;
}

}  // namespace

std::vector<Field> Model::grantFields() const {
  std::vector<Field> out;
  out.push_back(
      {"grant-scope", text("field.grant_scope"), text("hint.grant_scope"), {"namespace", "cluster"}, false});
  if (grantDraft.scope == "namespace") {
    out.push_back({"role-namespace",
                   text("namespace.multi_title"),
                   text("namespace.multi_hint") + " " +
                       text(issueEditing ? "hint.role_namespace" : "hint.target_namespace"),
                   {},
                   true});
    out.push_back(
        {"grant-kind", text("field.role_kind"), text("hint.role_kind"), {"ClusterRole", "Role"}, false});
  }
  if (grantDraft.role_kind == "Role") {
    const bool several = grantNamespaces().size() > 1;
    out.push_back({"role", "Role", text(several ? "namespace.common_role" : "hint.grant_role"), {}, true});
  } else {
    out.push_back({"clusterrole", "ClusterRole", text("hint.grant_role"), {}, true});
  }
  return out;
}

std::string Model::accessFieldValue(std::string_view key) const {
  if (action == Action::Check) {
    return checkFieldValue(key);
  }
  if (key == "grant-scope") {
    return grantDraft.scope;
  }
  if (key == "grant-kind") {
    return grantDraft.role_kind;
  }
  if (key == "role" || key == "clusterrole") {
    return grantDraft.role_name;
  }
  if (key == "role-namespace") {
    return grantTargets.empty() ? grantDraft.namespace_name : joinNames(grantTargets);
  }
  return "";
}

Error Model::saveAccessField(std::string_view key, std::string_view t) {
  if (action == Action::Check) {
    return saveCheckField(key, t);
  }
  if (key == "grant-scope") {
    if (t != "namespace" && t != "cluster") {
      return inputError("error.scope");
    }
    grantDraft.scope = std::string(t);
    if (t == "cluster") {
      grantDraft.namespace_name.clear();
      grantTargets.clear();
      grantDraft.role_kind = "ClusterRole";
    }
  } else if (key == "grant-kind") {
    if (t != "Role" && t != "ClusterRole") {
      return inputError("error.kind");
    }
    grantDraft.role_kind = std::string(t);
  } else if (key == "role-namespace") {
    Expected<std::vector<std::string>> names = parseNamespaces(t);
    if (!names) {
      return inputError("namespace.multi_error", names.error());
    }
    grantTargets = *names;
    grantDraft.namespace_name = grantTargets.front();
  } else if (key == "role" || key == "clusterrole") {
    if (t.empty()) {
      return inputError("error.role");
    }
    grantDraft.role_name = std::string(t);
  }
  return Error();
}

term::Cmd Model::openGrantForm(Action formAction, std::optional<service::GrantSpec> replacing) {
  action = formAction;
  grantTargets.clear();
  if (replacing) {
    grantDraft = *replacing;
    replaceSpec = std::make_shared<const service::GrantSpec>(*replacing);
  } else {
    grantDraft = service::GrantSpec{"namespace", "", "ClusterRole", "view"};
    replaceSpec.reset();
  }
  step = 0;
  return focus();
}

term::Cmd Model::finishAccessForm() {
  if (action == Action::Check) {
    return finishCheckForm();
  }
  const std::vector<service::GrantSpec> grants = draftGrants();
  if (grants.empty()) {
    --step;
    setMessage([](const Model& m) { return m.text("namespace.multi_error"); });
    return {};
  }
  for (const service::GrantSpec& g : grants) {
    if (Error err = g.Validate()) {
      --step;
      setMessage([err](const Model& m) { return m.validationDescription(err); });
      return {};
    }
  }
  if (issueEditing) {
    std::vector<service::GrantSpec> list = options.grants.value_or(std::vector<service::GrantSpec>());
    if (replaceSpec) {
      list.erase(std::remove(list.begin(), list.end(), *replaceSpec), list.end());
    }
    for (const service::GrantSpec& g : grants) {
      if (std::find(list.begin(), list.end(), g) == list.end()) {
        list.push_back(g);
      }
    }
    options.grants = list;
    grantTargets.clear();
    replaceSpec.reset();
    issueEditing = false;
    action = Action::Issue;
    screen = Screen::IssueGrants;
    step = 3;
    grantMenu = std::max(static_cast<int>(list.size()) - 1, 0);
    grantEmptyConfirm = false;
    loading = false;
    scroll = 0;
    clearMessage();
    return {};
  }
  if (replaceSpec) {
    desired.erase(std::remove(desired.begin(), desired.end(), *replaceSpec), desired.end());
  }
  for (const service::GrantSpec& g : grants) {
    if (std::find(desired.begin(), desired.end(), g) == desired.end()) {
      desired.push_back(g);
    }
  }
  grantTargets.clear();
  replaceSpec.reset();
  action = Action::Access;
  screen = Screen::Access;
  grantMenu = 0;
  setMessage([](const Model& m) { return m.text("access.more"); });
  scroll = 0;
  return {};
}

}  // namespace tessary::tui
