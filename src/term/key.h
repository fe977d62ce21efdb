#pragma once

#include <string>

namespace tessary::term {

// Modifier bits of a key press.
enum KeyMod : unsigned {
  kModNone = 0,
  kModShift = 1,
  kModAlt = 2,
  kModCtrl = 4,
};

// Key codes. A character key's code is its Unicode code point (Enter 13,
// Tab 9, Esc 27, Space 32, Backspace 127, 'c' for Ctrl+C); keys that type
// nothing have codes above the Unicode range.
namespace keys {
inline constexpr char32_t kTab = 9;
inline constexpr char32_t kEnter = 13;
inline constexpr char32_t kEscape = 27;
inline constexpr char32_t kSpace = 32;
inline constexpr char32_t kBackspace = 127;
inline constexpr char32_t kUp = 0x110001;
inline constexpr char32_t kDown = 0x110002;
inline constexpr char32_t kRight = 0x110003;
inline constexpr char32_t kLeft = 0x110004;
inline constexpr char32_t kHome = 0x110005;
inline constexpr char32_t kEnd = 0x110006;
inline constexpr char32_t kPgUp = 0x110007;
inline constexpr char32_t kPgDown = 0x110008;
inline constexpr char32_t kInsert = 0x110009;
inline constexpr char32_t kDelete = 0x11000A;
// F1 to F12 are kF1 + 0 to kF1 + 11.
inline constexpr char32_t kF1 = 0x110100;
inline constexpr char32_t kF2 = kF1 + 1;
}  // namespace keys

// One key press.
struct Key {
  // What the key types: a character for plain (or shifted) character keys,
  // " " for Space, empty for keys that type nothing and for Ctrl or Alt chords.
  std::string text;
  char32_t code = 0;
  unsigned mods = kModNone;

  // The keystroke's name: the typed text for character keys ("a", "A", "日");
  // otherwise modifiers ("ctrl+", "alt+", "shift+") and the key's name:
  // "enter", "tab", "shift+tab", "esc", "backspace", "space", "up", "down",
  // "left", "right", "home", "end", "pgup", "pgdown", "insert", "delete",
  // "f1" … "f12", "ctrl+c", "alt+x".
  [[nodiscard]] std::string String() const;

  friend bool operator==(const Key&, const Key&) = default;
};

// A plain character key as a terminal sends it.
[[nodiscard]] Key CharKey(char32_t cp);
// A key that types nothing (or a chord), with modifiers.
[[nodiscard]] Key SpecialKey(char32_t code, unsigned mods = kModNone);

}  // namespace tessary::term
