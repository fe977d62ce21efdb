// The home screen: its keys, and three workflow cards, side by side on wide screens,
// stacked boxes on narrow tall ones, one-line cards on short ones.
#include <algorithm>
#include <array>

#include "term/layout.h"
#include "term/style.h"
#include "term/truncate.h"
#include "term/width.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// Draws the three workflow cards and starts the workflow the user picks. The index menu ties the
// parts together: HomeKey moves it, HomeView highlights the card at that position, and Enter turns
// it into an action. Enter also clears what an earlier workflow left in the model before Focus
// opens the first step.
struct Card {
  std::string_view icon;
  std::string_view title;
  std::string_view description;
};

// The order is shared with kActions in HomeKey: the card at index i must describe the action at
// index i. The texts are message keys, looked up when drawn.
constexpr std::array<Card, 3> kCards = {{
    {"+", "action.issue", "home.issue_description"},
    {"○", "action.list", "home.list_description"},
    {"×", "action.revoke", "home.revoke_description"},
}};

// The block padded with empty lines to `lines` lines.
std::string PadLines(std::string block, int lines) {
  // A block that is already tall enough comes back unchanged.
  for (int n = term::BlockHeight(block); n < lines; ++n) {
    block += "\n";
  }
  return block;
}

std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

}  // namespace

std::string Model::HomeView(int w, int h) const {
  const Theme t = Palette();
  std::string out = Heading(Wrapped(VisualText("home.title"), w), t.text) + "\n\n";

  if (w >= 105) {
    // Two gaps of two columns separate three cards. At w = 105 each card is (105 - 4) / 3 = 33
    // wide, with 27 left for its text.
    const int a = (w - 4) / 3;
    const int b = a - 6;
    std::array<std::string, 3> titles, descriptions;
    // The tallest title and description set the height for all cards, so the descriptions and the
    // "open" lines start on the same row in each.
    int titleLines = 0, descriptionLines = 0;
    for (std::size_t i = 0; i < kCards.size(); ++i) {
      titles[i] = Wrapped(std::string(kCards[i].icon) + " " + Text(kCards[i].title), b);
      descriptions[i] = Wrapped(Text(kCards[i].description), b);
      titleLines = std::max(titleLines, term::BlockHeight(titles[i]));
      descriptionLines = std::max(descriptionLines, term::BlockHeight(descriptions[i]));
    }
    std::vector<std::string> row;
    for (std::size_t i = 0; i < kCards.size(); ++i) {
      const bool chosen = menu == static_cast<int>(i);
      const std::string card =
          Heading(PadLines(titles[i], titleLines), chosen ? t.accent : t.text) + "\n\n" +
          Label(PadLines(descriptions[i], descriptionLines), t.muted) + "\n\n" +
          Label("0" + std::to_string(i + 1) + Text("home.open"), chosen ? t.accent : t.muted);
      if (i > 0) {
        row.emplace_back("  ");
      }
      row.push_back(Box(card, a, chosen, t));
    }
    return out + term::JoinHorizontal(term::kTop, row);
  }

  std::vector<std::string> cards;
  for (std::size_t i = 0; i < kCards.size(); ++i) {
    const bool chosen = menu == static_cast<int>(i);
    const std::string title = std::string(kCards[i].icon) + " " + Text(kCards[i].title);
    if (h >= 24) {
      const std::string card = Heading(Wrapped(title, w - 6), t.text) + "\n" +
                               Label(Wrapped(Text(kCards[i].description), w - 6), t.muted);
      cards.push_back(Box(card, w, chosen, t));
    } else {
      // The block below has one column of padding on each side, hence w - 2. Very narrow widths
      // get 1, so the room never reaches zero or below.
      const int room = w < 4 ? 1 : w - 2;
      const std::string card = Heading(term::Truncate(FirstLine(title), room), t.text) + "\n" +
                               Label(term::Truncate(FirstLine(Text(kCards[i].description)), room), t.muted);
      term::Style block = term::Style().Width(w).Padding(0, 1);
      if (chosen) {
        block = block.Background(t.accent_soft);
      }
      cards.push_back(block.Render(card));
    }
  }
  for (std::size_t i = 0; i < cards.size(); ++i) {
    out += (i > 0 ? "\n" : "") + cards[i];
  }
  return out;
}

term::Cmd Model::HomeKey(const std::string& name) {
  if (name == "up" || name == "left" || name == "k" || name == "h") {
    // Adding 2 modulo 3 steps back with wrap-around: 0 becomes 2. The clamp first brings an
    // out-of-range menu back to a card.
    menu = (std::clamp(menu, 0, 2) + 2) % 3;
    return {};
  }
  if (name == "down" || name == "right" || name == "j" || name == "l") {
    menu = (std::clamp(menu, 0, 2) + 1) % 3;
    return {};
  }
  if (name == "1" || name == "2" || name == "3") {
    // A digit selects and opens in one press: "2" gives index 1, then the Enter branch runs.
    menu = name[0] - '1';
    return HomeKey("enter");
  }
  if (name == "enter") {
    // The account list may leave its cursor past the three cards; no card
    // is highlighted then, and Enter opens the first one.
    if (menu < 0 || menu > 2) {
      menu = 0;
    }
    static constexpr Action kActions[] = {Action::kIssue, Action::kList, Action::kRevoke};
    action = kActions[menu];
    step = 0;
    // The options start afresh here; for an issuance StartIssue then sets its own mode and an
    // empty grant list on top.
    options = InitialOptions();
    pending_namespace.clear();
    summary_parent.reset();
    revoke_uid.clear();
    if (action == Action::kIssue) {
      StartIssue();
    }
    return Focus();
  }
  if (name == "q" || name == "esc") {
    return term::Quit();
  }
  return {};
}

}  // namespace tessary::tui
