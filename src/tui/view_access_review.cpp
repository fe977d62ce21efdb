// The review of an access plan, the localized plan and report texts, the
// permission check's result line and the preview beside the workspace forms.
#include <algorithm>

#include "term/sanitize.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// The id in brackets tells apart grants that share the same scope and role.
std::string GrantLine(const Model& m, std::string_view status, const service::Grant& g) {
  return m.StatusLabel(status) + " " + m.GrantDescription(g.spec) + " [" + term::Sanitize(g.id) + "]";
}

std::string AccountName(const service::AccountRef& a) {
  return term::Sanitize("system:serviceaccount:" + a.namespace_name + ":" + a.username);
}

}  // namespace

// Lists the account, then kept grants, changes and external grants, and closes with the general
// notes. The result is unwrapped, so the caller has to fit it to its width.
std::string Model::PlanDescription(const service::AccessPlan& plan) const {
  std::vector<std::string> lines = {Text("plan.account", AccountName(plan.account)),
                                    "UID: " + term::Sanitize(plan.account.uid)};
  for (const service::Grant& g : plan.kept) {
    lines.push_back(GrantLine(*this, "KEEP", g));
  }
  bool removes = false;
  for (const service::AccessChange& c : plan.changes) {
    // The action of a change doubles as its status, so StatusLabel translates it just as it does
    // "KEEP".
    lines.push_back(GrantLine(*this, c.action, c.grant));
    removes = removes || c.action == service::kChangeRemove;
    // The warning follows directly on the line it concerns. It needs all three conditions:
    // cluster-admin granted within one namespace, or being removed, does not raise it.
    if (c.action == service::kChangeAdd && c.grant.spec.scope == "cluster" &&
        c.grant.spec.role_name == "cluster-admin") {
      lines.push_back(Text("plan.admin"));
    }
  }
  for (const service::Grant& g : plan.external) {
    lines.push_back(Text("plan.external", GrantDescription(g.spec)));
  }
  // Only changes count here, so this line can follow a list of kept and external grants.
  if (plan.changes.empty()) {
    lines.push_back(Text("plan.no_changes"));
  }
  lines.emplace_back();
  lines.push_back(Text("plan.identity"));
  lines.push_back(Text("plan.credentials"));
  // The note on the order of steps appears once, however many grants are removed.
  if (removes) {
    lines.push_back(Text("plan.order"));
  }
  return JoinLines(lines);
}

// Steps appear as done, failed, then pending. There is at most one failed step, and an empty
// string means none.
std::string Model::ReportDescription(const service::AccessReport& report) const {
  std::vector<std::string> lines;
  for (const std::string& step : report.completed) {
    lines.push_back(Text("report.done", term::Sanitize(step)));
  }
  if (!report.failed.empty()) {
    lines.push_back(Text("report.failed", term::Sanitize(report.failed)));
  }
  for (const std::string& step : report.pending) {
    lines.push_back(Text("report.pending", term::Sanitize(step)));
  }
  // A report without any step means there was nothing to apply, so it reads the same as a plan
  // with no changes.
  return lines.empty() ? Text("plan.no_changes") : JoinLines(lines);
}

std::string Model::CheckText(const service::CheckResult& result, const Error& err) const {
  // An error outranks the result: the decision is then shown as unavailable and result is not
  // read.
  if (err) {
    return Text("check.result", StatusLabel(service::kDecisionUnavailable),
                term::Sanitize(ErrorDescription(err), term::SanitizeKeep::kLineBreaksAndTabs));
  }
  std::string decision = StatusLabel(result.decision);
  if (result.reason.empty()) {
    return decision;
  }
  return Text("check.result", decision,
              term::Sanitize(result.reason, term::SanitizeKeep::kLineBreaksAndTabs));
}

