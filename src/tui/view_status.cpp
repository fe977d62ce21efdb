// The busy view while a long operation runs.
#include <algorithm>

#include "term/layout.h"
#include "term/width.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {

// Picks the texts for the running operation and draws them in a box beside the current spinner
// frame. The first matching branch wins, so the screen checks take precedence over the revoke
// action, and the apply texts remain when nothing matches.
std::string Model::BusyView(int w) const {
  const Theme t = Palette();
  std::string title = "busy.apply";
  std::string description = "busy.apply_description";
  if (action == Action::kIssue && issue_names) {
    title = "batch.checking";
    description = "batch.checking_hint";
  } else if (screen == Screen::kAccessReview) {
    title = "busy.plan";
    description = "busy.plan_description";
  } else if (IsAccessScreen(screen)) {
    title = "busy.access";
    description = "busy.access_description";
  } else if (screen == Screen::kList) {
    title = "busy.list";
    description = "busy.list_description";
  } else if (action == Action::kRevoke) {
    title = "busy.revoke";
    description = "busy.revoke_description";
  }
  const std::string frame = spinner.View();
  // Keeps back six columns, as for the description, and one for the space after the frame: w = 40
  // with a one-cell frame leaves 32.
  const int room = std::max(w - term::StringWidth(frame) - 7, 1);
  const std::string top =
      term::JoinHorizontal(term::kTop, {frame + " ", Heading(Wrapped(Text(title), room), t.accent)});
  return Box(top + "\n\n" + Label(Wrapped(Text(description), w - 6), t.muted), w, true, t);
}

}  // namespace tessary::tui
