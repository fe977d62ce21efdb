#include "displaytime/displaytime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tessary::displaytime {
namespace {

struct LocalFields {
  long long year;
  unsigned month, day, hour, minute, second;
  long offset;  // seconds east of UTC
};

// Civil UTC fields, for the rare instant the C library cannot convert.
LocalFields UtcFields(std::chrono::sys_seconds seconds) {
  const auto days = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date{days};
  const std::chrono::hh_mm_ss time{seconds - days};
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          static_cast<unsigned>(time.hours().count()),
          static_cast<unsigned>(time.minutes().count()),
          static_cast<unsigned>(time.seconds().count()),
          0};
}

}  // namespace

std::string Format(Time instant) {
  // floor, not a cast: a time just before 1970 must not round up to the next second.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
  const std::time_t t = static_cast<std::time_t>(seconds.time_since_epoch().count());
  std::tm local{};
  LocalFields f{};
  if (localtime_r(&t, &local) != nullptr) {
    f = {local.tm_year + 1900LL,
         static_cast<unsigned>(local.tm_mon + 1),
         static_cast<unsigned>(local.tm_mday),
         static_cast<unsigned>(local.tm_hour),
         static_cast<unsigned>(local.tm_min),
         static_cast<unsigned>(local.tm_sec),
         local.tm_gmtoff};
  } else {
    f = UtcFields(seconds);
  }
  const char sign = f.offset < 0 ? '-' : '+';
  const long offset = std::labs(f.offset);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02u:%02u:%02u%c%02ld:%02ld", f.year, f.month, f.day,
                f.hour, f.minute, f.second, sign, offset / 3600, offset % 3600 / 60);
  return buf;
}

}  // namespace tessary::displaytime
