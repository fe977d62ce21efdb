// The help page: every key of the current screen with what it does.
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {

std::string Model::helpView(int w) const {
  const theme t = palette();
  const int inner = w - 6;
  std::vector<std::pair<std::string, std::string>> pairs = footerKeys();
  pairs.emplace_back("f2", "language");
  if (screen == Screen::Form) {
    pairs.emplace_back("ctrl+b", "back");
    if (multiNamespaceField()) {
      pairs.emplace_back("tab", "toggle");
    }
  } else if (screen == Screen::List) {
    pairs.emplace_back("ctrl+r", "refresh");
    pairs.emplace_back("q", "quit");
  } else if (screen == Screen::Access) {
    pairs.emplace_back("r", "revoke");
    pairs.emplace_back("ctrl+r", "refresh");
    pairs.emplace_back("q", "quit");
  }
  std::string body = heading(wrapped(visualText("help.title"), inner), t.text) + "\n\n";
  for (const auto& [key, id] : pairs) {
    body += wrapped(key + "  " + keyLabel(id), inner) + "\n";
  }
  body += "\n" + wrapped(text("help.extra"), inner);
  return box(body, w, false, t);
}

}  // namespace tessary::tui
