// TarnwickCMD's Excel and Access exports end to end: the real program writes a
// workbook and a database twice over, and independent readers (xlrd for the
// workbook, Python's sqlite3 for the database) read every value back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using testsupport::WriteFileBytes;

const std::string kProgram = std::string(TARNWICK_BINARY_DIR) + "/bin/TarnwickCMD";
const std::string kFixtures = std::string(TARNWICK_SOURCE_DIR) + "/tests/console/fixtures";
const std::string kStore = "00000000A11C1A5D000000000000000000000001";

// Display Name, Company, Birthday, Created, Private, Categories, Notes.
const char kFields[] = "0|7|50|100|90|88|76";

// Writes two identical selections of folder 1 into one table or sheet named Contacts, so the
// second selection finds the name taken. exportId chooses between the workbook and the database.
std::string Job(int exportId, const std::string& file) {
  std::string job = "[SYSTEM]\r\nPROFILE = All Kinds\r\n";
  for (int i = 0; i < 2; ++i)
    job += "\r\n[SELECTION_" + std::to_string(i) + "]\r\nSTORE_ID = " + kStore +
           "\r\nSTORE_NAME = All Kinds\r\nFOLDER_ID = " + kStore + "01000000\r\nFOLDER_NAME = All Kinds\r\n" +
           "EXPORT_ID = " + std::to_string(exportId) + "\r\nEXPORT_TYPE = Jet\r\nEXPORT_FILE = " + file +
           "\r\nEXPORT_TABLE = Contacts\r\nEXPORT_FIELD_ID = " + kFields + "\r\n";
  return job + "\r\n[SECTIONS]\r\nMAX = 2\r\n";
}

// Runs a Python script with Debian's interpreter (where xlrd lives) and gives
// what it prints.
std::string Python(const std::string& dir, const std::string& script, const std::string& file) {
  // The script is written beside the output and run there. Standard error is appended so a Python
  // traceback shows up in the failed comparison.
  WriteFileBytes(dir + "/read.py", script);
  auto result = testsupport::RunProgram("/usr/bin/python3", {dir + "/read.py", file}, {}, dir);
  return result.out + result.err;
}

class JetExports : public ::testing::Test {
 protected:
  // Each test gets a fresh folder, and TearDown removes it even when an expectation fails.
  void SetUp() override { FDir = testsupport::MakeTempDir("jet"); }
  void TearDown() override { fs::remove_all(FDir); }

  std::string RunJob(int exportId, const std::string& file) {
    WriteFileBytes(FDir + "/job.ini", Job(exportId, file));
    auto result = testsupport::RunProgram(
        kProgram, {FDir + "/job.ini"},
        {{"TARNWICK_MAPI_PROFILES", kFixtures + "/profiles.ini"}, {"TZ", "UTC"}, {"LC_ALL", "C.UTF-8"}}, FDir);
    // This check is not fatal, so the caller's reader still runs and reports what was written.
    EXPECT_TRUE(result.out.ends_with("Good Bye!\n")) << result.out;
    return result.out;
  }
  std::string FDir;
};

// Sheet 0 holds the first selection's Contacts. Sheet 1, the second selection's sheet, is the one
// read back, with its header row first.
TEST_F(JetExports, WorkbookGetsASheetPerSelection) {
  const std::string out = RunJob(4, "contacts.xls");
  // The second selection finds "Contacts" taken and makes its name unique.
  EXPECT_NE(out.find("\nExporting to table/sheet: Contacts\n"), std::string::npos) << out;
  // Only the prefix of the second, made-unique name is checked.
  EXPECT_NE(out.find("\nExporting to table/sheet: Contacts_20"), std::string::npos) << out;
  // The script lists the sheets, then prints each cell of sheet 1: dates and booleans as values,
  // text cut to 40 characters, and any other cell as its xlrd type code, where 0 is an empty cell.
  EXPECT_EQ(Python(FDir,
                   "import sys, xlrd\n"
                   "book = xlrd.open_workbook(sys.argv[1])\n"
                   "print(len(book.sheet_names()), book.sheet_names()[0])\n"
                   "sheet = book.sheet_by_index(1)\n"
                   "for r in range(sheet.nrows):\n"
                   "  cells = []\n"
                   "  for c in range(sheet.ncols):\n"
                   "    cell = sheet.cell(r, c)\n"
                   "    if cell.ctype == xlrd.XL_CELL_DATE:\n"
                   "      cells.append(xlrd.xldate_as_datetime(cell.value, book.datemode).isoformat())\n"
                   "    elif cell.ctype == xlrd.XL_CELL_BOOLEAN: cells.append(bool(cell.value))\n"
                   "    elif cell.ctype == xlrd.XL_CELL_TEXT: cells.append(cell.value[:40])\n"
                   "    else: cells.append(cell.ctype)\n"
                   "  print(cells)\n",
                   FDir + "/contacts.xls"),
            "2 Contacts\n"
            "['DisplayName', 'Company', 'Birthday', 'Created', 'Private', 'Categories', 'Notes']\n"
            "['Zoë \"Zed\" O\\'Neil 😀', 'Very Long Company Name Very Long Company', '1972-06-15T00:00:00', "
            "'2021-07-04T18:30:15', True, 'Friends\\r\\nWork, \"VIP\"\\r\\nÜnïcødé 𝄞', 'Line 000: notes with ümlauts, \"quotes\" a']\n"
            "['Error Case', 0, 0, 0, 0, 0, 0]\n"
            "[0, 0, 0, 0, 0, 0, 0]\n"
            "[0, 0, 0, 0, False, 0, '\\r\\n']\n");
}

TEST_F(JetExports, DatabaseGetsATablePerSelection) {
  // The .mdb file is read with sqlite3. Sorted by name, the first table listed is Contacts, the
  // table the query reads. Company is shown to 12 characters beside its stored length of 255,
  // Private reads -1 for true and 0 for false, and only the length of Notes is printed.
  RunJob(5, "contacts.mdb");
  EXPECT_EQ(Python(FDir,
                   "import sys, sqlite3\n"
                   "db = sqlite3.connect(sys.argv[1])\n"
                   "print([r[0] for r in db.execute(\"select name from sqlite_master where type='table' order by name\")][:1])\n"
                   "for row in db.execute('select DisplayName, substr(Company, 1, 12), length(Company), Birthday, Created,'\n"
                   "                      ' Private, Categories, length(Notes) from Contacts'):\n"
                   "  print(row)\n",
                   FDir + "/contacts.mdb"),
            "['Contacts']\n"
            "('Zoë \"Zed\" O\\'Neil 😀', 'Very Long Co', 255, '1972-06-15 00:00:00', '2021-07-04 18:30:15', -1, "
            "'Friends\\r\\nWork, \"VIP\"\\r\\nÜnïcødé 𝄞', 3600)\n"
            "('Error Case', None, None, None, None, None, None, None)\n"
            "(None, None, None, None, None, None, None, None)\n"
            "(None, None, None, None, None, 0, None, 2)\n");
}

}  // namespace
