#include "term/input_decoder.h"

#include <optional>

#include "term/sanitize.h"
#include "term/utf8.h"

namespace tessary::term {
namespace {

constexpr std::string_view kPasteEnd = "\x1b[201~";

// xterm encodes modifiers as 1 + (shift 1, alt 2, ctrl 4) in a parameter.
unsigned ModsFromParam(int param) {
  if (param <= 1) {
    return kModNone;
  }
  const int bits = param - 1;
  unsigned mods = kModNone;
  if (bits & 1) {
    mods |= kModShift;
  }
  if (bits & 2) {
    mods |= kModAlt;
  }
  if (bits & 4) {
    mods |= kModCtrl;
  }
  return mods;
}

std::optional<char32_t> TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return keys::kHome;
    case 2:
      return keys::kInsert;
    case 3:
      return keys::kDelete;
    case 4:
    case 8:
      return keys::kEnd;
    case 5:
      return keys::kPgUp;
    case 6:
      return keys::kPgDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return keys::kF1 + static_cast<char32_t>(number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return keys::kF1 + 5 + static_cast<char32_t>(number - 17);
    case 23:
    case 24:
      return keys::kF1 + 10 + static_cast<char32_t>(number - 23);
    default:
      return std::nullopt;
  }
}

// The key of a final byte shared by the CSI and SS3 forms.
std::optional<char32_t> LetterKey(char final) {
  switch (final) {
    case 'A':
      return keys::kUp;
    case 'B':
      return keys::kDown;
    case 'C':
      return keys::kRight;
    case 'D':
      return keys::kLeft;
    case 'H':
      return keys::kHome;
    case 'F':
      return keys::kEnd;
    case 'P':
      return keys::kF1;
    case 'Q':
      return keys::kF1 + 1;
    case 'R':
      return keys::kF1 + 2;
    case 'S':
      return keys::kF1 + 3;
    default:
      return std::nullopt;
  }
}

// A control byte as a key press.
Key ControlKey(unsigned char b) {
  switch (b) {
    case 0x00:
      return SpecialKey(keys::kSpace, kModCtrl);
    case '\t':
      return SpecialKey(keys::kTab);
    case '\r':
    case '\n':
      return SpecialKey(keys::kEnter);
    case 0x08:
    case 0x7F:
      return SpecialKey(keys::kBackspace);
    case 0x1B:
      return SpecialKey(keys::kEscape);
    case 0x1C:
      return SpecialKey('\\', kModCtrl);
    case 0x1D:
      return SpecialKey(']', kModCtrl);
    case 0x1E:
      return SpecialKey('^', kModCtrl);
    case 0x1F:
      return SpecialKey('_', kModCtrl);
    default:
      return SpecialKey(static_cast<char32_t>('a' + b - 1), kModCtrl);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// One channel of "rgb:R/G/B": 1 to 4 hex digits, scaled to 8 bits.
std::optional<std::uint8_t> Channel(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char c : digits) {
    const int v = HexValue(c);
    if (v < 0) {
      return std::nullopt;
    }
    value = value * 16 + static_cast<unsigned>(v);
  }
  const unsigned max = (1u << (4 * digits.size())) - 1;
  return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

// The colour of an OSC 11 report body such as "11;rgb:1e1e/1e1e/1e1e".
std::optional<Color> BackgroundReport(std::string_view body) {
  if (body.substr(0, 3) != "11;") {
    return std::nullopt;
  }
  std::string_view value = body.substr(3);
  if (value.substr(0, 4) == "rgb:") {
    value.remove_prefix(4);
    const std::size_t s1 = value.find('/');
    const std::size_t s2 = s1 == std::string_view::npos ? s1 : value.find('/', s1 + 1);
    if (s2 == std::string_view::npos) {
      return std::nullopt;
    }
    const auto r = Channel(value.substr(0, s1));
    const auto g = Channel(value.substr(s1 + 1, s2 - s1 - 1));
    const auto b = Channel(value.substr(s2 + 1));
    if (!r || !g || !b) {
      return std::nullopt;
    }
    return Color::Rgb(*r, *g, *b);
  }
  const Color hex(value);
  if (hex.IsSet()) {
    return hex;
  }
  return std::nullopt;
}

}  // namespace

std::vector<InputEvent> InputDecoder::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  std::vector<InputEvent> out;
  Decode(out);
  return out;
}

std::vector<InputEvent> InputDecoder::Idle(std::chrono::milliseconds elapsed) {
  std::vector<InputEvent> out;
  if (buffer_.empty() || in_paste_ || elapsed < kEscTimeout) {
    return out;
  }
  // Nothing more is coming for what is held: settle it.
  while (!buffer_.empty() && !in_paste_) {
    const auto b = static_cast<unsigned char>(buffer_[0]);
    if (b != 0x1B) {
      // A UTF-8 character cut short: its bytes are dropped.
      buffer_.erase(0, 1);
      continue;
    }
    if (buffer_.size() == 1) {
      out.emplace_back(SpecialKey(keys::kEscape));
      buffer_.clear();
      break;
    }
    const char next = buffer_[1];
    if (buffer_.size() == 2 && (next == '[' || next == 'O')) {
      // Alt+[ and Alt+O look like the start of a sequence until time tells.
      out.emplace_back(SpecialKey(static_cast<char32_t>(next), kModAlt));
      buffer_.clear();
      break;
    }
    if (next == 0x1B) {
      // Esc pressed several times: all but the last one stand alone. The
      // whole run at once, so a long run is not rescanned once per Esc.
      std::size_t run = 2;
      while (run < buffer_.size() && buffer_[run] == '\x1b') {
        ++run;
      }
      for (std::size_t i = 0; i + 1 < run; ++i) {
        out.emplace_back(SpecialKey(keys::kEscape));
      }
      buffer_.erase(0, run - 1);
      Decode(out);
      continue;
    }
    // An unfinished sequence that never completed is dropped.
    buffer_.clear();
  }
  return out;
}

void InputDecoder::Decode(std::vector<InputEvent>& out) {
  std::size_t pos = 0;
  while (pos < buffer_.size()) {
    if (in_paste_) {
      const std::size_t end = buffer_.find(kPasteEnd, pos);
      if (end == std::string::npos) {
        // Keep a tail that might be the start of the end marker.
        const std::size_t keep = std::min(buffer_.size() - pos, kPasteEnd.size() - 1);
        paste_.append(buffer_, pos, buffer_.size() - pos - keep);
        pos = buffer_.size() - keep;
        break;
      }
      paste_.append(buffer_, pos, end - pos);
      out.emplace_back(Paste{Sanitize(paste_, SanitizeKeep::kLineBreaksAndTabs, SanitizeInvisible::kKeep)});
      paste_.clear();
      in_paste_ = false;
      pos = end + kPasteEnd.size();
      continue;
    }
    const Step step = DecodeAt(pos);
    if (step.incomplete) {
      break;
    }
    if (step.has_event) {
      out.push_back(step.event);
    }
    if (step.paste_start) {
      in_paste_ = true;
    }
    pos += step.length;
  }
  buffer_.erase(0, pos);
}

InputDecoder::Step InputDecoder::DecodeAt(std::size_t pos) const {
  const auto b = static_cast<unsigned char>(buffer_[pos]);
  Step step;
  if (b == 0x1B) {
    return DecodeEscape(pos);
  }
  if (b < 0x20 || b == 0x7F) {
    step.length = 1;
    step.has_event = true;
    step.event = ControlKey(b);
    return step;
  }
  const Utf8Char ch = DecodeUtf8(buffer_, pos);
  if (ch.truncated) {
    step.incomplete = true;
    return step;
  }
  step.length = ch.length;
  if (!ch.valid || (ch.cp >= 0x80 && ch.cp < 0xA0)) {
    // Invalid bytes and C1 controls are never typed.
    return step;
  }
  step.has_event = true;
  step.event = ch.cp == ' ' ? Key{" ", keys::kSpace, kModNone} : CharKey(ch.cp);
  return step;
}

InputDecoder::Step InputDecoder::DecodeEscape(std::size_t pos) const {
  // In a run of ESCs the last one starts the key or sequence and every ESC
  // before it adds Alt to a key. The run is walked, not recursed into: a
  // terminal may deliver thousands of them before the input falls quiet.
  std::size_t last = pos;
  while (last + 1 < buffer_.size() && buffer_[last + 1] == '\x1b') {
    ++last;
  }
  Step inner = DecodeEscapeAt(last);
  if (last == pos || inner.incomplete) {
    return inner;
  }
  Step step;
  step.length = last - pos + inner.length;
  if (inner.has_event && std::holds_alternative<Key>(inner.event)) {
    Key key = std::get<Key>(inner.event);
    key.mods |= kModAlt;
    key.text.clear();
    step.has_event = true;
    step.event = key;
  }
  return step;
}

InputDecoder::Step InputDecoder::DecodeEscapeAt(std::size_t pos) const {
  Step step;
  if (pos + 1 >= buffer_.size()) {
    step.incomplete = true;
    return step;
  }
  const auto next = static_cast<unsigned char>(buffer_[pos + 1]);
  switch (next) {
    case '[':
      return DecodeCsi(pos);
    case 'O':
      return DecodeSs3(pos);
    case ']':
      return DecodeOsc(pos);
    case 'P':
    case 'X':
    case '^':
    case '_': {
      // Device control and other strings: dropped once terminated.
      const std::size_t st = buffer_.find("\x1b\\", pos + 2);
      if (st == std::string::npos) {
        step.incomplete = true;
        return step;
      }
      step.length = st + 2 - pos;
      return step;
    }
    default:
      break;
  }
  // ESC followed by a key: that key with Alt.
  Step inner = DecodeAt(pos + 1);
  if (inner.incomplete) {
    return inner;
  }
  step.length = 1 + inner.length;
  if (inner.has_event && std::holds_alternative<Key>(inner.event)) {
    Key key = std::get<Key>(inner.event);
    key.mods |= kModAlt;
    key.text.clear();
    step.has_event = true;
    step.event = key;
  }
  return step;
}

InputDecoder::Step InputDecoder::DecodeCsi(std::size_t pos) const {
  Step step;
  std::size_t p = pos + 2;
  // Linux console: ESC [ [ A … E for F1 … F5.
  if (p < buffer_.size() && buffer_[p] == '[') {
    if (p + 1 >= buffer_.size()) {
      step.incomplete = true;
      return step;
    }
    step.length = p + 2 - pos;
    const char f = buffer_[p + 1];
    if (f >= 'A' && f <= 'E') {
      step.has_event = true;
      step.event = SpecialKey(keys::kF1 + static_cast<char32_t>(f - 'A'));
    }
    return step;
  }
  const std::size_t params_start = p;
  while (p < buffer_.size()) {
    const auto c = static_cast<unsigned char>(buffer_[p]);
    if (c >= 0x40 && c <= 0x7E) {
      break;
    }
    if (c < 0x20 || c > 0x3F) {
      // Broken off: drop what came so far and decode the rest afresh.
      step.length = p - pos;
      return step;
    }
    ++p;
  }
  if (p >= buffer_.size()) {
    step.incomplete = true;
    return step;
  }
  const char final = buffer_[p];
  step.length = p + 1 - pos;
  const std::string_view params(buffer_.data() + params_start, p - params_start);
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) {
    // Private markers (<, =, >, ?): mouse reports and device replies.
    return step;
  }
  int numbers[2] = {0, 0};
  int count = 0;
  for (const char c : params) {
    if (c == ';') {
      if (++count >= 2) {
        break;
      }
      continue;
    }
    if (c < '0' || c > '9') {
      return step;
    }
    numbers[count] = std::min(numbers[count] * 10 + (c - '0'), 100000);
  }
  const unsigned mods = ModsFromParam(numbers[1]);
  std::optional<char32_t> code;
  if (final == '~') {
    if (numbers[0] == 200) {
      step.paste_start = true;
      return step;
    }
    code = TildeKey(numbers[0]);
  } else if (final == 'Z') {
    step.has_event = true;
    step.event = SpecialKey(keys::kTab, kModShift | mods);
    return step;
  } else if (numbers[0] <= 1 && numbers[1] <= 16) {
    // Letter forms carry at most "1;modifier"; anything else (a cursor
    // position report such as "12;40R") only looks like a key.
    code = LetterKey(final);
  }
  if (code) {
    step.has_event = true;
    step.event = SpecialKey(*code, mods);
  }
  return step;
}

