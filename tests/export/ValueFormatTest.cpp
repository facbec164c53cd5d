/*
 * Checks how single values, value arrays and booleans become export text in two styles: Display,
 * which follows pictures and separators, and Literal, which keeps one fixed form for SQL and XML
 * output. Boolean texts are process-wide state that ApplyBooleanTexts sets, so the fixture sets
 * them before each test and one test restores the defaults. Further tests cover the default
 * date-time picture, the currency picture built from locale fields, quoting and trimming.
 */
#include "ExportTestSupport.h"
#include "export/ValueFormat.h"
#include "platform/Picture.h"

namespace {

using exporting::FormatValue;
using exporting::JoinValues;
using exporting::ValueStyle;
using mapi::Variant;

// The sample has both a whole-day part and a time part, so every field of a picture has something
// to show.
const double kSample = platform::EncodeDateTime(2014, 10, 23, 8, 42, 57);
// The expected texts show the '/' of this picture coming out as '.', while the hh:nn:ss part keeps
// its colons.
constexpr std::u16string_view kDisplayPicture = u"dd/mm/yyyy hh:nn:ss";

class ValueFormatTest : public ::testing::Test {
 protected:
  // Both texts are padded on purpose: the expectations show " Yes " trimmed to "Yes", and the
  // all-blank false text giving "False", the same text the defaults give.
  void SetUp() override {
    exporting::ExportOptions options;
    options.BooleanTrue = u" Yes ";
    options.BooleanFalse = u"   ";
    options.FloatFormat = u"#,###,##0.00";
    options.CurrencyFormat = u"#,###,##0.00 \"EUR\"";
    exporting::ApplyBooleanTexts(options);
  }
};

// The name labels a failure; display and literal hold the expected result for each style.
struct ValueCase {
  const char* name;
  Variant value;
  const char16_t* display;
  const char16_t* literal;
};

TEST_F(ValueFormatTest, EveryKindInBothStyles) {
  // Worked numbers: Currency(123400) is 12.34 at a scale of 10000, so Literal prints 12.3400.
  // Date(1.0) renders as the day after day zero. Date(0.5), negative dates and Date(3e6), which
  // lands past year 9999, all give empty text. The I8 minimum is written as -9223372036854775807LL
  // - 1 because 9223372036854775808 does not fit in long long.
  const ValueCase cases[] = {
      {"empty", Variant(), u"", u""},
      {"I2", Variant::I2(-32768), u"-32768", u"-32768"},
      {"I4", Variant::I4(1234567), u"1234567", u"1234567"},  // integers are never grouped
      {"I8", Variant::I8(-9223372036854775807LL - 1), u"-9223372036854775808", u"-9223372036854775808"},
      {"UI1", Variant::Byte(0x0A), u"0A", u"0A"},
      {"R8", Variant::R8(1234.5), u"1.234,50", u"1234.50000000"},
      {"R8 negative", Variant::R8(-2.5), u"-2,50", u"-2.50000000"},
      {"CY", Variant::Currency(123400), u"12,34 EUR", u"12.3400"},
      {"CY whole", Variant::Currency(30000), u"3,00 EUR", u"3.0000"},
      {"R4", Variant::R4(1.5f), u"1,5", u"1.5"},
      {"DATE", Variant::Date(kSample), u"23.10.2014 08:42:57", u"'23.10.2014 08:42:57'"},
      {"DATE 0.5", Variant::Date(0.5), u"", u""},
      {"DATE negative", Variant::Date(-3), u"", u""},
      {"DATE 1.0", Variant::Date(1.0), u"31.12.1899 00:00:00", u"'31.12.1899 00:00:00'"},
      {"DATE beyond 9999", Variant::Date(3e6), u"", u""},
      {"BSTR", Variant::Text(u"O'Brien"), u"O'Brien", u"O'Brien"},
      {"BOOL true", Variant::Bool(true), u"Yes", u"-1"},
      {"BOOL false", Variant::Bool(false), u"False", u"0"},
      {"array", Variant::Array(mapi::VT_BSTR, {Variant::Text(u"A"), Variant::Text(u"B")}), u"A|B", u"A|B"},
  };
  for (const ValueCase& c : cases) {
    // Without the case name in the message, a failure would not say which row of the table broke.
    EXPECT_EQ(FormatValue(c.value, kDisplayPicture, ValueStyle::Display), std::u16string(c.display)) << c.name;
    EXPECT_EQ(FormatValue(c.value, kDisplayPicture, ValueStyle::Literal), std::u16string(c.literal)) << c.name;
  }
}

TEST_F(ValueFormatTest, LiteralDatesInTheSqlAndXmlPictures) {
  EXPECT_EQ(FormatValue(Variant::Date(kSample), exporting::kSqlDateTimePicture, ValueStyle::Literal),
            u"'2014-10-23 08:42:57'");
  // LiteralBareDates keeps the Literal date text but drops the apostrophes that Literal puts
  // around it.
  EXPECT_EQ(FormatValue(Variant::Date(kSample), exporting::kXmlDateTimePicture, ValueStyle::LiteralBareDates),
            u"2014-10-23T08:42:57");
  // Apostrophes inside the date text are doubled.
  EXPECT_EQ(FormatValue(Variant::Date(kSample), u"yyyy\"'\"", ValueStyle::Literal), u"'2014'''");
}

TEST_F(ValueFormatTest, LiteralNumbersIgnoreTheLocale) {
  platform::LocaleFormats odd = exporting::testing::TestLocale();
  odd.DecimalSeparator = u"-";  // a separator that a text replacement would confuse with the sign
  exporting::testing::ScopedLocale scoped(odd);
  // The sign and the decimal point stay '-' and '.' whatever the locale says, so the two cannot be
  // mixed up.
  EXPECT_EQ(FormatValue(Variant::R8(-1234.5), u"", ValueStyle::Literal), u"-1234.50000000");
  EXPECT_EQ(FormatValue(Variant::Currency(-123400), u"", ValueStyle::Literal), u"-12.3400");
}

TEST_F(ValueFormatTest, BooleanTextsOfARun) {
  exporting::ExportOptions options;
  options.BooleanTrue = u"\tJa\r\n";
  options.BooleanFalse = u"Nein";
  exporting::ApplyBooleanTexts(options);
  // The tab, carriage return and line feed around Ja are trimmed before the text is stored.
  EXPECT_EQ(exporting::TrueText(), u"Ja");
  EXPECT_EQ(FormatValue(Variant::Bool(false), u"", ValueStyle::Display), u"Nein");
  // Default options bring back True and False, so the changed texts do not leak into later tests.
  exporting::ApplyBooleanTexts(exporting::ExportOptions());
  EXPECT_EQ(exporting::TrueText(), u"True");
  EXPECT_EQ(exporting::FalseText(), u"False");
}

TEST_F(ValueFormatTest, JoinValues) {
  const Variant binary = Variant::Array(mapi::VT_UI1, {Variant::Byte(0x0A), Variant::Byte(0xFF)});
  // Byte arrays print as concatenated hex pairs in both styles, and the separator is not used for
  // them.
  EXPECT_EQ(JoinValues(binary, u"|", u"", ValueStyle::Display), u"0AFF");
  EXPECT_EQ(JoinValues(binary, u"<br>", u"", ValueStyle::Literal), u"0AFF");
  EXPECT_EQ(JoinValues(Variant::Array(mapi::VT_BSTR, {}), u"|", u"", ValueStyle::Display), u"");
  const Variant mixed = Variant::Array(
      mapi::VT_VARIANT, {Variant::I4(1), Variant::Date(kSample), Variant::Bool(true), Variant::Date(0.25)});
  // Date(0.25) has no date part, so it gives empty text and the list ends with a bare separator.
  EXPECT_EQ(JoinValues(mixed, u"; ", exporting::kSqlDateTimePicture, ValueStyle::Literal),
            u"1; '2014-10-23 08:42:57'; -1; ");
  EXPECT_EQ(JoinValues(mixed, u"::", u"yyyy", ValueStyle::Display), u"1::2014::Yes::");
}

TEST_F(ValueFormatTest, DefaultDateTimeFormatIsShortDateBlankLongTime) {
  EXPECT_EQ(exporting::DefaultDateTimeFormat(), u"dd/mm/yyyy hh:nn:ss");
  exporting::ExportOptions options;
  options.WideDateTimeFormat = u"  ";
  // A blank-only format is replaced by the default, and a non-blank one is kept, as the second
  // call shows.
  exporting::ApplyDefaultDateTimeFormat(options);
  EXPECT_EQ(options.WideDateTimeFormat, u"dd/mm/yyyy hh:nn:ss");
  options.WideDateTimeFormat = u"yyyy";
  exporting::ApplyDefaultDateTimeFormat(options);
  EXPECT_EQ(options.WideDateTimeFormat, u"yyyy");
}

// Positions 0 to 3 put the symbol before or after the number, without or with a blank between
// them; a symbol of several characters is quoted so that the picture takes it literally.
TEST(LocaleCurrencyFormatTest, SymbolByPosition) {
  const struct {
    const char16_t* symbol;
    int position;
    const char16_t* picture;
  } cases[] = {
      {u"$", 0, u"$#,###,##0.00"},
      {u"$", 1, u"#,###,##0.00$"},
      {u"€", 2, u"€ #,###,##0.00"},
      {u"€", 3, u"#,###,##0.00 €"},
      {u"kr.", 3, u"#,###,##0.00 \"kr.\""},
  };
  for (const auto& c : cases) {
    platform::LocaleFormats locale = exporting::testing::TestLocale();
    locale.CurrencyString = c.symbol;
    locale.CurrencyFormat = c.position;
    exporting::testing::ScopedLocale scoped(locale);
    EXPECT_EQ(exporting::LocaleCurrencyFormat(), std::u16string(c.picture));
  }
  platform::LocaleFormats locale = exporting::testing::TestLocale();
  locale.CurrencyString = u"kr.";
  exporting::testing::ScopedLocale scoped(locale);
  // TestLocale's own position puts the symbol after a blank, and its separators give 1.234,50.
  EXPECT_EQ(platform::FormatFloat(exporting::LocaleCurrencyFormat(), 1234.5), u"1.234,50 kr.");
}

TEST(QuoteTextTest, DoublesTheQuote) {
  const struct {
    const char16_t* text;
    const char16_t* quote;
    const char16_t* expected;
  } cases[] = {
      {u"O'Brien", u"'", u"'O''Brien'"},
      {u"", u"'", u"''"},
      {u"''", u"'", u"''''''"},
      {u"say \"hi\"", u"\"", u"\"say \"\"hi\"\"\""},
      {u"a\U0001F600b", u"\U0001F600", u"\U0001F600a\U0001F600\U0001F600b\U0001F600"},
      {u"plain", u"", u"plain"},
  };
  // Each quote inside the text is doubled and the result is wrapped in quotes. A two-unit quote
  // such as the emoji works the same way, and an empty quote leaves the text unchanged.
  for (const auto& c : cases) EXPECT_EQ(exporting::QuoteText(c.text, c.quote), std::u16string(c.expected));
}

TEST(TrimTextTest, RemovesBlanksAndControlCharacters) {
  // Spaces, tabs, line breaks and other control characters go from both ends, while the inner
  // blank stays.
  EXPECT_EQ(exporting::TrimText(u" \t\r\n x y \x01"), u"x y");
  EXPECT_EQ(exporting::TrimText(u"   "), u"");
  EXPECT_EQ(exporting::TrimText(u"é"), u"é");
}

}  // namespace
