/*
 * Converts MAPI property values to Variants and moves dates between OLE Automation day counts,
 * Unix milliseconds and FILETIME ticks. PropValueToVariant switches on the value's type, with
 * ValueType folding multi-value-instance tags to the single type. It builds scalars directly and
 * multi-valued properties through ArrayOf. Dates pass through Unix milliseconds:
 * FileTimeToDateTime subtracts the 1601-to-1970 offset, and UnixMillisecondsToDateTime turns
 * milliseconds back into a day count. Local time is applied on the millisecond value.
 */
#include "mapi/VariantProp.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/LocalTime.h"

namespace mapi {
namespace {

constexpr int64_t kMsPerDay = platform::kMillisecondsPerDay;
constexpr int64_t kDaysFrom1899To1970 = 25569;
constexpr int64_t kMsFrom1601To1970 = 11644473600000;
// Beyond about the year 32000 (FILETIME ends in 30828) values are not converted.
constexpr double kMaxConvertibleDays = 11e6;

// Division rounding toward negative infinity, unlike C++ truncation: FloorDiv(-1, 3) is -1, not 0,
// so a time just before 1970 lands on the previous day.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool IsConvertible(double dateTime) {
  return std::isfinite(dateTime) && std::fabs(dateTime) <= kMaxConvertibleDays;
}

// When the platform cannot convert, the UTC milliseconds are used unchanged.
int64_t LocalMilliseconds(int64_t utcMs) { return platform::UtcToLocalMilliseconds(utcMs).value_or(utcMs); }

std::u16string WideText(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

std::u16string AnsiText(const char* text, unsigned codePage) {
  return text ? platform::AnsiToWide(std::string_view(text, std::strlen(text)), codePage) : std::u16string();
}

Variant BytesVariant(const SBinary& bin) {
  std::vector<Variant> bytes;
  if (bin.lpb) {
    bytes.reserve(bin.cb);
    for (ULONG i = 0; i < bin.cb; ++i) bytes.push_back(Variant::Byte(bin.lpb[i]));
  }
  return Variant::Array(VT_UI1, std::move(bytes));
}

// The type of the value a tag carries.  A tag with MV_INSTANCE comes from a
// row of a multi-value-instance table and holds one single value of the
// multi-valued property, so the multi-valued bit goes with it.
ULONG ValueType(ULONG tag) {
  ULONG type = PROP_TYPE(tag);
  // Example: PT_MV_LONG with MV_INSTANCE set loses both bits and is read as PT_LONG.
  return (type & MV_INSTANCE) ? type & ~(MV_INSTANCE | MV_FLAG_BIT) : type;
}

Variant DateVariant(const FILETIME& ft) { return Variant::Date(FileTimeToDateTime(ft, true)); }

// A multi-valued property: `make` turns each element into a Variant.  A null
// array gives no elements, whatever its count says.
template <typename T, typename Make>
Variant ArrayOf(VARTYPE elementType, ULONG count, const T* values, Make make) {
  std::vector<Variant> elements;
  if (values) {
    elements.reserve(count);
    for (ULONG i = 0; i < count; ++i) elements.push_back(make(values[i]));
  }
  return Variant::Array(elementType, std::move(elements));
}

}  // namespace

int64_t DateTimeToUnixMilliseconds(double dateTime) {
  // Before 1899-12-30 the fraction counts forward from the (negative) day.
  double day = std::trunc(dateTime);
  // Example: -1.25 gives day -1 and a fraction of 0.25 (fabs of -0.25), so the result is 6 hours
  // after the start of day -1, not 6 hours before it.
  int64_t msInDay = std::llround(std::fabs(dateTime - day) * kMsPerDay);
  return (static_cast<int64_t>(day) - kDaysFrom1899To1970) * kMsPerDay + msInDay;
}

double UnixMillisecondsToDateTime(int64_t ms) {
  int64_t day = FloorDiv(ms, kMsPerDay);
  // The fraction is always in [0, 1) because `day` is floored.
  double fraction = static_cast<double>(ms - day * kMsPerDay) / kMsPerDay;
  double oleDay = static_cast<double>(day + kDaysFrom1899To1970);
  // A negative day count carries its fraction away from zero, mirroring
  // DateTimeToUnixMilliseconds: day -1 plus a quarter day returns -1.25, and Unix ms 0 returns
  // 25569.0.
  return oleDay >= 0 ? oleDay + fraction : oleDay - fraction;
}

double FileTimeToDateTime(const FILETIME& fileTime, bool toLocal) {
  uint64_t ticks = (static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
  // Tick counts beyond the int64 range give 0 instead of a converted date; otherwise ticks of 100
  // ns divided by 10000 give milliseconds since 1601.
  if (ticks > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return 0;
  int64_t ms = static_cast<int64_t>(ticks / 10000) - kMsFrom1601To1970;
  return UnixMillisecondsToDateTime(toLocal ? LocalMilliseconds(ms) : ms);
}

double UtcToLocalDateTime(double utc) {
  // NaN, infinities and values beyond kMaxConvertibleDays days come back unchanged.
  if (!IsConvertible(utc)) return utc;
  return UnixMillisecondsToDateTime(LocalMilliseconds(DateTimeToUnixMilliseconds(utc)));
}

std::u16string GuidToString(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  // The format always yields 38 characters (two braces, 32 hex digits, four hyphens), so the copy
  // stops before the NUL.
  return std::u16string(text, text + 38);
}

Variant PropValueToVariant(const SPropValue* value, unsigned codePage) {
  if (!value) return {};
  const PV& v = value->Value;
  auto guidText = [](const GUID& g) { return Variant::Text(GuidToString(g)); };
  auto ansi = [codePage](const char* s) { return Variant::Text(AnsiText(s, codePage)); };
  switch (ValueType(value->ulPropTag)) {
    case PT_NULL:
    // PT_NULL and PT_OBJECT both give the 32-bit `l` member as an I4.
    case PT_OBJECT: return Variant::I4(v.l);
    case PT_I2: return Variant::I2(v.i);
    case PT_LONG: return Variant::I4(v.l);
    case PT_R4: return Variant::R4(v.flt);
    case PT_DOUBLE: return Variant::R8(v.dbl);
    case PT_CURRENCY: return Variant::Currency(v.cur.int64);
    case PT_APPTIME: return Variant::Date(v.at);
    case PT_ERROR: return Variant::I4(v.err);
    case PT_BOOLEAN: return Variant::Bool(v.b != 0);
    case PT_I8: return Variant::I8(v.li);
    case PT_STRING8: return ansi(v.lpszA);
    case PT_UNICODE: return Variant::Text(WideText(v.lpszW));
    case PT_SYSTIME: return DateVariant(v.ft);
    // A null GUID pointer gives empty text, as a null string pointer does below; BINARY gives a
    // byte array even for a null pointer.
    case PT_CLSID: return v.lpguid ? guidText(*v.lpguid) : Variant::Text({});
    case PT_BINARY: return BytesVariant(v.bin);
    case PT_MV_I2: return ArrayOf(VT_I2, v.MVi.cValues, v.MVi.lpi, Variant::I2);
    case PT_MV_LONG: return ArrayOf(VT_I4, v.MVl.cValues, v.MVl.lpl, Variant::I4);
    case PT_MV_R4: return ArrayOf(VT_R4, v.MVflt.cValues, v.MVflt.lpflt, Variant::R4);
    case PT_MV_DOUBLE: return ArrayOf(VT_R8, v.MVdbl.cValues, v.MVdbl.lpdbl, Variant::R8);
    case PT_MV_CURRENCY:
      return ArrayOf(VT_CY, v.MVcur.cValues, v.MVcur.lpcur, [](const CURRENCY& c) { return Variant::Currency(c.int64); });
    case PT_MV_APPTIME: return ArrayOf(VT_DATE, v.MVat.cValues, v.MVat.lpat, Variant::Date);
    case PT_MV_I8: return ArrayOf(VT_VARIANT, v.MVli.cValues, v.MVli.lpli, Variant::I8);
    case PT_MV_STRING8: return ArrayOf(VT_BSTR, v.MVszA.cValues, v.MVszA.lppszA, ansi);
    case PT_MV_UNICODE:
      return ArrayOf(VT_BSTR, v.MVszW.cValues, v.MVszW.lppszW, [](const char16_t* s) { return Variant::Text(WideText(s)); });
    case PT_MV_SYSTIME: return ArrayOf(VT_DATE, v.MVft.cValues, v.MVft.lpft, DateVariant);
    case PT_MV_CLSID: return ArrayOf(VT_BSTR, v.MVguid.cValues, v.MVguid.lpguid, guidText);
    case PT_MV_BINARY: return ArrayOf(VT_VARIANT, v.MVbin.cValues, v.MVbin.lpbin, BytesVariant);
    default: return {};
  }
}

}  // namespace mapi
