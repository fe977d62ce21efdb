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

// Derives where the operator stands from the screen, action and focused field, then draws it.
// StagesFor is the single source: it returns stage names with the current index, or an empty list
// outside a workflow. WorkflowStages asks it for the focused field, while WorkflowFieldProgress
// and StepsView ask again for each field to find those in the current stage. WorkflowLines and
// StepsView render the outcome, using the stage names as suffixes of `workflow.` text keys.
const std::vector<std::string> kIssueStages = {"environment", "accounts",     "grants",
                                               "settings",    "review_issue", "result"};
// StagesFor refers to entries of these lists by position, so adding or moving a name shifts the
// numbers it must return.
const std::vector<std::string> kAccessStages = {"grants", "review_access", "result"};
// WorkflowLines recognises this list by its last entry, check_result, and then shows the read-only
// hint.
const std::vector<std::string> kCheckStages = {"operation", "check_result"};
const std::vector<std::string> kRevokeStages = {"account", "review_delete", "result"};

// The issuance stage a form field belongs to.
int IssueFieldStage(std::string_view key) {
  if (key == "context" || key == "namespace") {
    return 0;
  }
  if (key == "username") {
    return 1;
  }
  // Every other key counts as settings, so a new issuance field lands there unless it is listed
  // above.
  return 3;
}

// The stages of `m` as if `key` were the focused field.
Stages StagesFor(const Model& m, std::string_view key) {
  const Screen s = m.screen;
  // An empty list means that there is no workflow. The index 0 that comes with it has no meaning,
  // so callers test the list first.
  if (s == Screen::kHome || s == Screen::kList || s == Screen::kKubeconfig || s == Screen::kCredentials) {
    return {};
  }
  if (s == Screen::kAccess) {
    // Pending edits take precedence over a check result that is still held.
    if (m.AccessDirty()) {
      return {kAccessStages, 0};
    }
    if (!m.check_result.empty() && !m.busy) {
      return {kCheckStages, 1};
    }
    return {};
  }
  if (s == Screen::kAccessReview) {
    // Once work starts, the review already counts as the result stage, before the screen itself
    // changes. kSummary does the same for a deletion.
    return {kAccessStages, m.busy ? 2 : 1};
  }
  if (s == Screen::kAccessResult) {
    return {kAccessStages, 2};
  }
  if (m.action == Action::kIssue || m.issue_editing) {
    if (s == Screen::kForm) {
      // While issue_editing is set the form belongs to the grants stage, whichever field has the
      // focus.
      return {kIssueStages, m.issue_editing ? 2 : IssueFieldStage(key)};
    }
    if (s == Screen::kIssueAccounts) {
      return {kIssueStages, 1};
    }
    if (s == Screen::kIssueGrants) {
      return {kIssueStages, 2};
    }
    if (s == Screen::kBatchCheck || s == Screen::kBatchReview) {
      return {kIssueStages, 4};
    }
    if (s == Screen::kBatchResult) {
      return {kIssueStages, 5};
    }
  }
  if (m.action == Action::kRevoke) {
    if (s == Screen::kForm) {
      return {kRevokeStages, 0};
    }
    if (s == Screen::kSummary) {
      return {kRevokeStages, m.busy ? 2 : 1};
    }
    if (s == Screen::kResult) {
      return {kRevokeStages, 2};
    }
  }
  if (s == Screen::kForm && m.action == Action::kCheck) {
    return {kCheckStages, 0};
  }
  if (s == Screen::kForm && (m.action == Action::kGrant || m.action == Action::kReplace)) {
    return {kAccessStages, 0};
  }
  // Pairs of action and screen matched by no branch, such as kIssue on kSummary, have no stages.
  return {};
}

}  // namespace

std::pair<std::vector<std::string>, int> Model::WorkflowStages() const {
  if (show_help) {
    return {};
  }
  // Without a focused field the key is empty, which an issuance form counts as settings.
  const std::optional<Field> f = FocusedField();
  return StagesFor(*this, f ? f->key : "");
}

// Returns the position within the current stage, counted from 1, and the number of fields in it.
// With context, namespace, username and duration in an issuance form, focus on namespace at step 1
// gives {2, 2} and on username at step 2 gives {1, 1}. Without stages the whole form is counted.
std::pair<int, int> Model::WorkflowFieldProgress() const {
  const std::vector<Field> list = Fields();
  const auto [stages, current] = WorkflowStages();
  if (stages.empty()) {
    return {step + 1, static_cast<int>(list.size())};
  }
  int position = 0;
  int total = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (StagesFor(*this, list[i].key).second == current) {
      ++total;
      if (static_cast<int>(i) <= step) {
        ++position;
      }
    }
  }
  return {position, total};
}

