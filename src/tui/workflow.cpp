// Where the operator is in a workflow: the stages, the rail above the body
// and the steps column of the wide form.
#include <algorithm>

#include "term/style.h"
#include "term/truncate.h"
#include "term/width.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

using Stages = std::pair<std::vector<std::string>, int>;

const std::vector<std::string> kIssueStages = {"environment", "accounts",     "grants",
                                               "settings",    "review_issue", "result"};
const std::vector<std::string> kAccessStages = {"grants", "review_access", "result"};
const std::vector<std::string> kCheckStages = {"operation", "check_result"};
const std::vector<std::string> kRevokeStages = {"account", "review_delete", "result"};

// The issuance stage a form field belongs to.
int issueFieldStage(std::string_view key) {
  if (key == "context" || key == "namespace") {
    return 0;
  }
  if (key == "username") {
    return 1;
  }
  return 3;
}

// The stages of `m` as if `key` were the focused field.
Stages stagesFor(const Model& m, std::string_view key) {
  const Screen s = m.screen;
  if (s == Screen::Home || s == Screen::List || s == Screen::Kubeconfig || s == Screen::Credentials) {
    return {};
  }
  if (s == Screen::Access) {
    if (m.accessDirty()) {
      return {kAccessStages, 0};
    }
    if (!m.checkResult.empty() && !m.busy) {
      return {kCheckStages, 1};
    }
    return {};
  }
  if (s == Screen::AccessReview) {
    return {kAccessStages, m.busy ? 2 : 1};
  }
  if (s == Screen::AccessResult) {
    return {kAccessStages, 2};
  }
  if (m.action == Action::Issue || m.issueEditing) {
    if (s == Screen::Form) {
      return {kIssueStages, m.issueEditing ? 2 : issueFieldStage(key)};
    }
    if (s == Screen::IssueAccounts) {
      return {kIssueStages, 1};
    }
    if (s == Screen::IssueGrants) {
      return {kIssueStages, 2};
    }
    if (s == Screen::BatchCheck || s == Screen::BatchReview) {
      return {kIssueStages, 4};
    }
    if (s == Screen::BatchResult) {
      return {kIssueStages, 5};
    }
  }
  if (m.action == Action::Revoke) {
    if (s == Screen::Form) {
      return {kRevokeStages, 0};
    }
    if (s == Screen::Summary) {
      return {kRevokeStages, m.busy ? 2 : 1};
    }
    if (s == Screen::Result) {
      return {kRevokeStages, 2};
    }
  }
  if (s == Screen::Form && m.action == Action::Check) {
    return {kCheckStages, 0};
  }
  if (s == Screen::Form && (m.action == Action::Grant || m.action == Action::Replace)) {
    return {kAccessStages, 0};
  }
  return {};
}

}  // namespace

std::pair<std::vector<std::string>, int> Model::workflowStages() const {
  if (showHelp) {
    return {};
  }
  const std::optional<Field> f = focusedField();
  return stagesFor(*this, f ? f->key : "");
}

std::pair<int, int> Model::workflowFieldProgress() const {
  const std::vector<Field> list = fields();
  const auto [stages, current] = workflowStages();
  if (stages.empty()) {
    return {step + 1, static_cast<int>(list.size())};
  }
  int position = 0;
  int total = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (stagesFor(*this, list[i].key).second == current) {
      ++total;
      if (static_cast<int>(i) <= step) {
        ++position;
      }
    }
  }
  return {position, total};
}

