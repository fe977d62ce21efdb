/*
 * Finds terminal escape sequences in raw bytes, removes them and tracks styling. ScanEscape reads
 * the introducer and hands CSI and string forms to a body scanner, passing the introducer's
 * position as start so that the returned length covers the whole sequence. StripEscapes skips by
 * that length, while SgrState uses the SGR tests to decide what to keep.
 */
#include "term/ansi.h"

namespace tessary::term {
namespace {

// The C1 introducers as their second UTF-8 byte (the first is 0xC2), mapped
// to the kind of sequence they start.
char C1Kind(unsigned char second) {
  switch (second) {
    case 0x9B:
      return '[';
    case 0x9D:
      return ']';
    case 0x90:
    case 0x98:
    case 0x9E:
    case 0x9F:
      return 'P';
    default:
      return 0;
  }
}

// Scans a CSI body starting at text[pos]: parameters, intermediates, final.
EscapeSpan ScanCsiBody(std::string_view text, std::size_t start, std::size_t pos) {
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x40 && b <= 0x7E) {
      return {pos + 1 - start, true, '[', static_cast<char>(b)};
    }
    // A byte outside 0x20 to 0x3F breaks the sequence off and is not counted, so the caller goes
    // on from it: "ESC[3" before a newline has length 3.
    if (b < 0x20 || b > 0x3F) {
      return {pos - start, false, '[', 0};
    }
    ++pos;
  }
  return {pos - start, false, '[', 0};
}

// Scans an OSC or other string body up to BEL, ESC \ or the C1 String Terminator.
EscapeSpan ScanStringBody(std::string_view text, std::size_t start, std::size_t pos, char kind) {
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b == 0x07) {
      return {pos + 1 - start, true, kind, 0};
    }
    // ESC with a backslash is consumed as the terminator. Any other ESC is left out of the length
    // so that it can be scanned as a sequence of its own; if it is the last byte, the span counts
    // as incomplete.
    if (b == 0x1B) {
      if (pos + 1 < text.size() && text[pos + 1] == '\\') {
        return {pos + 2 - start, true, kind, 0};
      }
      // Terminals abandon the string at a new ESC; so do we.
      return {pos - start, pos + 1 < text.size(), kind, 0};
    }
    if (b == 0xC2 && pos + 1 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0x9C) {
      return {pos + 2 - start, true, kind, 0};
    }
    ++pos;
  }
  return {pos - start, false, kind, 0};
}

}  // namespace

// pos must be below text.size(), as the first read is unchecked.
EscapeSpan ScanEscape(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 == 0xC2) {
    if (pos + 1 >= text.size()) {
      return {0, false, 0, 0};
    }
    const char kind = C1Kind(static_cast<unsigned char>(text[pos + 1]));
    if (kind == '[') {
      return ScanCsiBody(text, pos, pos + 2);
    }
    if (kind != 0) {
      return ScanStringBody(text, pos, pos + 2, kind);
    }
    return {0, false, 0, 0};
  }
  if (b0 != 0x1B) {
    return {0, false, 0, 0};
  }
  if (pos + 1 >= text.size()) {
    return {1, false, 'e', 0};
  }
  const auto b1 = static_cast<unsigned char>(text[pos + 1]);
  switch (b1) {
    case '[':
      return ScanCsiBody(text, pos, pos + 2);
    case ']':
      return ScanStringBody(text, pos, pos + 2, ']');
    case 'P':
    case 'X':
    case '^':
    case '_':
      return ScanStringBody(text, pos, pos + 2, 'P');
    case 'N':
    case 'O':
      // A single shift applies to the one character that follows.
      if (pos + 2 >= text.size()) {
        return {2, false, 'O', 0};
      }
      // A character that is not printable ASCII stays outside the span, so a multi-byte one is not
      // cut in half.
      if (static_cast<unsigned char>(text[pos + 2]) < 0x20 ||
          static_cast<unsigned char>(text[pos + 2]) > 0x7E) {
        return {2, false, 'O', 0};
      }
      return {3, true, 'O', 0};
    default:
      break;
  }
  if (b1 >= 0x20 && b1 <= 0x2F) {
    // nF forms (charset designations): intermediates, then a final byte.
    std::size_t p = pos + 1;
    while (p < text.size() && static_cast<unsigned char>(text[p]) >= 0x20 &&
           static_cast<unsigned char>(text[p]) <= 0x2F) {
      ++p;
    }
    // For ESC ( B the loop stops at "B" and the length is 3.
    if (p < text.size() && static_cast<unsigned char>(text[p]) >= 0x30 &&
        static_cast<unsigned char>(text[p]) <= 0x7E) {
      return {p + 1 - pos, true, 'e', 0};
    }
    return {p - pos, false, 'e', 0};
  }
  if (b1 >= 0x30 && b1 <= 0x7E) {
    return {2, true, 'e', 0};
  }
  return {1, false, 'e', 0};
}

std::string StripEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == kEsc) {
      // The length is at least 1 whenever the byte is ESC, so the loop moves on.
      i += ScanEscape(text, i).length;
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

bool IsSgr(std::string_view sequence) {
  return sequence.size() >= 3 && sequence[0] == kEsc && sequence[1] == '[' && sequence.back() == 'm';
}

bool IsSgrReset(std::string_view sequence) {
  if (!IsSgr(sequence)) {
    return false;
  }
  // Drops ESC, "[" and "m": "ESC[0m" has 4 bytes and leaves "0".
  const std::string_view params = sequence.substr(2, sequence.size() - 3);
  return params.empty() || params == "0" || params == "00";
}

void SgrState::Apply(std::string_view sequence) {
  if (!IsSgr(sequence)) {
    return;
  }
  if (IsSgrReset(sequence)) {
    active_.clear();
    return;
  }
  // Sequences add up, since a later one may change only some attributes: bold, then red, keeps
  // both. "ESC[0;31m" is not a plain reset and is appended too; replaying in order still gives the
  // right styling.
  active_.append(sequence);
}

}  // namespace tessary::term
