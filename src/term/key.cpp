/*
 * Builds key presses and names them. CharKey fills in both text and code, while SpecialKey leaves
 * text empty, and String uses that difference to choose between the typed text and a name with
 * modifiers.
 */
#include "term/key.h"

#include "term/utf8.h"

namespace tessary::term {
namespace {

std::string BaseName(char32_t code) {
  switch (code) {
    case keys::kTab:
      return "tab";
    case keys::kEnter:
      return "enter";
    case keys::kEscape:
      return "esc";
    case keys::kSpace:
      return "space";
    case keys::kBackspace:
      return "backspace";
    case keys::kUp:
      return "up";
    case keys::kDown:
      return "down";
    case keys::kRight:
      return "right";
    case keys::kLeft:
      return "left";
    case keys::kHome:
      return "home";
    case keys::kEnd:
      return "end";
    case keys::kPgUp:
      return "pgup";
    case keys::kPgDown:
      return "pgdown";
    case keys::kInsert:
      return "insert";
    case keys::kDelete:
      return "delete";
    default:
      break;
  }
  if (code >= keys::kF1 && code < keys::kF1 + 12) {
    return "f" + std::to_string(code - keys::kF1 + 1);
  }
  // Other codes are named by their character, so 'c' with Ctrl gives "ctrl+c"; an unlisted code
  // above the Unicode range gives an empty name.
  std::string out;
  if (code <= 0x10FFFF) {
    AppendUtf8(out, code);
  }
  return out;
}

}  // namespace

std::string Key::String() const {
  // Shift is not checked because typed text such as "A" already shows it; a space falls through to
  // be named "space".
  if (!text.empty() && text != " " && (mods & (kModCtrl | kModAlt)) == 0) {
    return text;
  }
  std::string out;
  if (mods & kModCtrl) {
    out += "ctrl+";
  }
  if (mods & kModAlt) {
    out += "alt+";
  }
  if (mods & kModShift) {
    out += "shift+";
  }
  return out + BaseName(code);
}

Key CharKey(char32_t cp) {
  Key k;
  AppendUtf8(k.text, cp);
  k.code = cp;
  return k;
}

Key SpecialKey(char32_t code, unsigned mods) {
  Key k;
  k.code = code;
  k.mods = mods;
  return k;
}

}  // namespace tessary::term
