/*
 * Turns JSON text into a flat array of nodes in one recursive descent, then answers lookups by
 * walking indexes. Open appends a node before its contents are read and Close records where the
 * value ends, so a container is directly followed by its contents and next jumps past all of them.
 * The parser writes straight into the tape; when it returns false the half-built tape is dropped,
 * so no failing path has to undo anything. Strings without escapes stay slices of the text, while
 * escaped ones are collected in unescaped_.
 */
#include "kube/json_tape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tessary::kube {

// Reads one JSON text into a tape. Every method returns false as soon as the
// text leaves the subset the tape reads; nothing is repaired or guessed.
class JsonTapeParser {
 public:
  JsonTapeParser(std::string_view text, JsonTape* tape) : text_(text), tape_(tape) {}

  bool Run() {
    SkipSpace();
    if (!Value(0)) {
      return false;
    }
    SkipSpace();
    return pos_ == text_.size();
  }

 private:
  using Index = JsonTape::Index;
  using Type = JsonTape::Type;

  // The byte at the read position; NUL past the end, which no valid text
  // holds (NUL bytes are declined inside strings and are no token outside).
  [[nodiscard]] unsigned char Peek() const {
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : 0;
  }
  [[nodiscard]] unsigned char At(std::size_t offset) const {
    return pos_ + offset < text_.size() ? static_cast<unsigned char>(text_[pos_ + offset]) : 0;
  }
  static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

