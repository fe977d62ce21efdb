#pragma once

#include <string>
#include <string_view>

namespace tessary::term {

// True when the text holds a character of the Han script.
[[nodiscard]] bool ContainsHan(std::string_view text);

// Prepares text with Han characters for word wrapping, which alone would keep
// a sentence without blanks on one line. Text without Han characters comes
// back unchanged. Otherwise each line is rebuilt from its runs between
// Unicode line-break opportunities: a run goes on the current output line
// unless that line is not empty and, with the run and without trailing blanks
// and tabs, would be wider than `width`, in which case the line is closed
// first; a run wider than `width` is cut into pieces of `width` cells
// (blanks kept), each piece after the first on a new line. Closed lines lose
// trailing blanks and tabs; the last line is kept unless it is empty after
// a closed one.
[[nodiscard]] std::string WrapChinese(std::string_view text, int width);

}  // namespace tessary::term
