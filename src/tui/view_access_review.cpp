// The review of an access plan, the localized plan and report texts, the
// permission check's result line and the preview beside the workspace forms.
#include <algorithm>

#include "term/sanitize.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

std::string GrantLine(const Model& m, std::string_view status, const service::Grant& g) {
  return m.StatusLabel(status) + " " + m.GrantDescription(g.Spec) + " [" + term::Sanitize(g.ID) + "]";
}

std::string AccountName(const service::AccountRef& a) {
  return term::Sanitize("system:serviceaccount:" + a.Namespace + ":" + a.Username);
}

}  // namespace

std::string Model::PlanDescription(const service::AccessPlan& plan) const {
  std::vector<std::string> lines = {Text("plan.account", AccountName(plan.Account)),
                                    "UID: " + term::Sanitize(plan.Account.UID)};
  for (const service::Grant& g : plan.Kept) {
    lines.push_back(GrantLine(*this, "KEEP", g));
  }
  bool removes = false;
  for (const service::AccessChange& c : plan.Changes) {
    lines.push_back(GrantLine(*this, c.Action, c.Grant));
    removes = removes || c.Action == service::kChangeRemove;
    if (c.Action == service::kChangeAdd && c.Grant.Spec.Scope == "cluster" &&
        c.Grant.Spec.RoleName == "cluster-admin") {
      lines.push_back(Text("plan.admin"));
    }
  }
  for (const service::Grant& g : plan.External) {
    lines.push_back(Text("plan.external", GrantDescription(g.Spec)));
  }
  if (plan.Changes.empty()) {
    lines.push_back(Text("plan.no_changes"));
  }
  lines.emplace_back();
  lines.push_back(Text("plan.identity"));
  lines.push_back(Text("plan.credentials"));
  if (removes) {
    lines.push_back(Text("plan.order"));
  }
  return JoinLines(lines);
}

std::string Model::ReportDescription(const service::AccessReport& report) const {
  std::vector<std::string> lines;
  for (const std::string& step : report.Completed) {
    lines.push_back(Text("report.done", term::Sanitize(step)));
  }
  if (!report.Failed.empty()) {
    lines.push_back(Text("report.failed", term::Sanitize(report.Failed)));
  }
  for (const std::string& step : report.Pending) {
    lines.push_back(Text("report.pending", term::Sanitize(step)));
  }
  return lines.empty() ? Text("plan.no_changes") : JoinLines(lines);
}

std::string Model::CheckText(const service::CheckResult& result, const Error& err) const {
  if (err) {
    return Text("check.result", StatusLabel(service::kDecisionUnavailable),
                term::Sanitize(ErrorDescription(err), term::SanitizeKeep::kLineBreaksAndTabs));
  }
  std::string decision = StatusLabel(result.Decision);
  if (result.Reason.empty()) {
    return decision;
  }
  return Text("check.result", decision,
              term::Sanitize(result.Reason, term::SanitizeKeep::kLineBreaksAndTabs));
}

Body Model::AccessReviewView(int width) const {
  const Theme t = Palette();
  const int c = std::max(width - 6, 1);
  if (!access_plan) {
    return Box(Wrapped(Text("plan.missing"), c), width, false, t);
  }
  // A plan of many grants is a long text: its wrapped lines are kept.
  Body out(JoinLines({Heading(Wrapped(VisualText("plan.title"), c), t.text), "",
                      Wrapped(Text("review.grants_only"), c), "", ""}));
  out.AppendWrapped(PlanDescription(*access_plan), c);
  const std::string actions = BodyActions(c);
  if (!actions.empty()) {
    out.Append("\n" + actions);
  }
  return std::move(out).Boxed(width, true, t);
}

std::string Model::AccessPreview(int w) const {
  const Theme t = Palette();
  const std::vector<Field> list = Fields();
  const auto reached = [&](std::string_view key) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].key == key) {
        return screen != Screen::kForm || step >= static_cast<int>(i);
      }
    }
    return false;
  };
  std::string out;
  const auto pair = [&](std::string_view labelKey, const std::string& value) {
    if (!value.empty()) {
      out += "\n" + Label(Wrapped(Text(labelKey), w), t.muted) + "\n" + Wrapped(value, w) + "\n";
    }
  };
  const service::AccountRef& a = access_state.Account;
  if (!a.Namespace.empty() && !a.Username.empty()) {
    pair("summary.identity", AccountName(a));
  }
  if (action == Action::kCheck) {
    if (reached("operation-namespace")) {
      pair("field.target_namespace",
           operation.Namespace.empty() ? Text("scope.cluster") : term::Sanitize(operation.Namespace));
    }
    if (reached("api-group")) {
      pair("field.api_group",
           operation.Group.empty() ? Text("choice.core") : term::Sanitize(operation.Group));
    }
    if (reached("resource")) {
      pair("field.resource", term::Sanitize(operation.Resource));
    }
    if (reached("verb")) {
      pair("field.verb", term::Sanitize(operation.Verb));
    }
    if (reached("resource-name")) {
      pair("field.resource_name", term::Sanitize(operation.Name));
    }
    return out + "\n" + Wrapped(Text("check.hint"), w);
  }
  if (action == Action::kReplace && replace_spec) {
    pair("preview.replacing", GrantDescription(*replace_spec));
  }
  if (reached("grant-scope")) {
    pair("field.grant_scope", ChoiceLabel("grant-scope", grant_draft.Scope));
  }
  if (reached("role-namespace")) {
    std::string targets;
    for (const std::string& n : grant_targets) {
      targets += (targets.empty() ? "" : ", ") + n;
    }
    pair("field.target_namespace", term::Sanitize(targets.empty() ? grant_draft.Namespace : targets));
  }
  if (reached("grant-kind")) {
    pair("field.role_kind", grant_draft.RoleKind);
  }
  if (reached("role") || reached("clusterrole")) {
    pair("column.role", term::Sanitize(grant_draft.RoleKind + "/" + grant_draft.RoleName));
    if (grant_draft.Scope == "cluster" && grant_draft.RoleName == "cluster-admin") {
      out += Label(Wrapped(VisualText("warning.admin"), w), t.warning) + "\n\n";
    }
  }
  return out + "\n" + Wrapped(Text("preview.draft"), w) + "\n\n" + Wrapped(Text("plan.identity"), w);
}

}  // namespace tessary::tui
