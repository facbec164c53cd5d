/*
 * Exercises ExportJet writing Excel workbooks. Each test exports rows into a scratch directory and
 * reads the file back through ReadWorkbook as JSON rows, typed the way xlrd reports them; many
 * tests also run BiffChecker over the raw Workbook stream. ContactFolder supplies nine columns and
 * two rows covering the value kinds, and ExpectedFixtureRows is what those rows must read back as.
 * Cases cover a new workbook, a sheet added to a workbook of this program or of another, refused
 * files left untouched, a sheet overflowing into a second one, failed and stopped exports, and
 * both date systems.
 */
#include <gtest/gtest.h>

#include "export/JetWriter.h"
#include "jet/Connection.h"
#include "jet/JetError.h"
#include "BiffCheck.h"
#include "JetTestSupport.h"
#include "platform/Picture.h"

namespace jet {
namespace {

using exporting::ExportOptions;
using exporting::ExportType;
using exporting::Program;
using exporting::RunHooks;
using mapi::Variant;
using nlohmann::json;
using testing::Column;
using testing::U16;
using testing::U8;
using testing::ReadWorkbook;

// The contacts of the fixture folder: every kind of value the row reader gives.
struct ContactFolder {
  // The nine columns appear in this order as sheet columns, and the expected JSON rows follow the
  // same order.
  std::vector<contact::TContactItem> columns{
      Column(u"DisplayName", 202, 255), Column(u"Birthday", 7, 0),     Column(u"LastModified", 135, 8),
      Column(u"Notes", 203, 0),         Column(u"Keywords", 202, 255), Column(u"Private", 11, 2),
      Column(u"Salary", 6, 8),          Column(u"Weight", 5, 8),       Column(u"Children", 3, 8)};
  contact::FieldList fields = testing::Fields(columns);

  // The second row leaves most cells as an empty Variant() and holds characters above U+FFFF. This
  // exercises both empty cells and UTF-16 surrogate pairs.
  std::vector<contact::Row> Rows() const {
    return {
        {Variant::Text(u"O'Brien, Ann"), Variant::Date(platform::EncodeDateTime(1970, 10, 23)),
         Variant::Date(platform::EncodeDateTime(2001, 2, 3, 4, 5, 6)), Variant::Text(u"first line\r\nsecond line"),
         Variant::Array(mapi::VT_BSTR, {Variant::Text(u"Friends"), Variant::Text(u"Work")}), Variant::Bool(true),
         Variant::Currency(12345600), Variant::R8(72.5), Variant::I4(2)},
        {Variant::Text(u"Zoë Jürgens — 東京 😀"), Variant(), Variant(), Variant::Text(u"null"), Variant(),
         Variant::Bool(false), Variant(), Variant::R8(-0.25), Variant::I2(0)},
    };
  }
};

// The JSON rows xlrd gives for the fixture folder, header first.
json ExpectedFixtureRows() {
  // Header cells are text. The currency 12345600 reads back as 1234.56, and the keyword array
  // becomes one text joined with CR LF. The Notes text "null" reads back as an empty cell, and
  // integer columns come back as float numbers such as 2.0.
  return json::parse(R"([
    [["text","DisplayName"],["text","Birthday"],["text","LastModified"],["text","Notes"],["text","Keywords"],
     ["text","Private"],["text","Salary"],["text","Weight"],["text","Children"]],
    [["text","O'Brien, Ann"],["date","1970-10-23 00:00:00"],["date","2001-02-03 04:05:06"],
     ["text","first line\r\nsecond line"],["text","Friends\r\nWork"],["bool",true],["number",1234.56],
     ["number",72.5],["number",2.0]],
    [["text","Zoë Jürgens — 東京 😀"],["empty",""],["empty",""],["empty",""],["empty",""],["bool",false],
     ["empty",""],["number",-0.25],["number",0.0]]
  ])");
}

// Only the type, file and sheet name are set; every other option keeps the ExportOptions default.
ExportOptions WorkbookOptions(const std::u16string& file, const std::u16string& table) {
  ExportOptions options;
  options.ExportType = static_cast<int32_t>(ExportType::Excel);
  options.ExportFileName = file;
  options.ExcelTableName = table;
  return options;
}

// Runs one export as the given program and returns every log line ExportJet reports, in order and
// converted to UTF-8.
std::vector<std::string> RunExport(ExportOptions& options, const contact::FieldList& fields,
                                   contact::RowSource& rows, Program program = Program::Console) {
  std::vector<std::string> lines;
  RunHooks hooks;
  hooks.program = program;
  exporting::ExportJet(options, fields, rows, hooks, [&lines](const std::u16string& line) { lines.push_back(U8(line)); });
  return lines;
}

TEST(WorkbookTest, ANewWorkbookHoldsTheTypedRowsUnderTheHeader) {
  testing::ScratchDir dir;
  ContactFolder folder;
  testing::VectorRowSource rows(folder.Rows());
  ExportOptions options = WorkbookOptions(dir.File("contacts.xls"), u"Contacts");
  const std::vector<std::string> lines = RunExport(options, folder.fields, rows);
  EXPECT_EQ(lines, (std::vector<std::string>{"", "Exporting to table/sheet: Contacts", ""}));

  // A newly created workbook uses date mode 0, the 1900 system.
  const json book = ReadWorkbook(dir.Path("contacts.xls"));
  EXPECT_EQ(book["datemode"], 0);
  ASSERT_EQ(book["sheets"].size(), 1u);
  EXPECT_EQ(book["sheets"][0]["name"], "Contacts");
  EXPECT_EQ(book["sheets"][0]["rows"], ExpectedFixtureRows());
  // The workbook also gets a global defined name (scope -1) named after the sheet. Its area uses
  // end-exclusive bounds: rows 0 to 3 are the header plus two rows, and columns 0 to 9 are the
  // nine columns.
  EXPECT_EQ(book["names"], json::parse(R"([{"name":"Contacts","scope":-1,"builtin":false,
                                            "area":["Contacts",0,3,0,9]}])"));
}

