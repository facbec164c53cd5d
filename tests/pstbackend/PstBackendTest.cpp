// End-to-end tests of PST stores: TarnwickCMD exports contacts from public
// sample files and from files TarnwickPst writes, through a profile whose
// store is a .pst file.  The identifiers the jobs need (the store's record
// key, the folder's NID) are read here with libpff on its own.
#include <gtest/gtest.h>
#include <libpff.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "pstbackend/PffIds.h"
#include "support/RunProgram.h"

namespace {

using pffids::FolderRef;
using pffids::RefOf;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

const std::string kCmd = std::string(TARNWICK_BINARY_DIR) + "/bin/TarnwickCMD";
const std::string kPstTool = std::string(TARNWICK_BINARY_DIR) + "/bin/TarnwickPst";
const std::string kSamples = std::string(TARNWICK_SHARED_TESTDATA) + "/pst";

// Display name, first, last, file as, birthday, e-mail, notes, categories.
const char kFields[] = "0|2|4|9|50|54|76|88";

// ------------------------------------------------------------ running the console
struct ExportRun {
  int status = -1;
  std::string out;
  std::string csv;
};

const char kCsvExport[] = "EXPORT_ID = 0\r\nEXPORT_TYPE = CSV File\r\n";

// Exports the folder to `output` (CSV unless `exportKeys` say otherwise); the
// file's bytes come back in `csv`.
ExportRun Export(const std::string& storePath, const FolderRef& ref, std::optional<unsigned> codePage = std::nullopt,
                 const std::string& fields = kFields, const std::map<std::string, std::string>& locale = {},
                 const std::string& exportKeys = kCsvExport, const std::string& output = "out.csv") {
  const std::string dir = testsupport::MakeTempDir("pstbackend");
  std::string profile = "[PST]\r\nDefault = 1\r\nStore1 = " + storePath + "\r\n";
  if (codePage) profile += "CodePage1 = " + std::to_string(*codePage) + "\r\n";
  WriteFileBytes(dir + "/profiles.ini", profile);
  WriteFileBytes(dir + "/job.ini",
                 "[SYSTEM]\r\nPROFILE = PST\r\n\r\n[SELECTION_0]\r\nSTORE_ID = " + ref.storeId +
                     "\r\nSTORE_NAME = Store\r\nFOLDER_ID = " + ref.folderId +
                     "\r\nFOLDER_NAME = Contacts\r\n" + exportKeys + "EXPORT_TABLE = Contacts\r\nEXPORT_FILE = " +
                     output + "\r\nEXPORT_FIELD_ID = " + fields + "\r\n\r\n[SECTIONS]\r\nMAX = 1\r\n");
  // A hang ends after a minute with status 124 instead of stopping the test run.
  std::map<std::string, std::string> env = {
      {"TARNWICK_MAPI_PROFILES", dir + "/profiles.ini"}, {"TZ", "UTC"}, {"LC_ALL", "C.UTF-8"}};
  for (const auto& [name, value] : locale) env[name] = value;
  auto result = testsupport::RunProgram("/usr/bin/timeout", {"60", kCmd, dir + "/job.ini"}, env, dir);
  ExportRun run;
  run.status = result.exitStatus;
  run.out = result.out + result.err;
  if (std::filesystem::exists(dir + "/" + output)) run.csv = ReadFileBytes(dir + "/" + output);
  std::filesystem::remove_all(dir);
  return run;
}

const char kHeader[] = "[DisplayName],[FirstName],[LastName],[FileAs],[Birthday],[EMailAddress],[Notes],[Categories]\r\n";

// ------------------------------------------------------------ public samples
// Display name, first, last, title, job title, company, file as, birthday, e-mail, home phone.
const char kJapaneseFields[] = "0|2|4|1|6|7|9|50|54|35";
// As pffexport shows them; the birthday is midnight of 2000-01-01 in Japan.
const std::string kJapaneseCsv =
    "[DisplayName],[FirstName],[LastName],[Title],[JobTitle],[Company],[FileAs],[Birthday],[EMailAddress],[HomePhone]\r\n"
    "'Mr. イグザンプル ドット コム 殿','コム','イグザンプル','Mr.','My position','My work company',"
    "'イグザンプル, コム ドット',12/31/1999 15:00:00,'test@example.com','06-0001-0001'\r\n";

TEST(PstSamples, SixContactsExportWithTheirNamesAndAddresses) {
  const std::string path = kSamples + "/sample-contacts-6.pst";
  const FolderRef ref = RefOf(path, "Contacts");
  ASSERT_FALSE(ref.folderId.empty());
  ExportRun run = Export(path, ref);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Contacts count: 6\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.csv, std::string(kHeader) +
                         "'Sebastian Wright',null,null,null,,'SebastianWright@dayrep.com',null,null\r\n"
                         "'Wichert Kroos',null,null,null,,'WichertKroos@teleworm.us',null,null\r\n"
                         "'Christoffer van de Meeberg',null,null,null,,'ChristoffervandeMeeberg@teleworm.us',null,null\r\n"
                         "'Margaret J. Tolle','Margaret','Tolle','Tolle, Margaret J.',,'MargaretJTolle@dayrep.com',null,null\r\n"
                         "'Matthew R. Wilcox','Matthew','Wilcox','Wilcox, Matthew R.',,null,null,null\r\n"
                         "'Bertha A. Buell','Bertha','Buell','Buell, Bertha A.',,'BerthaABuell@armyspy.com',null,null\r\n");
}

