/*
 * End-to-end tests of ExportJet writing contact rows into an SQLite-backed database file or an xls
 * workbook. Each test builds ExportOptions and a row source, runs the export through RunExport,
 * which collects the log lines, and then reads the result back independently with the sqlite3
 * library or the workbook reader. The cases cover file creation, table-name collisions, large row
 * counts, foreign files, failed CREATE TABLE statements, and rows of the wrong type. Console and
 * wizard runs differ in how errors are reported and in whether a passed-in connection is closed
 * afterwards.
 */
#include <gtest/gtest.h>

#include <regex>

#include "export/JetWriter.h"
#include "jet/Connection.h"
#include "jet/JetError.h"
#include "JetTestSupport.h"
#include "platform/Picture.h"

namespace jet {
namespace {

using exporting::ExportOptions;
using exporting::ExportType;
using exporting::Program;
using exporting::RunHooks;
using mapi::Variant;
using testing::Column;
using testing::DbValue;
using testing::QueryDatabase;
using testing::U16;
using testing::U8;

// One column for each type class the export maps. fields holds pointers into this object's own
// columns, so a Folder must be used where it was built.
struct Folder {
  std::vector<contact::TContactItem> columns{Column(u"DisplayName", 202, 255), Column(u"Birthday", 7, 0),
                                             Column(u"Notes", 203, 0),         Column(u"Private", 11, 2),
                                             Column(u"Salary", 6, 8),          Column(u"Weight", 5, 8),
                                             Column(u"Children", 3, 8)};
  contact::FieldList fields = testing::Fields(columns);
  // The first row fills every column, with a two-item text array for Notes. The second row has
  // empty variants, the text "null", and zero values.
  std::vector<contact::Row> rows{
      {Variant::Text(u"O'Brien, Ann"), Variant::Date(platform::EncodeDateTime(1970, 10, 23)),
       Variant::Array(mapi::VT_BSTR, {Variant::Text(u"Friends"), Variant::Text(u"Work")}), Variant::Bool(true),
       Variant::Currency(12345600), Variant::R8(72.5), Variant::I4(2)},
      {Variant::Text(u"Zoë Jürgens — 東京 😀"), Variant(), Variant::Text(u"null"), Variant::Bool(false), Variant(),
       Variant::R8(-0.25), Variant::I2(0)},
  };
};

// The values as SQLite reads them back. The array is joined with CRLF and true is stored as -1.
// Currency 12345600 becomes 1234.56, a scale of 10000. Empty variants and the text "null" both
// become NULL.
const std::vector<std::vector<DbValue>> kExpectedRows = {
    {{"text", "O'Brien, Ann"}, {"text", "1970-10-23 00:00:00"}, {"text", "Friends\r\nWork"}, {"integer", "-1"},
     {"real", "1234.56"}, {"real", "72.5"}, {"integer", "2"}},
    {{"text", "Zoë Jürgens — 東京 😀"}, {"null", ""}, {"null", ""}, {"integer", "0"}, {"null", ""},
     {"real", "-0.25"}, {"integer", "0"}},
};

ExportOptions DatabaseOptions(const std::u16string& file, const std::u16string& table) {
  ExportOptions options;
  options.ExportType = static_cast<int32_t>(ExportType::Access);
  options.ExportFileName = file;
  options.ExcelTableName = table;
  return options;
}

// Each log line is converted to UTF-8 and kept in order. program, connection and yield are handed
// to ExportJet through the hooks unchanged.
std::vector<std::string> RunExport(ExportOptions& options, const contact::FieldList& fields, contact::RowSource& rows,
                                   Program program = Program::Console, TJetConnection* connection = nullptr,
                                   std::function<bool()> yield = nullptr) {
  std::vector<std::string> lines;
  RunHooks hooks;
  hooks.program = program;
  hooks.yieldAfterRow = std::move(yield);
  exporting::ExportJet(options, fields, rows, hooks,
                       [&lines](const std::u16string& line) { lines.push_back(U8(line)); }, connection);
  return lines;
}

TEST(DatabaseTest, TheConsoleCreatesAMissingDatabaseAndFillsTheTable) {
  testing::ScratchDir dir;
  Folder folder;
  testing::VectorRowSource rows(folder.rows);
  ExportOptions options = DatabaseOptions(dir.File("contacts.mdb"), u"Contacts");
  EXPECT_EQ(RunExport(options, folder.fields, rows),
            (std::vector<std::string>{"", "Exporting to table/sheet: Contacts", ""}));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.Path("contacts.mdb")).substr(0, 16), std::string("SQLite format 3\0", 16));
  // The stored CREATE statement shows the column type chosen for each column type code.
  EXPECT_EQ(QueryDatabase(dir.Path("contacts.mdb"), "SELECT sql FROM sqlite_master WHERE name = 'Contacts'"),
            (std::vector<std::vector<DbValue>>{{{"text",
                                                 "CREATE TABLE [Contacts] ([DisplayName] varChar(255),[Birthday] "
                                                 "datetime,[Notes] LongText,[Private] bit,[Salary] money,[Weight] "
                                                 "Double,[Children] Integer)"}}}));
  EXPECT_EQ(QueryDatabase(dir.Path("contacts.mdb"), "SELECT * FROM Contacts ORDER BY rowid"), kExpectedRows);
}

