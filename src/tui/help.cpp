// The help page: every key of the current screen with what it does.
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// A key as the texts of the catalogs write it ("Ctrl+R", "Esc", "Enter",
// "F2"; "Strg+R" in German), not the name the key handlers know it by.
std::string ShownKey(const Model& m, std::string_view name) {
  if (name.rfind("ctrl+", 0) == 0) {
    std::string letter(name.substr(5));
    for (char& c : letter) {
      c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return m.Text("key.ctrl") + "+" + letter;
  }
  if (name == "pgdown") {
    return "PgDn";
  }
  if (name == "pgup") {
    return "PgUp";
  }
  std::string out(name);
  if (out.size() > 1 && out[0] >= 'a' && out[0] <= 'z') {
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::string Model::HelpView(int w) const {
  const Theme t = Palette();
  const int inner = w - 6;
  std::vector<std::pair<std::string, std::string>> pairs = FooterKeys();
  pairs.emplace_back("f2", "language");
  if (screen == Screen::kForm) {
    pairs.emplace_back("ctrl+b", "back");
    if (MultiNamespaceField()) {
      pairs.emplace_back("tab", "toggle");
    }
  } else if (screen == Screen::kList) {
    pairs.emplace_back("ctrl+r", "refresh");
    pairs.emplace_back("q", "quit");
  } else if (screen == Screen::kAccess) {
    pairs.emplace_back("r", "revoke");
    pairs.emplace_back("ctrl+r", "refresh");
    pairs.emplace_back("q", "quit");
  }
  std::string body = Heading(Wrapped(VisualText("help.title"), inner), t.text) + "\n\n";
  for (const auto& [key, id] : pairs) {
    body += Wrapped(ShownKey(*this, key) + "  " + KeyLabel(id), inner) + "\n";
  }
  body += "\n" + Wrapped(Text("help.extra"), inner);
  return Box(body, w, false, t);
}

}  // namespace tessary::tui
