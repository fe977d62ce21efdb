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
std::string smallScreen(const Model& m) {
  const std::string notice = wrapped(m.text("terminal.small") + "\nF2 " + m.locale, m.width);
  std::string out;
  int lines = 0;
  term::detail::ForEachLine(notice, [&](std::string_view line) {
    if (lines < m.height) {
      out += (lines > 0 ? "\n" : "") + term::Truncate(line, m.width, "");
      ++lines;
    }
  });
  return out;
}

}  // namespace

std::string Model::View() const {
  if (width < 50 || height < 18) {
    return smallScreen(*this);
  }
  const Theme t = palette();
  const auto [c, h] = contentSize();
  std::vector<std::string> parts;
  parts.push_back(headerLine(c));
  for (const std::string& line : operatorLines(c)) {
    parts.push_back(term::Style().Width(c).Align(term::kRight).Foreground(t.muted).Render(line));
  }
  for (std::string& line : workflowLines(c)) {
    parts.push_back(std::move(line));
  }
  const std::string separator = label(rule(c), t.border);
  parts.push_back(separator);

  // Only the lines of the window are asked for.
  const Body content = bodyView(c, h);
  term::Viewport viewport(c, h);
  viewport.SetLines(content.lines(), [&content](int i) { return content.line(i); });
  viewport.SetYOffset(scroll);
  parts.push_back(viewport.View());
  parts.push_back(separator);

  if (viewport.TotalLines() > h) {
    const std::string hint = label(c < 76 ? "  Pg↑↓" : text("footer.scroll"), t.muted);
    parts.push_back(footer(c - term::StringWidth(hint)) + hint);
  } else {
    parts.push_back(footer(c));
  }

  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    joined += (i > 0 ? "\n" : "") + parts[i];
  }
  const std::string framed = term::Style().Margin(1, 2, 1, 2).Render(joined);
  return term::Place(width, height, term::kCenter, term::kTop, framed);
}

Body Model::bodyView(int w, int h) const {
  if (showHelp) {
    return helpView(w);
  }
  if (busy) {
    return busyView(w);
  }
  switch (screen) {
    case Screen::Form:
      return formView(w, h);
    case Screen::Home:
      return homeView(w, h);
    case Screen::List:
      return listView(w, h);
    case Screen::Result:
    case Screen::AccessResult:
      return resultView(w);
    case Screen::Summary:
      return summaryView(w);
    case Screen::Kubeconfig:
      return kubeconfigView(w);
    case Screen::Credentials:
      return credentialsView(w, h);
    case Screen::Access:
      return accessView(w, h);
    case Screen::AccessReview:
      return accessReviewView(w);
    case Screen::IssueAccounts:
      return issueAccountsView(w, h);
    case Screen::IssueGrants:
      return issueGrantsView(w, h);
    case Screen::BatchReview:
      return batchReviewView(w, h);
    case Screen::BatchResult:
      return batchResultView(w, h);
    case Screen::BatchCheck:
      // Busy while the preflight runs; empty once it is over.
      return "";
  }
  return "";
}

}  // namespace tessary::tui