std::string FileBytes(const std::string& path) { return testsupport::ReadFileBytes(path); }

void CopyFixture(const std::string& name, const std::string& to) {
  testsupport::WriteFileBytes(to, FileBytes(testing::FixturePath(name)));
}

TEST(WorkbookTest, TheWrittenPositionsPointWhereTheyShould) {
  testing::ScratchDir dir;
  ContactFolder folder;
  // Enough rows for several row blocks and enough strings for CONTINUE records
  // and many EXTSST buckets.
  testing::GeneratedRowSource rows(300, [&folder](int32_t i) {
    // Rows alternate between the two fixture rows, each with a distinct long name so that every
    // string differs.
    contact::Row row = folder.Rows()[static_cast<size_t>(i % 2)];
    row[0] = Variant::Text(u"Contact number " + U16(std::to_string(i)) + u" with a name long enough to fill records");
    // The condition holds for i = 3, 10, 17 and so on. i = 3 lands on sheet row 4, which the check
    // below expects to be empty.
    if (i % 7 == 3) row = contact::Row(folder.columns.size());  // a row without cells
    return row;
  });
  ExportOptions options = WorkbookOptions(dir.File("big.xls"), u"Contacts");
  RunExport(options, folder.fields, rows);
  testing::BiffChecker(testing::WorkbookStreamOf(dir.Path("big.xls"))).CheckAll();
  const json book = ReadWorkbook(dir.Path("big.xls"));
  const json& sheet = book["sheets"][0];
  // 300 data rows plus the header.
  ASSERT_EQ(sheet["rows"].size(), 301u);
  EXPECT_EQ(sheet["rows"][1][0][1], "Contact number 0 with a name long enough to fill records");
  EXPECT_EQ(sheet["rows"][300][0][1], "Contact number 299 with a name long enough to fill records");
  EXPECT_EQ(sheet["rows"][4][0][0], "empty");
  EXPECT_EQ(book["names"][0]["area"], json::parse(R"(["Contacts",0,301,0,9])"));
}

TEST(WorkbookTest, LongTextsSurviveAndAreCutAtTheCellLimit) {
  testing::ScratchDir dir;
  const contact::TContactItem notes = Column(u"Notes", 203, 0);
  const contact::FieldList fields{&notes};
  // The texts are 20000 é characters and 9000 CJK characters cycling through 500 code points from
  // U+4E00. Then come 40000 'x', which exceed the cell limit, and a short text showing that the
  // rows after them are not disturbed.
  std::u16string latin(20000, u'é'), wide, tooLong(40000, u'x');
  for (int i = 0; i < 9000; ++i) wide += static_cast<char16_t>(0x4E00 + i % 500);
  testing::VectorRowSource rows({{Variant::Text(latin)}, {Variant::Text(wide)}, {Variant::Text(tooLong)},
                                 {Variant::Text(u"short")}});
  ExportOptions options = WorkbookOptions(dir.File("long.xls"), u"Notes");
  RunExport(options, fields, rows);
  testing::BiffChecker(testing::WorkbookStreamOf(dir.Path("long.xls"))).CheckAll();
  // Row 0 is the header, so the four texts are rows 1 to 4.
  const json rowsRead = ReadWorkbook(dir.Path("long.xls"))["sheets"][0]["rows"];
  ASSERT_EQ(rowsRead.size(), 5u);
  EXPECT_EQ(rowsRead[1][0][1], U8(latin));
  EXPECT_EQ(rowsRead[2][0][1], U8(wide));
  // A text longer than 32767 characters is cut to exactly 32767.
  EXPECT_EQ(rowsRead[3][0][1], std::string(32767, 'x'));
  EXPECT_EQ(rowsRead[4][0][1], "short");
}

