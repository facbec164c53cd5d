// TarnwickPst writes PST files that two independent readers accept: Debian's
// libpff (pffinfo, pffexport) and libpst (readpst, lspst) run as processes;
// the values they print are compared with what was written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "PstFileCheck.h"
#include "platform/Charset.h"
#include "pst/ContactGenerator.h"
#include "pst/Ltp.h"
#include "support/RunProgram.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::RunProgram;

namespace {

const std::string kTool = std::string(TARNWICK_BINARY_DIR) + "/bin/TarnwickPst";

testsupport::ProgramResult Exec(const std::string& program, const std::vector<std::string>& args,
                               const std::string& dir) {
  return RunProgram(program, args, {}, dir);
}

// Converts UTF-8 to UTF-16 code units and writes each one little-endian, the form in which Unicode
// files' strings are compared. Example: "é" (U+00E9) becomes E9 00.
std::string Utf16(const std::string& utf8) {
  std::string out;
  for (char16_t c : platform::Utf8ToUtf16(utf8)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Little-endian encoding of the low size bytes of v. Example: Le(2, 2) is 02 00, and
// Le(0xFFFFFFFE, 4) is -2 as a 32-bit value.
std::string Le(uint64_t v, size_t size) {
  std::string out;
  for (size_t k = 0; k < size; ++k) out += static_cast<char>(v >> (8 * k) & 0xFF);
  return out;
}

// A value as pffexport's ItemValues.txt lists it.
struct ItemValue {
  // The number on the "Value type" line, plus the bytes gathered from the hex dump lines that
  // follow it.
  uint32_t valueType = 0;
  std::string bytes;
};

// Parses ItemValues.txt: entry type -> value (the first set).
std::map<uint32_t, ItemValue> ParseItemValues(const std::string& text) {
  std::map<uint32_t, ItemValue> values;
  std::istringstream in(text);
  std::string line;
  uint32_t entry = 0;
  ItemValue* current = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("Entry type:", 0) == 0) {
      // An "Entry type" line starts a new property keyed by the hex number after "0x". current is
      // cleared, so dump lines before that property's "Value type" line are ignored.
      entry = static_cast<uint32_t>(std::stoul(line.substr(line.find("0x")), nullptr, 16));
      current = nullptr;
    } else if (line.rfind("Value type:", 0) == 0) {
      current = &values[entry];
      current->valueType = static_cast<uint32_t>(std::stoul(line.substr(line.find("0x")), nullptr, 16));
    } else if (current && line.size() > 12 && line.rfind("0x", 0) == 0 && line[10] == ':') {
      const std::string hex = line.substr(12, 49);
      for (size_t k = 0; k + 1 < hex.size(); ++k) {
        if (std::isxdigit(static_cast<unsigned char>(hex[k])) && std::isxdigit(static_cast<unsigned char>(hex[k + 1]))) {
          current->bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
          ++k;
        }
      }
    }
  }
  return values;
}

std::string JsonEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Quotes and backslashes get a backslash, and CR and LF become \r and \n. Every other byte
    // passes unchanged, UTF-8 sequences included.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\r') { out += "\\r"; continue; }
    if (c == '\n') { out += "\\n"; continue; }
    out += c;
  }
  return out;
}

// A note above the heap's largest allocation and above one data block.
std::string LargeBody() {
  std::string body;
  // Whole numbered lines are appended until the body reaches at least 120,000 bytes, so the note
  // ends on a complete CRLF line. Each line carries two é characters in UTF-8, so ANSI files must
  // convert them through the code page.
  for (int line = 0; body.size() < 120000; ++line) body += "Line " + std::to_string(line) + " of a long note, \xC3\xA9t\xC3\xA9.\r\n";
  return body;
}

const char* const kIpmContact = "{00062004-0000-0000-C000-000000000046}";

