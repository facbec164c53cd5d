// Local time of this computer: the zone of the TZ environment (or the system's
// zone), read again at every call so that a changed TZ applies at once.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

constexpr int64_t kMillisecondsPerDay = 86400000;

// The wall-clock time of the current zone at the instant `utcMs` (milliseconds
// since 1970-01-01 00:00 UTC), given in the same count as if it were UTC.  The
// zone's rule for that very date applies (a summer date gets the daylight
// offset whenever it is converted).  Milliseconds are kept.  nullopt when the
// system cannot convert the instant.
std::optional<int64_t> UtcToLocalMilliseconds(int64_t utcMs);

}  // namespace platform
