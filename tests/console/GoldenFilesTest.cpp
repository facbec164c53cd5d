// Whole output files of TarnwickCMD for a folder that holds every kind of value
// a contact can carry, in each format and encoding, compared byte for byte with
// the reviewed files in tests/console/golden/.  TARNWICK_UPDATE_GOLDEN=1
// rewrites those files from the current output (review the diff before
// committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/Charset.h"
#include "support/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

const std::string kProgram = std::string(TARNWICK_BINARY_DIR) + "/bin/TarnwickCMD";
const std::string kSource = std::string(TARNWICK_SOURCE_DIR) + "/tests/console";
const std::string kStore = "00000000A11C1A5D000000000000000000000001";

// Display Name, First and Last Name, File As, Company, Job Title, Birthday,
// Anniversary, Created, Gender, Private, Categories, Children, Contacts,
// E-Mail Address, Notes: every column type and value kind of the catalogue.
const char kFields[] = "0|2|4|9|7|6|50|47|100|65|90|88|52|98|54|76";

struct Output {
  std::string file;
  std::string keys;  // export type and options
  int folder = 1;
};

const std::vector<Output> kUtf8LocaleOutputs = {
    {"text.csv", "EXPORT_ID = 0\r\nEXPORT_TYPE = CSV File\r\n"},
    {"text-wide.csv",
     "EXPORT_ID = 0\r\nEXPORT_TYPE = CSV File\r\nisWide = -1\r\nCSVComma = ;\r\nCSVQuote = \"\r\n"
     "WideMultyValue = \" / \"\r\nNullString = \r\nBooleanTrue = Yes\r\nWideDateTimeFormat = yyyy-mm-dd hh:nn\r\n"},
    {"script.sql",
     "EXPORT_ID = 1\r\nEXPORT_TYPE = SQL Script\r\nSQLStatementTerm = ;\r\nSQLCommitStatement = COMMIT\r\n"
     "SQLCreateTable = -1\r\nSQLCommitRecCount = 2\r\nSQLCommitAfterScript = -1\r\n"},
    {"script-wide.sql",
     "EXPORT_ID = 1\r\nEXPORT_TYPE = SQL Script\r\nisWide = -1\r\nSQLTableName = People\r\nSQLStatementTerm = ;\r\n"
     "SQLCommitAfterScript = 0\r\n"},
    {"datapacket.xml", "EXPORT_ID = 2\r\nEXPORT_TYPE = XML File\r\nXMLStandalone = 0\r\n"},
    {"datapacket-wide.xml", "EXPORT_ID = 2\r\nEXPORT_TYPE = XML File\r\nisWide = -1\r\n"},
    {"access.xml", "EXPORT_ID = 2\r\nEXPORT_TYPE = XML File\r\nAsDataPacked = 0\r\n"},
    {"access-wide.xml", "EXPORT_ID = 2\r\nEXPORT_TYPE = XML File\r\nAsDataPacked = 0\r\nisWide = -1\r\n"},
    {"page.htm", "EXPORT_ID = 3\r\nEXPORT_TYPE = HTML File\r\nHTMLTitle = All kinds\r\n"},
    {"page-wide.htm",
     "EXPORT_ID = 3\r\nEXPORT_TYPE = HTML File\r\nisWide = -1\r\nHTMLBackground = paper.png\r\n"
     "HTMLHeadBackgroundColor = -16777201\r\nHTMLHeadFontColor = $FF000008\r\nHTMLBorderWidth = 1\r\n"
     "HTMLCellPadding = 4\r\nHTMLCellSpacing = 1\r\n"},
    {"empty.csv", "EXPORT_ID = 0\r\nEXPORT_TYPE = CSV File\r\n", 2},
    {"empty-wide.xml", "EXPORT_ID = 2\r\nEXPORT_TYPE = XML File\r\nisWide = -1\r\n", 2},
    {"empty.htm", "EXPORT_ID = 3\r\nEXPORT_TYPE = HTML File\r\n", 2},
};