// The fixture: nested folders, a contact with a value of every storable type,
// a large note, multi-valued categories, and a hidden user-fields message.
std::string FixtureJson(bool unicode, unsigned codePage, const std::string& userFields) {
  // The JSON is assembled by hand; the escaped large body and the base64 user-fields stream are
  // spliced into the raw text.
  std::ostringstream j;
  j << R"({ "displayName": "Writer Test Store", "recordKey": "00112233445566778899AABBCCDDEEFF", )"
    << R"("unicode": )" << (unicode ? "true" : "false") << R"(, "codepage": )" << codePage << R"(,
  "folders": [
    { "id": 1, "name": "Contacts", "class": "IPF.Contact",
      "contents": [
        { "props": {
          "PR_MESSAGE_CLASS": "IPM.Contact",
          "PR_DISPLAY_NAME": "Ann O'Brien",
          "PR_GIVEN_NAME": "Ann",
          "PR_SURNAME": "O'Brien",
          "PR_GENDER": 2,
          "PR_BIRTHDAY": "1970-10-23T00:00:00Z",
          "PR_CHILDRENS_NAMES": ["Tom", "Cian"],
          "PR_BODY": ")" << JsonEscape(LargeBody()) << R"(",
          "0x66000003": 123456,
          "0x66010005": 3.25,
          "0x66020006": 1234.5678,
          "0x66030014": 9007199254740993,
          "0x66040102": "base64:AAECAwQ=",
          "0x66050048": "{00062004-0000-0000-C000-000000000046}",
          "0x66061003": [1, -2, 3],
          "0x66071102": ["base64:AQI=", "base64:/w=="],
          "0x66080004": 1.5,
          "0x66091040": ["2020-01-01T00:00:00Z", "2021-06-30T12:00:00Z"],
          "0x660A000B": true,
          ")" << kIpmContact << R"(:0x8005:PT_UNICODE": "O'Brien, Ann",
          ")" << kIpmContact << R"(:0x8083:PT_UNICODE": "ann@example.com",
          "{00020329-0000-0000-C000-000000000046}:\"Keywords\":PT_MV_UNICODE": ["Friends", "Work"],
          "{00062008-0000-0000-C000-000000000046}:0x8506:PT_BOOLEAN": true } },
        { "props": { "PR_DISPLAY_NAME": "J\u00fcrgen Wei\u00df", "PR_GIVEN_NAME": "J\u00fcrgen",
                     "PR_SURNAME": "Wei\u00df", "PR_BODY": "short note" } } ],
      "associated": [
        { "props": { "PR_MESSAGE_CLASS": "IPC.MS.REN.USERFIELDS", "0x36E30102": "base64:)" << userFields << R"(" } } ],
      "folders": [
        { "id": 5, "name": "Suppliers", "class": "IPF.Contact",
          "contents": [ { "props": { "PR_DISPLAY_NAME": "Supplier One", "PR_COMPANY_NAME": "Acme" } } ],
          "folders": [
            { "id": 6, "name": "Local", "class": "IPF.Contact",
              "contents": [ { "props": { "PR_DISPLAY_NAME": "Local Two" } } ] } ] } ] },
    { "name": "Notes", "class": "IPF.StickyNote" } ] })";
  return j.str();
}

std::string Base64(const std::string& bytes) {
  // Standard base64 with '=' padding. Example: bytes 01 02 give "AQI=", the form the fixture's
  // 0x66071102 value uses.
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t k = 0; k < bytes.size(); k += 3) {
    // Each group of up to three bytes forms a 24-bit value that is split into four 6-bit digits;
    // any digit position past the end of the input becomes '='.
    uint32_t v = uint32_t{static_cast<uint8_t>(bytes[k])} << 16;
    if (k + 1 < bytes.size()) v |= uint32_t{static_cast<uint8_t>(bytes[k + 1])} << 8;
    if (k + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[k + 2]);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += k + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
    out += k + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

std::string FindFile(const std::string& root, const std::string& name, const std::string& containing) {
  // Returns the first regular file named name whose contents include containing, in the directory
  // walk's unspecified order, or an empty string when none matches.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().filename() == name &&
        ReadFileBytes(entry.path().string()).find(containing) != std::string::npos)
      return entry.path().string();
  return {};
}