  void SkipSpace() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
        return;
      }
      ++pos_;
    }
  }

  // Returns an index rather than a reference because reading the contents appends more nodes and
  // may move the array.
  Index Open(Type type) {
    const auto self = static_cast<Index>(tape_->nodes_.size());
    JsonTape::Node& node = tape_->nodes_.emplace_back();
    node.type = type;
    node.begin = static_cast<std::uint32_t>(pos_);
    return self;
  }

  // All descendants have been appended by now, so the array size is the index a following sibling
  // will get. In {"a":[1,2],"b":3} the array is node 2, its numbers are 3 and 4, and its next is
  // 5, the key "b".
  void Close(Index self) {
    JsonTape::Node& node = tape_->nodes_[self];
    node.end = static_cast<std::uint32_t>(pos_);
    node.next = static_cast<Index>(tape_->nodes_.size());
  }

  bool Value(int depth) {
    switch (Peek()) {
      case '{':
        // The root container has depth 1, so 512 nested containers are read and the 513th is
        // declined.
        return Object(depth + 1);
      case '[':
        return Array(depth + 1);
      case '"':
        return String();
      case 't':
        return Literal("true", Type::kBoolean, true);
      case 'f':
        return Literal("false", Type::kBoolean, false);
      case 'n':
        return Literal("null", Type::kNull, false);
      default:
        return Number();
    }
  }

  bool Literal(std::string_view word, Type type, bool value) {
    // compare clips at the end of the text, so "tru" fails. What follows the word is left to the
    // caller: in "truex" the x is no comma, bracket or end.
    if (text_.compare(pos_, word.size(), word) != 0) {
      return false;
    }
    const Index self = Open(type);
    tape_->nodes_[self].value.boolean = value;
    pos_ += word.size();
    Close(self);
    return true;
  }

  bool Digits() {
    if (!IsDigit(Peek())) {
      return false;
    }
    while (IsDigit(Peek())) {
      ++pos_;
    }
    return true;
  }

  bool Number() {
    const Index self = Open(Type::kNull);
    const std::size_t start = pos_;
    const bool negative = Peek() == '-';
    if (negative) {
      ++pos_;
    }
    // A leading zero ends the integer part, so in "01" the 1 is left over and the caller rejects
    // it.
    if (Peek() == '0') {
      ++pos_;
    } else if (!Digits()) {
      return false;
    }
    bool fraction = false;
    if (Peek() == '.') {
      ++pos_;
      if (!Digits()) {
        return false;
      }
      fraction = true;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++pos_;
      if (Peek() == '+' || Peek() == '-') {
        ++pos_;
      }
      if (!Digits()) {
        return false;
      }
      fraction = true;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    JsonTape::Node& node = tape_->nodes_[self];
    if (fraction) {
      // Only its type is read; a value that would not convert exactly (out
      // of range either way) is left to the full parser.
      double value = 0;
      const auto [end, ec] = std::from_chars(first, last, value);
      if (ec != std::errc() || end != last || !std::isfinite(value)) {
        return false;
      }
      // A fraction or exponent makes the number a float even when its value is whole, so 1.0 and
      // 1e3 do not read as integers.
      node.type = Type::kFloat;
    } else if (negative) {
      const auto [end, ec] = std::from_chars(first, last, node.value.integer);
      if (ec != std::errc() || end != last) {
        return false;
      }
      node.type = Type::kInteger;
    } else {
      const auto [end, ec] = std::from_chars(first, last, node.value.unsigned_integer);
      // from_chars reports overflow: 18446744073709551615 is the largest value kept, and one more
      // is declined.
      if (ec != std::errc() || end != last) {
        return false;
      }
      node.type = Type::kUnsigned;
    }
    Close(self);
    return true;
  }

  // Steps over one well-formed UTF-8 sequence of two to four bytes (the
  // ranges of RFC 3629, as the full parser checks them).
  bool Utf8Sequence() {
    const auto in = [](unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; };
    const unsigned char c = Peek();
    std::size_t length = 0;
    // The narrowed second-byte ranges shut out overlong forms (E0 80 80), surrogates (ED A0 80)
    // and values above U+10FFFF (F4 90 80 80). C0, C1 and F5 upwards match no branch. At gives 0
    // past the end, which fits no range, so a cut-off sequence fails too.
    if (in(c, 0xC2, 0xDF)) {
      length = in(At(1), 0x80, 0xBF) ? 2 : 0;
    } else if (c == 0xE0) {
      length = in(At(1), 0xA0, 0xBF) && in(At(2), 0x80, 0xBF) ? 3 : 0;
    } else if (in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF)) {
      length = in(At(1), 0x80, 0xBF) && in(At(2), 0x80, 0xBF) ? 3 : 0;
    } else if (c == 0xED) {
      length = in(At(1), 0x80, 0x9F) && in(At(2), 0x80, 0xBF) ? 3 : 0;
    } else if (c == 0xF0) {
      length = in(At(1), 0x90, 0xBF) && in(At(2), 0x80, 0xBF) && in(At(3), 0x80, 0xBF) ? 4 : 0;
    } else if (in(c, 0xF1, 0xF3)) {
      length = in(At(1), 0x80, 0xBF) && in(At(2), 0x80, 0xBF) && in(At(3), 0x80, 0xBF) ? 4 : 0;
    } else if (c == 0xF4) {
      length = in(At(1), 0x80, 0x8F) && in(At(2), 0x80, 0xBF) && in(At(3), 0x80, 0xBF) ? 4 : 0;
    }
    pos_ += length;
    return length != 0;
  }

  // Four hex digits after "\u"; -1 when they are not.
  int Hex4() {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned char c = Peek();
      int digit = 0;
      if (IsDigit(c)) {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return -1;
      }
      // For 00e9 the value runs 0, 0, 14, 233.
      value = value * 16 + digit;
      ++pos_;
    }
    return value;
  }

  // One escape after its backslash, appended to `out` unescaped.
  bool Escape(std::string& out) {
    const unsigned char c = Peek();
    ++pos_;
    switch (c) {
      case '"':
        out.push_back('"');
        return true;
      case '\\':
        out.push_back('\\');
        return true;
      case '/':
        out.push_back('/');
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    int code = Hex4();
    if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) {
      return false;
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (Peek() != '\\' || At(1) != 'u') {
        return false;
      }
      pos_ += 2;
      const int low = Hex4();
      if (low < 0xDC00 || low > 0xDFFF) {
        return false;
      }
      // Joins the surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    const auto byte = [&](int b) { out.push_back(static_cast<char>(b)); };
    // Encodes the code point as UTF-8: 0xE9 takes two bytes, C3 A9. An escaped zero puts a NUL
    // byte inside the string, which the stored length keeps intact.
    if (code < 0x80) {
      byte(code);
    } else if (code < 0x800) {
      byte(0xC0 | (code >> 6));
      byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      byte(0xE0 | (code >> 12));
      byte(0x80 | ((code >> 6) & 0x3F));
      byte(0x80 | (code & 0x3F));
    } else {
      byte(0xF0 | (code >> 18));
      byte(0x80 | ((code >> 12) & 0x3F));
      byte(0x80 | ((code >> 6) & 0x3F));
      byte(0x80 | (code & 0x3F));
    }
    return true;
  }

  // A string; its value points into the text until the first escape, after
  // which it is copied out unescaped.
  bool String() {
    // Opened at the first quote and closed after the last, so begin and end include the quotes
    // while value.string leaves them out.
    const Index self = Open(Type::kString);
    ++pos_;
    const std::size_t start = pos_;
    for (;;) {
      const unsigned char c = Peek();
      if (c == '"') {
        JsonTape::Node& node = tape_->nodes_[self];
        node.value.string = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pos_ - start)};
        ++pos_;
        Close(self);
        return true;
      }
      if (c == '\\') {
        break;
      }
      if (c < 0x20) {
        return false;
      }
      if (c < 0x80) {
        ++pos_;
      } else if (!Utf8Sequence()) {
        return false;
      }
    }
    std::string& out = tape_->unescaped_;
    const std::size_t offset = out.size();
    out.append(text_.substr(start, pos_ - start));
    for (;;) {
      const unsigned char c = Peek();
      if (c == '"') {
        break;
      }
      if (c == '\\') {
        ++pos_;
        if (!Escape(out)) {
          return false;
        }
        continue;
      }
      if (c < 0x20) {
        return false;
      }
      const std::size_t from = pos_;
      if (c < 0x80) {
        ++pos_;
      } else if (!Utf8Sequence()) {
        return false;
      }
      out.append(text_.substr(from, pos_ - from));
    }
    JsonTape::Node& node = tape_->nodes_[self];
    node.escaped = true;
    node.value.string = {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(out.size() - offset)};
    ++pos_;
    Close(self);
    return true;
  }

  bool Array(int depth) {
    if (depth > JsonTape::kMaxDepth) {
      return false;
    }
    const Index self = Open(Type::kArray);
    ++pos_;
    SkipSpace();
    std::uint32_t count = 0;
    if (Peek() == ']') {
      ++pos_;
    } else {
      for (;;) {
        // After a comma a value is required, so the closing bracket in "[1,]" reaches Number and
        // fails.
        if (!Value(depth)) {
          return false;
        }
        ++count;
        SkipSpace();
        if (Peek() == ',') {
          ++pos_;
          SkipSpace();
          continue;
        }
        if (Peek() != ']') {
          return false;
        }
        ++pos_;
        break;
      }
    }
    tape_->nodes_[self].size = count;
    Close(self);
    return true;
  }

  bool Object(int depth) {
    if (depth > JsonTape::kMaxDepth) {
      return false;
    }
    const Index self = Open(Type::kObject);
    ++pos_;
    SkipSpace();
    // keys_ is a stack shared by the open objects. A finished nested object cuts it back to its
    // own mark, so after the closing brace the entries from mark on are this object's keys alone.
    const std::size_t mark = keys_.size();
    if (Peek() == '}') {
      ++pos_;
    } else {
      for (;;) {
        if (Peek() != '"') {
          return false;
        }
        keys_.push_back(static_cast<Index>(tape_->nodes_.size()));
        if (!String()) {
          return false;
        }
        SkipSpace();
        if (Peek() != ':') {
          return false;
        }
        ++pos_;
        SkipSpace();
        if (!Value(depth)) {
          return false;
        }
        SkipSpace();
        if (Peek() == ',') {
          ++pos_;
          SkipSpace();
          continue;
        }
        if (Peek() != '}') {
          return false;
        }
        ++pos_;
        break;
      }
    }
    const bool repeated = RepeatsKey(mark);
    tape_->nodes_[self].size = static_cast<std::uint32_t>(keys_.size() - mark);
    keys_.resize(mark);
    Close(self);
    return !repeated;
  }

  // Whether two of the keys from `mark` on are equal. The full parser keeps
  // the last of them; declining keeps that rule in one place.
  bool RepeatsKey(std::size_t mark) {
    const std::size_t count = keys_.size() - mark;
    constexpr std::size_t kPairwise = 16;
    if (count <= kPairwise) {
      for (std::size_t i = mark; i < keys_.size(); ++i) {
        for (std::size_t j = i + 1; j < keys_.size(); ++j) {
          if (tape_->StringOf(keys_[i]) == tape_->StringOf(keys_[j])) {
            return true;
          }
        }
      }
      return false;
    }
    sorted_.clear();
    for (std::size_t i = mark; i < keys_.size(); ++i) {
      sorted_.push_back(tape_->StringOf(keys_[i]));
    }
    std::sort(sorted_.begin(), sorted_.end());
    return std::adjacent_find(sorted_.begin(), sorted_.end()) != sorted_.end();
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  JsonTape* tape_;
  std::vector<Index> keys_;  // the keys of the objects being read, innermost last
  // Scratch for RepeatsKey, kept as a member so its capacity is reused. Its views can go stale
  // once unescaped_ grows, hence the clear before it is filled.
  std::vector<std::string_view> sorted_;
};

