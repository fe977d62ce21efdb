#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::term {

inline constexpr char kEsc = '\x1b';
// Ends every styling run: the terminal's default colours and attributes.
inline constexpr std::string_view kSgrReset = "\x1b[0m";

// An escape sequence found in a text.
struct EscapeSpan {
  std::size_t length;  // bytes from the introducer to the terminator, both included
  bool complete;       // false when the text ends (or breaks off) before the terminator
  char kind;           // '[' CSI, ']' OSC, 'P' DCS/SOS/PM/APC, 'O' SS2/SS3, 'e' any other ESC form
  char final;          // the final byte of a CSI, else 0
};

// Scans the escape sequence at text[pos], which is ESC (0x1B) or the first
// byte of a UTF-8 encoded C1 introducer (U+0090, U+0098, U+009B, U+009D,
// U+009E, U+009F). A sequence that is broken off by a byte that cannot belong
// to it ends before that byte; an unterminated one runs to the end of text.
// Returns length 0 when text[pos] introduces no sequence.
[[nodiscard]] EscapeSpan ScanEscape(std::string_view text, std::size_t pos);

// The text without its ESC-introduced escape sequences (the ones styled text
// carries; Sanitize also removes the C1 forms).
[[nodiscard]] std::string StripEscapes(std::string_view text);

// True for a complete CSI sequence ending in 'm' (Select Graphic Rendition).
[[nodiscard]] bool IsSgr(std::string_view sequence);
// True for an SGR sequence that resets every attribute ("ESC[m", "ESC[0m").
[[nodiscard]] bool IsSgrReset(std::string_view sequence);

// Follows the SGR sequences of a text so that a cut piece of it can be
// closed and the next piece reopened with the same styling.
class SgrState {
 public:
  // Records `sequence` if it is an SGR sequence; other sequences are ignored.
  void Apply(std::string_view sequence);
  // The SGR sequences in force, in order; empty when nothing is styled.
  [[nodiscard]] const std::string& Active() const { return active_; }
  [[nodiscard]] bool Styled() const { return !active_.empty(); }

 private:
  std::string active_;
};

}  // namespace tessary::term
