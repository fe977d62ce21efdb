/*
 * Checks how a language tag is turned into one of the supported locales, and which source decides
 * the language when several are set. Normalize is given tags directly. Resolve is given a flag, an
 * environment lookup and a function for the UTC offset, so its order of sources can be tested
 * without touching the process. The last test calls Resolve with the flag alone, which reads the
 * real environment, so it saves the variables first and puts them back at the end.
 */
#include "i18n/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>

namespace tessary::i18n {
namespace {

TEST(NormalizeTest, MapsTagsToTheSixLocales) {
  const std::pair<const char*, NormalizedLocale> cases[] = {
      {"en", {"en", true}},
      {"  en\t", {"en", true}},
      {"\u00a0en\u3000", {"en", true}},  // Unicode white space is trimmed too
      {"en_US.UTF-8", {"en", true}},
      {"EN-gb", {"en", true}},
      {"C", {"en", true}},
      {"C.UTF-8", {"en", true}},
      {"POSIX", {"en", true}},
      {"zh_TW.UTF-8", {"zh-TW", true}},
      {"ZH-Hant-HK", {"zh-TW", true}},
      {"zh-Hant", {"zh-TW", true}},
      {"zh_HK", {"zh-TW", true}},
      {"zh-MO", {"zh-TW", true}},
      {"zh_CN.GB18030", {"zh-CN", true}},
      {"zh", {"zh-CN", true}},
      {"zh-SG", {"zh-CN", true}},
      {"zh-Hans", {"zh-CN", true}},
      {"zh-Hans-CN", {"zh-CN", true}},
      {"ja_JP", {"ja", true}},
      {"ja", {"ja", true}},
      {"fr_CA.UTF-8", {"fr", true}},
      {"de_DE@euro", {"de", true}},
      {"de-AT", {"de", true}},
      // Near misses fall back to English, marked unsupported.
      {"jav", {"en", false}},
      {"english", {"en", false}},
      {"zh-Hans-TW", {"en", false}},
      {"zh-hantx", {"en", false}},
      {"sr_RS@latin", {"en", false}},
      {"   ", {"en", false}},
      {"", {"en", false}},
      {"ja@x.y", {"ja", true}},  // the encoding cut comes first, then the modifier
  };
  for (const auto& [tag, want] : cases) {
    SCOPED_TRACE(tag);
    const NormalizedLocale got = Normalize(tag);
    // Both fields are compared because the locale alone cannot show a refusal: "en" gives en and
    // supported, "jav" also gives en but unsupported.
    EXPECT_EQ(got.locale, want.locale);
    EXPECT_EQ(got.supported, want.supported);
  }
}

struct ResolveCase {
  const char* name;
  std::string flag;
  std::map<std::string, std::string> env;
  // Seconds east of UTC: 8 * 3600 = 28800 is UTC+08:00, and zones west of Greenwich are negative.
  long offset;
  std::string want;  // a locale, or the error text
};

TEST(ResolveTest, PicksTheFirstSourceThatIsSet) {
  const ResolveCase cases[] = {
      {"flag wins over everything", "ja_JP", {{"TESSARY_LANG", "fr"}, {"LANG", "de_DE"}}, 28800, "ja"},
      {"flag with spaces", " en ", {}, 28800, "en"},
      {"TESSARY_LANG when no flag", "", {{"TESSARY_LANG", "zh_TW.UTF-8"}, {"LC_ALL", "de"}}, 0, "zh-TW"},
      {"unsupported flag is an error",
       "jav",
       {{"TESSARY_LANG", "fr"}},
       0,
       "unsupported TUI language \"jav\"; use en, zh-CN, zh-TW, ja, fr or de"},
      {"blank flag is set and unsupported",
       "   ",
       {{"LANG", "fr_FR"}},
       0,
       "unsupported TUI language \"   \"; use en, zh-CN, zh-TW, ja, fr or de"},
      {"unsupported TESSARY_LANG is an error",
       "",
       {{"TESSARY_LANG", "klingon"}},
       0,
       "unsupported TUI language \"klingon\"; use en, zh-CN, zh-TW, ja, fr or de"},
      {"empty LC_ALL is skipped",
       "",
       {{"LC_ALL", ""}, {"LC_MESSAGES", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}},
       0,
       "fr"},
      {"LC_ALL before LC_MESSAGES", "", {{"LC_ALL", "de_DE"}, {"LC_MESSAGES", "fr_FR"}}, 0, "de"},
      {"LANG last", "", {{"LANG", "zh_CN.UTF-8"}}, 0, "zh-CN"},
      {"C locale is English", "", {{"LANG", "C.UTF-8"}}, 28800, "en"},
      {"unsupported system locale is English without error", "", {{"LANG", "sr_RS@latin"}}, 28800, "en"},
      {"system locale set stops the zone rule", "", {{"LC_MESSAGES", "xx"}}, 28800, "en"},
      {"nothing set, zone UTC+08:00", "", {}, 28800, "zh-CN"},
      {"nothing set, zone UTC+09:00", "", {}, 32400, "en"},
      {"nothing set, zone UTC-08:00", "", {}, -28800, "en"},
      {"nothing set, zone UTC", "", {}, 0, "en"},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A name missing from the map reads as an empty string, so Resolve sees no difference between
    // an unset variable and an empty one.
    const EnvLookup env = [&c](std::string_view name) {
      const auto it = c.env.find(std::string(name));
      return it == c.env.end() ? std::string() : it->second;
    };
    const Expected<std::string> got = Resolve(c.flag, env, [&c] { return c.offset; });
    // A row has one expected string, so the locale or the error text is picked here, whichever
    // Resolve returned.
    EXPECT_EQ(got ? *got : got.error().Message(), c.want);
  }
}

TEST(ResolveTest, ZoneIsOnlyAskedWhenNothingElseDecides) {
  int asked = 0;
  // LANG comes last among the variables, so Resolve has passed over the others before it finds
  // "fr".
  const EnvLookup env = [](std::string_view name) { return std::string(name == "LANG" ? "fr" : ""); };
  const Expected<std::string> got = Resolve("", env, [&asked] {
    ++asked;
    // This offset would give zh-CN if it were used; the counter also catches a call whose result
    // is thrown away.
    return 28800L;
  });
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "fr");
  EXPECT_EQ(asked, 0);
}

// The default wrapper reads the process environment and the zone named by TZ.
TEST(ResolveTest, ProcessEnvironmentAndLocalZone) {
  const char* names[] = {"TESSARY_LANG", "LC_ALL", "LC_MESSAGES", "LANG", "TZ"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    // The text is copied before the variable is removed, since getenv's pointer may not outlast a
    // change to the environment. An empty optional records that the variable was not set at all.
    saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    ::unsetenv(name);
  }
  // POSIX zone strings count hours west of Greenwich, so CST-8 is eight hours east, or 28800
  // seconds.
  const std::pair<const char*, const char*> cases[] = {{"CST-8", "zh-CN"}, {"JST-9", "en"}, {"UTC0", "en"}};
  for (const auto& [zone, want] : cases) {
    ::setenv("TZ", zone, 1);
    const Expected<std::string> got = Resolve("");
    ASSERT_TRUE(got) << zone;
    EXPECT_EQ(*got, want) << zone;
  }
  ::setenv("LC_MESSAGES", "de_CH.UTF-8", 1);
  // TZ is still UTC0 from the loop, so "de" can come from LC_MESSAGES alone.
  EXPECT_EQ(Resolve("").value(), "de");
  EXPECT_EQ(Resolve("fr").value(), "fr");
  for (const auto& [name, value] : saved) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // The C library keeps the zone it last read; this makes it read the restored TZ.
  tzset();
}

}  // namespace
}  // namespace tessary::i18n