std::vector<std::string> Model::WorkflowLines(int width) const {
  const auto [stages, current] = WorkflowStages();
  if (stages.empty()) {
    return {};
  }
  const Theme t = Palette();
  const int n = static_cast<int>(stages.size());
  const std::string stageText = Text("workflow." + stages[static_cast<std::size_t>(current)]);
  const std::string title = Text("workflow.progress", current + 1, n, stageText);
  const bool checking = stages.back() == "check_result";
  std::string next = current + 1 < n ? Text("workflow.next", Text("workflow." + stages[current + 1]))
                                     : Text("workflow.result_hint");
  // Later assignments win: running work replaces the read-only hint, which replaces the name of
  // the next stage.
  if (checking) {
    next = Text("workflow.read_only");
  }
  if (busy || batch_running) {
    next = Text("workflow.working");
  }

  std::vector<std::string> items;
  std::string joined;
  int currentColumn = 0;
  for (int i = 0; i < n; ++i) {
    const std::string item = Sprintf("%d %s", i + 1, Text("workflow." + stages[static_cast<std::size_t>(i)]));
    if (i > 0) {
      joined += "   ";
    }
    if (i == current) {
      // Measured after the separator and before the item, so it is the cell where the current item
      // starts. A first item of 8 cells and three spaces put the second at 11, and the underline
      // is indented by as much.
      currentColumn = term::StringWidth(joined);
    }
    joined += item;
    items.push_back(item);
  }
  const std::string currentItem = items[static_cast<std::size_t>(current)];
  const std::string gap = "   |   ";

  // The full row needs more than 111 columns and room for all items. The check uses the unstyled
  // text, so colour codes do not count towards the width.
  if (width > 111 && width >= term::StringWidth(joined)) {
    std::string line1 = title;
    // The row already shows the stage that follows, so the hint is added only when it says
    // something else.
    if (busy || batch_running || checking) {
      line1 += gap + next;
    }
    std::string line2;
    for (int i = 0; i < n; ++i) {
      if (i > 0) {
        line2 += "   ";
      }
      line2 += i == current ? Heading(items[static_cast<std::size_t>(i)], t.accent)
                            : Label(items[static_cast<std::size_t>(i)], t.muted);
    }
    const std::string line3 = std::string(static_cast<std::size_t>(currentColumn), ' ') +
                              Label(Rule(term::StringWidth(currentItem)), t.accent);
    return {Label(term::Truncate(line1, width), t.text), line2, line3};
  }
  // Title and hint do not fit side by side, so each is truncated on its own line, and the rule
  // follows the shortened title.
  if (width < term::StringWidth(title + gap + next)) {
    const std::string line1 = term::Truncate(title, width);
    return {Heading(line1, t.accent), Label(Rule(term::StringWidth(line1)), t.accent),
            Label(term::Truncate(next, width), t.muted)};
  }
  // This layout has two lines where the others have three, and no workflow gives none, so the
  // height is not fixed.
  return {Heading(title, t.accent) + Label(gap + next, t.muted),
          Label(Rule(term::StringWidth(title)), t.accent)};
}

std::string Model::NavigationTitle(const Field& f) const {
  if (f.key == "tls") {
    return "TLS";
  }
  if (f.key == "output") {
    // The directory text needs at least one name; a list that is set but empty keeps the ordinary
    // output text.
    return issue_names && !issue_names->empty() ? Text("batch.directory") : Text("nav.output");
  }
  if (f.key == "server") {
    return Text("nav.server");
  }
  if (f.key == "context") {
    return Text("nav.context");
  }
  if (f.key == "duration") {
    return Text("nav.duration");
  }
  if (f.key == "namespace") {
    return Text("nav.namespace");
  }
  return f.title;
}

std::string Model::ActionTitle(Action a) const {
  switch (a) {
    case Action::kList:
      return Text("action.list");
    case Action::kCheck:
      return Text("action.check");
    case Action::kGrant:
      return Text("action.grant");
    case Action::kIssue:
      return Text("action.issue");
    case Action::kRevoke:
      return Text("action.revoke");
    case Action::kReplace:
      return Text("action.replace");
    case Action::kNone:
    case Action::kAccess:
      return Text("action.workspace");
  }
  // The switch has no default, so a compiler can warn about an enumerator without a case. This
  // return covers values outside the enumeration.
  return Text("action.workspace");
}

std::string Model::StepsView(int width) const {
  const Theme t = Palette();
  const auto line = [&](std::string_view s) { return Wrapped(s, width); };
  std::vector<std::string> out = {Label(line(VisualText("nav.workflow")), t.muted), "",
                                  Heading(line(ActionTitle(action)), t.text), ""};
  const std::vector<Field> list = Fields();
  const auto [stages, current] = WorkflowStages();
  if (!stages.empty()) {
    for (int i = 0; i < static_cast<int>(stages.size()); ++i) {
      const std::string name = Text("workflow." + stages[static_cast<std::size_t>(i)]);
      if (i == current) {
        out.push_back(Label(line(Sprintf("› %d %s", i + 1, name)), t.accent));
        // Counts fields within the stage, while fi runs over the whole form and is what compares
        // with step. If duration is the fourth field and the first in settings, it appears as 4.1.
        int number = 0;
        for (int fi = 0; fi < static_cast<int>(list.size()); ++fi) {
          if (StagesFor(*this, list[static_cast<std::size_t>(fi)].key).second != current) {
            continue;
          }
          ++number;
          const std::string title = NavigationTitle(list[static_cast<std::size_t>(fi)]);
          if (fi == step) {
            out.push_back(Label(line(Sprintf(" › %d.%d %s", i + 1, number, title)), t.accent));
          } else if (fi < step) {
            // The tick depends on position alone: a field before step gets it whatever its
            // content.
            out.push_back(Label(line(Sprintf(" ✓ %d.%d %s", i + 1, number, title)), t.success));
          } else {
            out.push_back(Label(line(Sprintf("   %d.%d %s", i + 1, number, title)), t.muted));
          }
        }
      } else {
        out.push_back(Label(line(Sprintf("  %d %s", i + 1, name)), t.muted));
      }
    }
  } else {
    for (int fi = 0; fi < static_cast<int>(list.size()); ++fi) {
      const std::string title = NavigationTitle(list[static_cast<std::size_t>(fi)]);
      out.push_back(fi == step ? Label(line(Sprintf("› %d %s", fi + 1, title)), t.accent)
                               : Label(line(Sprintf("  %d %s", fi + 1, title)), t.muted));
    }
  }
  out.emplace_back();
  out.push_back(Label(line(Text("nav.back")), t.muted));
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    joined += (i > 0 ? "\n" : "") + out[i];
  }
  return joined;
}

}  // namespace tessary::tui