TEST(DatabaseTest, AnExistingDatabaseKeepsItsTablesAndATakenNameIsMadeUnique) {
  // Each of these extensions is treated as a database. Because Contacts is taken, the new table
  // gets "_" plus 17 digits from the real clock, and the old row must survive.
  for (const char* file : {"old.mdb", "old.sqlite", "old.sqlite3", "old.db"}) {
    testing::ScratchDir dir;
    const std::string path = dir.Path(file);
    CreateAccessDatabase(U16(path));
    testing::ExecDatabase(path, "CREATE TABLE Contacts (Name text, Born datetime); "
                                "INSERT INTO Contacts VALUES ('Kept', '1999-12-31 23:59:59');");
    Folder folder;
    testing::VectorRowSource rows(folder.rows);
    ExportOptions options = DatabaseOptions(U16(path), u"Contacts");
    RunExport(options, folder.fields, rows);
    const std::string table = U8(options.ExcelTableName);
    EXPECT_TRUE(std::regex_match(table, std::regex("Contacts_[0-9]{17}"))) << table;
    EXPECT_EQ(QueryDatabase(path, "SELECT * FROM Contacts"),
              (std::vector<std::vector<DbValue>>{{{"text", "Kept"}, {"text", "1999-12-31 23:59:59"}}}));
    EXPECT_EQ(QueryDatabase(path, "SELECT * FROM [" + table + "] ORDER BY rowid"), kExpectedRows) << file;
  }
}

TEST(DatabaseTest, ManyRowsGoInTransactionsAndAllArrive) {
  testing::ScratchDir dir;
  const contact::TContactItem number = Column(u"Number", 3, 8), name = Column(u"Name", 202, 255);
  const contact::FieldList fields{&number, &name};
  testing::GeneratedRowSource rows(25001, [](int32_t i) {
    return contact::Row{Variant::I4(i), Variant::Text(u"Name " + U16(std::to_string(i)))};
  });
  ExportOptions options = DatabaseOptions(dir.File("many.db"), u"Numbers");
  RunExport(options, fields, rows);
  // The numbers 0..25000 sum to 25000 × 25001 / 2 = 312512500. max(Name) compares text, so "Name
  // 9999" beats "Name 25000".
  EXPECT_EQ(QueryDatabase(dir.Path("many.db"), "SELECT count(*), sum(Number), max(Name) FROM Numbers"),
            (std::vector<std::vector<DbValue>>{{{"integer", "25001"}, {"integer", "312512500"}, {"text", "Name 9999"}}}));
}