Body Model::AccessReviewView(int width) const {
  const Theme t = Palette();
  const int c = std::max(width - 6, 1);
  // The screen can be drawn without a plan, so this case is handled before the pointer-like access
  // below.
  if (!access_plan) {
    return Box(Wrapped(Text("plan.missing"), c), width, false, t);
  }
  // A plan of many grants is a long text: its wrapped lines are kept.
  Body out(JoinLines({Heading(Wrapped(VisualText("plan.title"), c), t.text), "",
                      Wrapped(Text("review.grants_only"), c), "", ""}));
  out.AppendWrapped(PlanDescription(*access_plan), c);
  const std::string actions = BodyActions(c);
  // Without actions the extra line break is left out as well, so no blank line trails the plan.
  if (!actions.empty()) {
    out.Append("\n" + actions);
  }
  // The body is moved into its boxed form, so out must not be used after this.
  return std::move(out).Boxed(width, true, t);
}

std::string Model::AccessPreview(int w) const {
  const Theme t = Palette();
  const std::vector<Field> list = Fields();
  // True once the form has come to the field: at step 1 the field at index 2 is still hidden. Off
  // the form each listed field counts as reached, and a key not in the list does not.
  const auto reached = [&](std::string_view key) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].key == key) {
        return screen != Screen::kForm || step >= static_cast<int>(i);
      }
    }
    return false;
  };
  std::string out;
  // Skips empty values, so a field reached but not filled adds neither label nor blank line.
  const auto pair = [&](std::string_view labelKey, const std::string& value) {
    if (!value.empty()) {
      out += "\n" + Label(Wrapped(Text(labelKey), w), t.muted) + "\n" + Wrapped(value, w) + "\n";
    }
  };
  const service::AccountRef& a = access_state.account;
  if (!a.namespace_name.empty() && !a.username.empty()) {
    pair("summary.identity", AccountName(a));
  }
  if (action == Action::kCheck) {
    if (reached("operation-namespace")) {
      // An empty namespace or API group is a real choice, cluster scope or the core group. It gets
      // a word of its own here, since pair would drop the empty value.
      pair("field.target_namespace", operation.namespace_name.empty()
                                         ? Text("scope.cluster")
                                         : term::Sanitize(operation.namespace_name));
    }
    if (reached("api-group")) {
      pair("field.api_group",
           operation.group.empty() ? Text("choice.core") : term::Sanitize(operation.group));
    }
    if (reached("resource")) {
      pair("field.resource", term::Sanitize(operation.resource));
    }
    if (reached("verb")) {
      pair("field.verb", term::Sanitize(operation.verb));
    }
    if (reached("resource-name")) {
      pair("field.resource_name", term::Sanitize(operation.name));
    }
    return out + "\n" + Wrapped(Text("check.hint"), w);
  }
  // The grant being replaced is named first, before the draft that takes its place.
  if (action == Action::kReplace && replace_spec) {
    pair("preview.replacing", GrantDescription(*replace_spec));
  }
  if (reached("grant-scope")) {
    pair("field.grant_scope", ChoiceLabel("grant-scope", grant_draft.scope));
  }
  if (reached("role-namespace")) {
    std::string targets;
    for (const std::string& n : grant_targets) {
      targets += (targets.empty() ? "" : ", ") + n;
    }
    // Several targets are joined, as in "dev, test"; with none listed, the draft's single
    // namespace is shown.
    pair("field.target_namespace", term::Sanitize(targets.empty() ? grant_draft.namespace_name : targets));
  }
  if (reached("grant-kind")) {
    pair("field.role_kind", grant_draft.role_kind);
  }
  // The role may be chosen through either of two fields, and reaching one is enough.
  if (reached("role") || reached("clusterrole")) {
    pair("column.role", term::Sanitize(grant_draft.role_kind + "/" + grant_draft.role_name));
    // The same scope and role test as in PlanDescription, so the warning shows while drafting and
    // again for the planned addition.
    if (grant_draft.scope == "cluster" && grant_draft.role_name == "cluster-admin") {
      out += Label(Wrapped(VisualText("warning.admin"), w), t.warning) + "\n\n";
    }
  }
  return out + "\n" + Wrapped(Text("preview.draft"), w) + "\n\n" + Wrapped(Text("plan.identity"), w);
}

}  // namespace tessary::tui