TEST(WorkbookTest, ExcelsLeapDayOf1900IsCounted) {
  testing::ScratchDir dir;
  const contact::TContactItem day = Column(u"Day", 7, 0);
  const contact::FieldList fields{&day};
  testing::VectorRowSource rows({{Variant::Date(platform::EncodeDateTime(1900, 2, 28))},
                                 {Variant::Date(platform::EncodeDateTime(1900, 3, 1))},
                                 {Variant::Date(platform::EncodeDateTime(2024, 2, 29, 23, 59, 59))}});
  ExportOptions options = WorkbookOptions(dir.File("dates.xls"), u"Dates");
  RunExport(options, fields, rows);
  const json rowsRead = ReadWorkbook(dir.Path("dates.xls"))["sheets"][0]["rows"];
  // 28 February 1900 must be serial 59 and reads back only as that raw serial. 1 March 1900 must
  // read back as itself, which works only if the 29 February 1900 that the 1900 system counts is
  // given serial 60.
  EXPECT_EQ(rowsRead[1][0], json::parse(R"(["date-serial", 59.0])"));
  EXPECT_EQ(rowsRead[2][0], json::parse(R"(["date", "1900-03-01 00:00:00"])"));
  // A time one second before midnight on a real leap day must come back without rounding into the
  // next day.
  EXPECT_EQ(rowsRead[3][0], json::parse(R"(["date", "2024-02-29 23:59:59"])"));
}

TEST(WorkbookTest, AnotherTableIsAddedToOurOwnWorkbookWithoutTouchingTheFirst) {
  testing::ScratchDir dir;
  ContactFolder folder;
  testing::VectorRowSource first(folder.Rows());
  ExportOptions options = WorkbookOptions(dir.File("contacts.xls"), u"Contacts");
  RunExport(options, folder.fields, first);
  const json before = ReadWorkbook(dir.Path("contacts.xls"));

  testing::VectorRowSource second({folder.Rows()[1]});
  // The same file with a different sheet name, so the second export must append a sheet instead of
  // replacing the file.
  options = WorkbookOptions(dir.File("contacts.xls"), u"Friends");
  RunExport(options, folder.fields, second);
  testing::BiffChecker(testing::WorkbookStreamOf(dir.Path("contacts.xls"))).CheckAll();
  const json after = ReadWorkbook(dir.Path("contacts.xls"));
  ASSERT_EQ(after["sheets"].size(), 2u);
  // The first sheet and its defined name must be unchanged after the append.
  EXPECT_EQ(after["sheets"][0], before["sheets"][0]);
  EXPECT_EQ(after["sheets"][1]["name"], "Friends");
  EXPECT_EQ(after["sheets"][1]["rows"], (json{ExpectedFixtureRows()[0], ExpectedFixtureRows()[2]}));
  EXPECT_EQ(after["names"][0], before["names"][0]);
  // The new name covers the header and the one exported row, two rows by nine columns.
  EXPECT_EQ(after["names"][1]["area"], json::parse(R"(["Friends",0,2,0,9])"));
  // ListExistingTables returns defined names in file order, not sheet names.
  EXPECT_EQ(ListExistingTables(dir.File("contacts.xls")), (std::vector<std::u16string>{u"Contacts", u"Friends"}));
}

