// Property values to Variants, and MAPI times to local date-time values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "mapi/VariantProp.h"

namespace {

using namespace mapi;

// Builds a zero-initialized property with the given tag, then lets the lambda set one union
// member, so each table case fits on one line and the unused bytes stay zero.
SPropValue Prop(ULONG tag, std::function<void(PV&)> fill) {
  SPropValue value{};
  value.ulPropTag = tag;
  fill(value.Value);
  return value;
}

// Expected Variant for a binary value: a VT_UI1 array of Byte elements. An empty list gives an
// empty array.
Variant Bytes(std::initializer_list<uint8_t> bytes) {
  std::vector<Variant> elements;
  for (uint8_t b : bytes) elements.push_back(Variant::Byte(b));
  return Variant::Array(VT_UI1, elements);
}

// Expected Variant for a string list: a VT_BSTR array of Text elements.
Variant Texts(std::initializer_list<const char16_t*> texts) {
  std::vector<Variant> elements;
  for (const char16_t* t : texts) elements.push_back(Variant::Text(t));
  return Variant::Array(VT_BSTR, elements);
}

GUID kGuid = {0x00062004, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
GUID kGuid2 = {0x0A1B2C3D, 0xABCD, 0x0123, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
char kAnsi[] = "caf\xE9";  // "café" in code page 1252
char16_t kWide[] = u"wide";
uint8_t kBytes[] = {0x00, 0xFF, 0x7E};
int16_t kShorts[] = {-1, 7};
// The first value is MAPI_E_NOT_FOUND read as a signed 32-bit number: 0x8004010F − 2^32 =
// −2147221233. The "error" case expects the same number.
LONG kLongs[] = {-2147221233, 42};
float kFloats[] = {1.5f};
double kDoubles[] = {2.25, -0.5};
CURRENCY kCurrencies[] = {{.int64 = 123456}};
int64_t kInt64s[] = {-9000000000LL, 1};
// The second entry is null. "mv string8" points one past the start, so its single element is null
// and must come out as empty text.
char* kAnsiStrings[] = {kAnsi, nullptr};
char16_t* kWideStrings[] = {kWide};
GUID kGuids[] = {kGuid, kGuid2};
// The second entry is an empty binary. Inside "mv binary" it becomes an empty VT_UI1 array within
// the VT_VARIANT array.
SBinary kBinaries[] = {{3, kBytes}, {0, nullptr}};

// Pins the process time zone for each test and puts it back afterwards, so the local-time
// expectations do not depend on the machine.
class FixedZone : public ::testing::Test {
 protected:
  void SetUp() override {
    // TZ is copied into a string before setenv runs, because setenv may change the storage that
    // getenv pointed to.
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    // Central European time: +1, +2 from the last Sunday of March to the last of October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // tzset makes the C library reread TZ; without it, localtime conversions could keep the old
    // zone.
    tzset();
  }
  void TearDown() override {
    // Restores the saved value, or removes TZ if it was unset before, then rereads it so later
    // tests see the original zone.
    if (savedTz_) setenv("TZ", savedTz_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> savedTz_;
};

struct VariantCase {
  const char* name;
  SPropValue value;
  Variant expected;
};

TEST_F(FixedZone, EveryTypeOfTheTable) {
  // The table traces these rules. PT_NULL and PT_OBJECT are read through the l member as I4.
  // PT_ERROR becomes the HRESULT as a signed I4. A null 8-bit string becomes empty text. PT_MV_I8
  // and PT_MV_BINARY give VT_VARIANT arrays. A count with a null array gives an empty array. An
  // MV_INSTANCE tag is read as one value of its base type. PT_UNSPECIFIED and multi-valued
  // booleans give an empty Variant.
  const VariantCase cases[] = {
      {"null", Prop(PROP_TAG(PT_NULL, 0x0001), [](PV& v) { v.l = 17; }), Variant::I4(17)},
      {"object", Prop(PROP_TAG(PT_OBJECT, 0x0E1B), [](PV& v) { v.l = 5; }), Variant::I4(5)},
      {"i2", Prop(PROP_TAG(PT_I2, 0x3A4D), [](PV& v) { v.i = -3; }), Variant::I2(-3)},
      {"long", Prop(PROP_TAG(PT_LONG, 0x3A4D), [](PV& v) { v.l = 2; }), Variant::I4(2)},
      {"r4", Prop(PROP_TAG(PT_R4, 0x8001), [](PV& v) { v.flt = 0.5f; }), Variant::R4(0.5f)},
      {"double", Prop(PROP_TAG(PT_DOUBLE, 0x8001), [](PV& v) { v.dbl = 3.25; }), Variant::R8(3.25)},
      {"currency", Prop(PROP_TAG(PT_CURRENCY, 0x8001), [](PV& v) { v.cur.int64 = 12345678; }),
       Variant::Currency(12345678)},
      {"apptime", Prop(PROP_TAG(PT_APPTIME, 0x8001), [](PV& v) { v.at = 44392.5; }), Variant::Date(44392.5)},
      {"error", Prop(PROP_TAG(PT_ERROR, 0x3A16), [](PV& v) { v.err = MAPI_E_NOT_FOUND; }),
       Variant::I4(-2147221233)},
      {"true", Prop(PROP_TAG(PT_BOOLEAN, 0x8506), [](PV& v) { v.b = 1; }), Variant::Bool(true)},
      {"false", Prop(PROP_TAG(PT_BOOLEAN, 0x8506), [](PV& v) { v.b = 0; }), Variant::Bool(false)},
      {"i8", Prop(PROP_TAG(PT_I8, 0x8001), [](PV& v) { v.li = -9000000000LL; }), Variant::I8(-9000000000LL)},
      {"string8", Prop(PR_DISPLAY_NAME_A, [](PV& v) { v.lpszA = const_cast<char*>("Ann"); }), Variant::Text(u"Ann")},
      {"null string8", Prop(PR_DISPLAY_NAME_A, [](PV& v) { v.lpszA = nullptr; }), Variant::Text(u"")},
      {"unicode", Prop(PR_DISPLAY_NAME_W, [](PV& v) { v.lpszW = kWide; }), Variant::Text(u"wide")},
      {"systime utc", Prop(PROP_TAG(PT_SYSTIME, 0x3A42), [](PV& v) { v.ft = {0, 0}; }),
       Variant::Date(-109205.0 - 1.0 / 24)},  // 1601-01-01 01:00 in the test zone
      {"clsid", Prop(PROP_TAG(PT_CLSID, 0x8001), [](PV& v) { v.lpguid = &kGuid2; }),
       Variant::Text(u"{0A1B2C3D-ABCD-0123-FEDC-BA9876543210}")},
      {"binary", Prop(PR_ENTRYID, [](PV& v) { v.bin = {3, kBytes}; }), Bytes({0x00, 0xFF, 0x7E})},
      {"empty binary", Prop(PR_ENTRYID, [](PV& v) { v.bin = {0, nullptr}; }), Bytes({})},
      {"mv i2", Prop(PROP_TAG(PT_MV_I2, 0x8001), [](PV& v) { v.MVi = {2, kShorts}; }),
       Variant::Array(VT_I2, {Variant::I2(-1), Variant::I2(7)})},
      {"mv long", Prop(PROP_TAG(PT_MV_LONG, 0x8001), [](PV& v) { v.MVl = {2, kLongs}; }),
       Variant::Array(VT_I4, {Variant::I4(-2147221233), Variant::I4(42)})},
      {"mv r4", Prop(PROP_TAG(PT_MV_R4, 0x8001), [](PV& v) { v.MVflt = {1, kFloats}; }),
       Variant::Array(VT_R4, {Variant::R4(1.5f)})},
      {"mv double", Prop(PROP_TAG(PT_MV_DOUBLE, 0x8001), [](PV& v) { v.MVdbl = {2, kDoubles}; }),
       Variant::Array(VT_R8, {Variant::R8(2.25), Variant::R8(-0.5)})},
      {"mv currency", Prop(PROP_TAG(PT_MV_CURRENCY, 0x8001), [](PV& v) { v.MVcur = {1, kCurrencies}; }),
       Variant::Array(VT_CY, {Variant::Currency(123456)})},
      {"mv apptime", Prop(PROP_TAG(PT_MV_APPTIME, 0x8001), [](PV& v) { v.MVat = {2, kDoubles}; }),
       Variant::Array(VT_DATE, {Variant::Date(2.25), Variant::Date(-0.5)})},
      {"mv i8", Prop(PROP_TAG(PT_MV_I8, 0x8001), [](PV& v) { v.MVli = {2, kInt64s}; }),
       Variant::Array(VT_VARIANT, {Variant::I8(-9000000000LL), Variant::I8(1)})},
      {"mv string8", Prop(PROP_TAG(PT_MV_STRING8, 0x8001), [](PV& v) { v.MVszA = {1, kAnsiStrings + 1}; }),
       Texts({u""})},
      {"mv unicode", Prop(PROP_TAG(PT_MV_UNICODE, 0x8001), [](PV& v) { v.MVszW = {1, kWideStrings}; }),
       Texts({u"wide"})},
      {"mv clsid", Prop(PROP_TAG(PT_MV_CLSID, 0x8001), [](PV& v) { v.MVguid = {2, kGuids}; }),
       Texts({u"{00062004-0000-0000-C000-000000000046}", u"{0A1B2C3D-ABCD-0123-FEDC-BA9876543210}"})},
      {"mv binary", Prop(PROP_TAG(PT_MV_BINARY, 0x8001), [](PV& v) { v.MVbin = {2, kBinaries}; }),
       Variant::Array(VT_VARIANT, {Bytes({0x00, 0xFF, 0x7E}), Bytes({})})},
      {"mv string8 empty", Prop(PROP_TAG(PT_MV_STRING8, 0x8001), [](PV& v) { v.MVszA = {0, nullptr}; }),
       Texts({})},
      {"mv systime empty", Prop(PROP_TAG(PT_MV_SYSTIME, 0x8001), [](PV& v) { v.MVft = {0, nullptr}; }),
       Variant::Array(VT_DATE, {})},
      {"mv long without array", Prop(PROP_TAG(PT_MV_LONG, 0x8001), [](PV& v) { v.MVl = {5, nullptr}; }),
       Variant::Array(VT_I4, {})},
      // Rows of a multi-value-instance table: one value of the multi-valued property each.
      {"mv instance long", Prop(PROP_TAG(PT_MV_LONG | MV_INSTANCE, 0x8001), [](PV& v) { v.l = 9; }), Variant::I4(9)},
      {"mv instance unicode", Prop(PROP_TAG(PT_MV_UNICODE | MV_INSTANCE, 0x8001), [](PV& v) { v.lpszW = kWide; }),
       Variant::Text(u"wide")},
      {"instance bit alone", Prop(PROP_TAG(PT_LONG | MV_INSTANCE, 0x8001), [](PV& v) { v.l = 4; }), Variant::I4(4)},
      {"unspecified", Prop(PROP_TAG(PT_UNSPECIFIED, 0x8001), [](PV& v) { v.l = 9; }), Variant()},
      {"mv boolean", Prop(PROP_TAG(MV_FLAG(PT_BOOLEAN), 0x8001), [](PV& v) { v.MVl = {2, kLongs}; }), Variant()},
  };
  for (const VariantCase& c : cases) EXPECT_EQ(PropValueToVariant(&c.value), c.expected) << c.name;
  // A null property pointer gives an empty Variant rather than raising.
  EXPECT_TRUE(PropValueToVariant(nullptr).IsEmpty());
  // 38 characters: 32 hex digits, four dashes and two braces, as in the clsid strings above.
  EXPECT_EQ(GuidToString(kGuid).size(), 38u);
}

TEST(PropValueToVariant, Ansi8BitStringsFollowTheCodePage) {
  SPropValue value = Prop(PR_DISPLAY_NAME_A, [](PV& v) { v.lpszA = kAnsi; });
  // Under code page 1252, byte 0xE9 of kAnsi becomes U+00E9.
  EXPECT_EQ(PropValueToVariant(&value, 1252), Variant::Text(u"caf\u00E9"));
  SPropValue list = Prop(PROP_TAG(PT_MV_STRING8, 0x8001), [](PV& v) { v.MVszA = {1, kAnsiStrings}; });
  EXPECT_EQ(PropValueToVariant(&list, 1252), Texts({u"caf\u00E9"}));
}

// ---------------------------------------------------------------- times

constexpr double kHalfMillisecond = 0.5 / 86400000.0;

// Splits 64-bit ticks into the low and high DWORDs of a FILETIME.
FILETIME FileTime(uint64_t ticks) { return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

TEST_F(FixedZone, FileTimesTakeTheRuleOfTheirOwnDate) {
  const struct {
    const char* name;
    uint64_t fileTime;
    double utc;
    double local;
  } cases[] = {
      {"summer, ms kept", 0x1d77970f01dc5a0, 44392.50000289352, 44392.58333622685},  // 2021-07-15 12:00:00.250
      {"winter", 0x1d6eb35f332e000, 44211.5, 44211.541666666664},                    // 2021-01-15 12:00
      {"after 2038", 0x22fffd4efa56400, 73232.27083333333, 73232.35416666667},       // 2100-07-01 06:30
      {"before 1970", 0x18750f878a42000, 18278.5, 18278.541666666668},               // 1950-01-15 12:00
      {"before 1899-12-30", 0x14f35775e725000, -1.75, -1.0 - 19.0 / 24},             // 1899-12-29 18:00
      {"zero", 0, -109205.0, -109205.0 - 1.0 / 24},                                  // 1601-01-01 00:00
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(FileTimeToDateTime(FileTime(c.fileTime), false), c.utc, kHalfMillisecond) << c.name;
    EXPECT_NEAR(FileTimeToDateTime(FileTime(c.fileTime), true), c.local, kHalfMillisecond) << c.name;
    // Converting the UTC date-time must agree with converting the FILETIME directly with local set
    // to true.
    EXPECT_NEAR(UtcToLocalDateTime(c.utc), c.local, kHalfMillisecond) << c.name;
  }
}

TEST_F(FixedZone, SummerDateInAWinterZoneOfTheSouth) {
  // Chile-like zone: daylight time from September to April; July is winter there.
  setenv("TZ", "<-04>4<-03>,M9.1.6/24,M4.1.6/24", 1);
  // In this southern rule daylight time spans the year end, so July is UTC−4 and January UTC−3:
  // offsets opposite to what a northern rule would give.
  EXPECT_NEAR(UtcToLocalDateTime(44392.5), 44392.5 - 4.0 / 24, kHalfMillisecond);   // 2021-07-15
  EXPECT_NEAR(UtcToLocalDateTime(44211.5), 44211.5 - 3.0 / 24, kHalfMillisecond);   // 2021-01-15
}

TEST_F(FixedZone, OutOfRangeValuesHaveDefinedResults) {
  // Tick counts with the top bit set convert to 0.0 in both modes. The largest positive count
  // converts to a finite value, both in UTC and in local time.
  EXPECT_EQ(FileTimeToDateTime(FileTime(0x8000000000000000ULL), true), 0.0);
  EXPECT_EQ(FileTimeToDateTime(FileTime(0xFFFFFFFFFFFFFFFFULL), false), 0.0);
  // The largest FILETIME Windows converts: 30828-09-14.
  EXPECT_NEAR(FileTimeToDateTime(FileTime(0x7FFFFFFFFFFFFFFFULL), false), 10565994.116730064, 1e-6);
  EXPECT_TRUE(std::isfinite(FileTimeToDateTime(FileTime(0x7FFFFFFFFFFFFFFFULL), true)));
  // NaN, huge and infinite inputs come back unchanged instead of failing the conversion.
  EXPECT_TRUE(std::isnan(UtcToLocalDateTime(std::nan(""))));
  EXPECT_EQ(UtcToLocalDateTime(1e300), 1e300);
  EXPECT_EQ(UtcToLocalDateTime(-INFINITY), -INFINITY);
}

TEST(DateTimeMilliseconds, RoundTripsAcrossTheEpochs) {
  // Unix milliseconds at 0, ±1, a day's end and before the 1899-12-30 date-time zero.
  // −2209161600000 is 25569 days back, so minus 1 lands just before that day. −11644473600000 is
  // 1601-01-01, and 4102444800123 is 2100-01-01 plus 123 ms.
  const int64_t cases[] = {0, -1, 1, 86399999, -86400000, -2209161600000LL - 1, -11644473600000LL,
                           4102444800123LL};
  for (int64_t ms : cases) EXPECT_EQ(DateTimeToUnixMilliseconds(UnixMillisecondsToDateTime(ms)), ms) << ms;
  EXPECT_EQ(UnixMillisecondsToDateTime(0), 25569.0);
  // −1.25 is day −1 plus six hours, because the fraction counts forward even for negative days.
  // Hence (−1 − 25569) whole days plus 6 × 3600000 ms.
  EXPECT_EQ(DateTimeToUnixMilliseconds(-1.25), (-1 - 25569) * 86400000LL + 6 * 3600000LL);
}

}  // namespace
