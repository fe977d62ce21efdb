#pragma once

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace tessary::term::detail {

// Which Unicode segmentation a BreakCursor follows.
enum class BreakKind {
  kGrapheme,  // extended grapheme clusters (UAX #29)
  kLine,      // line-break opportunities (UAX #14)
};

// ICU boundaries over UTF-8 text, as byte offsets. The text must outlive the
// cursor. ICU iterators are costly to build, so each thread keeps a pool of
// them; a cursor borrows one and gives it back when destroyed. Should ICU fail
// to provide one, every code point boundary counts as a boundary.
class BreakCursor {
 public:
  BreakCursor(BreakKind kind, std::string_view text);
  ~BreakCursor();
  BreakCursor(const BreakCursor&) = delete;
  BreakCursor& operator=(const BreakCursor&) = delete;

  // The first boundary after pos, or the text's size.
  [[nodiscard]] std::size_t Following(std::size_t pos);

 private:
  BreakKind kind_;
  std::string_view text_;
  std::unique_ptr<icu::BreakIterator> it_;
  UText utext_ = UTEXT_INITIALIZER;
};

}  // namespace tessary::term::detail