TEST(WorkbookTest, AWorkbookOfAnotherProgramKeepsEverythingItHad) {
  testing::ScratchDir dir;
  const std::string path = dir.Path("gnumeric.xls");
  CopyFixture("gnumeric-biff8.xls", path);
  const json before = ReadWorkbook(path);
  CompoundEntry oldFile = ReadCompoundFile(U16(path));
  // Before the export the other program's workbook lists only its defined name OldRange, not its
  // two sheets.
  EXPECT_EQ(ListExistingTables(U16(path)), std::vector<std::u16string>{u"OldRange"});

  ContactFolder folder;
  testing::VectorRowSource rows(folder.Rows());
  ExportOptions options = WorkbookOptions(U16(path), u"Contacts");
  RunExport(options, folder.fields, rows);

  const json after = ReadWorkbook(path);
  ASSERT_EQ(after["sheets"].size(), 3u);
  EXPECT_EQ(after["sheets"][0], before["sheets"][0]);
  EXPECT_EQ(after["sheets"][1], before["sheets"][1]);
  EXPECT_EQ(after["sheets"][2]["name"], "Contacts");
  EXPECT_EQ(after["sheets"][2]["rows"], ExpectedFixtureRows());
  // Every name the workbook already had keeps its place and content, and the new name comes last.
  for (size_t i = 0; i < before["names"].size(); ++i) EXPECT_EQ(after["names"][i], before["names"][i]);
  EXPECT_EQ(after["names"].back()["area"], json::parse(R"(["Contacts",0,3,0,9])"));
  testing::BiffChecker(testing::WorkbookStreamOf(path)).CheckAll(2);

  // Every other stream of the container is kept byte for byte.
  CompoundEntry newFile = ReadCompoundFile(U16(path));
  // Counts the streams compared, so the test also fails if the container held no stream besides
  // Workbook.
  size_t others = 0;
  for (const CompoundEntry& entry : oldFile.children) {
    if (entry.name == "Workbook") continue;
    const CompoundEntry* kept = FindStream(newFile, entry.name);
    ASSERT_NE(kept, nullptr) << entry.name;
    EXPECT_EQ(kept->data, entry.data) << entry.name;
    ++others;
  }
  EXPECT_GT(others, 0u);
  EXPECT_EQ(ListExistingTables(U16(path)), (std::vector<std::u16string>{u"OldRange", u"Contacts"}));
}

TEST(WorkbookTest, TheProviderListsWorksheetsWithADollarSign) {
  testing::ScratchDir dir;
  CopyFixture("gnumeric-biff8.xls", dir.Path("g.xls"));
  TJetConnection connection;
  connection.Open(JetConnectionString(dir.File("g.xls")));
  // Worksheets are listed with a trailing dollar sign, wrapped in apostrophes when the name
  // contains a blank, and are followed by the defined name, which has no dollar sign.
  EXPECT_EQ(connection.TableNames(), (std::vector<std::u16string>{u"People$", u"'Second Sheet$'", u"OldRange"}));
}

// A compound file whose Workbook stream holds a globals BOF record, the given
// records and EOF.
std::string CraftedWorkbook(const std::string& records) {
  testing::ScratchDir dir;
  CompoundEntry root;
  root.isStorage = true;
  // The bytes are given with an explicit length because they contain NUL bytes, which would end a
  // plain C string early.
  const std::string bof("\x09\x08\x10\x00\x00\x06\x05\x00\xBB\x0D\xCC\x07\x00\x00\x00\x00\x06\x00\x00\x00", 20);
  WriteCompoundFile(dir.File("crafted.xls"), root, "Workbook", [&](biff::ByteSink& sink) {
    sink.Write(bof + records + std::string("\x0A\x00\x00\x00", 4));
  });
  return FileBytes(dir.Path("crafted.xls"));
}

// One refused file: a label for failure output, a function making its bytes and a fragment its
// error message must contain.
struct RefusedWorkbook {
  const char* what;
  std::function<std::string()> bytes;  // of the file
  const char* messagePart;
};

class WorkbookRefusalTest : public ::testing::TestWithParam<RefusedWorkbook> {};

TEST_P(WorkbookRefusalTest, RefusesAndLeavesTheFileUntouched) {
  testing::ScratchDir dir;
  const std::string original = GetParam().bytes();
  testsupport::WriteFileBytes(dir.Path("target.xls"), original);
  ContactFolder folder;
  testing::VectorRowSource rows(folder.Rows());
  ExportOptions options = WorkbookOptions(dir.File("target.xls"), u"Contacts");
  try {
    RunExport(options, folder.fields, rows);
    ADD_FAILURE() << "accepted " << GetParam().what;
  } catch (const EJetError& error) {
    EXPECT_NE(U8(error.Message()).find(GetParam().messagePart), std::string::npos) << U8(error.Message());
  }
  // A refused export must leave the target byte for byte as it was. The directory must hold only
  // that file afterwards, so no temporary file may remain.
  EXPECT_EQ(FileBytes(dir.Path("target.xls")), original);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Dir()), {}), 1) << "a temporary file was left";
}