struct FormatCase {
  const char* label;
  bool unicode;
  unsigned codePage;
  const char* accentedName;  // "Jürgen" in the file's encoding
};

// Runs once for each FormatCase: Unicode, and ANSI with code pages 1252 and 1250.
class PstReadersTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PstReadersTest, ReadersAcceptTheFileAndSeeTheWrittenValues) {
  const FormatCase& format = GetParam();
  const std::string dir = testsupport::MakeTempDir("pstwriter");
  // The generator's user-fields stream goes into the hidden message as base64 and must come back
  // byte for byte from libpff's debug export.
  const std::string userFields = pstwriter::ContactGenerator::UserFieldsStream(pstwriter::ContactGenerator::UserFields());
  testsupport::WriteFileBytes(dir + "/store.json", FixtureJson(format.unicode, format.codePage, Base64(userFields)));

  const auto written = Exec(kTool, {"store.json", "out.pst"}, dir);
  ASSERT_EQ(written.exitStatus, 0) << written.err;
  EXPECT_NE(written.out.find("folder \"Contacts/Suppliers/Local\": nid 0x000080C2 (fixture id 6)"), std::string::npos) << written.out;
  const std::string pst = dir + "/out.pst";

  std::vector<std::string> problems;
  psttest::CheckPstFile(ReadFileBytes(pst), problems);
  EXPECT_TRUE(problems.empty()) << problems.front();

