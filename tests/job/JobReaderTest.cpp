/*
 * Tests the job file reader and its integer helpers. JobReader::Parse, or Open for a file, reads
 * the text once, as UTF-8 or, after a byte-order mark, as UTF-16 in either byte order, into
 * sections and keys that match without case. The Read methods look values up, strip one pair of
 * matching quotes and cut the result to 2047 UTF-16 units. They fall back to the given default
 * when the section, key or number is missing. ReadExportOptions builds ExportOptions from one
 * selection section, with the console defaults for absent keys.
 */
#include "job/JobReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "contact/Catalogue.h"
#include "mapi/EntryId.h"
#include "platform/Charset.h"

namespace job {
namespace {

// Converts the test text to UTF-8 so that SCOPED_TRACE can print it.
std::string Narrow(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// --------------------------------------------------------------- integers

TEST(ParseIntegerTest, AcceptedAndRejectedForms) {
  struct Case {
    const char16_t* text;
    std::optional<int32_t> expected;
  };
  // Hex takes a 0x, x or $ prefix after an optional sign. Decimal must fit int32, while eight hex
  // digits may set the top bit and wrap to a negative value, so $FFFFFFFF is -1. Blanks are
  // allowed only in front, and the whole text must be consumed.
  const Case cases[] = {
      {u"0", 0},
      {u"42", 42},
      {u"+42", 42},
      {u"-42", -42},
      {u"  \t7", 7},
      {u"007", 7},
      {u"0x10", 16},
      {u"0X1f", 31},
      {u"x10", 16},
      {u"X10", 16},
      {u"$2", 2},
      {u"$FFFFFF", 0xFFFFFF},
      {u"$FF000008", static_cast<int32_t>(0xFF000008u)},
      {u"$FFFFFFFF", -1},
      {u"-$10", -16},
      {u"2147483647", 2147483647},
      {u"-2147483648", INT32_MIN},
      {u"2147483648", std::nullopt},
      {u"$100000000", std::nullopt},
      {u"99999999999999999999999", std::nullopt},
      {u"", std::nullopt},
      {u"  ", std::nullopt},
      {u"-", std::nullopt},
      {u"$", std::nullopt},
      {u"0x", std::nullopt},
      {u"7 ", std::nullopt},
      {u"7a", std::nullopt},
      {u"- 7", std::nullopt},
      {u"1.5", std::nullopt},
      {u"$G", std::nullopt},
      {u"true", std::nullopt},
      {u"\uFF11", std::nullopt},  // a full-width digit is not a digit here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(ParseInteger(c.text), c.expected);
  }
}

TEST(ParseIdListTest, EndsAtFirstItemThatIsNotANonNegativeInteger) {
  struct Case {
    const char16_t* text;
    std::vector<int32_t> expected;
  };
  // Items are split at |, and each may have blanks in front. The list stops at the first item that
  // is empty, negative or not a number, keeping the items before it. Blanks and control characters
  // around the whole list are ignored, as the \t and \x01 case shows.
  const Case cases[] = {
      {u"0|4|9", {0, 4, 9}},
      {u"0|4|x|9", {0, 4}},
      {u"0 |4|9", {}},  // nothing may follow an item's number
      {u"0| 4|9", {0, 4, 9}},
      {u"  0|4|9  ", {0, 4, 9}},
      {u"\t0|4|9\x01", {0, 4, 9}},
      {u"", {}},
      {u"   ", {}},
      {u"7", {7}},
      {u"0||4", {0}},
      {u"0|4|", {0, 4}},
      {u"|0", {}},
      {u"-1|4", {}},
      {u"3|-2|4", {3}},
      {u"$A|x1|0x2", {10, 1, 2}},
      {u"101|102|5000", {101, 102, 5000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(ParseIdList(c.text), c.expected);
  }
}

TEST(CatalogueFieldsTest, KeepsCatalogueColumnsInOrderAndDropsTheRest) {
  // Ids 53, 102 and -1 are dropped. The repeated 9 is kept both times, and the input order is
  // kept.
  const contact::FieldList fields = CatalogueFields({9, 53, 0, 102, 91, -1, 9});
  const contact::FieldList expected = {contact::FindContactItem(9), contact::FindContactItem(0),
                                       contact::FindContactItem(91), contact::FindContactItem(9)};
  EXPECT_EQ(fields, expected);
}

// ----------------------------------------------------------------- reader

JobReader Read(std::string_view text) { return JobReader::Parse(text); }

struct StringCase {
  const char* name;
  std::string text;
  const char16_t* section;
  const char16_t* key;
  const char16_t* def;
  std::u16string expected;
};

TEST(JobReaderTest, ReadString) {
  using namespace std::string_literals;
  // Quotes come off only as one matching pair of apostrophes or double quotes. A key that is
  // present with an empty value gives empty text, not the default. Among duplicate keys, including
  // those in merged duplicate sections, the first value wins. A NUL before a bracket stops that
  // line from being a header.
  const StringCase cases[] = {
      {"plain entry", "[SYSTEM]\r\nPROFILE = Outlook\r\n", u"SYSTEM", u"PROFILE", u"", u"Outlook"},
      {"no blanks around equals", "[SYSTEM]\r\nPROFILE=Outlook\r\n", u"SYSTEM", u"PROFILE", u"", u"Outlook"},
      {"blanks around key and value", "  [SYSTEM]  \r\n \tPROFILE \t=  My Profile \t\r\n", u"SYSTEM", u"PROFILE",
       u"", u"My Profile"},
      {"section and key in any case", "[selection_0]\r\nstore_name = Store\r\n", u"SELECTION_0", u"STORE_NAME",
       u"", u"Store"},
      {"asked in lower case", "[SELECTION_0]\r\nSTORE_NAME = Store\r\n", u"selection_0", u"Store_Name", u"",
       u"Store"},
      {"missing key gives default", "[SYSTEM]\r\nPROFILE = x\r\n", u"SYSTEM", u"OTHER", u"dflt", u"dflt"},
      {"missing section gives default", "[SYSTEM]\r\nPROFILE = x\r\n", u"SECTIONS", u"PROFILE", u"dflt", u"dflt"},
      {"present and empty is not the default", "[S]\r\nCSVQuote =\r\n", u"S", u"CSVQuote", u"'", u""},
      {"value between apostrophes", "[S]\r\nNullString = 'NULL'\r\n", u"S", u"NullString", u"null", u"NULL"},
      {"value between double quotes", "[S]\r\nV = \" a b \"\r\n", u"S", u"V", u"", u" a b "},
      {"unmatched quotes stay", "[S]\r\nV = 'a\"\r\n", u"S", u"V", u"", u"'a\""},
      {"lone quote stays", "[S]\r\nCSVQuote = '\r\n", u"S", u"CSVQuote", u"", u"'"},
      {"only one pair is removed", "[S]\r\nV = ''x''\r\n", u"S", u"V", u"", u"'x'"},
      {"equals sign inside the value", "[S]\r\nEXPORT_FILE = /tmp/a=b.csv\r\n", u"S", u"EXPORT_FILE", u"",
       u"/tmp/a=b.csv"},
      {"first of duplicate keys wins", "[S]\r\nK = first\r\nk = second\r\n", u"S", u"K", u"", u"first"},
      {"duplicate sections merge, first key wins", "[S]\r\nA = 1\r\n[T]\r\n[s]\r\nA = 2\r\nB = 3\r\n", u"S",
       u"B", u"", u"3"},
      {"entries before any section belong nowhere", "K = v\r\n[S]\r\n", u"S", u"K", u"dflt", u"dflt"},
      {"lines without equals are skipped", "[S]\r\ngarbage line\r\n;comment\r\nK = v\r\n", u"S", u"K", u"",
       u"v"},
      {"empty key is skipped", "[S]\r\n = v\r\nK = w\r\n", u"S", u"K", u"", u"w"},
      {"unclosed header ends the section", "[S]\r\n[T\r\nK = v\r\n", u"S", u"K", u"dflt", u"dflt"},
      {"LF line ends", "[S]\nA = 1\nK = v\n", u"S", u"K", u"", u"v"},
      {"CR line ends", "[S]\rA = 1\rK = v\r", u"S", u"K", u"", u"v"},
      {"no line end at the end", "[S]\r\nK = v", u"S", u"K", u"", u"v"},
      {"UTF-8 text", "[S]\r\nFOLDER_NAME = Kontakte M\xC3\xBCller \xE2\x82\xAC\r\n", u"S", u"FOLDER_NAME", u"",
       u"Kontakte M\u00FCller \u20AC"},
      {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBF[SYSTEM]\r\nPROFILE = p\r\n", u"SYSTEM", u"PROFILE", u"",
       u"p"},
      {"NUL bytes are ordinary characters", "[S]\r\nK = a\0b\r\n"s, u"S", u"K", u"", u"a\0b"s},
      {"a NUL in front of a header hides the header", "\0[S]\r\nK = v\r\n"s, u"S", u"K", u"dflt", u"dflt"},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.text).ReadString(c.section, c.key, c.def), c.expected);
  }
}

TEST(JobReaderTest, ReadIntegerAndReadBool) {
  struct Case {
    const char* value;  // nullptr: key missing
    int32_t intDefault;
    int32_t intExpected;
    bool boolDefault;
    bool boolExpected;
  };
  // ReadBool reads the value as ReadInteger does and gives true for any nonzero number.
  // Non-integer text, empty text, a value past int32 and a missing key each return the default.
  const Case cases[] = {
      {"1", 5, 1, false, true},
      {"-1", 5, -1, false, true},
      {"0", 5, 0, true, false},
      {"0x10", 5, 16, false, true},
      {"$2", 5, 2, false, true},
      {"'12'", 5, 12, false, true},  // quotes go before the number is read
      {"true", 5, 5, false, false},
      {"false", 5, 5, true, true},
      {"12abc", 5, 5, true, true},
      {"", 5, 5, true, true},
      {"4294967296", 5, 5, false, false},
      {nullptr, 5, 5, true, true},
      {nullptr, -1, -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    const std::string text = std::string("[S]\r\n") + (c.value ? std::string("K = ") + c.value + "\r\n" : "");
    const JobReader reader = Read(text);
    EXPECT_EQ(reader.ReadInteger(u"S", u"K", c.intDefault), c.intExpected);
    // The bool is asked for with a lower-case k, so the key lookup must ignore case.
    EXPECT_EQ(reader.ReadBool(u"S", u"k", c.boolDefault), c.boolExpected);
  }
}

TEST(JobReaderTest, ReadColorAcceptsIntegersAndRejectsOtherText) {
  const JobReader reader = Read(
      "[S]\r\nHex = $FFFFCC\r\nDec = -16777208\r\nBad = abc\r\nEmpty =\r\nTail = 12px\r\n");
  // Unlike ReadInteger, ReadColor throws EConvertError when the key is present but not an integer,
  // empty text included; only a missing key returns the default.
  EXPECT_EQ(reader.ReadColor(u"S", u"Hex", 0), 0xFFFFCC);
  // -16777208 is 0xFF000008 read as int32, that is 4278190088 minus 2^32.
  EXPECT_EQ(reader.ReadColor(u"S", u"Dec", 0), static_cast<int32_t>(0xFF000008u));
  EXPECT_EQ(reader.ReadColor(u"S", u"Missing", 0xFFFFFF), 0xFFFFFF);

  struct Bad {
    const char16_t* key;
    const char16_t* message;
  };
  const Bad bad[] = {{u"Bad", u"'abc' is not a valid integer value"},
                     {u"Empty", u"'' is not a valid integer value"},
                     {u"Tail", u"'12px' is not a valid integer value"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(Narrow(b.key));
    try {
      reader.ReadColor(u"S", b.key, 0);
      ADD_FAILURE() << "no EConvertError";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.ClassName(), u"EConvertError");
      EXPECT_EQ(e.Message(), b.message);
    }
  }
}

TEST(JobReaderTest, SectionAndValueExistence) {
  // SectionExists is true for a section with no entries, and ValueExists is true for a key whose
  // value is empty.
  const JobReader reader = Read("[SYSTEM]\r\nPROFILE =\r\n[Selection_0]\r\n");
  EXPECT_TRUE(reader.SectionExists(u"SYSTEM"));
  EXPECT_TRUE(reader.SectionExists(u"SELECTION_0"));
  EXPECT_FALSE(reader.SectionExists(u"SECTIONS"));
  EXPECT_TRUE(reader.ValueExists(u"system", u"profile"));
  EXPECT_FALSE(reader.ValueExists(u"SYSTEM", u"MAX"));
}

TEST(JobReaderTest, ValuesAreCutAt2047Characters) {
  const std::string longValue(3000, 'a');
  EXPECT_EQ(Read("[S]\r\nK = " + longValue + "\r\n").ReadString(u"S", u"K", u""), std::u16string(2047, u'a'));

  // The cut does not split a surrogate pair: U+1F600 would take units 2047 and 2048.
  const std::string straddling = std::string(2046, 'b') + "\xF0\x9F\x98\x80" + "tail";
  EXPECT_EQ(Read("[S]\r\nK = " + straddling + "\r\n").ReadString(u"S", u"K", u""), std::u16string(2046, u'b'));

  // Quotes come off before the cut.
  const std::string quoted = "'" + std::string(2047, 'c') + "'";
  EXPECT_EQ(Read("[S]\r\nK = " + quoted + "\r\n").ReadString(u"S", u"K", u""), std::u16string(2047, u'c'));
}

// Starts with the byte-order mark for the chosen order, then writes each code unit's high and low
// byte in that order.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

TEST(JobReaderTest, Utf16FilesWithByteOrderMark) {
  const std::u16string text = u"[SYSTEM]\r\nPROFILE = Gr\u00FC\u00DFe \u4E2D\r\n[SECTIONS]\r\nMAX = 2\r\n";
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
    const JobReader reader = Read(Utf16Bytes(text, bigEndian));
    EXPECT_EQ(reader.ReadString(u"SYSTEM", u"PROFILE", u""), u"Gr\u00FC\u00DFe \u4E2D");
    EXPECT_EQ(reader.ReadInteger(u"SECTIONS", u"MAX", 0), 2);
  }
  // An odd last byte is dropped, not read past.
  EXPECT_EQ(Read(Utf16Bytes(u"[S]\r\nK = v", false) + "\x41").ReadString(u"S", u"K", u""), u"v");
}

TEST(JobReaderTest, GarbageAndHugeInputAreHarmless) {
  // Pseudo-random bytes with plenty of brackets, equals signs, NULs and line ends.
  std::string garbage;
  // The fixed seed makes the linear congruential sequence, and so the garbage, identical on every
  // run.
  uint32_t state = 12345;
  for (int i = 0; i < 1 << 18; ++i) {
    state = state * 1103515245u + 12345u;
    // The literal has 15 characters including an embedded NUL, which the % 15 matches. About one
    // byte in three comes from this set, and the rest are the sequence's top byte.
    const char pick = "[]=\r\n\0 $x|'\"\xFF\xFE\xC3"[(state >> 16) % 15];
    garbage += (state >> 8) % 3 == 0 ? pick : static_cast<char>(state >> 24);
  }
  const JobReader fromGarbage = Read(garbage);
  // Nothing usable can come out of the garbage, so both lookups must fall back to their defaults.
  EXPECT_EQ(fromGarbage.ReadString(u"SYSTEM", u"PROFILE", u"none"), u"none");
  EXPECT_EQ(fromGarbage.ReadInteger(u"SECTIONS", u"MAX", 0), 0);

  // Garbage with a UTF-16 byte-order mark in front takes the other decoder.
  EXPECT_EQ(Read("\xFF\xFE" + garbage).ReadString(u"SYSTEM", u"PROFILE", u"none"), u"none");

  // One 2 MB line full of separators, and a file of nothing but line ends:
  // both are read in one pass.
  const std::string longLine = "[S]\r\nK = " + std::string(2 << 20, '=');
  // 2 << 20 is 2 MiB of '='. The first '=' after K is the separator, so the value is all equals
  // signs and is cut to 2047 units.
  EXPECT_EQ(Read(longLine).ReadString(u"S", u"K", u"").size(), 2047u);
  EXPECT_EQ(Read(std::string(2 << 20, '\n') + "[S]\nK=v").ReadString(u"S", u"K", u""), u"v");
  // A megabyte of unclosed brackets yields no section, so the default comes back.
  EXPECT_EQ(Read(std::string(1 << 20, '[')).ReadString(u"S", u"K", u"d"), u"d");
}

TEST(JobReaderTest, EntryIdsInEitherCase) {
  // mapi::HexToEntryId must give the same bytes for upper- and lower-case hex digits.
  const JobReader reader = Read("[S]\r\nUPPER = 0000ABCDEF01\r\nlower = 0000abcdef01\r\n");
  const mapi::Bytes expected = {0x00, 0x00, 0xAB, 0xCD, 0xEF, 0x01};
  EXPECT_EQ(mapi::HexToEntryId(reader.ReadString(u"S", u"UPPER", u"")), expected);
  EXPECT_EQ(mapi::HexToEntryId(reader.ReadString(u"S", u"lower", u"")), expected);
}

// ------------------------------------------------------------------ files

class JobFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own directory under the gtest temp dir, named after the test. Removing it
    // first means leftovers of an earlier run do not matter, and TearDown removes it again.
    FDir = std::filesystem::path(::testing::TempDir()) /
           ("job_reader_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::filesystem::path FDir;
};

TEST_F(JobFileTest, OpenReadsTheWholeFile) {
  const auto path = FDir / "job.ini";
  std::ofstream(path, std::ios::binary) << "[SYSTEM]\r\nPROFILE = Outlook\r\n\r\n[SECTIONS]\r\nMAX = 3\r\n";
  const JobReader reader = JobReader::Open(path);
  EXPECT_EQ(reader.ReadString(u"SYSTEM", u"PROFILE", u""), u"Outlook");
  EXPECT_EQ(reader.ReadInteger(u"SECTIONS", u"MAX", 0), 3);
}

TEST_F(JobFileTest, OpenFailsWithAClearError) {
  // A missing file and a path naming a directory must both fail with EFOpenError, whose message
  // starts with the quoted path.
  for (const auto& path : {FDir / "missing.ini", FDir}) {
    SCOPED_TRACE(path.string());
    try {
      JobReader::Open(path);
      ADD_FAILURE() << "no EFOpenError";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.ClassName(), u"EFOpenError");
      EXPECT_TRUE(e.Message().starts_with(u"Cannot open file \"" + platform::Utf8ToUtf16(path.string()) + u"\". "))
          << e.what();
    }
  }
}

// -------------------------------------------------------- export options

TEST(ReadExportOptionsTest, MissingKeysTakeTheConsoleDefaults) {
  // Only STORE_ID is set, so every option shows its console default; ExportType is -1 when
  // EXPORT_ID is absent.
  const exporting::ExportOptions o = ReadExportOptions(Read("[SELECTION_0]\r\nSTORE_ID = 00\r\n"), u"SELECTION_0");
  EXPECT_EQ(o.ExportType, -1);
  EXPECT_EQ(o.ExportFileName, u"");
  EXPECT_EQ(o.ExcelTableName, u"");
  EXPECT_EQ(o.SQLStatementTerm, u"");
  EXPECT_FALSE(o.SQLCreateTable);
  EXPECT_EQ(o.SQLCommitRecCount, 0);
  EXPECT_TRUE(o.SQLCommitAfterScript);
  EXPECT_EQ(o.NullString, u"null");
  EXPECT_FALSE(o.isWide);
  EXPECT_EQ(o.WideDateTimeFormat, u"");
  EXPECT_EQ(o.CurrencyFormat, u"#,###,##0.00");
  EXPECT_EQ(o.FloatFormat, u"#,###,##0.00");
  EXPECT_EQ(o.CSVComma, u",");
  EXPECT_EQ(o.CSVQuote, u"'");
  EXPECT_EQ(o.WideMultyValue, u"|");
  EXPECT_TRUE(o.UseCSVQuote);
  EXPECT_TRUE(o.XMLStandalone);
  EXPECT_TRUE(o.AsDataPacked);
  EXPECT_EQ(o.HTMLFontName, u"Arial, Helvetica, sans-serif");
  EXPECT_EQ(o.HTMLFontColor, 0);
  EXPECT_EQ(o.HTMLBackgroundColor, 0xFFFFFF);
  EXPECT_EQ(o.HTMLHeadBackgroundColor, 0xFFFFFF);
  EXPECT_EQ(o.HTMLEvenRowBackgroundColor, 0xFFFFCC);
  EXPECT_EQ(o.HTMLOddRowBackgroundColor, 0xFFFFFF);
  EXPECT_EQ(o.HTMLDataFontColor, 0);
  EXPECT_EQ(o.HTMLBorderWidth, 0);
}

TEST(ReadExportOptionsTest, HandWrittenSection) {
  // The section is written in lower case but asked for as SELECTION_1, and the keys mix case, so
  // both lookups must ignore case.
  const JobReader reader = Read(
      "[selection_1]\r\n"
      "export_id=5\r\n"
      "EXPORT_FILE = /data/out.mdb\r\n"
      "EXPORT_TABLE = Contacts\r\n"
      "SQLCreateTable = true\r\n"        // a word: the default, false
      "SQLCommitAfterScript = 0\r\n"
      "SQLCommitRecCount = 0x10\r\n"
      "HTMLBorderWidth = $2\r\n"
      "NullString = 'NULL'\r\n"
      "CSVQuote =\r\n"
      "CSVComma = ;;\r\n"                // the console takes the whole text
      "HTMLFontColor = $FF000008\r\n"
      "AsDataPacked = 1\r\n"
      "isWide = -1\r\n");
  const exporting::ExportOptions o = ReadExportOptions(reader, u"SELECTION_1");
  EXPECT_EQ(o.ExportType, 5);
  EXPECT_EQ(o.ExportFileName, u"/data/out.mdb");
  EXPECT_EQ(o.ExcelTableName, u"Contacts");
  EXPECT_FALSE(o.SQLCreateTable);
  // 0 turns off a default of true. 0x10, $2 and $FF000008 show the hex forms, and -1 counts as
  // true for isWide.
  EXPECT_FALSE(o.SQLCommitAfterScript);
  EXPECT_EQ(o.SQLCommitRecCount, 16);
  EXPECT_EQ(o.HTMLBorderWidth, 2);
  EXPECT_EQ(o.NullString, u"NULL");
  // A present but empty CSVQuote gives empty text, not the apostrophe default.
  EXPECT_EQ(o.CSVQuote, u"");
  EXPECT_EQ(o.CSVComma, u";;");
  EXPECT_EQ(o.HTMLFontColor, static_cast<int32_t>(0xFF000008u));
  EXPECT_TRUE(o.AsDataPacked);
  EXPECT_TRUE(o.isWide);
}

TEST(ReadExportOptionsTest, ColourThatIsNotANumberIsAConversionError) {
  // Each colour key fails the same way when its text is not an integer, so one bad colour makes
  // the whole ReadExportOptions call throw.
  for (const char* key : {"HTMLFontColor", "HTMLBackgroundColor", "HTMLHeadBackgroundColor", "HTMLHeadFontColor",
                          "HTMLEvenRowBackgroundColor", "HTMLOddRowBackgroundColor", "HTMLDataFontColor"}) {
    SCOPED_TRACE(key);
    const JobReader reader = Read(std::string("[SELECTION_0]\r\nEXPORT_ID = 3\r\n") + key + " = clYellow\r\n");
    try {
      ReadExportOptions(reader, u"SELECTION_0");
      ADD_FAILURE() << "no EConvertError";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), u"'clYellow' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace job