TEST(PstSamples, UnreadableContactsAreSkippedAndNamed) {
  // libpff reads 9 of this folder's 21 items; the others are reported, one
  // line each, and the readable ones after them are still exported.
  const std::string path = kSamples + "/damaged-contacts-part.pst";
  const FolderRef ref = RefOf(path, "Contacts");
  ASSERT_FALSE(ref.folderId.empty());
  ExportRun run = Export(path, ref);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Contacts count: 21\n"), std::string::npos) << run.out;
  size_t skipped = 0;
  for (size_t at = run.out.find("Skipped the contact "); at != std::string::npos;
       at = run.out.find("Skipped the contact ", at + 1))
    ++skipped;
  EXPECT_EQ(skipped, 12u) << run.out;
  EXPECT_NE(run.out.find("9. Exporting ... "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("10. Exporting ... "), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with("Good Bye!\n")) << run.out;
  size_t lines = 0;
  for (size_t at = run.csv.find("\r\n"); at != std::string::npos; at = run.csv.find("\r\n", at + 2)) ++lines;
  EXPECT_GE(lines, 10u);  // the header and the nine readable contacts (notes may add line breaks)
}

TEST(PstSamples, DistributionListFolderExportsTheContactAndTheList) {
  const std::string path = kSamples + "/dist-list.pst";
  const FolderRef ref = RefOf(path, "Contacts");
  ASSERT_FALSE(ref.folderId.empty());
  ExportRun run = Export(path, ref);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.csv, std::string(kHeader) +
                         "'test dist list',null,null,'test dist list',,null,null,null\r\n"
                         "'contact name 1','contact','1','1, contact name',,'contact1@rjohnson.id.au',null,null\r\n");
}

TEST(PstSamples, JapaneseContactOfTheUnicodeFile) {
  const std::string path = kSamples + "/contacts-unicode-ja.pst";
  const FolderRef ref = RefOf(path, "連絡先 (Contact dedicated)");
  ASSERT_FALSE(ref.folderId.empty());
  ExportRun run = Export(path, ref, std::nullopt, kJapaneseFields);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.csv, kJapaneseCsv);
}

