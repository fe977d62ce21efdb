#include "i18n/locale.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdlib>
#include <ctime>

#include "core/format.h"

namespace tessary::i18n {
namespace {

// Drops Unicode white space at both ends, so a tag pasted with a no-break
// space still resolves.
std::string_view TrimSpace(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) {
      break;
    }
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t prev = end;
    UChar32 c = 0;
    U8_PREV(bytes, begin, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) {
      break;
    }
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// Lowers every character; invalid bytes stay as they are.
std::string ToLower(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  std::string out;
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
      continue;
    }
    char buf[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, u_tolower(c));
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

bool HasPrefix(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsOrExtends(std::string_view tag, std::string_view base) {
  return tag == base || (HasPrefix(tag, base) && tag.size() > base.size() && tag[base.size()] == '-');
}

long LocalZoneOffset() {
  tzset();  // localtime_r need not read TZ itself
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) {
    return 0;
  }
  return local.tm_gmtoff;
}

}  // namespace

NormalizedLocale normalize(std::string_view tag) {
  std::string t(TrimSpace(tag));
  for (char& c : t) {
    if (c == '_') {
      c = '-';
    }
  }
  t = ToLower(t);
  t = t.substr(0, t.find('.'));
  t = t.substr(0, t.find('@'));

  if (t == "zh-tw" || t == "zh-hk" || t == "zh-mo" || t == "zh-hant" || HasPrefix(t, "zh-hant-")) {
    return {"zh-TW", true};
  }
  for (const char* locale : {"ja", "fr", "de"}) {
    if (IsOrExtends(t, locale)) {
      return {locale, true};
    }
  }
  if (t == "c" || t == "posix" || IsOrExtends(t, "en")) {
    return {"en", true};
  }
  if (t == "zh" || t == "zh-cn" || t == "zh-sg" || t == "zh-hans" || t == "zh-hans-cn" || t == "zh-hans-sg") {
    return {"zh-CN", true};
  }
  return {"en", false};
}

Expected<std::string> Resolve(std::string_view flag, const EnvLookup& env, const ZoneOffset& offset) {
  std::string chosen(flag);
  if (chosen.empty()) {
    chosen = env("TESSARY_LANG");
  }
  if (!chosen.empty()) {
    NormalizedLocale n = normalize(chosen);
    if (!n.supported) {
      return Errorf("unsupported TUI language %q; use en, zh-CN, zh-TW, ja, fr or de", chosen);
    }
    return std::move(n.locale);
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (std::string value = env(name); !value.empty()) {
      return normalize(value).locale;
    }
  }
  constexpr long kChinaStandardTime = 8 * 60 * 60;
  return std::string(offset() == kChinaStandardTime ? "zh-CN" : "en");
}

Expected<std::string> Resolve(std::string_view flag) {
  const EnvLookup env = [](std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return std::string(value != nullptr ? value : "");
  };
  return Resolve(flag, env, LocalZoneOffset);
}

}  // namespace tessary::i18n