  const auto info = Exec("/usr/bin/pffinfo", {pst}, dir);
  EXPECT_EQ(info.exitStatus, 0);
  EXPECT_EQ(info.err, "");
  // pffinfo must report the chosen format: 64-bit for Unicode and 32-bit for ANSI.
  EXPECT_NE(info.out.find(format.unicode ? "64-bit" : "32-bit"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Encryption type:\tnone"), std::string::npos) << info.out;

  const std::string cp = "windows-" + std::to_string(format.codePage);
  // libpff is given the store's code page so it decodes ANSI strings with it; "-t pff" places the
  // export under pff.export.
  const auto exported = Exec("/usr/bin/pffexport", {"-c", cp, "-d", "-m", "all", "-t", "pff", pst}, dir);
  EXPECT_EQ(exported.exitStatus, 0);
  EXPECT_EQ(exported.err, "");
  const std::string top = dir + "/pff.export/Top of Personal Folders";
  // Nested folders in the JSON must show up as nested directories. Deleted Items is absent from
  // the JSON, so the written store must contain it anyway.
  EXPECT_TRUE(fs::is_directory(top + "/Contacts/Suppliers/Local"));
  EXPECT_TRUE(fs::is_directory(top + "/Notes"));
  EXPECT_TRUE(fs::is_directory(top + "/Deleted Items"));

  // Every value of the first contact, byte for byte.
  const std::string annFile = FindFile(dir + "/pff.export", "Contact.txt", "Ann");
  ASSERT_FALSE(annFile.empty());
  auto values = ParseItemValues(ReadFileBytes(fs::path(annFile).parent_path().string() + "/ItemValues.txt"));
  // Strings are expected as UTF-16LE in Unicode files and as the code page's bytes in ANSI ones.
  auto text = [&](const std::string& utf8) {
    return format.unicode ? Utf16(utf8) : platform::WideToAnsi(platform::Utf8ToUtf16(utf8), format.codePage);
  };
  auto multiText = [&](std::vector<std::string> items) {
    // A multi-valued string is a 4-byte count, then one 4-byte offset per item measured from the
    // value's start, then the items. Example: {"Tom","Cian"} in Unicode gives offsets 12 and 12 +
    // 6 = 18.
    std::string out = Le(items.size(), 4), data;
    for (const std::string& item : items) {
      out += Le(4 + 4 * items.size() + data.size(), 4);
      data += text(item);
    }
    return out + data;
  };
  // The string type is 0x001F in Unicode files and 0x001E in ANSI ones; multi-valued strings add
  // 0x1000.
  const uint16_t str = format.unicode ? 0x001F : 0x001E;
  struct Expected {
    uint32_t id;
    uint32_t type;
    std::string bytes;
  };
  // The float and double are expected in the host's byte order, copied straight from memory.
  double d = 3.25;
  std::string doubleBytes(reinterpret_cast<const char*>(&d), 8);
  float f = 1.5f;
  std::string floatBytes(reinterpret_cast<const char*>(&f), 4);
  const std::string body = LargeBody();
  // Worked values. The birthday 1970-10-23 is 11,669,961,600 seconds after 1601-01-01, and × 10^7
  // that gives 116699616000000000. The currency 1234.5678 is stored × 10,000 as 12345678.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it must pass through as an
  // integer. The binary list has offsets 12 (4 + 2×4) and 14, because its first item is 2 bytes
  // long.
  const std::vector<Expected> expected = {
      {0x001A, str, text("IPM.Contact")},
      {0x3001, str, text("Ann O'Brien")},
      {0x3A06, str, text("Ann")},
      {0x3A4D, 0x0002, Le(2, 2)},
      {0x3A42, 0x0040, Le(116699616000000000ULL, 8)},
      {0x3A58, 0x1000u | str, multiText({"Tom", "Cian"})},
      {0x1000, str, text(body)},
      {0x6600, 0x0003, Le(123456, 4)},
      {0x6601, 0x0005, doubleBytes},
      {0x6602, 0x0006, Le(12345678, 8)},
      {0x6603, 0x0014, Le(9007199254740993ULL, 8)},
      {0x6604, 0x0102, std::string("\x00\x01\x02\x03\x04", 5)},
      {0x6605, 0x0048, std::string("\x04\x20\x06\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16)},
      {0x6606, 0x1003, Le(1, 4) + Le(0xFFFFFFFE, 4) + Le(3, 4)},
      {0x6607, 0x1102, Le(2, 4) + Le(12, 4) + Le(14, 4) + "\x01\x02\xFF"},
      {0x6608, 0x0004, floatBytes},
      {0x6609, 0x1040, Le(132223104000000000ULL, 8) + Le(132695280000000000ULL, 8)},
      {0x660A, 0x000B, std::string("\x01", 1)},
      {0x8000, str, text("O'Brien, Ann")},             // named: first used, first ID
      {0x8001, str, text("ann@example.com")},
      {0x8002, 0x1000u | str, multiText({"Friends", "Work"})},
      {0x8003, 0x000B, std::string("\x01", 1)},
  };
  // Booleans are compared on their first byte only; every other value must match both its type and
  // every byte.
  for (const Expected& e : expected) {
    SCOPED_TRACE(testing::Message() << "property 0x" << std::hex << e.id);
    auto it = values.find(e.id);
    // An ASSERT inside the loop ends the test at the first missing property.
    ASSERT_NE(it, values.end());
    EXPECT_EQ(it->second.valueType, e.type);
    if (e.type == 0x000B) EXPECT_EQ(it->second.bytes.substr(0, 1), e.bytes);
    else EXPECT_EQ(it->second.bytes, e.bytes);
  }

  // libpst: the same store through another reader.
  const auto listing = Exec("/usr/bin/lspst", {pst}, dir);
  EXPECT_EQ(listing.exitStatus, 0);
  EXPECT_EQ(listing.err, "");
  EXPECT_NE(listing.out.find("Folder \"Local\""), std::string::npos) << listing.out;
  // lspst prints the contact's file-as name with its comma escaped by a backslash.
  EXPECT_NE(listing.out.find("Contact\tO'Brien\\, Ann"), std::string::npos) << listing.out;

  fs::create_directory(dir + "/readpst");
  // readpst -cv writes the contacts as vCards into Contacts.contacts under the output directory.
  const auto vcards = Exec("/usr/bin/readpst", {"-cv", "-o", dir + "/readpst", pst}, dir);
  EXPECT_EQ(vcards.exitStatus, 0);
  EXPECT_EQ(vcards.err, "");
  const std::string contacts = ReadFileBytes(dir + "/readpst/Contacts.contacts");
  EXPECT_NE(contacts.find("FN:O'Brien\\, Ann"), std::string::npos) << contacts.substr(0, 500);
  EXPECT_NE(contacts.find("EMAIL:ann@example.com"), std::string::npos);
  EXPECT_NE(contacts.find("BDAY:1970-10-23"), std::string::npos);
  EXPECT_NE(contacts.find("NOTE:Line 0 of a long note"), std::string::npos);
  // A line about 100 KB into the note must be present, not just the note's opening.
  EXPECT_NE(contacts.find("Line 2999 of a long note"), std::string::npos);  // the end of the 120 KB note
  // The second contact's accented names must come out in readpst's vCard as UTF-8 in every format.
  EXPECT_NE(contacts.find(std::string("N:Wei\xC3\x9F;J\xC3\xBCrgen")), std::string::npos);
  (void)format.accentedName;

  // The hidden user-fields message: libpff lists hidden messages only in its
  // debug mode, which also tries to read the empty search nodes (0x1E1, 0x201,
  // 0x261) as tables and says so, as it does for Outlook's own files; nothing
  // else may appear on stderr.
  const auto debug = Exec("/usr/bin/pffexport", {"-c", cp, "-d", "-m", "debug", "-t", "dbg", pst}, dir);
  EXPECT_EQ(debug.exitStatus, 0);
  std::istringstream errors(debug.err);
  // Every stderr line must match one of the libpff messages tolerated here; any other line fails
  // the test.
  for (std::string line; std::getline(errors, line);)
    EXPECT_TRUE(line.find("invalid table: 481 -") != std::string::npos ||
                line.find("invalid table: 513 -") != std::string::npos ||
                line.find("invalid table: 609 -") != std::string::npos ||
                line.find("export_item: unable to retrieve item type") != std::string::npos ||
                line.find("unable to read table") != std::string::npos ||
                line.find("unable to read item values") != std::string::npos ||
                line.find("retrieve record entry: 0x001a") != std::string::npos ||
                line.find("unable to determine item type") != std::string::npos)
        << line;
  bool found = false;
  // The hidden message is identified by its 0x36E3 property in any exported ItemValues.txt. Its
  // value type, stream bytes, message class and flags must all match what was written.
  for (const auto& entry : fs::recursive_directory_iterator(dir + "/dbg.export")) {
    if (entry.path().filename() != "ItemValues.txt") continue;
    auto item = ParseItemValues(ReadFileBytes(entry.path().string()));
    auto stream = item.find(0x36E3);
    if (stream == item.end()) continue;
    found = true;
    EXPECT_EQ(stream->second.valueType, 0x0102u);
    EXPECT_EQ(stream->second.bytes, userFields);
    EXPECT_EQ(item[0x001A].bytes, text("IPC.MS.REN.USERFIELDS"));
    EXPECT_EQ(item[0x0E07].bytes, Le(0x41, 4));  // read, associated
  }
  EXPECT_TRUE(found);
}

// The name generator labels each instantiation by FormatCase::label.
INSTANTIATE_TEST_SUITE_P(Formats, PstReadersTest,
                         ::testing::Values(FormatCase{"Unicode", true, 1252, "J\xC3\xBCrgen"},
                                           FormatCase{"Ansi1252", false, 1252, "J\xFCrgen"},
                                           FormatCase{"Ansi1250", false, 1250, "J\xFCrgen"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