// A Japanese locale (Shift-JIS) for the console, or "" when it cannot be made here.
std::string JapaneseLocales() {
  static const std::string made = [] {
    const std::string dir = testsupport::MakeTempDir("locales");
    const std::string command = "localedef -c -i ja_JP -f SHIFT_JIS " + dir + "/ja_JP.SJIS >/dev/null 2>&1";
    (void)std::system(command.c_str());  // warns (and says 1) about the non-ASCII charmap, yet makes it
    return std::filesystem::exists(dir + "/ja_JP.SJIS") ? dir : std::string();
  }();
  return made;
}

// A non-Unicode store hands its 8-bit strings over as they are; the exporter
// reads them in its locale's character set, as an ANSI client on a Japanese
// system does.  Read that way the old file gives the Unicode file's texts.
TEST(PstSamples, AnsiFileReadWithItsCodePageEqualsTheUnicodeFile) {
  const std::string locales = JapaneseLocales();
  if (locales.empty()) GTEST_SKIP() << "localedef cannot build ja_JP.SJIS here";
  const std::map<std::string, std::string> japanese = {{"LOCPATH", locales}, {"LC_ALL", "ja_JP.SJIS"}};
  const std::string ansiPath = kSamples + "/contacts-ansi-cp932.pst";
  const std::string unicodePath = kSamples + "/contacts-unicode-ja.pst";
  const FolderRef ansiRef = RefOf(ansiPath, "連絡先 (Contact dedicated)", 932);
  const FolderRef unicodeRef = RefOf(unicodePath, "連絡先 (Contact dedicated)");
  ASSERT_FALSE(ansiRef.folderId.empty());
  ExportRun ansi = Export(ansiPath, ansiRef, 932u, kJapaneseFields, japanese);
  ExportRun unicode = Export(unicodePath, unicodeRef, std::nullopt, kJapaneseFields, japanese);
  ASSERT_EQ(ansi.status, 0) << ansi.out;
  ASSERT_EQ(unicode.status, 0) << unicode.out;
  EXPECT_NE(ansi.csv.find("\x83\x43\x83\x4F\x83\x55\x83\x93\x83\x76\x83\x8B"), std::string::npos)  // イグザンプル
      << ansi.csv;
  EXPECT_EQ(ansi.csv, unicode.csv);
}

// ------------------------------------------------------------ files TarnwickPst writes
const char kRecordKey[] = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";

// A small fixture store: a contacts folder with a long note (read through a
// stream), categories, named properties, Japanese names, and a hidden message.
std::string SmallStore() {
  std::string note;
  for (int k = 0; note.size() < 20000; ++k) note += "line " + std::to_string(k) + " of the note, \\\"quoted\\\"\\r\\n";
  return std::string(R"({
 "displayName": "Small Store",
 "recordKey": ")") + kRecordKey + R"(",
 "folders": [
  {
   "id": 1, "name": "Contacts", "class": "IPF.Contact",
   "contents": [
    {"props": {
      "PR_MESSAGE_CLASS": "IPM.Contact",
      "PR_DISPLAY_NAME": "Ann O'Brien", "PR_GIVEN_NAME": "Ann", "PR_SURNAME": "O'Brien",
      "{00062004-0000-0000-C000-000000000046}:0x8005:PT_UNICODE": "O'Brien, Ann",
      "{00062004-0000-0000-C000-000000000046}:0x8083:PT_UNICODE": "ann@example.com",
      "PR_BIRTHDAY": "1970-10-23T00:00:00Z",
      "{00020329-0000-0000-C000-000000000046}:\"Keywords\":PT_MV_UNICODE": ["Friends", "Work"],
      "PR_BODY": ")" + note + R"("}},
    {"props": {
      "PR_MESSAGE_CLASS": "IPM.Contact",
      "PR_DISPLAY_NAME": "山田 太郎", "PR_GIVEN_NAME": "太郎", "PR_SURNAME": "山田",
      "{00062004-0000-0000-C000-000000000046}:0x8005:PT_UNICODE": "山田, 太郎",
      "{00020329-0000-0000-C000-000000000046}:\"Keywords\":PT_MV_UNICODE": ["取引先"],
      "PR_BODY": "短いメモ"}},
    {"props": {"PR_MESSAGE_CLASS": "IPM.Contact", "PR_GIVEN_NAME": "Nameless"}}
   ],
   "associated": [
    {"props": {"PR_MESSAGE_CLASS": "IPM.Microsoft.FolderDesign.NamedView", "PR_SUBJECT": "hidden"}}
   ]
  }
 ]
})";
}

