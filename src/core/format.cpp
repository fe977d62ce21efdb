/*
 * Messages are built in a single pass over the format string, with one pointer stepping through
 * the arguments as verbs consume them. A missing argument or an unsuitable verb does not stop the
 * pass but leaves a visible marker in the text. ErrorfArgs formats first and then goes over the
 * same string again to find the cause, so both loops must count verbs alike.
 */
#include "core/format.h"

#include <unicode/uchar.h>

#include <cstdio>

#include "core/escape.h"

namespace tessary {

namespace {

// Printable as Go's unicode.IsPrint: letters, marks, numbers, punctuation,
// symbols and the ASCII space.
bool IsPrint(char32_t c) {
  if (c == ' ') {
    return true;
  }
  // The mask has one bit set, for the character's general category, so a single test covers the
  // five groups; controls, format characters and other spaces fall outside.
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

std::string ArgText(const FormatArg& arg) {
  switch (arg.type()) {
    case FormatArg::Type::kText:
      return std::string(arg.text());
    case FormatArg::Type::kInt:
      return std::to_string(arg.integer());
    case FormatArg::Type::kError:
      return arg.error() ? arg.error().Message() : std::string("<nil>");
  }
  return {};
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  AppendEscaped(
      out, text,
      [](std::string& o, char32_t c) {
        // Tried before IsPrint, since the quote and the backslash are printable and would
        // otherwise be kept bare.
        if (AppendBackslashEscape(o, c, "\"\\\a\b\f\n\r\t\v")) {
          return true;
        }
        if (IsPrint(c)) {
          return false;
        }
        if (c < 0x80) {
          AppendHexEscape(o, "\\x", static_cast<unsigned>(c), 2);
        } else if (c < 0x10000) {
          AppendHexEscape(o, "\\u", static_cast<unsigned>(c), 4);
        } else {
          AppendHexEscape(o, "\\U", static_cast<unsigned>(c), 8);
        }
        return true;
      },
      [](std::string& o, unsigned char byte) { AppendHexEscape(o, "\\x", byte, 2); });
  out += '"';
  return out;
}

std::string SprintfArgs(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16);
  const FormatArg* next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    const char ch = format[i];
    // A lone % at the end has no verb and is printed as it is.
    if (ch != '%' || i + 1 == format.size()) {
      out += ch;
      continue;
    }
    const char verb = format[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next == args.end()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    const FormatArg& arg = *next++;
    switch (verb) {
      case 'q':
        out += Quote(ArgText(arg));
        break;
      case 'd':
        if (arg.type() == FormatArg::Type::kInt) {
          out += std::to_string(arg.integer());
        } else {
          // %d given the text abc renders as %!d(abc).
          out += "%!d(" + ArgText(arg) + ")";
        }
        break;
      case 's':
      case 'v':
      case 'w':
        out += ArgText(arg);
        break;
      default:
        out += "%!";
        out += verb;
        out += "(" + ArgText(arg) + ")";
        break;
    }
  }
  return out;
}

Error ErrorfArgs(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string text = SprintfArgs(format, args);
  // Find the argument that %w consumed, counting verbs as SprintfArgs does.
  const FormatArg* next = args.begin();
  for (size_t i = 0; i + 1 < format.size() && next != args.end(); ++i) {
    if (format[i] != '%') {
      continue;
    }
    const char verb = format[++i];
    if (verb == '%') {
      continue;
    }
    // An empty error is passed over, so a later %w can still supply the cause; with none, the
    // result has kind kUnknown.
    if (verb == 'w' && next->type() == FormatArg::Type::kError && next->error()) {
      return Error::Wrap(std::move(text), next->error());
    }
    ++next;
  }
  return Error::New(std::move(text));
}

}  // namespace tessary
