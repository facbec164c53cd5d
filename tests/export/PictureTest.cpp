/*
 * Tests the platform's formatting of date-time values and numbers through picture strings, along
 * with the double date value itself, the exact decimal number type, the mapping from strftime
 * formats to pictures, and reading formats from POSIX locales. Each parameterised suite holds one
 * case per picture. All cases format against the fixed test locale, whose separators differ from
 * the C locale's, so the output shows which separator was used.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include "ExportTestSupport.h"
#include "platform/Picture.h"

namespace {

using platform::DecimalNumber;
using platform::EncodeDateTime;
using platform::LocaleFormats;

struct PictureCase {
  const char16_t* picture;
  double value;
  const char16_t* expected;
};

// Every field of the shared sample, down to 123 milliseconds, is non-zero, so a field that is
// dropped or misplaced shows up.
const double kSample = EncodeDateTime(2014, 10, 23, 8, 42, 57, 123);  // a Thursday
// Same day in the evening, for the 12-hour markers.
const double kEvening = EncodeDateTime(2014, 10, 23, 20, 5, 9);

class DateTimePictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(DateTimePictureTest, FormatsInTheTestLocale) {
  const PictureCase& c = GetParam();
  EXPECT_EQ(platform::FormatDateTime(c.picture, c.value, exporting::testing::TestLocale()),
            std::u16string(c.expected))
      << platform::Utf16ToUtf8(c.picture);
}

// Single- or double-quoted text is copied as is; an unterminated quote runs to the end, and
// 'o''clock' gives oclock. A bare / or : prints the locale's separator, so dd/mm/yyyy gives
// 23.10.2014. An m after h means minutes, am/pm markers keep the case they are written in, and
// 0:30 is 12 AM. c leaves out a zero time. For -1.25 the day moves back while the fraction still
// reads as 06:00, 1.99999999999 rounds up to the next day, and kMaxDateTime, NaN and -1e300 give
// empty text.
INSTANTIATE_TEST_SUITE_P(
    Pictures, DateTimePictureTest,
    ::testing::Values(
        PictureCase{u"yyyy\"-\"mm\"-\"dd hh\":\"nn\":\"ss", kSample, u"2014-10-23 08:42:57"},
        PictureCase{u"yyyy\"-\"mm\"-\"dd\"T\"hh:nn:ss", kSample, u"2014-10-23T08:42:57"},
        PictureCase{u"yyyymmddhhnnsszzz", kSample, u"20141023084257123"},
        PictureCase{u"dd/mm/yyyy hh:nn:ss", kSample, u"23.10.2014 08:42:57"},
        PictureCase{u"d/m/yy h:n:s z", EncodeDateTime(2005, 3, 4, 5, 6, 7, 8), u"4.3.05 5:6:7 8"},
        PictureCase{u"hh:mm", kSample, u"08:42"},        // m after h means minutes
        PictureCase{u"mm hh mm", kSample, u"10 08 42"},
        PictureCase{u"mmm mmmm", kSample, u"Oct October"},
        PictureCase{u"ddd dddd", kSample, u"Thu Thursday"},
        PictureCase{u"h:nn am/pm", kSample, u"8:42 am"},
        PictureCase{u"h:nn AM/PM", kEvening, u"8:05 PM"},
        PictureCase{u"hh a/p", kEvening, u"08 p"},
        PictureCase{u"h ampm", EncodeDateTime(2014, 1, 1, 0, 30), u"12 AM"},
        PictureCase{u"h ampm", EncodeDateTime(2014, 1, 1, 12, 30), u"12 PM"},
        PictureCase{u"'at' h 'o''clock'", kSample, u"at 8 oclock"},
        PictureCase{u"\"unterminated", kSample, u"unterminated"},
        PictureCase{u"c", kSample, u"23.10.2014 08:42:57"},
        PictureCase{u"c", EncodeDateTime(2014, 10, 23), u"23.10.2014"},
        PictureCase{u"ddddd tt", kSample, u"23.10.2014 08:42:57"},
        PictureCase{u"yyyy-x", kSample, u"2014-x"},
        PictureCase{u"dd/mm/yyyy", 0.5, u"30.12.1899"},
        PictureCase{u"dd/mm/yyyy hh:nn", -1.25, u"29.12.1899 06:00"},
        PictureCase{u"yyyy/mm/dd hh:nn:ss.zzz", 1.99999999999, u"1900.01.01 00:00:00.000"},
        PictureCase{u"yyyy/mm/dd", EncodeDateTime(9999, 12, 31), u"9999.12.31"},
        PictureCase{u"yyyy", platform::kMaxDateTime, u""},
        PictureCase{u"yyyy", std::numeric_limits<double>::quiet_NaN(), u""},
        PictureCase{u"yyyy", -1e300, u""}));

// Day 1.0 is 1899-12-31, which puts day zero on 1899-12-30; 25569 days after that is 1970-01-01.
// Thursday decodes as 4.
TEST(DateTimeValueTest, EncodeAndDecodeAgree) {
  const auto parts = platform::DecodeDateTime(kSample);
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->Year, 2014);
  EXPECT_EQ(parts->Month, 10);
  EXPECT_EQ(parts->Day, 23);
  EXPECT_EQ(parts->Hour, 8);
  EXPECT_EQ(parts->Minute, 42);
  EXPECT_EQ(parts->Second, 57);
  EXPECT_EQ(parts->MilliSecond, 123);
  EXPECT_EQ(parts->DayOfWeek, 4);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 31), 1.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1970, 1, 1), 25569.0);
}

// The clock cannot be fixed, so the test only requires that the current time decodes to a
// plausible year.
TEST(DateTimeValueTest, NowIsAPlausibleLocalTime) {
  const auto now = platform::DecodeDateTime(platform::NowAsDateTime());
  ASSERT_TRUE(now.has_value());
  EXPECT_GE(now->Year, 2024);
}

struct NumberCase {
  const char16_t* picture;
  double value;
  const char16_t* expected;
};

class NumberPictureTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberPictureTest, FormatsInTheTestLocale) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(platform::FormatFloat(c.picture, c.value, exporting::testing::TestLocale()),
            std::u16string(c.expected))
      << platform::Utf16ToUtf8(c.picture) << " " << c.value;
}

// A 0 forces a digit, a # prints one only when needed, and any comma groups the digits by three
// with the locale's separator; digits beyond the picture still print. Rounding is half away from
// zero on the decimal as written, not on the binary value, so 2.675 gives 2,68, and a result of
// zero loses its sign. Sections separated by ; cover positive, negative and zero values, and an
// empty section falls back to the first. An empty picture gives the general form.
INSTANTIATE_TEST_SUITE_P(
    Pictures, NumberPictureTest,
    ::testing::Values(
        NumberCase{u"#,###,##0.00", 1234567.891, u"1.234.567,89"},
        NumberCase{u"#,###,##0.00", 0, u"0,00"},
        NumberCase{u"#,###,##0.00", -1234.5, u"-1.234,50"},
        NumberCase{u"#,###,##0.00", 123456789012.0, u"123.456.789.012,00"},  // digits beyond the picture
        NumberCase{u"#,##0", 999.5, u"1.000"},
        NumberCase{u"0.00", 0.005, u"0,01"},                                // half away from zero
        NumberCase{u"0.00", 2.675, u"2,68"},
        NumberCase{u"0.00", -2.675, u"-2,68"},
        NumberCase{u"0.00", 0.125, u"0,13"},
        NumberCase{u"0.00", 9.995, u"10,00"},
        NumberCase{u"0.00", -0.001, u"0,00"},                               // no sign on zero
        NumberCase{u"#.##", 0.5, u",5"},
        NumberCase{u"0.##", 1, u"1"},
        NumberCase{u"0.##", 1.1, u"1,1"},
        NumberCase{u"00000", 42, u"00042"},
        NumberCase{u"#", 1234, u"1234"},
        NumberCase{u"0", 1e20, u"100000000000000000000"},
        NumberCase{u"0.00000000", 1234.5, u"1234,50000000"},
        NumberCase{u"0.00;(0.00)", -3.5, u"(3,50)"},
        NumberCase{u"0.00;(0.00);\"zero\"", 0, u"zero"},
        NumberCase{u"0.00;;\"zero\"", -2, u"-2,00"},                        // empty section: the first
        NumberCase{u"\"€\" #,##0.00", 1234.5, u"€ 1.234,50"},
        NumberCase{u"#,##0.00 'EUR;'", 1234.5, u"1.234,50 EUR;"},
        NumberCase{u"", 1.5, u"1,5"},
        NumberCase{u"0.00", std::numeric_limits<double>::infinity(), u"INF"},
        NumberCase{u"0.00", std::numeric_limits<double>::quiet_NaN(), u"NAN"}));

// FromScaled takes an integer count of units of 10^-4 here, so 123400 is 12.34, and even INT64_MIN
// prints with all its digits.
TEST(DecimalNumberTest, ScaledValuesAreExact) {
  const LocaleFormats locale = exporting::testing::TestLocale();
  const platform::NumberPicture picture(u"0.0000");
  EXPECT_EQ(picture.Format(DecimalNumber::FromScaled(123400, 4), locale), u"12,3400");
  EXPECT_EQ(picture.Format(DecimalNumber::FromScaled(-5, 4), locale), u"-0,0005");
  EXPECT_EQ(picture.Format(DecimalNumber::FromScaled(INT64_MIN, 4), locale), u"-922337203685477,5808");
  EXPECT_EQ(picture.Format(DecimalNumber::FromScaled(0, 4), locale), u"0,0000");
}

// Magnitude picks the form: 1e20 and 1.5e-7 switch to exponents while 0.001 stays plain. The float
// 0.1f prints as 0,1, not with the digits of the widened double.
TEST(FloatToTextTest, GeneralForms) {
  const struct {
    DecimalNumber number;
    const char16_t* expected;
  } cases[] = {
      {DecimalNumber::FromDouble(0), u"0"},
      {DecimalNumber::FromDouble(-2), u"-2"},
      {DecimalNumber::FromDouble(123.25), u"123,25"},
      {DecimalNumber::FromDouble(0.001), u"0,001"},
      {DecimalNumber::FromDouble(1e20), u"1E20"},
      {DecimalNumber::FromDouble(1.5e-7), u"1,5E-7"},
      {DecimalNumber::FromSingle(0.1f), u"0,1"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::FloatToText(c.number, u","), std::u16string(c.expected));
}

struct StrftimeCase {
  const char16_t* format;
  char16_t separatorPicture;
  const char16_t* picture;
  const char16_t* separator;
};

class StrftimeMappingTest : public ::testing::TestWithParam<StrftimeCase> {};

// The separator starts as ?, so a case that expects ? is one where no separator was reported.
TEST_P(StrftimeMappingTest, MapsToPictureAndSeparator) {
  const StrftimeCase& c = GetParam();
  std::u16string separator = u"?";
  EXPECT_EQ(platform::PictureFromStrftime(c.format, c.separatorPicture, separator), std::u16string(c.picture));
  EXPECT_EQ(separator, std::u16string(c.separator));
}

// The first literal found between fields is reported as the separator and replaced by the given
// picture character; any later literal text is quoted, as 月 and 日 show. %y widens to yyyy, %F, %T
// and %r expand, and %% or a lone % becomes a quoted %.
INSTANTIATE_TEST_SUITE_P(
    Formats, StrftimeMappingTest,
    ::testing::Values(
        StrftimeCase{u"%m/%d/%y", u'/', u"mm/dd/yyyy", u"/"},  // two-digit years become four
        StrftimeCase{u"%d.%m.%Y", u'/', u"dd/mm/yyyy", u"."},
        StrftimeCase{u"%F", u'/', u"yyyy/mm/dd", u"-"},
        StrftimeCase{u"%e %B %Y", u'/', u"d mmmm yyyy", u"?"},
        StrftimeCase{u"%Y年%m月%d日", u'/', u"yyyy/mm\"月\"dd\"日\"", u"年"},
        StrftimeCase{u"%H:%M:%S", u':', u"hh:nn:ss", u":"},
        StrftimeCase{u"%H.%M.%S", u':', u"hh:nn:ss", u"."},
        StrftimeCase{u"%r", u':', u"hh:nn:ss ampm", u":"},
        StrftimeCase{u"%T %%", u':', u"hh:nn:ss \"%\"", u":"},
        StrftimeCase{u"%", u':', u"\"%\"", u"?"}));

// The C locale's date widens to four-digit years and has no thousand separator.
TEST(LocaleFormatsTest, TheCLocale) {
  LocaleFormats formats;
  ASSERT_TRUE(platform::LocaleFormatsFromPosix("C", formats));
  EXPECT_EQ(formats.ShortDateFormat, u"mm/dd/yyyy");
  EXPECT_EQ(formats.DateSeparator, u"/");
  EXPECT_EQ(formats.LongTimeFormat, u"hh:nn:ss");
  EXPECT_EQ(formats.ShortTimeFormat, u"hh:nn");
  EXPECT_EQ(formats.TimeSeparator, u":");
  EXPECT_EQ(formats.DecimalSeparator, u".");
  EXPECT_EQ(formats.ThousandSeparator, u"");
  EXPECT_EQ(formats.LongMonthNames[0], u"January");
  EXPECT_EQ(formats.ShortDayNames[0], u"Sun");
}

// An unknown locale returns false and leaves the output untouched, so the caller keeps whatever it
// held before.
TEST(LocaleFormatsTest, AMissingLocaleIsRefused) {
  LocaleFormats formats;
  formats.DateSeparator = u"unchanged";
  EXPECT_FALSE(platform::LocaleFormatsFromPosix("xx_NOWHERE.UTF-8", formats));
  EXPECT_EQ(formats.DateSeparator, u"unchanged");
}

// FormatDateTime without a locale argument uses the installed formats; ScopedLocale puts the test
// locale back afterwards.
TEST(LocaleFormatsTest, InstalledFormatsAreThoseInEffect) {
  LocaleFormats formats = exporting::testing::TestLocale();
  formats.DateSeparator = u"-";
  exporting::testing::ScopedLocale scoped(formats);
  EXPECT_EQ(platform::FormatDateTime(u"dd/mm", kSample), u"23-10");
}

}  // namespace