// The same folder in an 8-bit locale (ISO-8859-1, German formats): characters
// the charset lacks become "?".
const std::vector<Output> kLatin1LocaleOutputs = {
    {"latin1.csv", "EXPORT_ID = 0\r\nEXPORT_TYPE = CSV File\r\n"},
    {"latin1.sql", "EXPORT_ID = 1\r\nEXPORT_TYPE = SQL Script\r\n"},
    {"latin1.htm", "EXPORT_ID = 3\r\nEXPORT_TYPE = HTML File\r\n"},
};

std::string JobFor(const std::vector<Output>& outputs) {
  std::string job = "[SYSTEM]\r\nPROFILE = All Kinds\r\n";
  for (size_t i = 0; i < outputs.size(); ++i) {
    char folder[9];
    snprintf(folder, sizeof folder, "%02X000000", outputs[i].folder);
    job += "\r\n[SELECTION_" + std::to_string(i) + "]\r\nSTORE_ID = " + kStore +
           "\r\nSTORE_NAME = All Kinds\r\nFOLDER_ID = " + kStore + folder + "\r\nFOLDER_NAME = All Kinds\r\n" +
           "EXPORT_FILE = " + outputs[i].file + "\r\nEXPORT_FIELD_ID = " + kFields + "\r\n" + outputs[i].keys;
  }
  return job + "\r\n[SECTIONS]\r\nMAX = " + std::to_string(outputs.size()) + "\r\n";
}

// The Access flavour stamps the time of the export; a fixed time of the same
// length stands in for it, so the golden files stay valid XML.
std::string MaskGenerationTime(const std::string& bytes, bool wide) {
  const std::string fixed = "2000-01-01T00:00:00";
  if (!wide) return std::regex_replace(bytes, std::regex("generated=\"[0-9T:-]{19}\""), "generated=\"" + fixed + "\"");
  std::string masked = bytes;
  const std::string marker("g\0e\0n\0e\0r\0a\0t\0e\0d\0=\0\"\0", 22);
  size_t at = masked.find(marker);
  if (at == std::string::npos) return masked;
  for (size_t i = 0; i < fixed.size(); ++i) masked[at + marker.size() + 2 * i] = fixed[i];
  return masked;
}

// The file as UTF-8 text (wide files start with FF FE).
std::string Utf8Text(const std::string& bytes) {
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return bytes;
  return platform::Utf16ToUtf8(
      std::u16string(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2));
}

// What xmllint says about a file; empty when it accepts it.
std::string Lint(const std::string& arguments) {
  const std::string report = testsupport::MakeTempDir("lint") + "/report";
  int status = std::system(("xmllint --noout " + arguments + " > '" + report + "' 2>&1").c_str());
  std::string text = ReadFileBytes(report);
  fs::remove_all(fs::path(report).parent_path());
  return status == 0 ? "" : text.empty() ? "xmllint failed" : text;
}

// Checks an output with a real parser: XML files well-formed, the Access
// flavour's rows valid against its own inline schema, HTML pages parsed
// without complaint.
void CheckWithParsers(const std::string& path, const std::string& name) {
  const std::string text = Utf8Text(ReadFileBytes(path));
  if (text.empty()) return;  // an empty folder writes an empty file
  if (name.ends_with(".htm")) {
    EXPECT_EQ(Lint("--html '" + path + "'"), "") << name;
    return;
  }
  if (!name.ends_with(".xml")) return;
  EXPECT_EQ(Lint("'" + path + "'"), "") << name;
  const size_t schemaStart = text.find("<xsd:schema>");
  if (schemaStart == std::string::npos) return;
  const std::string schemaEnd = "</xsd:schema>";
  std::string schema = text.substr(schemaStart, text.find(schemaEnd) + schemaEnd.size() - schemaStart);
  schema.replace(0, 12, "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                        "xmlns:od=\"urn:schemas-microsoft-com:officedata\">");
  const size_t rowsStart = text.find("<dataroot");
  const std::string rows = text.substr(rowsStart, text.find("</root>") - rowsStart);
  const std::string dir = testsupport::MakeTempDir("schema");
  WriteFileBytes(dir + "/schema.xsd", schema);
  WriteFileBytes(dir + "/rows.xml", rows);
  EXPECT_EQ(Lint("--schema '" + dir + "/schema.xsd' '" + dir + "/rows.xml'"), "") << name;
  fs::remove_all(dir);
}

