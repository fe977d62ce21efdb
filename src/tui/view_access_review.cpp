// The review of an access plan, the localized plan and report texts, the
// permission check's result line and the preview beside the workspace forms.
#include <algorithm>

#include "term/sanitize.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

std::string grantLine(const Model& m, std::string_view status, const service::Grant& g) {
  return m.statusLabel(status) + " " + m.grantDescription(g.spec) + " [" + term::Sanitize(g.id) + "]";
}

std::string accountName(const service::AccountRef& a) {
  return term::Sanitize("system:serviceaccount:" + a.namespace_name + ":" + a.username);
}

}  // namespace

std::string Model::planDescription(const service::AccessPlan& plan) const {
  std::vector<std::string> lines = {text("plan.account", accountName(plan.account)),
                                    "UID: " + term::Sanitize(plan.account.uid)};
  for (const service::Grant& g : plan.kept) {
    lines.push_back(grantLine(*this, "KEEP", g));
  }
  bool removes = false;
  for (const service::AccessChange& c : plan.changes) {
    lines.push_back(grantLine(*this, c.action, c.grant));
    removes = removes || c.action == service::kChangeRemove;
    if (c.action == service::kChangeAdd && c.grant.spec.scope == "cluster" &&
        c.grant.spec.role_name == "cluster-admin") {
      lines.push_back(text("plan.admin"));
    }
  }
  for (const service::Grant& g : plan.external) {
    lines.push_back(text("plan.external", grantDescription(g.spec)));
  }
  if (plan.changes.empty()) {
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
  for (const std::string& step : report.completed) {
    lines.push_back(text("report.done", term::Sanitize(step)));
  }
  if (!report.failed.empty()) {
    lines.push_back(text("report.failed", term::Sanitize(report.failed)));
  }
  for (const std::string& step : report.pending) {
    lines.push_back(text("report.pending", term::Sanitize(step)));
  }
  return lines.empty() ? text("plan.no_changes") : joinLines(lines);
}

std::string Model::checkText(const service::CheckResult& result, const Error& err) const {
  if (err) {
    return text("check.result", statusLabel(service::kDecisionUnavailable),
                term::Sanitize(errorDescription(err), term::SanitizeKeep::kLineBreaksAndTabs));
  }
  const std::string decision = statusLabel(result.decision);
  if (result.reason.empty()) {
    return decision;
  }
  return text("check.result", decision,
              term::Sanitize(result.reason, term::SanitizeKeep::kLineBreaksAndTabs));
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
  const service::AccountRef& a = accessState.account;
  if (!a.namespace_name.empty() && !a.username.empty()) {
    pair("summary.identity", accountName(a));
  }
  if (action == Action::Check) {
    if (reached("operation-namespace")) {
      pair("field.target_namespace", operation.namespace_name.empty()
                                         ? text("scope.cluster")
                                         : term::Sanitize(operation.namespace_name));
    }
    if (reached("api-group")) {
      pair("field.api_group",
           operation.group.empty() ? text("choice.core") : term::Sanitize(operation.group));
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
    return out + "\n" + wrapped(text("check.hint"), w);
  }
  if (action == Action::Replace && replaceSpec) {
    pair("preview.replacing", grantDescription(*replaceSpec));
  }
  if (reached("grant-scope")) {
    pair("field.grant_scope", choiceLabel("grant-scope", grantDraft.scope));
  }
  if (reached("role-namespace")) {
    std::string targets;
    for (const std::string& n : grantTargets) {
      targets += (targets.empty() ? "" : ", ") + n;
    }
    pair("field.target_namespace", term::Sanitize(targets.empty() ? grantDraft.namespace_name : targets));
  }
  if (reached("grant-kind")) {
    pair("field.role_kind", grantDraft.role_kind);
  }
  if (reached("role") || reached("clusterrole")) {
    pair("column.role", term::Sanitize(grantDraft.role_kind + "/" + grantDraft.role_name));
    if (grantDraft.scope == "cluster" && grantDraft.role_name == "cluster-admin") {
      out += label(wrapped(visualText("warning.admin"), w), t.warning) + "\n\n";
    }
  }
  return out + "\n" + wrapped(text("preview.draft"), w) + "\n\n" + wrapped(text("plan.identity"), w);
}

}  // namespace tessary::tui
