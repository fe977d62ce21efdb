// The whole screen: the frame of chrome around the current body.
#include <algorithm>

#include "term/layout.h"
#include "term/style.h"
#include "term/truncate.h"
#include "term/viewport.h"
#include "term/width.h"
#include "term/wrap.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// The small-terminal notice, cut to the screen.
std::string SmallScreen(const Model& m) {
  // The second line names F2 and the current locale.
  const std::string notice = Wrapped(m.Text("terminal.small") + "\nF2 " + m.locale, m.width);
  std::string out;
  int lines = 0;
  term::detail::ForEachLine(notice, [&](std::string_view line) {
    // Lines beyond the screen height are dropped. The break goes before each line but the first,
    // so the result has no trailing one that would cost a row.
    if (lines < m.height) {
      out += (lines > 0 ? "\n" : "") + term::Truncate(line, m.width, "");
      ++lines;
    }
  });
  return out;
}

}  // namespace

std::string Model::View() const {
  // Either limit is enough: 49 by 40 cells shows the notice, 50 by 18 the full frame.
  if (width < 50 || height < 18) {
    return SmallScreen(*this);
  }
  const Theme t = Palette();
  const auto [c, h] = ContentSize();
  std::vector<std::string> parts;
  parts.push_back(HeaderLine(c));
  for (const std::string& line : OperatorLines(c)) {
    parts.push_back(term::Style().Width(c).Align(term::kRight).Foreground(t.muted).Render(line));
  }
  for (std::string& line : WorkflowLines(c)) {
    parts.push_back(std::move(line));
  }
  const std::string separator = Label(Rule(c), t.border);
  parts.push_back(separator);

  // Only the lines of the window are asked for.
  const Body content = BodyView(c, h);
  term::Viewport viewport(c, h);
  // The callback refers to content, which must therefore live until the viewport has been rendered
  // below.
  viewport.SetLines(content.Lines(), [&content](int i) { return content.Line(i); });
  viewport.SetYOffset(scroll);
  parts.push_back(viewport.View());
  parts.push_back(separator);

  // The scroll hint appears only when the body has more lines than its window. Below 76 cells a
  // short fixed form takes the place of the translated text.
  if (viewport.TotalLines() > h) {
    const std::string hint = Label(c < 76 ? "  Pg↑↓" : Text("footer.scroll"), t.muted);
    // The footer gets only the cells the hint leaves: with c at 80 and a hint of 7 cells, it has
    // 73.
    parts.push_back(Footer(c - term::StringWidth(hint)) + hint);
  } else {
    parts.push_back(Footer(c));
  }

  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    joined += (i > 0 ? "\n" : "") + parts[i];
  }
  // The margin adds two rows and four columns around the joined parts, so the content size has to
  // leave that much free.
  const std::string framed = term::Style().Margin(1, 2, 1, 2).Render(joined);
  return term::Place(width, height, term::kCenter, term::kTop, framed);
}

// The order matters: help covers everything, even a running operation, and a running operation
// covers whichever screen is current.
Body Model::BodyView(int w, int h) const {
  if (show_help) {
    return HelpView(w);
  }
  if (busy) {
    return BusyView(w);
  }
  switch (screen) {
    case Screen::kForm:
      return FormView(w, h);
    case Screen::kHome:
      return HomeView(w, h);
    case Screen::kList:
      return ListView(w, h);
    case Screen::kResult:
    case Screen::kAccessResult:
      return ResultView(w);
    case Screen::kSummary:
      return SummaryView(w);
    case Screen::kKubeconfig:
      return KubeconfigView(w);
    case Screen::kCredentials:
      return CredentialsView(w, h);
    case Screen::kAccess:
      return AccessView(w, h);
    case Screen::kAccessReview:
      return AccessReviewView(w);
    case Screen::kIssueAccounts:
      return IssueAccountsView(w, h);
    case Screen::kIssueGrants:
      return IssueGrantsView(w, h);
    case Screen::kBatchReview:
      return BatchReviewView(w, h);
    case Screen::kBatchResult:
      return BatchResultView(w, h);
    case Screen::kBatchCheck:
      // Busy while the preflight runs; empty once it is over.
      return "";
  }
  return "";
}

}  // namespace tessary::tui