struct WrittenStores {
  std::string dir;
  std::string fixture;  // the fixture store
  FolderRef fixtureRef;
};

const WrittenStores& Written() {
  static const WrittenStores stores = [] {
    WrittenStores made;
    made.dir = testsupport::MakeTempDir("pstbackend-written");
    made.fixture = made.dir + "/small.json";
    WriteFileBytes(made.fixture, SmallStore());
    made.fixtureRef = {std::string("00000000") + kRecordKey, std::string("00000000") + kRecordKey + "01000000"};
    return made;
  }();
  return stores;
}

// Writes the small store as a PST file with TarnwickPst; returns its path and
// the entry IDs TarnwickPst reports for its contacts folder.
std::pair<std::string, FolderRef> WritePst(const std::string& name, const std::vector<std::string>& options) {
  const std::string path = Written().dir + "/" + name;
  std::vector<std::string> args = {Written().fixture, path};
  args.insert(args.end(), options.begin(), options.end());
  auto result = testsupport::RunProgram(kPstTool, args, {}, Written().dir);
  EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
  std::smatch match;
  FolderRef ref;
  if (std::regex_search(result.out, match, std::regex("folder \"Contacts\": .*entry ID ([0-9A-F]{48})"))) {
    ref.folderId = match[1];
    ref.storeId = ref.folderId.substr(0, 40);
  }
  return {path, ref};
}

TEST(PstWritten, UnicodeFileExportsLikeTheFixtureStoreItCameFrom) {
  const auto [path, ref] = WritePst("small-unicode.pst", {});
  ASSERT_FALSE(ref.folderId.empty());
  EXPECT_EQ(ref.folderId, RefOf(path, "Contacts").folderId);  // NIDs and record key as the file holds them
  ExportRun fromFixture = Export(Written().fixture, Written().fixtureRef);
  ExportRun fromPst = Export(path, ref);
  ASSERT_EQ(fromFixture.status, 0) << fromFixture.out;
  ASSERT_EQ(fromPst.status, 0) << fromPst.out;
  EXPECT_NE(fromPst.out.find("Contacts count: 3\n"), std::string::npos) << fromPst.out;
  EXPECT_NE(fromFixture.csv.find("'Friends|Work'"), std::string::npos) << fromFixture.csv;
  EXPECT_NE(fromFixture.csv.find("line 500 of the note"), std::string::npos);
  EXPECT_EQ(fromPst.csv, fromFixture.csv);
}

TEST(PstWritten, AnsiFileInItsCodePageExportsLikeTheFixtureStore) {
  const std::string locales = JapaneseLocales();
  if (locales.empty()) GTEST_SKIP() << "localedef cannot build ja_JP.SJIS here";
  const std::map<std::string, std::string> japanese = {{"LOCPATH", locales}, {"LC_ALL", "ja_JP.SJIS"}};
  const auto [path, ref] = WritePst("small-ansi-932.pst", {"--ansi", "--codepage", "932"});
  ASSERT_FALSE(ref.folderId.empty());
  ExportRun fromFixture = Export(Written().fixture, Written().fixtureRef, std::nullopt, kFields, japanese);
  ExportRun fromPst = Export(path, ref, 932u, kFields, japanese);
  ASSERT_EQ(fromPst.status, 0) << fromPst.out;
  EXPECT_NE(fromFixture.csv.find("\x8E\x52\x93\x63"), std::string::npos);  // 山田 in Shift-JIS
  EXPECT_EQ(fromPst.csv, fromFixture.csv);
  // Messages name their code page (932); a store read as 1252 cannot hold their texts.
  ExportRun western = Export(path, ref, std::nullopt, kFields, japanese);
  ASSERT_EQ(western.status, 0) << western.out;
  EXPECT_EQ(western.csv.find("\x8E\x52\x93\x63"), std::string::npos);
  EXPECT_NE(western.csv.find("'Ann O''Brien'"), std::string::npos) << western.csv;
}

