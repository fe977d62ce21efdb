// Bodies of the account list and of the screens whose own views arrive
// with their workflows.
#include <algorithm>

#include "term/sanitize.h"
#include "term/truncate.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
std::string Model::placeholderView(int w) const {
  const theme t = palette();
  std::vector<std::string> lines;
  lines.push_back(heading(wrapped(actionTitle(action), w), t.text));
  if (!batchRows.empty() && (screen == Screen::BatchReview || screen == Screen::BatchResult)) {
    for (const batchIssueRow& r : batchRows) {
      lines.push_back(wrapped("  " + term::Sanitize(r.Entry.Options.Username) + "  " + r.Status, w));
    }
  }
  if (!message.empty()) {
    lines.push_back("");
    lines.push_back(label(wrapped(message, w), t.danger));
  }
  return joinLines(appendBodyActions(lines, w));
}

}  // namespace tessary::tui