std::optional<JsonTape> JsonTape::Parse(std::string_view text) {
  // Positions and node indexes are 32 bits wide. A node takes at least one byte of text, so this
  // one limit covers both.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  JsonTape tape;
  tape.text_ = text;
  // About one node for every 20 bytes of a typical API object.
  tape.nodes_.reserve(text.size() / 20 + 1);
  if (!JsonTapeParser(text, &tape).Run()) {
    return std::nullopt;
  }
  return tape;
}

// The node must hold an integer. Unsigned values above the signed range wrap, so
// 18446744073709551615 gives -1.
std::int64_t JsonTape::IntegerOf(Index node) const {
  const Node& n = nodes_[node];
  return n.type == Type::kUnsigned ? static_cast<std::int64_t>(n.value.unsigned_integer) : n.value.integer;
}

// The node must be a string. For an escaped one the view points into the tape's own storage, so
// moving or destroying the tape can invalidate it.
std::string_view JsonTape::StringOf(Index node) const {
  const Node& n = nodes_[node];
  const std::string_view from = n.escaped ? std::string_view(unescaped_) : text_;
  return from.substr(n.value.string.offset, n.value.string.length);
}

std::string_view JsonTape::TextOf(Index node) const {
  const Node& n = nodes_[node];
  return text_.substr(n.begin, n.end - n.begin);
}