TEST(DatabaseTest, AFileThatIsNoDatabaseIsRefusedUntouched) {
  testing::ScratchDir dir;
  // A file without the SQLite header must be refused, with the message naming the path, and its
  // bytes compared unchanged afterwards.
  testsupport::WriteFileBytes(dir.Path("real-access.mdb"), std::string("\x00\x01\x00\x00Standard Jet DB\x00", 20));
  const std::string before = testsupport::ReadFileBytes(dir.Path("real-access.mdb"));
  Folder folder;
  testing::VectorRowSource rows(folder.rows);
  ExportOptions options = DatabaseOptions(dir.File("real-access.mdb"), u"Contacts");
  try {
    RunExport(options, folder.fields, rows);
    FAIL();
  } catch (const EJetError& error) {
    EXPECT_EQ(U8(error.Message()), "Unrecognized database format '" + dir.Path("real-access.mdb") + "'.");
  }
  EXPECT_EQ(testsupport::ReadFileBytes(dir.Path("real-access.mdb")), before);
}

TEST(DatabaseTest, TheConsoleReportsAFailedCreateTableAndGoesOn) {
  testing::ScratchDir dir;
  Folder folder;
  testing::VectorRowSource rows(folder.rows);
  // The ']' in the name breaks the bracket quoting of CREATE TABLE. The console prints the hex
  // code and message between marker lines instead of throwing.
  ExportOptions options = DatabaseOptions(dir.File("c.mdb"), u"Bad]Name");
  const std::vector<std::string> lines = RunExport(options, folder.fields, rows);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "!=========!");
  EXPECT_EQ(lines[2], "80040E14");
  EXPECT_EQ(lines[3], "Syntax error in CREATE TABLE statement: expected '(' at character 19.");
  EXPECT_EQ(lines[4], "!=========!");
  EXPECT_EQ(lines[5], "");
  // A counter of 0 shows no row was read after the failure, and no table is left behind.
  EXPECT_EQ(rows.RowCounter(), 0);
  EXPECT_TRUE(QueryDatabase(dir.Path("c.mdb"), "SELECT name FROM sqlite_master").empty());
}

TEST(DatabaseTest, TheWizardEndsTheRunWhenCreateTableFailsAndClosesItsConnection) {
  testing::ScratchDir dir;
  CreateAccessDatabase(dir.File("c.mdb"));
  testing::ExecDatabase(dir.Path("c.mdb"), "CREATE TABLE Contacts (a)");
  Folder folder;
  testing::VectorRowSource rows(folder.rows);
  TJetConnection connection;
  // "contacts" collides with the existing "Contacts" regardless of case. The wizard throws instead
  // of renaming and still closes the connection it was given.
  ExportOptions options = DatabaseOptions(dir.File("c.mdb"), u"contacts");
  try {
    RunExport(options, folder.fields, rows, Program::Wizard, &connection);
    FAIL();
  } catch (const EJetError& error) {
    EXPECT_EQ(error.Message(), u"Table 'contacts' already exists.");
  }
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_EQ(options.ExcelTableName, u"contacts");  // the wizard does not rename
}

TEST(DatabaseTest, TheWizardReusesItsConnectionAndStopsWhenAsked) {
  testing::ScratchDir dir;
  CreateAccessDatabase(dir.File("c.mdb"));
  Folder folder;
  // Rows alternate between the two folder rows. The yield hook runs after each row and returns
  // true on its third call, so exactly three rows are written. No log lines appear and the
  // connection ends closed.
  testing::GeneratedRowSource rows(10, [&folder](int32_t i) { return folder.rows[static_cast<size_t>(i % 2)]; });
  TJetConnection connection;
  connection.Open(JetConnectionString(dir.File("c.mdb")));
  int yields = 0;
  ExportOptions options = DatabaseOptions(dir.File("c.mdb"), u"Contacts");
  EXPECT_TRUE(RunExport(options, folder.fields, rows, Program::Wizard, &connection, [&yields] { return ++yields == 3; })
                  .empty());
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_EQ(QueryDatabase(dir.Path("c.mdb"), "SELECT count(*) FROM Contacts"),
            (std::vector<std::vector<DbValue>>{{{"integer", "3"}}}));
}