std::vector<std::string> Model::workflowLines(int width) const {
  const auto [stages, current] = workflowStages();
  if (stages.empty()) {
    return {};
  }
  const Theme t = palette();
  const int n = static_cast<int>(stages.size());
  const std::string stageText = text("workflow." + stages[static_cast<std::size_t>(current)]);
  const std::string title = text("workflow.progress", current + 1, n, stageText);
  const bool checking = stages.back() == "check_result";
  std::string next = current + 1 < n ? text("workflow.next", text("workflow." + stages[current + 1]))
                                     : text("workflow.result_hint");
  if (checking) {
    next = text("workflow.read_only");
  }
  if (busy || batchRunning) {
    next = text("workflow.working");
  }

  std::vector<std::string> items;
  std::string joined;
  int currentColumn = 0;
  for (int i = 0; i < n; ++i) {
    const std::string item = Sprintf("%d %s", i + 1, text("workflow." + stages[static_cast<std::size_t>(i)]));
    if (i > 0) {
      joined += "   ";
    }
    if (i == current) {
      currentColumn = term::StringWidth(joined);
    }
    joined += item;
    items.push_back(item);
  }
  const std::string currentItem = items[static_cast<std::size_t>(current)];
  const std::string gap = "   |   ";

  if (width > 111 && width >= term::StringWidth(joined)) {
    std::string line1 = title;
    if (busy || batchRunning || checking) {
      line1 += gap + next;
    }
    std::string line2;
    for (int i = 0; i < n; ++i) {
      if (i > 0) {
        line2 += "   ";
      }
      line2 += i == current ? heading(items[static_cast<std::size_t>(i)], t.accent)
                            : label(items[static_cast<std::size_t>(i)], t.muted);
    }
    const std::string line3 = std::string(static_cast<std::size_t>(currentColumn), ' ') +
                              label(rule(term::StringWidth(currentItem)), t.accent);
    return {label(term::Truncate(line1, width), t.text), line2, line3};
  }
  if (width < term::StringWidth(title + gap + next)) {
    const std::string line1 = term::Truncate(title, width);
    return {heading(line1, t.accent), label(rule(term::StringWidth(line1)), t.accent),
            label(term::Truncate(next, width), t.muted)};
  }
  return {heading(title, t.accent) + label(gap + next, t.muted),
          label(rule(term::StringWidth(title)), t.accent)};
}

std::string Model::navigationTitle(const Field& f) const {
  if (f.key == "tls") {
    return "TLS";
  }
  if (f.key == "output") {
    return issueNames && !issueNames->empty() ? text("batch.directory") : text("nav.output");
  }
  if (f.key == "server") {
    return text("nav.server");
  }
  if (f.key == "context") {
    return text("nav.context");
  }
  if (f.key == "duration") {
    return text("nav.duration");
  }
  if (f.key == "namespace") {
    return text("nav.namespace");
  }
  return f.title;
}

std::string Model::actionTitle(Action a) const {
  switch (a) {
    case Action::List:
      return text("action.list");
    case Action::Check:
      return text("action.check");
    case Action::Grant:
      return text("action.grant");
    case Action::Issue:
      return text("action.issue");
    case Action::Revoke:
      return text("action.revoke");
    case Action::Replace:
      return text("action.replace");
    case Action::None:
    case Action::Access:
      return text("action.workspace");
  }
  return text("action.workspace");
}

std::string Model::stepsView(int width) const {
  const Theme t = palette();
  const auto line = [&](std::string_view s) { return wrapped(s, width); };
  std::vector<std::string> out = {label(line(visualText("nav.workflow")), t.muted), "",
                                  heading(line(actionTitle(action)), t.text), ""};
  const std::vector<Field> list = fields();
  const auto [stages, current] = workflowStages();
  if (!stages.empty()) {
    for (int i = 0; i < static_cast<int>(stages.size()); ++i) {
      const std::string name = text("workflow." + stages[static_cast<std::size_t>(i)]);
      if (i == current) {
        out.push_back(label(line(Sprintf("› %d %s", i + 1, name)), t.accent));
        int number = 0;
        for (int fi = 0; fi < static_cast<int>(list.size()); ++fi) {
          if (stagesFor(*this, list[static_cast<std::size_t>(fi)].key).second != current) {
            continue;
          }
          ++number;
          const std::string title = navigationTitle(list[static_cast<std::size_t>(fi)]);
          if (fi == step) {
            out.push_back(label(line(Sprintf(" › %d.%d %s", i + 1, number, title)), t.accent));
          } else if (fi < step) {
            out.push_back(label(line(Sprintf(" ✓ %d.%d %s", i + 1, number, title)), t.success));
          } else {
            out.push_back(label(line(Sprintf("   %d.%d %s", i + 1, number, title)), t.muted));
          }
        }
      } else {
        out.push_back(label(line(Sprintf("  %d %s", i + 1, name)), t.muted));
      }
    }
  } else {
    for (int fi = 0; fi < static_cast<int>(list.size()); ++fi) {
      const std::string title = navigationTitle(list[static_cast<std::size_t>(fi)]);
      out.push_back(fi == step ? label(line(Sprintf("› %d %s", fi + 1, title)), t.accent)
                               : label(line(Sprintf("  %d %s", fi + 1, title)), t.muted));
    }
  }
  out.push_back("");
  out.push_back(label(line(text("nav.back")), t.muted));
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    joined += (i > 0 ? "\n" : "") + out[i];
  }
  return joined;
}

}  // namespace tessary::tui