// TarnwickPst's generator makes the same store as fixture JSON or as PST:
// every field of the catalogue, multi-valued properties, notes up to 100 KB,
// and the folder's hidden user-fields message.
TEST(PstWritten, GeneratedContactsExportLikeTheirFixtureStore) {
  const std::string json = Written().dir + "/generated.json";
  const std::string pst = Written().dir + "/generated.pst";
  for (const std::string& out : {json, pst}) {
    auto result = testsupport::RunProgram(kPstTool, {"--generate", "120", out}, {}, Written().dir);
    ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
  }
  const FolderRef ref = RefOf(pst, "Contacts");
  ASSERT_FALSE(ref.folderId.empty());
  std::string everyField = "0";
  for (int id = 1; id < 110; ++id) everyField += "|" + std::to_string(id);
  // The fixture's folder has ID 1; the file's keeps its NID.
  ExportRun fromFixture = Export(json, {ref.storeId, ref.storeId + "01000000"}, std::nullopt, everyField);
  ExportRun fromPst = Export(pst, ref, std::nullopt, everyField);
  ASSERT_EQ(fromFixture.status, 0) << fromFixture.out;
  ASSERT_EQ(fromPst.status, 0) << fromPst.out;
  EXPECT_NE(fromPst.out.find("Contacts count: 120\n"), std::string::npos) << fromPst.out;
  EXPECT_GT(fromFixture.csv.size(), 100000u) << fromFixture.out;
  EXPECT_EQ(fromPst.csv, fromFixture.csv);

  // Every other text format gives the same file from both stores (the Access
  // flavour's generation time aside); the workbook and database read back
  // the same with xlrd and sqlite3.
  const std::pair<std::string, std::string> formats[] = {
      {"EXPORT_ID = 1\r\nEXPORT_TYPE = SQL\r\n", "out.sql"},
      {"EXPORT_ID = 2\r\nEXPORT_TYPE = XML\r\n", "out.xml"},
      {"EXPORT_ID = 2\r\nEXPORT_TYPE = XML\r\nAsDataPacked = 0\r\nisWide = -1\r\n", "access.xml"},
      {"EXPORT_ID = 3\r\nEXPORT_TYPE = HTML\r\n", "out.htm"},
      {"EXPORT_ID = 4\r\nEXPORT_TYPE = Excel\r\n", "out.xls"},
      {"EXPORT_ID = 5\r\nEXPORT_TYPE = Access\r\n", "out.mdb"}};
  for (const auto& [keys, output] : formats) {
    ExportRun fixtureFile = Export(json, {ref.storeId, ref.storeId + "01000000"}, std::nullopt, everyField, {}, keys, output);
    ExportRun pstFile = Export(pst, ref, std::nullopt, everyField, {}, keys, output);
    ASSERT_FALSE(fixtureFile.csv.empty()) << fixtureFile.out;
    if (output == "access.xml") {
      // The time stamp of the export: generated="yyyy-mm-ddThh:nn:ss", 19 UTF-16 characters.
      const std::string attribute("g\0e\0n\0e\0r\0a\0t\0e\0d\0=\0\"\0", 22);
      const size_t stamp = fixtureFile.csv.find(attribute);
      ASSERT_NE(stamp, std::string::npos);
      pstFile.csv.replace(stamp + attribute.size(), 38, fixtureFile.csv.substr(stamp + attribute.size(), 38));
    }
    if (output == "out.xls" || output == "out.mdb") {
      const std::string dir = testsupport::MakeTempDir("tables");
      WriteFileBytes(dir + "/a." + output.substr(4), fixtureFile.csv);
      WriteFileBytes(dir + "/b." + output.substr(4), pstFile.csv);
      WriteFileBytes(dir + "/dump.py",
                     "import sys\n"
                     "if sys.argv[1].endswith('.xls'):\n"
                     "  import xlrd\n"
                     "  s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                     "  print([s.row_values(r) for r in range(s.nrows)])\n"
                     "else:\n"
                     "  import sqlite3\n"
                     "  print(list(sqlite3.connect(sys.argv[1]).execute('select * from Contacts')))\n");
      fixtureFile.csv = testsupport::RunProgram("/usr/bin/python3", {dir + "/dump.py", dir + "/a." + output.substr(4)}, {}, dir).out;
      pstFile.csv = testsupport::RunProgram("/usr/bin/python3", {dir + "/dump.py", dir + "/b." + output.substr(4)}, {}, dir).out;
      std::filesystem::remove_all(dir);
      EXPECT_GT(fixtureFile.csv.size(), 10000u) << output;
    }
    EXPECT_TRUE(pstFile.csv == fixtureFile.csv) << output << " differs between the fixture store and its PST";
  }
}

