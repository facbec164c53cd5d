/*
 * Checks ParseStatement, which turns one CREATE TABLE or INSERT INTO text into a Statement
 * variant, and SameName, its case-blind name comparison. Accepted statements are opened with
 * std::get on the expected alternative, so a statement of the wrong kind throws
 * std::bad_variant_access and fails the test. A refused statement must throw EJetError carrying
 * DB_E_ERRORSINCOMMAND. Its message must contain the given fragment, which names the 1-based
 * character where parsing stopped or says it ran into the end of the text.
 */
#include <gtest/gtest.h>

#include "jet/JetError.h"
#include "jet/Statement.h"
#include "JetTestSupport.h"

namespace jet {
namespace {

using testing::U16;
using testing::U8;

TEST(StatementTest, CreateTableReadsEveryColumnType) {
  // The type names mix upper and lower case. The last two columns put blanks before the size
  // parentheses and around the size inside them, and both forms must still be accepted.
  const Statement parsed = ParseStatement(
      u"CREATE TABLE [My Contacts] ([A] Integer,[B] Double,[C] money,[D] datetime,[E] bit,"
      u"[F] varChar(255),[G] LongText,[H] varChar (255),[I] VARCHAR ( 7 ))");
  const auto& create = std::get<CreateTableStatement>(parsed);
  EXPECT_EQ(create.table, u"My Contacts");
  const std::vector<std::pair<ColumnKind, int32_t>> expected = {
      {ColumnKind::Integer, 0}, {ColumnKind::Double, 0},    {ColumnKind::Money, 0},
      {ColumnKind::DateTime, 0}, {ColumnKind::Bit, 0},      {ColumnKind::VarChar, 255},
      {ColumnKind::LongText, 0}, {ColumnKind::VarChar, 255}, {ColumnKind::VarChar, 7}};
  ASSERT_EQ(create.columns.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Column names run A to I, built as u'A' plus the index. The index is streamed after the kind
    // and size checks so that a failure shows which column broke.
    EXPECT_EQ(create.columns[i].name, std::u16string(1, static_cast<char16_t>(u'A' + i)));
    EXPECT_EQ(create.columns[i].kind, expected[i].first) << i;
    EXPECT_EQ(create.columns[i].size, expected[i].second) << i;
  }
}

TEST(StatementTest, InsertReadsEveryKindOfValue) {
  // The eight values are a doubled apostrophe inside text, null, a negative and a zero integer, a
  // decimal with trailing zeros, text holding CR LF, an exponent form and an empty text. The
  // statement also ends with a semicolon and a line end, and both must be accepted.
  const Statement parsed = ParseStatement(
      u"INSERT INTO [Contacts] ([a],[b],[c],[d],[e],[f],[g],[h])\r\n"
      u"VALUES ('O''Brien',null,-1,0,12.3400,'line 1\r\nline 2',1E20,'');\r\n");
  const auto& insert = std::get<InsertStatement>(parsed);
  EXPECT_EQ(insert.table, u"Contacts");
  ASSERT_EQ(insert.values.size(), 8u);
  using Kind = Literal::Kind;
  EXPECT_EQ(insert.values[0].kind, Kind::Text);
  EXPECT_EQ(insert.values[0].text, u"O'Brien");
  EXPECT_EQ(insert.values[1].kind, Kind::Null);
  EXPECT_EQ(insert.values[2].kind, Kind::Number);
  EXPECT_TRUE(insert.values[2].integral);
  EXPECT_EQ(insert.values[2].integer, -1);
  EXPECT_EQ(insert.values[3].integer, 0);
  EXPECT_FALSE(insert.values[4].integral);
  EXPECT_DOUBLE_EQ(insert.values[4].number, 12.34);
  // A non-integral number keeps its source text, trailing zeros included, beside the parsed
  // double.
  EXPECT_EQ(insert.values[4].text, u"12.3400");
  EXPECT_EQ(insert.values[5].text, u"line 1\r\nline 2");
  EXPECT_DOUBLE_EQ(insert.values[6].number, 1e20);
  EXPECT_EQ(insert.values[7].kind, Kind::Text);
  EXPECT_EQ(insert.values[7].text, u"");
}

TEST(StatementTest, KeywordsAndNullIgnoreCase) {
  const auto insert = std::get<InsertStatement>(ParseStatement(u"insert into [t] ([a]) values (NULL)"));
  EXPECT_EQ(insert.values[0].kind, Literal::Kind::Null);
  EXPECT_NO_THROW(ParseStatement(u"create table [t] ([a] INTEGER);"));
}

TEST(StatementTest, ANumberBeyondSixtyFourBitsIsNotIntegral) {
  // 99999999999999999999 is above the int64 maximum of 9223372036854775807, so it stays a double,
  // read as 1e20, instead of overflowing.
  const auto insert = std::get<InsertStatement>(ParseStatement(u"INSERT INTO [t] ([a]) VALUES (99999999999999999999)"));
  EXPECT_FALSE(insert.values[0].integral);
  EXPECT_DOUBLE_EQ(insert.values[0].number, 1e20);
}

// One refused statement, paired with a fragment that its error message must contain.
struct RefusedCase {
  const char16_t* statement;
  const char* messagePart;
};

class StatementRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(StatementRefusalTest, RefusesWithACodeAndAClearText) {
  try {
    ParseStatement(GetParam().statement);
    // This line is reached only when ParseStatement returned without throwing.
    FAIL() << "accepted: " << U8(GetParam().statement);
  } catch (const EJetError& error) {
    EXPECT_EQ(error.ErrorCode(), DB_E_ERRORSINCOMMAND);
    EXPECT_NE(U8(error.Message()).find(GetParam().messagePart), std::string::npos) << U8(error.Message());
  }
}

// Positions are counted from 1. In the third case CREATE fills characters 1 to 6 and TABLE fills 8
// to 12, so the unbracketed name starts at 14. The duplicate-field case shows that [a] and [A]
// collide, so column names are compared without case.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatementRefusalTest,
    ::testing::Values(
        RefusedCase{u"DROP TABLE [Contacts]", "Invalid SQL statement: expected CREATE TABLE or INSERT INTO at character 1"},
        RefusedCase{u"", "expected CREATE TABLE or INSERT INTO at the end"},
        RefusedCase{u"CREATE TABLE Contacts ([a] Integer)", "CREATE TABLE statement: expected '[' at character 14"},
        RefusedCase{u"CREATE TABLE [Contacts", "expected ']'"},
        RefusedCase{u"CREATE TABLE [] ([a] Integer)", "a name between the brackets"},
        RefusedCase{u"CREATE TABLE [t] ([a] Text)", "a column type"},
        RefusedCase{u"CREATE TABLE [t] ([a] varChar(0))", "a size from 1 to 255"},
        RefusedCase{u"CREATE TABLE [t] ([a] varChar(256))", "a size from 1 to 255"},
        RefusedCase{u"CREATE TABLE [t] ([a] Integer) garbage", "the end of the statement"},
        RefusedCase{u"CREATE TABLE [t] ([a] Integer,[A] bit)", "Field 'A' already exists in table 't'."},
        RefusedCase{u"CREATE TABLE [t] ([a] Integer); DROP TABLE [t]", "the end of the statement"},
        RefusedCase{u"INSERT INTO [t] ([a]) VALUES ('open", "the closing apostrophe"},
        RefusedCase{u"INSERT INTO [t] ([a]) VALUES (abc)", "a value (null, a number or a text in apostrophes)"},
        RefusedCase{u"INSERT INTO [t] ([a]) VALUES (12abc)", "a separator after the number"},
        RefusedCase{u"INSERT INTO [t] ([a]) VALUES (1.)", "digits after the decimal point"},
        RefusedCase{u"INSERT INTO [t] ([a]) VALUES (-)", "digits"},
        RefusedCase{u"INSERT INTO [t] ([a],[b]) VALUES (1)", "Number of query values and destination fields are not the same."},
        RefusedCase{u"INSERT INTO [t] ([a]) VALUES (1,2)", "Number of query values"},
        RefusedCase{u"INSERT INTO [t] ([a]) VALUES (1); DELETE", "the end of the statement"},
        RefusedCase{u"INSERT [t] ([a]) VALUES (1)", "INSERT INTO statement: expected INTO"}));

TEST(StatementTest, RefusesMoreThan255Columns) {
  std::u16string statement = u"CREATE TABLE [t] (";
  // Builds "[c0] bit" through ",[c255] bit", which is 256 columns, one more than the 255 the
  // parser accepts.
  for (int i = 0; i < 256; ++i) statement += (i ? u",[c" : u"[c") + U16(std::to_string(i)) + u"] bit";
  statement += u")";
  try {
    ParseStatement(statement);
    FAIL();
  } catch (const EJetError& error) {
    EXPECT_EQ(error.Message(), u"Too many fields defined.");
  }
}

TEST(StatementTest, NamesCompareWithoutCase) {
  EXPECT_TRUE(SameName(u"Contacts", u"CONTACTS"));
  // Case folding has to cover letters outside ASCII, here Ä and ä, and not only A to Z.
  EXPECT_TRUE(SameName(u"Kontakte Ä", u"kontakte ä"));
  EXPECT_FALSE(SameName(u"Contacts", u"Contact"));
}

}  // namespace
}  // namespace jet
