/*
 * Unit tests for the statement and value encoding used by the export writer.
 * JetCreateTableStatement and JetInsertPrefix build the fixed parts of the statements.
 * JetColumnType maps a column's type code and size to a column type, and EncodeJetCell turns one
 * value into statement text. The cell tests run under a locale whose separators all differ from
 * the literal ones, so a result containing '-', ':' or a decimal point shows the encoding ignores
 * the locale.
 */
#include <gtest/gtest.h>

#include "export/JetWriter.h"
#include "export/ValueFormat.h"
#include "JetTestSupport.h"
#include "platform/Locale.h"
#include "platform/Picture.h"

namespace exporting {
namespace {

using jet::testing::Column;
using jet::testing::Fields;
using jet::testing::U8;
using mapi::Variant;

// A locale whose separators differ from the literal ones, so that a test sees
// which are used.
class CommaLocale : public ::testing::Test {
 protected:
  // A comma decimal separator and '.' date and time separators mean a locale-based result would
  // differ visibly from the expected text.
  CommaLocale() {
    platform::LocaleFormats formats;
    formats.ShortDateFormat = u"dd/mm/yyyy";
    formats.LongTimeFormat = u"hh:nn:ss";
    formats.DateSeparator = u".";
    formats.TimeSeparator = u".";
    formats.DecimalSeparator = u",";
    formats.ThousandSeparator = u".";
    platform::SetLocaleFormats(formats);
  }
};

TEST_F(CommaLocale, TheExampleGivesExactlyItsTwoStatements) {
  const contact::TContactItem name = Column(u"DisplayName", 202, 255), birthday = Column(u"Birthday", 7, 0),
                              notes = Column(u"Notes", 203, 0);
  const contact::FieldList fields{&name, &birthday, &notes};
  EXPECT_EQ(JetCreateTableStatement(u"Contacts", fields),
            u"CREATE TABLE [Contacts] ([DisplayName] varChar(255),[Birthday] datetime,[Notes] LongText)");
  // The insert prefix ends with CRLF, and the VALUES part is built from the encoded cells joined
  // by commas.
  EXPECT_EQ(JetInsertPrefix(u"Contacts", fields), u"INSERT INTO [Contacts] ([DisplayName],[Birthday],[Notes])\r\n");
  const contact::Row row{Variant::Text(u"O'Brien"), Variant::Date(platform::EncodeDateTime(1970, 10, 23)), Variant()};
  std::u16string cells;
  for (size_t i = 0; i < fields.size(); ++i) cells += (i ? u"," : u"") + EncodeJetCell(row[i], *fields[i], u"null");
  EXPECT_EQ(u"VALUES (" + cells + u");", u"VALUES ('O''Brien','1970-10-23 00:00:00',null);");
}

struct TypeCase {
  int32_t type;
  int32_t size;
  const char16_t* expected;
};

class JetColumnTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(JetColumnTypeTest, FollowsTheTypeClass) {
  EXPECT_EQ(JetColumnType(Column(u"c", GetParam().type, GetParam().size)), GetParam().expected);
}

// Type 202 with a size of 255 or less becomes varChar of that size, while 256 becomes LongText.
// Types 203 and 204 are always LongText. Types not listed fall back to "varChar (255)", with a
// space before the parenthesis.
INSTANTIATE_TEST_SUITE_P(Classes, JetColumnTypeTest,
                         ::testing::Values(TypeCase{3, 8, u"Integer"}, TypeCase{2, 0, u"Integer"},
                                           TypeCase{5, 8, u"Double"}, TypeCase{131, 0, u"Double"},
                                           TypeCase{6, 8, u"money"}, TypeCase{7, 0, u"datetime"},
                                           TypeCase{135, 8, u"datetime"}, TypeCase{20, 8, u"datetime"},
                                           TypeCase{11, 2, u"bit"}, TypeCase{202, 255, u"varChar(255)"},
                                           TypeCase{202, 1, u"varChar(1)"}, TypeCase{202, 256, u"LongText"},
                                           TypeCase{203, 0, u"LongText"}, TypeCase{204, 0, u"LongText"},
                                           TypeCase{129, 10, u"varChar (255)"}, TypeCase{0, 0, u"varChar (255)"}));

struct CellCase {
  const char* what;
  Variant value;
  int32_t type;
  int32_t size;
  const char16_t* nullString;
  const char16_t* expected;
};

// Combines the locale fixture with the parameter list, so every cell case runs under the comma
// locale.
class JetCellTest : public CommaLocale, public ::testing::WithParamInterface<CellCase> {};

TEST_P(JetCellTest, EncodesTheValue) {
  const CellCase& c = GetParam();
  EXPECT_EQ(U8(EncodeJetCell(c.value, Column(u"c", c.type, c.size), c.nullString)), U8(c.expected)) << c.what;
}

const double kBirthday = platform::EncodeDateTime(1970, 10, 23, 14, 5, 9);

// A missing value is always "null" whatever the null text. Text equal to the null text stays bare
// when it reads as null in any case, but "N/A" is quoted. Type 202 is cut to 3 characters before
// quoting, and empty text gives null. Two empty array items join to a lone CRLF, which is quoted
// in a text column but null in type 129. A date of 0.5 gives null. A double keeps 8 decimals, and
// currency 123400 gives 12.3400. Binary becomes uppercase hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    Values, JetCellTest,
    ::testing::Values(
        CellCase{"missing value, whatever the null text", Variant(), 202, 255, u"NIL", u"null"},
        CellCase{"text equal to the null text stays bare", Variant::Text(u"null"), 202, 255, u"null", u"null"},
        CellCase{"text equal to the null text, any case", Variant::Text(u"NULL"), 203, 0, u"NULL", u"NULL"},
        CellCase{"a null text that statements cannot read bare is quoted", Variant::Text(u"N/A"), 202, 255, u"N/A",
                 u"'N/A'"},
        CellCase{"202 cut to its size before quoting", Variant::Text(u"abcdef"), 202, 3, u"null", u"'abc'"},
        CellCase{"203 not cut", Variant::Text(u"abcdef"), 203, 3, u"null", u"'abcdef'"},
        CellCase{"apostrophes doubled", Variant::Text(u"O'Brien"), 202, 255, u"null", u"'O''Brien'"},
        CellCase{"empty text", Variant::Text(u""), 202, 255, u"null", u"null"},
        CellCase{"a lone line break in a text column is quoted first",
                 Variant::Array(mapi::VT_BSTR, {Variant::Text(u""), Variant::Text(u"")}), 202, 255, u"null",
                 u"'\r\n'"},
        CellCase{"a lone line break elsewhere is null",
                 Variant::Array(mapi::VT_BSTR, {Variant::Text(u""), Variant::Text(u"")}), 129, 0, u"null", u"null"},
        CellCase{"multi-valued text joined by line breaks",
                 Variant::Array(mapi::VT_BSTR, {Variant::Text(u"Friends"), Variant::Text(u"Work")}), 202, 255,
                 u"null", u"'Friends\r\nWork'"},
        CellCase{"date-time", Variant::Date(kBirthday), 7, 0, u"null", u"'1970-10-23 14:05:09'"},
        CellCase{"date before 1899-12-31", Variant::Date(0.5), 7, 0, u"null", u"null"},
        CellCase{"true", Variant::Bool(true), 11, 2, u"null", u"-1"},
        CellCase{"false", Variant::Bool(false), 11, 2, u"null", u"0"},
        CellCase{"double with a point under any locale", Variant::R8(1234.5), 5, 8, u"null", u"1234.50000000"},
        CellCase{"currency", Variant::Currency(123400), 6, 8, u"null", u"12.3400"},
        CellCase{"integer", Variant::I4(-42), 3, 8, u"null", u"-42"},
        CellCase{"text in a column of another type is quoted", Variant::Text(u"x y"), 129, 0, u"null", u"'x y'"},
        CellCase{"binary as hexadecimal text", Variant::Array(mapi::VT_UI1, {Variant::Byte(0x0A), Variant::Byte(0xFF)}),
                 204, 0, u"null", u"'0AFF'"}));

}  // namespace
}  // namespace exporting
