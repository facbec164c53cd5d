/*
 * Checks the INI-style text that JobWriter builds: a SYSTEM section holding the first profile
 * name, one SELECTION_n section per AddSelection call with entry IDs in hex and every export
 * option as a "key = value" line, and a final SECTIONS section with the count once CompleteJob
 * runs. The first tests compare Text() directly, including how one-character keys are cut down or
 * dropped. The round-trip fixture saves the text to a temporary file, opens it with JobReader, and
 * checks each selection's IDs, names, catalogue fields and options against what was written, after
 * the known losses are applied.
 */
#include "job/JobWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "contact/Catalogue.h"
#include "job/JobReader.h"
#include "platform/Charset.h"

namespace job {
namespace {

using exporting::ExportOptions;

// The writer must render these as upper-case hex with no separators, as STORE_ID and FOLDER_ID in
// the expected text show; the round trip parses them back with HexToEntryId.
const mapi::Bytes kStoreId = {0x00, 0x00, 0x00, 0x00, 0xAB, 0x01};
const mapi::Bytes kFolderId = {0x00, 0x00, 0x00, 0x00, 0xAB, 0x01, 0x01, 0x00, 0x00, 0x00};

// A folder's user-defined field: never written to the job.
const contact::TContactItem kUserField = {
    "Customer No", 0, 150, u"CustomerNo", contact::adInteger, 8, 36, 0x80000003, {nullptr, mapi::MNID_ID, {0}}};

// Looks up each ID in the catalogue in the given order, and that order carries through to
// EXPORT_FIELD_ID and EXPORT_FIELD_NAME.
contact::FieldList Fields(std::initializer_list<int32_t> ids) {
  contact::FieldList fields;
  for (int32_t id : ids) fields.push_back(contact::FindContactItem(id));
  return fields;
}

// The user field sits between 91 and 88 and leaves no trace, so the ID list reads 0|91|88. Empty
// values such as EXPORT_TABLE still get a "key = " line, but a CSVComma that is blank after
// trimming gets no line at all.
TEST(JobWriterTest, WritesEverySelectionKeyInOrder) {
  ExportOptions options = ExportOptions::WizardDefaults();
  options.ExportType = static_cast<int32_t>(exporting::ExportType::Html);
  options.ExportFileName = u"/home/u/contacts.htm";
  options.WideDateTimeFormat = u"dd.mm.yyyy hh:nn:ss";
  options.CurrencyFormat = u"#,###,##0.00 \u20AC";
  options.CSVComma = u"\t";  // blank after trimming: no CSVComma line
  contact::FieldList fields = Fields({0, 91});
  fields.push_back(&kUserField);
  fields.push_back(contact::FindContactItem(88));

  JobWriter writer;
  // Empty() is true only before any selection has been added.
  EXPECT_TRUE(writer.Empty());
  writer.AddSelection(u"Outlook", kStoreId, u"Personal Folders", kFolderId, u"Contacts", options, fields);
  writer.CompleteJob();

  // Lines end in CRLF, keys and values are joined by " = ", and a blank line separates sections.
  // There is no CSVComma line between CurrencyFormat/FloatFormat and CSVQuote.
  const std::u16string expected =
      u"[SYSTEM]\r\n"
      u"PROFILE = Outlook\r\n"
      u"\r\n"
      u"[SELECTION_0]\r\n"
      u"STORE_ID = 00000000AB01\r\n"
      u"STORE_NAME = Personal Folders\r\n"
      u"FOLDER_ID = 00000000AB0101000000\r\n"
      u"FOLDER_NAME = Contacts\r\n"
      u"EXPORT_ID = 3\r\n"
      u"EXPORT_TYPE = HTML File\r\n"
      u"EXPORT_FILE = /home/u/contacts.htm\r\n"
      u"EXPORT_TABLE = \r\n"
      u"EXPORT_FIELD_ID = 0|91|88\r\n"
      u"EXPORT_FIELD_NAME = Display Name|Business Address|Categories\r\n"
      u"SQLStatementTerm = ;\r\n"
      u"SQLCommitStatement = COMMIT\r\n"
      u"SQLTableName = \r\n"
      u"SQLCreateTable = 0\r\n"
      u"SQLCommitRecCount = 0\r\n"
      u"SQLCommitAfterScript = 0\r\n"
      u"NullString = null\r\n"
      u"BooleanTrue = True\r\n"
      u"BooleanFalse = False\r\n"
      u"isWide = 0\r\n"
      u"WideDateTimeFormat = dd.mm.yyyy hh:nn:ss\r\n"
      u"CurrencyFormat = #,###,##0.00 \u20AC\r\n"
      u"FloatFormat = #,###,##0.00\r\n"
      u"CSVQuote = '\r\n"
      u"WideMultyValue = |\r\n"
      u"UseCSVQuote = -1\r\n"
      u"XMLStandalone = -1\r\n"
      u"AsDataPacked = 0\r\n"
      u"HTMLTitle = \r\n"
      u"HTMLFontColor = 0\r\n"
      u"HTMLBackgroundColor = 16777215\r\n"
      u"HTMLBackground = \r\n"
      u"HTMLFontName = Arial\r\n"
      u"HTMLHeadBackgroundColor = 16744576\r\n"
      u"HTMLHeadFontColor = -16777208\r\n"
      u"HTMLEvenRowBackgroundColor = 8421631\r\n"
      u"HTMLOddRowBackgroundColor = 8454143\r\n"
      u"HTMLDataFontColor = -16777208\r\n"
      u"HTMLBorderWidth = 1\r\n"
      u"HTMLCellPadding = 4\r\n"
      u"HTMLCellSpacing = 1\r\n"
      u"\r\n"
      u"[SECTIONS]\r\n"
      u"MAX = 1\r\n";
  EXPECT_EQ(platform::Utf16ToUtf8(writer.Text()), platform::Utf16ToUtf8(expected));
}

// Three selections: PROFILE comes from the first call only, sections are numbered 0 to 2, and MAX
// counts them. A second CompleteJob changes nothing, and adding a selection after completion
// throws std::logic_error.
TEST(JobWriterTest, SystemOnceSectionsLastAndCounted) {
  const ExportOptions options = ExportOptions::WizardDefaults();
  JobWriter writer;
  writer.AddSelection(u"First", kStoreId, u"S", kFolderId, u"F", options, Fields({0}));
  writer.AddSelection(u"Second", kStoreId, u"S", kFolderId, u"F", options, Fields({1}));
  writer.AddSelection(u"Third", kStoreId, u"S", kFolderId, u"F", options, Fields({2}));
  writer.CompleteJob();
  writer.CompleteJob();  // a second call adds nothing

  const std::u16string& text = writer.Text();
  EXPECT_EQ(writer.ProfileName(), u"First");
  EXPECT_EQ(writer.SelectionCount(), 3);
  EXPECT_TRUE(text.starts_with(u"[SYSTEM]\r\nPROFILE = First\r\n\r\n[SELECTION_0]\r\n"));
  EXPECT_TRUE(text.ends_with(u"HTMLCellSpacing = 1\r\n\r\n[SECTIONS]\r\nMAX = 3\r\n"));
  // Searching from position 1 skips the header at position 0, so npos shows there is no second
  // SYSTEM header.
  EXPECT_EQ(text.find(u"[SYSTEM]", 1), std::u16string::npos);
  // When the first and last matches are at the same position, the SECTIONS header occurs exactly
  // once.
  EXPECT_EQ(text.find(u"[SECTIONS]"), text.rfind(u"[SECTIONS]"));
  EXPECT_NE(text.find(u"\r\n\r\n[SELECTION_2]\r\n"), std::u16string::npos);
  EXPECT_EQ(text.find(u"[SELECTION_3]"), std::u16string::npos);
  EXPECT_THROW(writer.AddSelection(u"P", kStoreId, u"S", kFolderId, u"F", options, {}), std::logic_error);
}

// CSVComma, CSVQuote and WideMultyValue each keep only their first non-blank character: ";;" gives
// ";" and " \t|" gives "|". A value that is empty, all blanks, or blanks followed by the control
// character \x01 writes no line. A surrogate pair such as the emoji is kept whole as two UTF-16
// units, and the trailing "x" is dropped.
TEST(JobWriterTest, OneCharacterKeys) {
  struct Case {
    const char16_t* field;
    const char16_t* written;  // nullptr: no line
  };
  const Case cases[] = {
      {u",", u","},  {u";;", u";"},   {u" \t|", u"|"},        {u"\t", nullptr},
      {u"", nullptr}, {u"  \x01", nullptr}, {u"\U0001F600x", u"\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.field));
    ExportOptions options;
    options.CSVComma = options.CSVQuote = options.WideMultyValue = c.field;
    JobWriter writer;
    writer.AddSelection(u"P", kStoreId, u"S", kFolderId, u"F", options, {});
    for (const char16_t* key : {u"CSVComma", u"CSVQuote", u"WideMultyValue"}) {
      // The leading CRLF makes the match start at a whole key, so "CSVQuote" does not match inside
      // "UseCSVQuote".
      const std::u16string line = u"\r\n" + std::u16string(key) + u" = ";
      const size_t at = writer.Text().find(line);
      if (c.written == nullptr) {
        EXPECT_EQ(at, std::u16string::npos) << platform::Utf16ToUtf8(key);
      } else {
        ASSERT_NE(at, std::u16string::npos) << platform::Utf16ToUtf8(key);
        // The value runs from just after " = " to the next '\r'. The search starts at at + 2 to
        // step past the CRLF that begins the match.
        EXPECT_EQ(writer.Text().substr(at + line.size(), writer.Text().find(u'\r', at + 2) - at - line.size()),
                  c.written);
      }
    }
  }
}

// ------------------------------------------------------------ round trip

#define EXPORT_OPTION_FIELDS(X)                                                                                  \
  X(ExportType) X(ExportFileName) X(ExcelTableName) X(SQLStatementTerm) X(SQLCommitStatement) X(SQLTableName)   \
  X(SQLCreateTable) X(SQLCommitRecCount) X(SQLCommitAfterScript) X(NullString) X(BooleanTrue) X(BooleanFalse)   \
  X(isWide) X(WideDateTimeFormat) X(CurrencyFormat) X(FloatFormat) X(CSVComma) X(CSVQuote) X(WideMultyValue)   \
  X(UseCSVQuote) X(XMLStandalone) X(AsDataPacked) X(HTMLTitle) X(HTMLFontColor) X(HTMLBackgroundColor)          \
  X(HTMLBackground) X(HTMLFontName) X(HTMLHeadBackgroundColor) X(HTMLHeadFontColor)                             \
  X(HTMLEvenRowBackgroundColor) X(HTMLOddRowBackgroundColor) X(HTMLDataFontColor) X(HTMLBorderWidth)           \
  X(HTMLCellPadding) X(HTMLCellSpacing)

// Compares every field named in EXPORT_OPTION_FIELDS and tags each failure with the field's name
// through stringizing. Fields left out of the macro are not compared.
void ExpectSameOptions(const ExportOptions& actual, const ExportOptions& expected) {
#define EXPECT_SAME_FIELD(field) EXPECT_EQ(actual.field, expected.field) << #field;
  EXPORT_OPTION_FIELDS(EXPECT_SAME_FIELD)
#undef EXPECT_SAME_FIELD
}

// written is called twice, once to write the job and once to build the expectation, so it must
// return equal options each time. documentedLosses edits only the second copy.
struct RoundTripCase {
  const char* name;
  std::function<ExportOptions()> written;
  std::function<void(ExportOptions&)> documentedLosses;  // turns `written` into what is read back
  std::u16string folderName;
  contact::FieldList fields;
};

// Wizard defaults with explicit date format, currency format and file name. Its case expects these
// to read back unchanged.
ExportOptions WizardStart() {
  ExportOptions o = ExportOptions::WizardDefaults();
  o.WideDateTimeFormat = u"dd/mm/yyyy hh:nn:ss";
  o.CurrencyFormat = u"$#,###,##0.00";
  o.ExportFileName = u"/home/user/contacts.csv";
  return o;
}

// Sets every field away from its default: characters that are special in INI text ([ ] = ;),
// non-ASCII text and a surrogate pair, integer extremes, negative colours and flipped booleans.
// Its loss function does nothing, so every value must survive exactly.
ExportOptions EveryValueUnusual() {
  ExportOptions o;
  o.ExportType = static_cast<int32_t>(exporting::ExportType::Excel);
  o.ExportFileName = u"/data/[x]=y;z/\u00FCbersicht.xls";
  o.ExcelTableName = u"Kontakte 2024";
  o.SQLStatementTerm = u"; GO";
  o.SQLCommitStatement = u"COMMIT WORK";
  o.SQLTableName = u"dbo.[Contacts]";
  o.SQLCreateTable = true;
  o.SQLCommitRecCount = 2147483647;
  o.SQLCommitAfterScript = false;
  o.NullString = u"<none>";
  o.BooleanTrue = u"Ja";
  o.BooleanFalse = u"Nein";
  o.isWide = true;
  o.WideDateTimeFormat = u"yyyy\"-\"mm\"-\"dd";
  o.CurrencyFormat = u"0.00 \u20AC";
  o.FloatFormat = u"0.###";
  o.CSVComma = u";";
  o.CSVQuote = u"\"";
  o.WideMultyValue = u"\U0001F600";
  o.UseCSVQuote = false;
  o.XMLStandalone = false;
  o.AsDataPacked = false;
  o.HTMLTitle = u"Contacts \u2013 \u4E2D\u6587";
  o.HTMLFontColor = INT32_MIN;
  o.HTMLBackgroundColor = -1;
  o.HTMLBackground = u"file:///img/bg.png?a=1&b=2";
  o.HTMLFontName = u"Verdana, sans-serif";
  o.HTMLHeadBackgroundColor = 0x7FFFFFFF;
  o.HTMLHeadFontColor = static_cast<int32_t>(0xFF000008u);
  o.HTMLEvenRowBackgroundColor = 1;
  o.HTMLOddRowBackgroundColor = 0;
  o.HTMLDataFontColor = 0x123456;
  o.HTMLBorderWidth = -3;
  o.HTMLCellPadding = 100;
  o.HTMLCellSpacing = INT32_MIN;
  return o;
}

// ExportType 9 has no caption but still reads back as 9, since ApplyLosses leaves it alone.
ExportOptions WithLossyValues() {
  ExportOptions o = WizardStart();
  o.ExportType = 9;                          // no such type: no caption
  o.SQLStatementTerm = u" ;";                // leading blank
  o.SQLCommitStatement = u"COMMIT\t";        // trailing tab
  o.NullString = u"'NULL'";                  // apostrophes
  o.HTMLFontName = u"\"Arial\"";             // double quotes
  o.HTMLTitle = u"Line 1\r\nLine 2";         // line break
  o.CSVComma = u"\t;";                       // first non-blank character only
  o.CSVQuote = u"  ";                        // blank: not written
  o.WideMultyValue = u"ab";
  return o;
}

void ApplyLosses(ExportOptions& o) {
  o.SQLStatementTerm = u";";
  o.SQLCommitStatement = u"COMMIT";
  o.NullString = u"NULL";
  o.HTMLFontName = u"Arial";
  o.HTMLTitle = u"Line 1  Line 2";
  o.CSVComma = u";";
  o.CSVQuote = u"'";  // the reader's default
  o.WideMultyValue = u"a";
}

// Gives each test its own directory under gtest's temporary directory, named after the test. It is
// cleared before the test so leftovers from an earlier run cannot affect it, and removed
// afterwards.
class JobRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::path(::testing::TempDir()) /
           ("job_writer_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::filesystem::path FDir;
};

// All four cases go into one job under a single profile, then each SELECTION_n is read back by its
// index.
TEST_F(JobRoundTripTest, SavedJobReadsBackToTheSameSelections) {
  contact::FieldList withUserField = Fields({9, 10, 11});
  // The user field is inserted at position 1, between catalogue fields, so filtering it out must
  // keep the order of the others.
  withUserField.insert(withUserField.begin() + 1, &kUserField);
  const RoundTripCase cases[] = {
      {"wizard start values", WizardStart, [](ExportOptions&) {}, u"Contacts", Fields({0, 2, 4, 101})},
      {"console defaults, no export type", [] { return ExportOptions(); }, [](ExportOptions&) {}, u"Kontakte",
       {}},
      {"every value unusual", EveryValueUnusual, [](ExportOptions&) {}, u"M\u00FCller \U0001F600",
       withUserField},
      {"documented losses", WithLossyValues, ApplyLosses, u"Team\nContacts", Fields({88, 89, 98})},
  };

  JobWriter writer;
  for (const RoundTripCase& c : cases)
    writer.AddSelection(u"Profil \u00C4", kStoreId, u"Store", kFolderId, c.folderName, c.written(), c.fields);
  writer.CompleteJob();
  const auto path = FDir / "job.ini";
  writer.SaveToFile(path);

  const JobReader reader = JobReader::Open(path);
  EXPECT_EQ(reader.ReadString(u"SYSTEM", u"PROFILE", u""), u"Profil \u00C4");
  EXPECT_EQ(reader.ReadInteger(u"SECTIONS", u"MAX", 0), static_cast<int32_t>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const RoundTripCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::u16string section = SelectionSectionName(static_cast<int32_t>(i));
    EXPECT_EQ(mapi::HexToEntryId(reader.ReadString(section, u"STORE_ID", u"")), kStoreId);
    EXPECT_EQ(reader.ReadString(section, u"STORE_NAME", u""), u"Store");
    EXPECT_EQ(mapi::HexToEntryId(reader.ReadString(section, u"FOLDER_ID", u"")), kFolderId);
    std::u16string folderName = c.folderName;
    // A line break inside a folder name reads back as a space.
    std::replace(folderName.begin(), folderName.end(), u'\n', u' ');
    EXPECT_EQ(reader.ReadString(section, u"FOLDER_NAME", u""), folderName);

    contact::FieldList catalogueFields;
    for (contact::PContactItem field : c.fields)
      if (field != &kUserField) catalogueFields.push_back(field);
    // The saved IDs are parsed and mapped back to catalogue entries; the user field was never
    // written, so it is filtered out of the expectation.
    EXPECT_EQ(CatalogueFields(ParseIdList(reader.ReadString(section, u"EXPORT_FIELD_ID", u""))), catalogueFields);

    ExportOptions expected = c.written();
    c.documentedLosses(expected);
    ExpectSameOptions(ReadExportOptions(reader, section), expected);
  }
  // With four cases, SELECTION_4 must not exist.
  EXPECT_FALSE(reader.SectionExists(SelectionSectionName(static_cast<int32_t>(std::size(cases)))));
}

// The file holds exactly the UTF-8 form of Text(), so "Ä" appears as its two UTF-8 bytes right at
// the start, with no byte-order mark before it.
TEST_F(JobRoundTripTest, SavedFileIsTheTextInUtf8) {
  JobWriter writer;
  writer.AddSelection(u"\u00C4rger", kStoreId, u"S", kFolderId, u"F", ExportOptions(), {});
  writer.CompleteJob();
  const auto path = FDir / "job.ini";
  writer.SaveToFile(path);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, platform::Utf16ToUtf8(writer.Text()));
  EXPECT_TRUE(bytes.starts_with("[SYSTEM]\r\nPROFILE = \xC3\x84rger\r\n"));  // no byte-order mark
}

// CompleteJob is not needed before saving. The failure must arrive as EFCreateError, with the path
// in quotes at the start of its message; ADD_FAILURE runs only if nothing is thrown.
TEST_F(JobRoundTripTest, SaveToAMissingDirectoryFails) {
  JobWriter writer;
  writer.AddSelection(u"P", kStoreId, u"S", kFolderId, u"F", ExportOptions(), {});
  const auto path = FDir / "no such dir" / "job.ini";
  try {
    writer.SaveToFile(path);
    ADD_FAILURE() << "no EFCreateError";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.ClassName(), u"EFCreateError");
    EXPECT_TRUE(e.Message().starts_with(u"Cannot create file \"" + platform::Utf8ToUtf16(path.string()) + u"\". "))
        << e.what();
  }
}

}  // namespace
}  // namespace job
