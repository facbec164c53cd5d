// Property values to Variants, and MAPI times to date-time values (OLE dates:
// days since 1899-12-30 with the time of day as fraction).
#pragma once

#include "mapi/MapiDefs.h"
#include "mapi/Variant.h"
#include "platform/Charset.h"

namespace mapi {

// The Variant for a property value; Empty for none and for the types that have
// no Variant form.  8-bit strings are widened with `codePage` (the system's
// 8-bit charset by default).  Dates come out in local time.
Variant PropValueToVariant(const SPropValue* value, unsigned codePage = platform::CP_ACP);

// A FILETIME (100 ns since 1601-01-01 UTC) as date-time, to the millisecond;
// in local time when `toLocal` is set.  A FILETIME with the top bit set, which
// no calendar date matches, gives 0 (1899-12-30 00:00).
double FileTimeToDateTime(const FILETIME& fileTime, bool toLocal);

// A UTC date-time in the current zone, with the zone's rule for that date.  A
// value that is not a number or lies more than 11 million days (about 30000
// years) from 1899 comes back unchanged, as does one the system cannot convert.
double UtcToLocalDateTime(double utc);

// Conversions between date-time values and milliseconds since 1970-01-01.
int64_t DateTimeToUnixMilliseconds(double dateTime);
double UnixMillisecondsToDateTime(int64_t ms);

// The GUID in registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::u16string GuidToString(const GUID& guid);

}  // namespace mapi
