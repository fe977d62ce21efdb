#pragma once

#include <string>

namespace tessary {

// Decides, character by character along one text, which characters draw
// nothing and so could make two different texts look the same ("view" and
// "view" + U+200B): the default-ignorable code points, the format characters
// (Cf: zero-width spaces and joiners, soft hyphen, bidirectional controls,
// tag characters, …) and the line and paragraph separators U+2028, U+2029.
// Emoji keep drawing: a zero-width joiner between two pictographs (after any
// skin-tone modifier or presentation selector of the first) and a variation
// selector U+FE0E or U+FE0F right after an emoji character are not hidden.
class InvisibleFilter {
 public:
  // Whether `c` draws nothing here; `next` is the character after it (0 at
  // the end of the text). Call it for every character in order, hidden or not.
  [[nodiscard]] bool Hides(char32_t c, char32_t next);

 private:
  bool after_pictograph_ = false;  // the last shown character ends a pictograph
  bool after_emoji_ = false;       // the last shown character is an emoji, without a selector yet
};

// Appends `c` as \uHHHH, or \UHHHHHHHH above U+FFFF.
void AppendUnicodeEscape(std::string& out, char32_t c);

}  // namespace tessary