// The crafted records are strings with explicit lengths for the same NUL reason. The cases cover
// an older format version, encryption, a protected structure, a record size and a sheet offset
// running past the stream, a text file and an empty file.
INSTANTIATE_TEST_SUITE_P(
    Files, WorkbookRefusalTest,
    ::testing::Values(
        RefusedWorkbook{"Excel 5/95", [] { return FileBytes(testing::FixturePath("gnumeric-biff7.xls")); },
                        "Excel 5.0/95"},
        RefusedWorkbook{"encrypted", [] { return CraftedWorkbook(std::string("\x2F\x00\x02\x00\x00\x00", 6)); },
                        "Could not decrypt file."},
        RefusedWorkbook{"protected structure",
                        [] { return CraftedWorkbook(std::string("\x12\x00\x02\x00\x01\x00", 6)); },
                        "structure is protected"},
        RefusedWorkbook{"a record running past the stream",
                        [] { return CraftedWorkbook(std::string("\x85\x00\x40\x00\x01\x02", 6)); },
                        "External table is not in the expected format"},
        RefusedWorkbook{"a sheet offset past the stream",
                        [] { return CraftedWorkbook(std::string("\x85\x00\x09\x00\xFF\xFF\x00\x00\x00\x00\x01\x00x", 13)); },
                        "External table is not in the expected format"},
        RefusedWorkbook{"a text file", [] { return std::string("Name,Born\r\nAnn,1970\r\n"); },
                        "External table is not in the expected format"},
        RefusedWorkbook{"an empty file", [] { return std::string(); }, "External table is not in the expected format"}));

TEST(WorkbookTest, AFullWorksheetGoesOnInANewOneWithTheSameHeader) {
  testing::ScratchDir dir;
  const contact::TContactItem number = Column(u"Number", 3, 8);
  const contact::FieldList fields{&number};
  // Together with the header, 65535 data rows fill the first sheet to 65536 rows, so the two rows
  // left over must go to a second sheet.
  constexpr int32_t kRows = 65535 + 2;
  // Each value is i + 1, so the last row of the full sheet holds 65535 and the overflow sheet
  // holds 65536 and 65537.
  testing::GeneratedRowSource rows(kRows, [](int32_t i) { return contact::Row{Variant::I4(i + 1)}; });
  ExportOptions options = WorkbookOptions(dir.File("many.xls"), u"Contacts");
  const std::vector<std::string> lines = RunExport(options, fields, rows);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Worksheet \"Contacts\" is full (65535 rows); the rows that follow go to worksheet \"Contacts_2\"."),
            lines.end());

  const json book = ReadWorkbook(dir.Path("many.xls"));
  ASSERT_EQ(book["sheets"].size(), 2u);
  const json& full = book["sheets"][0]["rows"];
  ASSERT_EQ(full.size(), 65536u);
  EXPECT_EQ(full[0][0][1], "Number");
  EXPECT_EQ(full[65535][0][1], 65535.0);
  EXPECT_EQ(book["sheets"][1]["name"], "Contacts_2");
  // The overflow sheet repeats the header, is named with a _2 suffix and gets its own defined
  // name.
  EXPECT_EQ(book["sheets"][1]["rows"], json::parse(R"([[["text","Number"]],[["number",65536.0]],[["number",65537.0]]])"));
  EXPECT_EQ(book["names"][1], json::parse(R"({"name":"Contacts_2","scope":-1,"builtin":false,"area":["Contacts_2",0,3,0,1]})"));
  testing::BiffChecker(testing::WorkbookStreamOf(dir.Path("many.xls"))).CheckAll();
}

