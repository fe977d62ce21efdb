/*
 * Characters are judged by their Unicode properties, read from ICU, and by two flags that each
 * call leaves for the next. One filter therefore serves one text, in order.
 */
#include "core/invisible.h"

#include <unicode/uchar.h>

#include "core/escape.h"

namespace tessary {
namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kTextPresentation = 0xFE0E;
constexpr char32_t kEmojiPresentation = 0xFE0F;

bool Has(char32_t c, UProperty property) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), property) != 0;
}

bool DrawsNothing(char32_t c) {
  return Has(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR ||
         c == 0x2028 || c == 0x2029;
}

}  // namespace

bool InvisibleFilter::Hides(char32_t c, char32_t next) {
  bool hidden = false;
  if (c == kZeroWidthJoiner) {
    // Woman, U+200D, laptop keeps its joiner; one between letters is hidden.
    hidden = !after_pictograph_ || !Has(next, UCHAR_EXTENDED_PICTOGRAPHIC);
  } else if (c == kTextPresentation || c == kEmojiPresentation) {
    hidden = !after_emoji_;
  } else {
    hidden = DrawsNothing(c);
  }

  if (hidden || c == kZeroWidthJoiner) {
    // After a shown joiner, the pictograph that follows sets the flags afresh.
    after_pictograph_ = false;
    after_emoji_ = false;
  } else if (c == kTextPresentation || c == kEmojiPresentation || Has(c, UCHAR_EMOJI_MODIFIER)) {
    // One selector per emoji; a selector or a skin tone continues the
    // pictograph before it.
    after_emoji_ = false;
  } else {
    // The two differ: the digit 1 counts as an emoji but not as a pictograph, so it may take a
    // selector but not a joiner.
    after_pictograph_ = Has(c, UCHAR_EXTENDED_PICTOGRAPHIC);
    after_emoji_ = Has(c, UCHAR_EMOJI);
  }
  return hidden;
}

void AppendUnicodeEscape(std::string& out, char32_t c) {
  if (c < 0x10000) {
    AppendHexEscape(out, "\\u", static_cast<unsigned>(c), 4);
  } else {
    AppendHexEscape(out, "\\U", static_cast<unsigned>(c), 8);
  }
}

}  // namespace tessary