// The node must be an object. A key is one node, so its value sits right after it, and the value's
// next is the following key. The scan is linear in the number of members but hops over nested
// contents.
std::optional<JsonTape::Index> JsonTape::Find(Index object, std::string_view key) const {
  Index at = object + 1;
  for (std::uint32_t i = 0; i < nodes_[object].size; ++i) {
    const Index value = at + 1;
    if (StringOf(at) == key) {
      return value;
    }
    at = nodes_[value].next;
  }
  return std::nullopt;
}

std::vector<JsonTape::Index> JsonTape::Elements(Index array) const {
  std::vector<Index> out;
  out.reserve(nodes_[array].size);
  Index at = array + 1;
  // The count has to bound the walk, because next of the last element already belongs to whatever
  // follows the array or lies past the end.
  for (std::uint32_t i = 0; i < nodes_[array].size; ++i) {
    out.push_back(at);
    at = nodes_[at].next;
  }
  return out;
}

std::vector<std::pair<JsonTape::Index, JsonTape::Index>> JsonTape::Members(Index object) const {
  std::vector<std::pair<Index, Index>> out;
  out.reserve(nodes_[object].size);
  Index at = object + 1;
  for (std::uint32_t i = 0; i < nodes_[object].size; ++i) {
    out.emplace_back(at, at + 1);
    // Steps on from the value, since the key's own next is just the value.
    at = nodes_[at + 1].next;
  }
  return out;
}

}  // namespace tessary::kube
