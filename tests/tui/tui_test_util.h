#pragma once

#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "term/ansi.h"
#include "term/key.h"
#include "tui/model.h"

namespace tessary::tui::testutil {

// The lines of a rendered block without styling, so tests compare what a
// person would read.
inline std::vector<std::string> Lines(std::string_view rendered) {
  const std::string plain = term::StripEscapes(rendered);
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = plain.find('\n', start);
    out.push_back(plain.substr(start, nl == std::string::npos ? nl : nl - start));
    if (nl == std::string::npos) {
      return out;
    }
    start = nl + 1;
  }
}

inline std::string Plain(std::string_view rendered) { return term::StripEscapes(rendered); }

// The lines with trailing blanks removed.
inline std::vector<std::string> Trimmed(std::string_view rendered) {
  std::vector<std::string> lines = Lines(rendered);
  for (std::string& l : lines) {
    l.erase(l.find_last_not_of(' ') + 1);
  }
  return lines;
}

inline term::Key Named(std::string_view name) {
  using namespace term::keys;
  if (name == "enter") return term::SpecialKey(kEnter);
  if (name == "esc") return term::SpecialKey(kEscape);
  if (name == "tab") return term::SpecialKey(kTab);
  if (name == "up") return term::SpecialKey(kUp);
  if (name == "down") return term::SpecialKey(kDown);
  if (name == "left") return term::SpecialKey(kLeft);
  if (name == "right") return term::SpecialKey(kRight);
  if (name == "pgdown") return term::SpecialKey(kPgDown);
  if (name == "pgup") return term::SpecialKey(kPgUp);
  if (name == "f1") return term::SpecialKey(kF1);
  if (name == "f2") return term::SpecialKey(kF2);
  if (name == "ctrl+c") return term::SpecialKey('c', term::kModCtrl);
  if (name == "ctrl+u") return term::SpecialKey('u', term::kModCtrl);
  if (name == "ctrl+b") return term::SpecialKey('b', term::kModCtrl);
  if (name == "ctrl+r") return term::SpecialKey('r', term::kModCtrl);
  if (name == "space") return term::CharKey(' ');
  return term::CharKey(static_cast<unsigned char>(name[0]));
}

// Feeds the model one message and returns the next model, dropping the command.
inline Model Feed(const Model& m, const term::Msg& msg) { return m.Update(msg).first; }

inline Model Press(Model m, std::initializer_list<std::string_view> keys) {
  for (std::string_view k : keys) {
    m = Feed(m, Named(k));
  }
  return m;
}

// The model with `text` typed into the input, one key per byte.
inline Model Type(Model m, std::string_view text) {
  for (char c : text) {
    m = Feed(m, term::CharKey(static_cast<unsigned char>(c)));
  }
  return m;
}

// The screen's body at the size the frame leaves it, without styling.
inline std::string BodyText(const Model& m) {
  const auto [w, h] = m.ContentSize();
  return Plain(m.BodyView(w, h).Text());
}

// The home screen of a model whose kubeconfig does not exist.
inline Model Home(const std::string& locale = "en") {
  return NewWithLocale("/nonexistent/kubeconfig", locale);
}

// True when the command ends the program.
inline bool Quits(const term::Cmd& cmd) {
  return cmd && cmd(Context::Background()).type() == typeid(term::QuitMsg);
}

}  // namespace tessary::tui::testutil