InputDecoder::Step InputDecoder::DecodeSs3(std::size_t pos) const {
  Step step;
  std::size_t p = pos + 2;
  int modifier = 0;
  while (p < buffer_.size() && buffer_[p] >= '0' && buffer_[p] <= '9') {
    modifier = std::min(modifier * 10 + (buffer_[p] - '0'), 100);
    ++p;
  }
  if (p >= buffer_.size()) {
    step.incomplete = true;
    return step;
  }
  const char final = buffer_[p];
  step.length = p + 1 - pos;
  if (final == 'M') {
    step.has_event = true;
    step.event = SpecialKey(keys::kEnter, ModsFromParam(modifier));
    return step;
  }
  if (const auto code = LetterKey(final)) {
    step.has_event = true;
    step.event = SpecialKey(*code, ModsFromParam(modifier));
  }
  return step;
}

InputDecoder::Step InputDecoder::DecodeOsc(std::size_t pos) const {
  Step step;
  const std::size_t start = pos + 2;
  std::size_t end = start;
  std::size_t terminator = 0;
  while (end < buffer_.size()) {
    if (buffer_[end] == '\x07') {
      terminator = 1;
      break;
    }
    if (buffer_[end] == '\x1b') {
      if (end + 1 >= buffer_.size()) {
        break;
      }
      terminator = buffer_[end + 1] == '\\' ? 2 : 0;
      if (terminator == 0) {
        // A new sequence began: the report was cut off and is dropped.
        step.length = end - pos;
        return step;
      }
      break;
    }
    ++end;
  }
  if (terminator == 0) {
    step.incomplete = true;
    return step;
  }
  step.length = end + terminator - pos;
  if (const auto color = BackgroundReport(std::string_view(buffer_).substr(start, end - start))) {
    step.has_event = true;
    step.event = BackgroundColor{*color};
  }
  return step;
}

}  // namespace tessary::term
