/*
 * Measures text in terminal cells, using ICU for character properties and cluster boundaries.
 * StringWidth steps over escapes, counts printable ASCII runs by their length and splits other
 * runs with GraphemeIterator, summing ClusterWidth. ClusterWidth takes the widest CodepointWidth
 * in the cluster unless a variation selector decides. The block functions extend this to text with
 * line breaks.
 */
#include "term/width.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "term/ansi.h"
#include "term/utf8.h"

namespace tessary::term {
namespace {

constexpr char32_t kVariationSelector15 = 0xFE0E;
constexpr char32_t kVariationSelector16 = 0xFE0F;

bool IsAsciiPrintable(unsigned char b) { return b >= 0x20 && b < 0x7F; }

}  // namespace

int CodepointWidth(char32_t cp) {
  // DEL (0x7F) fails this test and gets 0 from the next one, together with the C1 controls.
  if (cp < 0x7F) {
    return cp >= 0x20 ? 1 : 0;
  }
  if (cp < 0xA0) {
    return 0;
  }
  const auto c = static_cast<UChar32>(cp);
  // This must precede the category test: Unicode classes the soft hyphen as a format character,
  // which would give 0.
  if (cp == 0x00AD) {
    // The soft hyphen is shown as a hyphen by terminals.
    return 1;
  }
  const int8_t category = u_charType(c);
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR ||
      category == U_CONTROL_CHAR) {
    return 0;
  }
  // Conjoining vowels and final consonants join the leading consonant's cell.
  const int32_t hangul = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
  if (hangul == U_HST_VOWEL_JAMO || hangul == U_HST_TRAILING_JAMO) {
    return 0;
  }
  const int32_t east_asian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  if (east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH) {
    return 2;
  }
  // Regional indicators are not East Asian Wide but have this property, so both halves of a flag
  // give 2 and their maximum stays 2.
  if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) {
    return 2;
  }
  return 1;
}

int ClusterWidth(std::string_view cluster) {
  // A lone byte of 0x80 or above is no complete character and counts 0.
  if (cluster.size() == 1) {
    return IsAsciiPrintable(static_cast<unsigned char>(cluster[0])) ? 1 : 0;
  }
  int width = 0;
  char32_t base = 0;
  bool first = true;
  int presentation = 0;  // 2 for VS16, 1 for VS15, 0 for none
  for (std::size_t i = 0; i < cluster.size();) {
    const Utf8Char ch = DecodeUtf8(cluster, i);
    i += ch.length;
    if (first) {
      base = ch.cp;
      first = false;
    }
    if (ch.cp == kVariationSelector16) {
      presentation = 2;
    } else if (ch.cp == kVariationSelector15) {
      presentation = 1;
    }
    width = std::max(width, CodepointWidth(ch.cp));
  }
  // A heavy heart (U+2764) with selector 16 has code point widths 1 and 0, yet returns 2 here.
  // After a base that is not an emoji the selector changes nothing. If a cluster holds both
  // selectors, the last one wins.
  if (presentation != 0 && u_hasBinaryProperty(static_cast<UChar32>(base), UCHAR_EMOJI)) {
    return presentation;
  }
  return width;
}

bool GraphemeIterator::Next(std::string_view* cluster) {
  if (pos_ >= text_.size()) {
    return false;
  }
  const auto b = static_cast<unsigned char>(text_[pos_]);
  std::size_t end;
  // The next byte is checked because a combining mark may follow an ASCII letter. CR is left to
  // ICU because CR LF forms one cluster.
  if (b < 0x80 && b != '\r' &&
      (pos_ + 1 == text_.size() || static_cast<unsigned char>(text_[pos_ + 1]) < 0x80)) {
    // An ASCII character followed by ASCII is a cluster of its own.
    end = pos_ + 1;
  } else {
    // Built over the whole text at the first position that needs it, so pos_ can be passed without
    // conversion.
    if (!icu_) {
      icu_.emplace(detail::BreakKind::kGrapheme, text_);
    }
    end = icu_->Following(pos_);
  }
  *cluster = text_.substr(pos_, end - pos_);
  pos_ = end;
  return true;
}

int StringWidth(std::string_view text) {
  int width = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // Measure the plain run up to the next escape sequence.
    std::size_t j = i;
    // An escape also separates clusters: "e" and a combining accent on either side of it are
    // measured apart, as 1 + 0.
    while (j < text.size() && text[j] != kEsc) {
      ++j;
    }
    const std::string_view run = text.substr(i, j - i);
    bool ascii = true;
    for (const char c : run) {
      if (!IsAsciiPrintable(static_cast<unsigned char>(c))) {
        ascii = false;
        break;
      }
    }
    if (ascii) {
      width += static_cast<int>(run.size());
    } else {
      GraphemeIterator it(run);
      std::string_view cluster;
      while (it.Next(&cluster)) {
        width += ClusterWidth(cluster);
      }
    }
    if (j < text.size()) {
      // At least one byte is consumed even for a scanned length of 0; otherwise the outer loop
      // would stay at the same ESC forever.
      j += std::max<std::size_t>(ScanEscape(text, j).length, 1);
    }
    i = j;
  }
  return width;
}

int BlockWidth(std::string_view text) {
  int widest = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    const std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    widest = std::max(widest, StringWidth(line));
    if (nl == std::string_view::npos) {
      return widest;
    }
    start = nl + 1;
  }
}

int BlockHeight(std::string_view text) {
  // Empty text counts as one line and "a\n" as two, matching the lines BlockWidth visits.
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace tessary::term
