/*
 * Runs the CSV and SQL-script exporter end to end on rows taken from a vector and compares the
 * bytes it writes, then tests its parts one by one: the CREATE TABLE text, table names derived
 * from file names, single-cell encoding, and the settings derived from the options.
 * ExportSeparatedValues takes options, columns, a row source, the SQL switch and RunHooks. The
 * hooks choose console or wizard behaviour, set the ANSI code page, and supply a per-row yield
 * that can stop the run. A run can write values back into the options, such as a default date
 * format or a derived table name.
 */
#include <stdexcept>

#include "ExportTestSupport.h"
#include "export/OutputFile.h"
#include "export/SeparatedValues.h"
#include "platform/Picture.h"

namespace {

using contact::Row;
using exporting::ExportOptions;
using exporting::Program;
using exporting::RunHooks;
using exporting::testing::Column;
using exporting::testing::ReadBytes;
using exporting::testing::ScratchDir;
using exporting::testing::VectorRowSource;
using mapi::Variant;

// The shared columns are a text of width 255, an unsized date, and an unsized column of type 203.
const contact::TContactItem kDisplayName = Column(u"DisplayName", 202, 255);
const contact::TContactItem kBirthday = Column(u"Birthday", 7, 0);
const contact::TContactItem kNotes = Column(u"Notes", 203, 0);
const contact::FieldList kColumns = {&kDisplayName, &kBirthday, &kNotes};

const double kSample = platform::EncodeDateTime(2014, 10, 23, 8, 42, 57);

// The name needs its quote doubled, and the empty date and notes show both empty forms: nothing
// for a date, null for text.
Row OBrien() { return {Variant::Text(u"O'Brien"), Variant(), Variant()}; }

// Fixing the code page at 1252 makes the narrow output identical on every machine.
RunHooks Ansi1252(Program program = Program::Console) {
  RunHooks hooks;
  hooks.program = program;
  hooks.ansiCodePage = 1252;
  return hooks;
}

// The wide file's bytes for an ASCII text.
std::string Utf16Bytes(const std::string& ascii) {
  // A byte order mark, then each ASCII byte followed by a zero high byte; this holds only for
  // 7-bit input.
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

class SeparatedValuesFileTest : public ::testing::Test {
 protected:
  std::string Run(ExportOptions& options, std::vector<Row> rows, bool sqlMode,
                  const contact::FieldList& columns = kColumns, const RunHooks& hooks = Ansi1252()) {
    // The file name matters, because in SQL mode with no table name set, the name CONTACTS is
    // derived from contacts.sql.
    options.ExportFileName = dir.File(sqlMode ? "contacts.sql" : "contacts.csv");
    VectorRowSource source(std::move(rows));
    exporting::ExportSeparatedValues(options, columns, source, sqlMode, hooks);
    return ReadBytes(options.ExportFileName);
  }

  // Statements end in ;, a CREATE TABLE comes before the inserts, and a COMMIT closes the script.
  static ExportOptions SqlExampleOptions() {
    ExportOptions options;
    options.SQLStatementTerm = u";";
    options.SQLCommitStatement = u"COMMIT";
    options.SQLCreateTable = true;
    options.SQLCommitAfterScript = true;
    return options;
  }

  ScratchDir dir;
};

// The header is the bracketed column list. Text is quoted with ' and its quotes are doubled, the
// empty date prints nothing and the empty notes print null.
TEST_F(SeparatedValuesFileTest, CsvExample) {
  ExportOptions options;
  EXPECT_EQ(Run(options, {OBrien()}, false),
            "[DisplayName],[Birthday],[Notes]\r\n"
            "'O''Brien',,null\r\n");
}

// The date takes the default WideDateTimeFormat, which is stored back into the options. The line
// break stays inside the quotes, the multiple values share one pair of quotes joined by |, and ë
// is a single byte in 1252.
TEST_F(SeparatedValuesFileTest, CsvValuesInTheDisplayStyle) {
  ExportOptions options;
  options.BooleanTrue = u"Ja";
  const contact::TContactItem married = Column(u"Married", 11, 2);
  const contact::TContactItem categories = Column(u"Categories", 202, 255);
  const Row row = {Variant::Text(u"Zoë"), Variant::Date(kSample), Variant::Text(u"line 1\r\nline 2"),
                   Variant::Bool(true),
                   Variant::Array(mapi::VT_BSTR, {Variant::Text(u"A"), Variant::Text(u"B")})};
  EXPECT_EQ(Run(options, {row}, false, {&kDisplayName, &kBirthday, &kNotes, &married, &categories}),
            "[DisplayName],[Birthday],[Notes],[Married],[Categories]\r\n"
            "'Zo\xEB',23.10.2014 08:42:57,'line 1\r\nline 2',Ja,'A|B'\r\n");
  EXPECT_EQ(options.WideDateTimeFormat, u"dd/mm/yyyy hh:nn:ss");  // the locale default, kept
}

// The console program uses both separators whole, even when they are several characters long.
TEST_F(SeparatedValuesFileTest, ConsoleSeparatorsOfSeveralCharacters) {
  ExportOptions options;
  options.CSVComma = u"::";
  options.WideMultyValue = u" / ";
  const contact::TContactItem categories = Column(u"Categories", 202, 255);
  const Row row = {Variant::Text(u"Ann"),
                   Variant::Array(mapi::VT_BSTR, {Variant::Text(u"A"), Variant::Text(u"B")})};
  EXPECT_EQ(Run(options, {row}, false, {&kDisplayName, &categories}),
            "[DisplayName]::[Categories]\r\n"
            "'Ann'::'A / B'\r\n");
}

// The wizard takes the first non-blank character of each separator and falls back to | when the
// multi-value separator is empty.
TEST_F(SeparatedValuesFileTest, WizardUsesTheFirstCharacterOfItsSeparators) {
  ExportOptions options;
  options.CSVComma = u" ;; ";
  options.WideMultyValue = u"";
  const contact::TContactItem categories = Column(u"Categories", 202, 255);
  const Row row = {Variant::Text(u"Ann"),
                   Variant::Array(mapi::VT_BSTR, {Variant::Text(u"A"), Variant::Text(u"B")})};
  EXPECT_EQ(Run(options, {row}, false, {&kDisplayName, &categories}, Ansi1252(Program::Wizard)),
            "[DisplayName];[Categories]\r\n"
            "'Ann';'A|B'\r\n");
}

// Even with no rows the header is written, in either encoding.
TEST_F(SeparatedValuesFileTest, EmptyFolderGivesTheHeaderOnly) {
  ExportOptions options;
  EXPECT_EQ(Run(options, {}, false), "[DisplayName],[Birthday],[Notes]\r\n");
  options.isWide = true;
  EXPECT_EQ(Run(options, {}, false), Utf16Bytes("[DisplayName],[Birthday],[Notes]\r\n"));
}

TEST_F(SeparatedValuesFileTest, WideCsv) {
  ExportOptions options;
  options.isWide = true;
  EXPECT_EQ(Run(options, {OBrien()}, false),
            Utf16Bytes("[DisplayName],[Birthday],[Notes]\r\n'O''Brien',,null\r\n"));
}

// yieldAfterRow runs after each row, and returning true stops the export. Here it stops after the
// second row, so the third is never written, yet the closing COMMIT still appears, with no line
// break after it.
TEST_F(SeparatedValuesFileTest, AStopLeavesTheRowsWrittenSoFar) {
  ExportOptions options = SqlExampleOptions();
  options.SQLCreateTable = false;
  RunHooks hooks = Ansi1252(Program::Wizard);
  int yields = 0;
  hooks.yieldAfterRow = [&yields] { return ++yields == 2; };
  const std::string script = Run(options, {OBrien(), OBrien(), OBrien()}, true, kColumns, hooks);
  EXPECT_EQ(yields, 2);
  EXPECT_EQ(script,
            "INSERT INTO [CONTACTS] ([DisplayName],[Birthday],[Notes])\r\n"
            "VALUES ('O''Brien',null,null);\r\n\r\n"
            "INSERT INTO [CONTACTS] ([DisplayName],[Birthday],[Notes])\r\n"
            "VALUES ('O''Brien',null,null);\r\n\r\n"
            "COMMIT;");  // the trailer is still written
}

// Rows from a reader that fails after some rows, as a MAPI error would.
class FailingRowSource : public contact::RowSource {
 public:
  // Hands out goodRows copies of OBrien and throws on the next read; the throw comes before the
  // increment, so RowCounter stays at goodRows.
  explicit FailingRowSource(int goodRows) : FGoodRows(goodRows) {}
  std::optional<Row> ReadNextRow() override {
    if (FCounter == FGoodRows) throw std::runtime_error("store went away");
    ++FCounter;
    return OBrien();
  }
  int32_t RowCounter() const override { return FCounter; }

 private:
  int FGoodRows;
  int32_t FCounter = 0;
};

// The exception passes through unchanged, and the header and both rows read before it are already
// in the file.
TEST_F(SeparatedValuesFileTest, AnErrorKeepsTheLinesAlreadyMade) {
  ExportOptions options;
  options.ExportFileName = dir.File("broken.csv");
  FailingRowSource source(2);
  EXPECT_THROW(exporting::ExportSeparatedValues(options, kColumns, source, false, Ansi1252()),
               std::runtime_error);
  EXPECT_EQ(ReadBytes(options.ExportFileName),
            "[DisplayName],[Birthday],[Notes]\r\n"
            "'O''Brien',,null\r\n"
            "'O''Brien',,null\r\n");
}

// A short row is refused with both counts named rather than padded.
TEST_F(SeparatedValuesFileTest, ARowOfTheWrongWidthIsAnError) {
  ExportOptions options;
  try {
    Run(options, {{Variant::Text(u"only one")}}, false);
    FAIL() << "no error";
  } catch (const exporting::EExportError& error) {
    EXPECT_EQ(error.Message(), u"The row has 1 values for 3 columns");
  }
}

// Creating the file fails before any read, so the counter stays at zero; no hooks are passed, so
// the defaults apply.
TEST_F(SeparatedValuesFileTest, AFileThatCannotBeCreated) {
  ExportOptions options;
  options.ExportFileName = dir.File("no/such/folder.csv");
  VectorRowSource source({OBrien()});
  EXPECT_THROW(exporting::ExportSeparatedValues(options, kColumns, source, false), exporting::EFCreateError);
  EXPECT_EQ(source.RowCounter(), 0);
}

// CREATE TABLE puts one column on each line and is followed by COMMIT. Each row becomes a two-line
// INSERT plus a blank line, empty values become null, and the final COMMIT has no line break. The
// 255-wide text maps to char varying(255) and the unsized 203 column to char varying(8000).
TEST_F(SeparatedValuesFileTest, SqlExample) {
  ExportOptions options = SqlExampleOptions();
  EXPECT_EQ(Run(options, {OBrien()}, true),
            "CREATE TABLE [CONTACTS] ([DisplayName] char varying(255),\r\n"
            "[Birthday] datetime,\r\n"
            "[Notes] char varying(8000));\r\n"
            "COMMIT;\r\n"
            "\r\n"
            "INSERT INTO [CONTACTS] ([DisplayName],[Birthday],[Notes])\r\n"
            "VALUES ('O''Brien',null,null);\r\n"
            "\r\n"
            "COMMIT;");
  EXPECT_EQ(options.SQLTableName, u"CONTACTS");  // kept for the wizard
}

// With a count of 2, a COMMIT follows rows 2 and 4 and none follows row 5, since
// SQLCommitAfterScript is off. No terminator is set, so statements end bare.
TEST_F(SeparatedValuesFileTest, SqlCommitEverySecondRow) {
  ExportOptions options;
  options.SQLTableName = u"T";
  options.SQLCommitStatement = u"COMMIT";
  options.SQLCommitRecCount = 2;
  options.SQLCommitAfterScript = false;
  std::vector<Row> rows;
  for (const char16_t* name : {u"1", u"2", u"3", u"4", u"5"}) rows.push_back({Variant::Text(name)});
  EXPECT_EQ(Run(options, rows, true, {&kDisplayName}),
            "INSERT INTO [T] ([DisplayName])\r\nVALUES ('1')\r\n\r\n"
            "INSERT INTO [T] ([DisplayName])\r\nVALUES ('2')\r\nCOMMIT\r\n\r\n"
            "INSERT INTO [T] ([DisplayName])\r\nVALUES ('3')\r\n\r\n"
            "INSERT INTO [T] ([DisplayName])\r\nVALUES ('4')\r\nCOMMIT\r\n\r\n"
            "INSERT INTO [T] ([DisplayName])\r\nVALUES ('5')\r\n\r\n");
}

// A commit count of zero or below writes no intermediate COMMIT lines at all.
TEST_F(SeparatedValuesFileTest, SqlNoCommitLinesForZeroOrNegativeCounts) {
  for (int count : {0, -1}) {
    ExportOptions options;
    options.SQLTableName = u"T";
    options.SQLCommitStatement = u"COMMIT";
    options.SQLCommitRecCount = count;
    options.SQLCommitAfterScript = false;
    EXPECT_EQ(Run(options, {{Variant::Text(u"1")}, {Variant::Text(u"2")}}, true, {&kDisplayName}),
              "INSERT INTO [T] ([DisplayName])\r\nVALUES ('1')\r\n\r\n"
              "INSERT INTO [T] ([DisplayName])\r\nVALUES ('2')\r\n\r\n")
        << count;
  }
}

// An empty script keeps only the CREATE TABLE block and its COMMIT, and the COMMIT after the
// script is dropped; without CREATE TABLE the file is empty.
TEST_F(SeparatedValuesFileTest, SqlEmptyFolder) {
  ExportOptions options = SqlExampleOptions();
  EXPECT_EQ(Run(options, {}, true, {&kDisplayName}),
            "CREATE TABLE [CONTACTS] ([DisplayName] char varying(255));\r\nCOMMIT;\r\n\r\n");
  options.SQLCreateTable = false;
  EXPECT_EQ(Run(options, {}, true, {&kDisplayName}), "");
}

// A file named only .sql gives an empty table name, which is still bracketed; CREATE TABLE is
// skipped even though it was asked for, and the empty terminator leaves everything bare.
TEST_F(SeparatedValuesFileTest, SqlWithoutATableName) {
  ExportOptions options = SqlExampleOptions();
  options.SQLStatementTerm.clear();
  options.ExportFileName = dir.File(".sql");
  VectorRowSource source({{Variant::Text(u"x")}});
  exporting::ExportSeparatedValues(options, {&kDisplayName}, source, true, Ansi1252());
  EXPECT_EQ(ReadBytes(options.ExportFileName),
            "INSERT INTO [] ([DisplayName])\r\nVALUES ('x')\r\n\r\nCOMMIT");
}

// Here CSVComma separates the column names and the values as well. With quoting off, text stays
// bare and is not cut to its size of 2. Dates keep quotes in ISO form, true prints as -1, doubles
// get 8 decimals, and currency gets 4, so 30000 becomes 3.0000.
TEST_F(SeparatedValuesFileTest, SqlLiteralValuesSeparatorAndNoQuotes) {
  ExportOptions options;
  options.SQLTableName = u"T";
  options.CSVComma = u";";
  options.UseCSVQuote = false;
  const contact::TContactItem shortText = Column(u"Initials", 202, 2);
  const contact::TContactItem flag = Column(u"Flag", 11, 2);
  const contact::TContactItem amount = Column(u"Amount", 5, 8);
  const contact::TContactItem money = Column(u"Money", 6, 8);
  const Row row = {Variant::Text(u"ABC"), Variant::Date(kSample), Variant::Bool(true), Variant::R8(2.5),
                   Variant::Currency(30000)};
  EXPECT_EQ(Run(options, {row}, true, {&shortText, &kBirthday, &flag, &amount, &money}),
            "INSERT INTO [T] ([Initials];[Birthday];[Flag];[Amount];[Money])\r\n"
            "VALUES (ABC;'2014-10-23 08:42:57';-1;2.50000000;3.0000)\r\n\r\n");
}

// The unknown type 20 becomes char varying(1024) whatever its size. The national flag prefixes
// each text type and lowers the unsized 203 width from 8000 to 4000, and with no terminator set
// the statement ends in three line breaks.
TEST(CreateTableStatementTest, ColumnTypes) {
  ExportOptions options;
  options.SQLTableName = u"T";
  const contact::TContactItem integer = Column(u"I", 3, 8);
  const contact::TContactItem floating = Column(u"F", 5, 8);
  const contact::TContactItem currency = Column(u"C", 6, 8);
  const contact::TContactItem stamp = Column(u"S", 135, 8);
  const contact::TContactItem flag = Column(u"B", 11, 2);
  const contact::TContactItem big = Column(u"L", 20, 8);
  const contact::FieldList columns = {&integer, &floating, &currency, &stamp, &flag, &big, &kNotes};
  EXPECT_EQ(exporting::CreateTableStatement(options, columns, false),
            u"CREATE TABLE [T] ([I] integer,\r\n[F] float,\r\n[C] money,\r\n[S] datetime,\r\n[B] bit,\r\n"
            u"[L] char varying(1024),\r\n[Notes] char varying(8000))\r\n\r\n\r\n");
  EXPECT_EQ(exporting::CreateTableStatement(options, {&kDisplayName, &kNotes}, true),
            u"CREATE TABLE [T] ([DisplayName] national char varying(255),\r\n"
            u"[Notes] national char varying(4000))\r\n\r\n\r\n");
}

// The last extension is dropped and the rest is upper-cased, non-ASCII letters included; either
// kind of slash separates folders, and a bare extension or an empty path gives an empty name.
TEST(DerivedSqlTableNameTest, FileNameWithoutExtensionInUpperCase) {
  const struct {
    const char16_t* path;
    const char16_t* name;
  } cases[] = {
      {u"/home/ann/contacts.sql", u"CONTACTS"},
      {u"C:\\Export\\contacts.sql", u"CONTACTS"},
      {u"my.contacts.sql", u"MY.CONTACTS"},
      {u"/tmp/kontakte_ä", u"KONTAKTE_Ä"},
      {u"/tmp/.sql", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(exporting::DerivedSqlTableName(c.path), std::u16string(c.name));
}

struct CellCase {
  const char* name;
  Variant value;
  const contact::TContactItem* column;
  const char16_t* expected;
};

// Boolean texts are applied once at set-up. Each Check fills the default date format and then
// derives console settings, so options changed between Checks take effect at the next one.
class EncodeCellTest : public ::testing::Test {
 protected:
  void SetUp() override { exporting::ApplyBooleanTexts(options); }
  exporting::SeparatedValuesSettings Settings(bool sqlMode) {
    exporting::ApplyDefaultDateTimeFormat(options);
    return exporting::DeriveSeparatedValuesSettings(options, sqlMode, Program::Console);
  }
  void Check(const std::vector<CellCase>& cases, bool sqlMode) {
    const exporting::SeparatedValuesSettings settings = Settings(sqlMode);
    for (const CellCase& c : cases)
      EXPECT_EQ(exporting::EncodeCell(c.value, *c.column, settings), std::u16string(c.expected)) << c.name;
  }
  ExportOptions options;
};

const contact::TContactItem kShort = Column(u"Short", 202, 5);
const contact::TContactItem kUnsized = Column(u"Unsized", 202, 0);
const contact::TContactItem kBinary = Column(u"Binary", 204, 0);
const contact::TContactItem kFlag = Column(u"Flag", 11, 2);

const Variant kBytes = Variant::Array(mapi::VT_UI1, {Variant::Byte(0x0A), Variant::Byte(0xFF)});

// A value below 1, before 1899-12-31, is null. Quoted text is cut to the column size without
// splitting a surrogate pair, empty text and lower-case null both print null, binary becomes
// upper-case hex, and false defaults to False.
TEST_F(EncodeCellTest, TextMode) {
  Check({{"empty date", Variant(), &kBirthday, u""},
         {"empty text", Variant(), &kDisplayName, u"null"},
         {"empty memo", Variant(), &kNotes, u"null"},
         {"date before 1899-12-31", Variant::Date(0.5), &kBirthday, u"null"},
         {"long text is cut", Variant::Text(u"Abcdefgh"), &kShort, u"'Abcde'"},
         {"cut keeps surrogate pairs", Variant::Text(u"Abcd\U0001F600"), &kShort, u"'Abcd'"},
         {"unsized text is not cut", Variant::Text(u"Abcdefgh"), &kUnsized, u"'Abcdefgh'"},
         {"memo is not cut", Variant::Text(u"Abcdefgh"), &kNotes, u"'Abcdefgh'"},
         {"null text unquoted", Variant::Text(u"null"), &kDisplayName, u"null"},
         {"NULL text quoted", Variant::Text(u"NULL"), &kDisplayName, u"'NULL'"},
         {"quote doubled", Variant::Text(u"O'Brien"), &kDisplayName, u"'O''Brien'"},
         {"empty text", Variant::Text(u""), &kDisplayName, u"null"},
         {"line break only", Variant::Text(u"\r\n"), &kNotes, u"'\r\n'"},
         {"multi-valued text quoted once", Variant::Array(mapi::VT_BSTR, {Variant::Text(u"A"), Variant::Text(u"B")}),
          &kDisplayName, u"'A|B'"},
         {"empty array", Variant::Array(mapi::VT_BSTR, {}), &kDisplayName, u"null"},
         {"binary", kBytes, &kBinary, u"'0AFF'"},
         {"boolean", Variant::Bool(false), &kFlag, u"False"}},
        false);
}

// A quote setting that is all blanks switches quoting off; text is then not cut and a lone line
// break becomes null. Otherwise the first non-blank character is the quote and is doubled inside
// the text.
TEST_F(EncodeCellTest, TextModeWithoutQuoting) {
  options.CSVQuote = u"  ";  // blank: no quote character, whatever UseCSVQuote says
  Check({{"long text whole", Variant::Text(u"Abcdefgh"), &kShort, u"Abcdefgh"},
         {"line break only", Variant::Text(u"\r\n"), &kNotes, u"null"},
         {"binary", kBytes, &kBinary, u"0AFF"}},
        false);
  options.CSVQuote = u" \" ";
  Check({{"first character counts", Variant::Text(u"say \"hi\""), &kDisplayName, u"\"say \"\"hi\"\"\""}}, false);
}

// In SQL mode every empty value is null, dates keep their quotes even with quoting off, text stays
// bare with its quote single, and true prints as -1.
TEST_F(EncodeCellTest, SqlMode) {
  options.UseCSVQuote = false;
  Check({{"empty date", Variant(), &kBirthday, u"null"},
         {"empty flag", Variant(), &kFlag, u"null"},
         {"date quoted anyway", Variant::Date(kSample), &kBirthday, u"'2014-10-23 08:42:57'"},
         {"date before 1899-12-31", Variant::Date(0.99), &kBirthday, u"null"},
         {"text unquoted", Variant::Text(u"O'Brien"), &kDisplayName, u"O'Brien"},
         {"boolean", Variant::Bool(true), &kFlag, u"-1"}},
        true);
}

// The console takes the separators as given, even empty ones. The wizard falls back to a comma and
// takes the first non-blank character of the multi-value separator. In SQL mode, UseCSVQuote off
// turns quoting off and selects the literal style.
TEST(SeparatedValuesSettingsTest, ConsoleAndWizard) {
  ExportOptions options;
  options.CSVComma = u"";
  options.WideMultyValue = u" ## ";
  const auto console = exporting::DeriveSeparatedValuesSettings(options, false, Program::Console);
  EXPECT_EQ(console.separator, u"");
  EXPECT_EQ(console.multiValueSeparator, u" ## ");
  const auto wizard = exporting::DeriveSeparatedValuesSettings(options, false, Program::Wizard);
  EXPECT_EQ(wizard.separator, u",");
  EXPECT_EQ(wizard.multiValueSeparator, u"#");
  options.UseCSVQuote = false;
  EXPECT_FALSE(exporting::DeriveSeparatedValuesSettings(options, true, Program::Console).quoting);
  EXPECT_EQ(exporting::DeriveSeparatedValuesSettings(options, true, Program::Console).style,
            exporting::ValueStyle::Literal);
}

}  // namespace
