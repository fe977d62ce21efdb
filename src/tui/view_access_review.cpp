// The review of an access plan, the localized plan and report texts, the
// permission check's result line and the preview beside the workspace forms.
#include <algorithm>

#include "term/sanitize.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

std::string grantLine(const Model& m, std::string_view status, const service::Grant& g) {
  return m.statusLabel(status) + " " + m.grantDescription(g.Spec) + " [" + term::Sanitize(g.ID) + "]";
}

std::string accountName(const service::AccountRef& a) {
  return term::Sanitize("system:serviceaccount:" + a.Namespace + ":" + a.Username);
}

}  // namespace

std::string Model::planDescription(const service::AccessPlan& plan) const {
  std::vector<std::string> lines = {text("plan.account", accountName(plan.Account)),
                                    "UID: " + term::Sanitize(plan.Account.UID)};
  for (const service::Grant& g : plan.Kept) {
    lines.push_back(grantLine(*this, "KEEP", g));
  }
  bool removes = false;
  for (const service::AccessChange& c : plan.Changes) {
    lines.push_back(grantLine(*this, c.Action, c.Grant));
    removes = removes || c.Action == service::kChangeRemove;
    if (c.Action == service::kChangeAdd && c.Grant.Spec.Scope == "cluster" &&
        c.Grant.Spec.RoleName == "cluster-admin") {
      lines.push_back(text("plan.admin"));
    }
  }
  for (const service::Grant& g : plan.External) {
    lines.push_back(text("plan.external", grantDescription(g.Spec)));
  }
  if (plan.Changes.empty()) {
    lines.push_back(text("plan.no_changes"));
  }
  lines.emplace_back();
  lines.push_back(text("plan.identity"));
  lines.push_back(text("plan.credentials"));
  if (removes) {
    lines.push_back(text("plan.order"));
  }
  return joinLines(lines);
}

std::string Model::reportDescription(const service::AccessReport& report) const {
  std::vector<std::string> lines;
  for (const std::string& step : report.Completed) {
    lines.push_back(text("report.done", term::Sanitize(step)));
  }
  if (!report.Failed.empty()) {
    lines.push_back(text("report.failed", term::Sanitize(report.Failed)));
  }
  for (const std::string& step : report.Pending) {
    lines.push_back(text("report.pending", term::Sanitize(step)));
  }
  return lines.empty() ? text("plan.no_changes") : joinLines(lines);
}

std::string Model::checkText(const service::CheckResult& result, const Error& err) const {
  if (err) {
    return text("check.result", statusLabel(service::kDecisionUnavailable),
                term::Sanitize(errorDescription(err), term::SanitizeKeep::kLineBreaksAndTabs));
  }
  const std::string decision = statusLabel(result.Decision);
  if (result.Reason.empty()) {
    return decision;
  }
  return text("check.result", decision,
              term::Sanitize(result.Reason, term::SanitizeKeep::kLineBreaksAndTabs));
}

Body Model::accessReviewView(int width) const {
  const Theme t = palette();
  const int c = std::max(width - 6, 1);
  if (!accessPlan) {
    return box(wrapped(text("plan.missing"), c), width, false, t);
  }
  // A plan of many grants is a long text: its wrapped lines are kept.
  Body out(joinLines({heading(wrapped(visualText("plan.title"), c), t.text), "",
                      wrapped(text("review.grants_only"), c), "", ""}));
  out.appendWrapped(planDescription(*accessPlan), c);
  const std::string actions = bodyActions(c);
  if (!actions.empty()) {
    out.append("\n" + actions);
  }
  return std::move(out).boxed(width, true, t);
}

std::string Model::accessPreview(int w) const {
  const Theme t = palette();
  const std::vector<Field> list = fields();
  const auto reached = [&](std::string_view key) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].key == key) {
        return screen != Screen::Form || step >= static_cast<int>(i);
      }
    }
    return false;
  };
  std::string out;
  const auto pair = [&](std::string_view labelKey, const std::string& value) {
    if (!value.empty()) {
      out += "\n" + label(wrapped(text(labelKey), w), t.muted) + "\n" + wrapped(value, w) + "\n";
    }
  };
  const service::AccountRef& a = accessState.Account;
  if (!a.Namespace.empty() && !a.Username.empty()) {
    pair("summary.identity", accountName(a));
  }
  if (action == Action::Check) {
    if (reached("operation-namespace")) {
      pair("field.target_namespace",
           operation.Namespace.empty() ? text("scope.cluster") : term::Sanitize(operation.Namespace));
    }
    if (reached("api-group")) {
      pair("field.api_group",
           operation.Group.empty() ? text("choice.core") : term::Sanitize(operation.Group));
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
    return out + "\n" + wrapped(text("check.hint"), w);
  }
  if (action == Action::Replace && replaceSpec) {
    pair("preview.replacing", grantDescription(*replaceSpec));
  }
  if (reached("grant-scope")) {
    pair("field.grant_scope", choiceLabel("grant-scope", grantDraft.Scope));
  }
  if (reached("role-namespace")) {
    std::string targets;
    for (const std::string& n : grantTargets) {
      targets += (targets.empty() ? "" : ", ") + n;
    }
    pair("field.target_namespace", term::Sanitize(targets.empty() ? grantDraft.Namespace : targets));
  }
  if (reached("grant-kind")) {
    pair("field.role_kind", grantDraft.RoleKind);
  }
  if (reached("role") || reached("clusterrole")) {
    pair("column.role", term::Sanitize(grantDraft.RoleKind + "/" + grantDraft.RoleName));
    if (grantDraft.Scope == "cluster" && grantDraft.RoleName == "cluster-admin") {
      out += label(wrapped(visualText("warning.admin"), w), t.warning) + "\n\n";
    }
  }
  return out + "\n" + wrapped(text("preview.draft"), w) + "\n\n" + wrapped(text("plan.identity"), w);
}

}  // namespace tessary::tui