// ------------------------------------------------------------ damaged files
bool EndedCleanly(const ExportRun& run) {
  const bool complete = run.status == 0 && run.out.find("Good Bye!") != std::string::npos;
  const bool reported = run.out.find("EMapiError") != std::string::npos;
  return run.status < 124 && (complete || reported);
}

TEST(PstDamaged, TruncatedFilesAreCorruptStoresNamedInTheError) {
  const auto [path, ref] = WritePst("small-for-truncation.pst", {});
  const std::string bytes = ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 0x4000u);
  for (size_t size : {bytes.size() - 1, bytes.size() / 2, size_t{0x4400}, size_t{0x200}, size_t{64}}) {
    const std::string cut = Written().dir + "/truncated-" + std::to_string(size) + ".pst";
    WriteFileBytes(cut, bytes.substr(0, size));
    ExportRun run = Export(cut, ref);
    EXPECT_TRUE(EndedCleanly(run)) << size << ": " << run.out;
    if (size >= bytes.size() / 2) {
      // The store can still be named: opening it says why it cannot be read.
      EXPECT_NE(run.out.find("MAPI_E_CORRUPT_STORE"), std::string::npos) << size << ": " << run.out;
      EXPECT_NE(run.out.find(cut + ": "), std::string::npos) << size << ": " << run.out;
    } else {
      // Where the store record is gone too, nothing names the store any more:
      // either the profile has no store of that ID or opening it fails.
      EXPECT_NE(run.out.find("EMapiError"), std::string::npos) << size << ": " << run.out;
    }
    std::filesystem::remove(cut);
  }
}

TEST(PstDamaged, ByteFlippedFilesEndInAnErrorOrACompleteExport) {
  const auto [path, ref] = WritePst("small-for-flipping.pst", {});
  const std::string bytes = ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 0x4000u);
  int complete = 0, reported = 0;
  const size_t steps = 48;
  for (size_t k = 0; k < steps; ++k) {
    std::string damaged = bytes;
    // Spread over the whole file, from the header's fields to the last pages.
    const size_t at = k < 8 ? 0x08 + k * 0x1C : (bytes.size() - 1) * (k - 8) / (steps - 8);
    for (size_t j = at; j < std::min(at + 16, damaged.size()); ++j) damaged[j] = static_cast<char>(damaged[j] ^ 0x5A);
    const std::string file = Written().dir + "/flipped.pst";
    WriteFileBytes(file, damaged);
    ExportRun run = Export(file, ref);
    EXPECT_TRUE(EndedCleanly(run)) << "flipped at " << at << ": status " << run.status << "\n" << run.out;
    if (run.out.find("EMapiError") != std::string::npos) ++reported;
    else ++complete;
  }
  // Both outcomes occur: damage to unused bytes is harmless, to the header is not.
  EXPECT_GT(complete, 0);
  EXPECT_GT(reported, 0);
}

}  // namespace