// Reads a CSV file with Python's csv module and gives "records x fields" for
// each record, so that a quoting fault shows as a record of the wrong width.
std::string CsvShape(const std::string& path, char delimiter, char quote, const std::string& encoding) {
  const std::string script =
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],encoding=sys.argv[4],newline=''),delimiter=sys.argv[2],"
      "quotechar=sys.argv[3]))\n"
      "print(len(rows), sorted(set(len(r) for r in rows)))\n";
  const std::string dir = testsupport::MakeTempDir("csv");
  WriteFileBytes(dir + "/shape.py", script);
  auto result = testsupport::RunProgram("/usr/bin/python3",
                                        {dir + "/shape.py", path, std::string(1, delimiter), std::string(1, quote), encoding},
                                        {}, dir);
  fs::remove_all(dir);
  return result.out + result.err;
}

class GoldenFiles : public ::testing::Test {
 protected:
  // Runs the job for `outputs` in a fresh folder and compares every file.
  void RunAndCompare(const std::vector<Output>& outputs, std::map<std::string, std::string> env) {
    const std::string dir = testsupport::MakeTempDir("golden");
    WriteFileBytes(dir + "/job.ini", JobFor(outputs));
    env["TARNWICK_MAPI_PROFILES"] = kSource + "/fixtures/profiles.ini";
    env["TZ"] = "Europe/Berlin";
    auto result = testsupport::RunProgram(kProgram, {dir + "/job.ini"}, env, dir);
    // A run without a failure ends with "Good Bye!", no error line after it.
    ASSERT_TRUE(result.out.ends_with("Good Bye!\n")) << result.out;
    const bool update = std::getenv("TARNWICK_UPDATE_GOLDEN") != nullptr;
    for (const Output& output : outputs) {
      const bool wide = output.keys.find("isWide = -1") != std::string::npos;
      const std::string actual = MaskGenerationTime(ReadFileBytes(dir + "/" + output.file), wide);
      const std::string goldenPath = kSource + "/golden/" + output.file;
      if (update) WriteFileBytes(goldenPath, actual);
      EXPECT_TRUE(actual == ReadFileBytes(goldenPath)) << output.file << " differs from " << goldenPath;
      CheckWithParsers(dir + "/" + output.file, output.file);
    }
    fs::remove_all(dir);
  }
};

TEST_F(GoldenFiles, EveryFormatInAUtf8Locale) { RunAndCompare(kUtf8LocaleOutputs, {{"LC_ALL", "C.UTF-8"}}); }

TEST_F(GoldenFiles, CsvFilesReadBackWithTheirColumns) {
  // A header and four contacts, sixteen fields each, line breaks inside quotes.
  EXPECT_EQ(CsvShape(kSource + "/golden/text.csv", ',', '\'', "utf-8"), "5 [16]\n");
  EXPECT_EQ(CsvShape(kSource + "/golden/text-wide.csv", ';', '"', "utf-16"), "5 [16]\n");
}

TEST_F(GoldenFiles, EightBitOutputInALatin1Locale) {
  const std::string locales = testsupport::MakeTempDir("locales");
  const std::string make = "localedef -i de_DE -f ISO-8859-1 " + locales + "/de_DE.ISO-8859-1 >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE.ISO-8859-1 here";
  RunAndCompare(kLatin1LocaleOutputs, {{"LOCPATH", locales}, {"LC_ALL", "de_DE.ISO-8859-1"}});
  fs::remove_all(locales);
}

}  // namespace
