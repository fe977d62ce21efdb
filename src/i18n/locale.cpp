/*
 * Picks the interface language from a flag, environment variables or, failing those, the time
 * zone. Resolve goes through the sources in order of precedence and passes the chosen text to
 * Normalize, which reduces it to a supported locale tag. The environment and zone are passed in as
 * functions, so the three-argument Resolve does not touch the process state itself; the
 * one-argument form supplies the real ones.
 */
#include "i18n/locale.h"

#include <unicode/uchar.h>

#include <cstdlib>
#include <ctime>

#include "core/format.h"
#include "core/unicode_text.h"
#include "core/utf8.h"

namespace tessary::i18n {
namespace {

// Lowers every character; invalid bytes stay as they are.
std::string ToLower(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char ch = DecodeUtf8(text, i);
    if (ch.valid) {
      AppendUtf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(ch.cp))));
    } else {
      out += text[i];
    }
    i += ch.length;
  }
  return out;
}

bool HasPrefix(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsOrExtends(std::string_view tag, std::string_view base) {
  // The '-' must follow directly: "de-at" extends "de", but "den" does not.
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

NormalizedLocale Normalize(std::string_view tag) {
  std::string t(TrimUnicodeSpace(tag));
  for (char& c : t) {
    if (c == '_') {
      c = '-';
    }
  }
  t = ToLower(t);
  // find gives npos when there is no '.', and substr then keeps the whole text. "zh_TW.UTF-8" has
  // become "zh-tw.utf-8" by now and is cut to "zh-tw".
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
    NormalizedLocale n = Normalize(chosen);
    // An explicit choice that is not supported is an error, unlike the POSIX variables below,
    // which quietly fall back to English.
    if (!n.supported) {
      return Errorf("unsupported TUI language %q; use en, zh-CN, zh-TW, ja, fr or de", chosen);
    }
    return std::move(n.locale);
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // The first non-empty variable ends the search even when unsupported: LC_ALL=sr_RS with
    // LANG=ja_JP gives "en", not "ja".
    if (std::string value = env(name); !value.empty()) {
      return Normalize(value).locale;
    }
  }
  constexpr long kChinaStandardTime = 8L * 60 * 60;
  return std::string(offset() == kChinaStandardTime ? "zh-CN" : "en");
}

Expected<std::string> Resolve(std::string_view flag) {
  const EnvLookup env = [](std::string_view name) {
    // The copy supplies the terminating null that getenv needs and a string_view does not promise.
    const char* value = std::getenv(std::string(name).c_str());
    return std::string(value != nullptr ? value : "");
  };
  return Resolve(flag, env, LocalZoneOffset);
}

}  // namespace tessary::i18n