TEST(DatabaseTest, AnEmptyFolderLeavesAnEmptyTable) {
  testing::ScratchDir dir;
  Folder folder;
  // With no rows at all, the table is still created and left empty.
  testing::VectorRowSource rows({});
  ExportOptions options = DatabaseOptions(dir.File("c.mdb"), u"Contacts");
  RunExport(options, folder.fields, rows);
  EXPECT_EQ(QueryDatabase(dir.Path("c.mdb"), "SELECT count(*) FROM Contacts"),
            (std::vector<std::vector<DbValue>>{{{"integer", "0"}}}));
}

// A text arriving for a boolean column cannot be stored in a workbook: the
// row is lost, the others are written.
class FailingRowTest : public ::testing::Test {
 protected:
  const contact::TContactItem name = Column(u"Name", 202, 255), flag = Column(u"Flag", 11, 2);
  const contact::FieldList fields{&name, &flag};
  // The second row sends the text "maybe" to the Flag column.
  const std::vector<contact::Row> rows{{Variant::Text(u"first"), Variant::Bool(true)},
                                       {Variant::Text(u"second"), Variant::Text(u"maybe")},
                                       {Variant::Text(u"third"), Variant::Bool(false)}};
  testing::ScratchDir dir;

  ExportOptions Options() {
    ExportOptions options;
    options.ExportType = static_cast<int32_t>(ExportType::Excel);
    options.ExportFileName = dir.File("book.xls");
    options.ExcelTableName = u"Flags";
    return options;
  }
  // The header row followed by the first and third data rows, as the workbook reader sees them.
  void ExpectFirstAndThirdRows() {
    const nlohmann::json book = testing::ReadWorkbook(dir.Path("book.xls"));
    EXPECT_EQ(book["sheets"][0]["rows"],
              nlohmann::json::parse(R"([[["text","Name"],["text","Flag"]],[["text","first"],["bool",true]],
                                        [["text","third"],["bool",false]]])"));
  }
};

TEST_F(FailingRowTest, TheConsoleGoesOnSilently) {
  testing::VectorRowSource source(rows);
  ExportOptions options = Options();
  // The console reports nothing beyond the usual three lines for the lost row.
  EXPECT_EQ(RunExport(options, fields, source), (std::vector<std::string>{"", "Exporting to table/sheet: Flags", ""}));
  ExpectFirstAndThirdRows();
}

TEST_F(FailingRowTest, TheWizardLogsTheError) {
  testing::VectorRowSource source(rows);
  ExportOptions options = Options();
  TJetConnection connection;
  // The wizard writes the row's error between exception markers and keeps going.
  EXPECT_EQ(RunExport(options, fields, source, Program::Wizard, &connection),
            (std::vector<std::string>{"=== Exception Start ===",
                                      "Data type mismatch in criteria expression (column 'Flag').",
                                      "=== Exception End ==="}));
  ExpectFirstAndThirdRows();
}

TEST(DatabaseTest, AnExportThatFailsLeavesTheDatabaseAsItWas) {
  testing::ScratchDir dir;
  CreateAccessDatabase(dir.File("c.mdb"));
  testing::ExecDatabase(dir.Path("c.mdb"), "CREATE TABLE Old (a); INSERT INTO Old VALUES (1);");
  Folder folder;
  testing::GeneratedRowSource rows(5, [&folder](int32_t i) {
    // The source throws on its fourth row, after three rows have been handed out. The exception
    // reaches the caller, and only the pre-existing table Old remains, so the new table and its
    // rows are gone.
    if (i == 3) throw platform::Exception(u"The store went away.");
    return folder.rows[0];
  });
  ExportOptions options = DatabaseOptions(dir.File("c.mdb"), u"Contacts");
  EXPECT_THROW(RunExport(options, folder.fields, rows), platform::Exception);
  EXPECT_EQ(QueryDatabase(dir.Path("c.mdb"), "SELECT name FROM sqlite_master"),
            (std::vector<std::vector<DbValue>>{{{"text", "Old"}}}));
}

}  // namespace
}  // namespace jet
