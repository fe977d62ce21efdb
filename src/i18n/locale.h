#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/expected.h"

namespace tessary::i18n {

// Reads one environment variable; unset and empty are the same.
using EnvLookup = std::function<std::string(std::string_view name)>;
// The local time zone's offset from UTC at the current instant, in seconds east.
using ZoneOffset = std::function<long()>;

// A language tag reduced to one of the six locale tags "en", "zh-CN", "zh-TW",
// "ja", "fr", "de"; `supported` is false when the tag named none of them
// (the locale is then "en").
struct NormalizedLocale {
  std::string locale;
  bool supported = false;
};

// Accepts the spellings found in --lang and in POSIX locale variables:
// surrounding white space, "_" for "-", any case, an encoding after "." and a
// modifier after "@" (zh_TW.UTF-8, ZH-Hant-HK, ja_JP, C.UTF-8, sr_RS@latin).
NormalizedLocale Normalize(std::string_view tag);

// The terminal UI's language. The first non-empty of `flag` and TESSARY_LANG
// decides and must name a supported language; otherwise the first non-empty of
// LC_ALL, LC_MESSAGES and LANG decides, falling back to "en" when unsupported;
// with none of them set, a zone at exactly UTC+08:00 gives "zh-CN", any other "en".
[[nodiscard]] Expected<std::string> Resolve(std::string_view flag, const EnvLookup& env,
                                            const ZoneOffset& offset);

// Resolve with the process environment and the local zone's current offset.
[[nodiscard]] Expected<std::string> Resolve(std::string_view flag);

}  // namespace tessary::i18n
