#include "platform/LocalTime.h"

#include <ctime>

namespace platform {
namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::optional<int64_t> UtcToLocalMilliseconds(int64_t utcMs) {
  // The zone may have changed since the last call (TZ set by the user or a test).
  tzset();
  int64_t seconds = FloorDiv(utcMs, 1000);
  time_t utc = static_cast<time_t>(seconds);
  if (static_cast<int64_t>(utc) != seconds) return std::nullopt;
  tm local{};
  if (!localtime_r(&utc, &local)) return std::nullopt;
  // tm_gmtoff is the zone's offset in effect at that instant (daylight included).
  return utcMs + static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

}  // namespace platform