TEST(WorkbookTest, AnExportThatFailsLeavesTheWorkbookAsItWas) {
  testing::ScratchDir dir;
  CopyFixture("gnumeric-biff8.xls", dir.Path("g.xls"));
  const std::string before = FileBytes(dir.Path("g.xls"));
  ContactFolder folder;
  testing::GeneratedRowSource rows(5, [&folder](int32_t i) {
    // The third row requested throws, after two rows have already been handed to the writer.
    if (i == 2) throw platform::Exception(u"The store went away.");
    return folder.Rows()[0];
  });
  ExportOptions options = WorkbookOptions(dir.File("g.xls"), u"Contacts");
  EXPECT_THROW(RunExport(options, folder.fields, rows), platform::Exception);
  // A failed export into an existing workbook must leave its bytes unchanged and leave no
  // temporary file behind.
  EXPECT_EQ(FileBytes(dir.Path("g.xls")), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Dir()), {}), 1) << "a temporary file was left";

  testing::GeneratedRowSource again(5, [&folder](int32_t i) {
    if (i == 2) throw platform::Exception(u"The store went away.");
    return folder.Rows()[0];
  });
  options = WorkbookOptions(dir.File("new.xls"), u"Contacts");
  EXPECT_THROW(RunExport(options, folder.fields, again), platform::Exception);
  // A failed export into a new file must leave no file at all.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("new.xls")));
}

TEST(WorkbookTest, AStoppedExportKeepsTheRowsWrittenSoFar) {
  testing::ScratchDir dir;
  ContactFolder folder;
  testing::GeneratedRowSource rows(10, [&folder](int32_t) { return folder.Rows()[0]; });
  ExportOptions options = WorkbookOptions(dir.File("c.xls"), u"Contacts");
  RunHooks hooks;
  hooks.program = Program::Wizard;
  int written = 0;
  // yieldAfterRow runs after each written row. Returning true on the third call stops the export
  // there, so the sheet holds the header plus three rows.
  hooks.yieldAfterRow = [&written] { return ++written == 3; };
  TJetConnection connection;
  // No log callback is passed, and the export uses a connection owned by the caller while running
  // as Program::Wizard.
  exporting::ExportJet(options, folder.fields, rows, hooks, nullptr, &connection);
  EXPECT_EQ(ReadWorkbook(dir.Path("c.xls"))["sheets"][0]["rows"].size(), 4u);
}

// The Workbook stream with its DATEMODE record set to the 1904 date system.
void SwitchTo1904Dates(const std::string& path) {
  CompoundEntry root = ReadCompoundFile(U16(path));
  std::string stream = FindStream(root, "Workbook")->data;
  // Walks the records by their 4-byte headers, each a little-endian id and size. It sets the first
  // payload byte of record 0x0022 to 1 and stops at id 0x000A, the id of the last record
  // CraftedWorkbook appends.
  for (size_t at = 0; at + 4 <= stream.size();) {
    const uint16_t id = static_cast<uint8_t>(stream[at]) | static_cast<uint8_t>(stream[at + 1]) << 8;
    const uint16_t size = static_cast<uint8_t>(stream[at + 2]) | static_cast<uint8_t>(stream[at + 3]) << 8;
    if (id == 0x0022) stream[at + 4] = 1;
    if (id == 0x000A) break;
    at += 4 + size;
  }
  // The whole container is written again, holding the edited stream.
  WriteCompoundFile(U16(path), root, "Workbook", [&stream](biff::ByteSink& sink) { sink.Write(stream); });
}

TEST(WorkbookTest, AWorkbookOfThe1904DateSystemGetsItsOwnSerials) {
  testing::ScratchDir dir;
  const contact::TContactItem day = Column(u"Day", 7, 0);
  const contact::FieldList fields{&day};
  testing::VectorRowSource first({{Variant::Date(platform::EncodeDateTime(2000, 1, 1))}});
  ExportOptions options = WorkbookOptions(dir.File("mac.xls"), u"First");
  RunExport(options, fields, first);
  // The first export creates the file in the 1900 system and the switch then flips it. The second
  // export must therefore take the date mode from the workbook and write serials for the 1904
  // system.
  SwitchTo1904Dates(dir.Path("mac.xls"));

  testing::VectorRowSource second({{Variant::Date(platform::EncodeDateTime(1970, 10, 23, 12, 30, 0))},
                                   {Variant::Date(platform::EncodeDateTime(1903, 12, 31))}});
  options = WorkbookOptions(dir.File("mac.xls"), u"Second");
  RunExport(options, fields, second);
  const json book = ReadWorkbook(dir.Path("mac.xls"));
  // The reader now sees date mode 1 and turns those serials back into the same dates.
  EXPECT_EQ(book["datemode"], 1);
  EXPECT_EQ(book["sheets"][1]["rows"][1][0], json::parse(R"(["date", "1970-10-23 12:30:00"])"));
  // A date the 1904 system cannot hold is kept as its text.
  EXPECT_EQ(book["sheets"][1]["rows"][2][0], json::parse(R"(["text", "1903-12-31 00:00:00"])"));
}

}  // namespace
}  // namespace jet
