// The generator mode, the format's CRC and limits, and the tool's refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "PstFileCheck.h"
#include "pst/ContactGenerator.h"
#include "pst/Ltp.h"
#include "pst/Ndb.h"
#include "support/RunProgram.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;

namespace {

// Path of the built TarnwickPst binary; the tests run it as a separate process.
const std::string kTool = std::string(TARNWICK_BINARY_DIR) + "/bin/TarnwickPst";

// Runs program with args in the working directory dir and returns RunProgram's result, whose
// exitStatus, out and err the tests inspect.
testsupport::ProgramResult Exec(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  return testsupport::RunProgram(program, args, {}, dir);
}

// Reads a little-endian u32 at at. The top byte is widened to uint32_t before the 24-bit shift so
// it cannot land in an int's sign bit. Example: bytes 78 56 34 12 give 0x12345678.
uint32_t U32At(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

TEST(PstCrc, MatchesTheFormatsCrc) {
  struct Case {
    std::string data;
    uint32_t crc;
  };
  std::string bytes;
  // 768 bytes that count 0x00 to 0xFF three times, so every byte value appears.
  for (int k = 0; k < 3 * 256; ++k) bytes += static_cast<char>(k & 0xFF);
  const Case cases[] = {{"", 0}, {"123456789", 0x2DFD2D88}, {bytes, 0x45602B3F}};
  // ComputeCrc's optional third argument continues a running CRC, as the split check below shows;
  // empty input with the default start gives 0.
  for (const Case& c : cases) EXPECT_EQ(pstwriter::ComputeCrc(c.data.data(), c.data.size()), c.crc) << c.data.size();
  // Split input gives the same CRC as whole input.
  EXPECT_EQ(pstwriter::ComputeCrc(bytes.data() + 5, bytes.size() - 5, pstwriter::ComputeCrc(bytes.data(), 5)), 0x45602B3Fu);
}

TEST(PstCrc, AgreesWithHeadersOfPublicFiles) {
  for (const char* name : {"sample-contacts-6.pst", "contacts-ansi-cp932.pst"}) {
    const std::string path = std::string(TARNWICK_SHARED_TESTDATA) + "/pst/" + name;
    if (!fs::exists(path)) GTEST_SKIP() << "no public sample at " << path;
    // The stored CRC is the u32 at offset 4 and covers the 471 bytes from offset 8. GTEST_SKIP
    // ends the whole test, so if the first sample is missing the second is not checked either.
    const std::string header = ReadFileBytes(path).substr(0, 564);
    EXPECT_EQ(pstwriter::ComputeCrc(header.data() + 8, 471), U32At(header, 4)) << name;
  }
}

TEST(PstSignature, XorsOffsetAndBid) {
  // The second case shows that the XOR of offset and BID is folded to 16 bits by XORing its two
  // halves. In the first case both values fit in 16 bits, so 0x4200 ^ 0x02D3 = 0x40D3 directly.
  EXPECT_EQ(pstwriter::ComputeSig(0x4200, 0x2D3), 0x40D3);
  EXPECT_EQ(pstwriter::ComputeSig(0x12345678, 0), 0x1234 ^ 0x5678);
}

TEST(PstTable, AnsiTablesStopAt65535Rows) {
  const std::string dir = testsupport::MakeTempDir("pstlimit");
  for (const bool unicode : {false, true}) {
    pstwriter::NdbWriter ndb(dir + "/t.pst", unicode ? pstwriter::Format::Unicode : pstwriter::Format::Ansi);
    // A one-column table filled with empty rows; only the row count matters here.
    pstwriter::TableBuilder table(ndb, {0x0E070003});
    const std::vector<pstwriter::PstProperty> row;
    // Rows 0 to 65534 make 65535 rows, which both formats accept; the formats part only at the
    // next AddRow.
    for (uint32_t k = 0; k < 65535; ++k) table.AddRow(k, row);
    if (unicode) EXPECT_NO_THROW(table.AddRow(65535, row));
    else EXPECT_THROW(table.AddRow(65535, row), pstwriter::PstError);
  }
}

TEST(UserFieldsStream, RecordsFollowTheDefinitionLayout) {
  const auto& fields = pstwriter::ContactGenerator::UserFields();
  const std::string stream = pstwriter::ContactGenerator::UserFieldsStream(fields);
  // The first byte holds the field count plus one, and the records begin at offset 4.
  ASSERT_EQ(static_cast<uint8_t>(stream[0]), fields.size() + 1);
  size_t at = 4;
  std::set<uint32_t> codes;
  for (const auto& field : fields) {
    ASSERT_LE(at + 44, stream.size());
    EXPECT_EQ(U32At(stream, at), field.typeCode);
    // Each record holds the type code (u32) at +0, the name length (u16) at +4, the name at +6,
    // the flags (u32) at +22+length and a u16 count at +42+length. That makes 44 fixed bytes plus
    // the name.
    const size_t length = static_cast<uint8_t>(stream[at + 4]) | static_cast<uint8_t>(stream[at + 5]) << 8;
    EXPECT_EQ(stream.substr(at + 6, length), field.name);
    const uint32_t flags = U32At(stream, at + 22 + length);
    const size_t count = static_cast<uint8_t>(stream[at + 42 + length]) | static_cast<uint8_t>(stream[at + 43 + length]) << 8;
    // Flags of 0x100 with a nonzero count add 2*count bytes. Example: a 5-byte name with nothing
    // extra makes a 49-byte record.
    at += 44 + length + (flags == 0x100 && count > 0 ? 2 * count : 0);
    codes.insert(field.typeCode);
  }
  // The records must end exactly where the stream ends, with no trailing bytes.
  EXPECT_EQ(at, stream.size());
  // Each listed type code must appear at least once among the fields.
  for (uint32_t code : {1u, 3u, 5u, 6u, 7u, 11u, 12u, 13u, 14u, 18u, 19u, 20u}) EXPECT_TRUE(codes.count(code)) << code;
}

TEST(Generator, SameStoreAsPstOrAsJsonAndReadersAcceptIt) {
  const std::string dir = testsupport::MakeTempDir("pstgen");
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--ansi", "--codepage", "1251"}}) {
    // The same count and seed go once straight to PST and once to JSON, which is then converted;
    // the two PST files must be identical byte for byte.
    std::vector<std::string> direct = {"--generate", "40", "direct.pst", "--seed", "7"};
    std::vector<std::string> json = {"--generate", "40", "store.json", "--seed", "7"};
    direct.insert(direct.end(), extra.begin(), extra.end());
    json.insert(json.end(), extra.begin(), extra.end());
    ASSERT_EQ(Exec(kTool, direct, dir).exitStatus, 0);
    ASSERT_EQ(Exec(kTool, json, dir).exitStatus, 0);
    const auto viaJson = Exec(kTool, {"store.json", "via-json.pst"}, dir);
    ASSERT_EQ(viaJson.exitStatus, 0) << viaJson.err;
    const std::string bytes = ReadFileBytes(dir + "/direct.pst");
    EXPECT_EQ(bytes, ReadFileBytes(dir + "/via-json.pst")) << "the JSON round trip changed the store";

    std::vector<std::string> problems;
    psttest::CheckPstFile(bytes, problems);
    EXPECT_TRUE(problems.empty()) << problems.front();

    const auto listing = Exec("/usr/bin/lspst", {dir + "/direct.pst"}, dir);
    EXPECT_EQ(listing.err, "");
    size_t contacts = 0;  // lines "Contact<TAB>file-as", or "Contact" alone without one
    std::istringstream lines(listing.out);
    // Counts contact lines in lspst's listing; the store must show exactly the 40 contacts
    // requested.
    for (std::string line; std::getline(lines, line);)
      if (line == "Contact" || line.rfind("Contact\t", 0) == 0) ++contacts;
    EXPECT_EQ(contacts, 40u);
    // Removed before each pass, so the second pass's export does not start on the first pass's
    // directory.
    fs::remove_all(dir + "/x.export");
    const auto exported = Exec("/usr/bin/pffexport", {"-q", "-m", "all", "-t", "x", dir + "/direct.pst"}, dir);
    EXPECT_EQ(exported.exitStatus, 0);
    EXPECT_EQ(exported.err, "");
    // Recreated empty, so the Contacts.contacts read below comes from this pass's readpst run.
    fs::remove_all(dir + "/rp");
    fs::create_directory(dir + "/rp");
    const auto vcards = Exec("/usr/bin/readpst", {"-cv", "-o", dir + "/rp", dir + "/direct.pst"}, dir);
    EXPECT_EQ(vcards.err, "");
    // Contact 2 carries the largest note (100 KB of text).
    EXPECT_GT(ReadFileBytes(dir + "/rp/Contacts.contacts").size(), 100000u);
  }
}

TEST(Generator, SeedsGiveDifferentStores) {
  const std::string dir = testsupport::MakeTempDir("pstseed");
  ASSERT_EQ(Exec(kTool, {"--generate", "5", "a.json", "--seed", "1"}, dir).exitStatus, 0);
  ASSERT_EQ(Exec(kTool, {"--generate", "5", "b.json", "--seed", "2"}, dir).exitStatus, 0);
  // Different seeds must give different JSON, which shows the seed reaches the generated contents.
  EXPECT_NE(ReadFileBytes(dir + "/a.json"), ReadFileBytes(dir + "/b.json"));
}

TEST(DamagedCopies, EveryCopyIsDamagedAndTheOriginalIsNot) {
  const std::string dir = testsupport::MakeTempDir("pstdamage");
  ASSERT_EQ(Exec(kTool, {"--generate", "30", "good.pst"}, dir).exitStatus, 0);
  const std::string original = ReadFileBytes(dir + "/good.pst");
  // The script writes damaged copies of good.pst under damaged/. The original must stay unchanged
  // and still pass the structural check.
  const auto made = Exec("/bin/sh", {std::string(TARNWICK_SOURCE_DIR) + "/tests/pstwriter/make-damaged-pst.sh",
                                     "good.pst", "damaged", "5"}, dir);
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  EXPECT_EQ(ReadFileBytes(dir + "/good.pst"), original);
  std::vector<std::string> problems;
  psttest::CheckPstFile(original, problems);
  EXPECT_TRUE(problems.empty());
  // Each named copy must exist, must differ from the original and must be caught by CheckPstFile.
  for (const char* name : {"truncated-header", "truncated-half", "truncated-btree", "bad-header-crc", "bad-root-ref",
                           "flipped-bytes", "zeroed-blocks"}) {
    const std::string copy = ReadFileBytes(dir + "/damaged/" + name + ".pst");
    ASSERT_FALSE(copy.empty()) << name;
    EXPECT_NE(copy, original) << name;
    problems.clear();
    psttest::CheckPstFile(copy, problems);
    EXPECT_FALSE(problems.empty()) << name << " passes the structural check";
  }
}

TEST(TarnwickPstCommand, RefusesBadInputWithoutLeavingAFile) {
  const std::string dir = testsupport::MakeTempDir("pstbad");
  testsupport::WriteFileBytes(dir + "/bad.json", "{ \"folders\": [ { \"name\": \"A\",\n \"contents\": [ 42 ] } ] }");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Exit status 1 marks an unreadable or invalid input file and 2 a bad command line; err must
  // contain the given message fragment.
  const Case cases[] = {
      {{"bad.json", "out.pst"}, 1, "bad.json: line 2"},
      {{"missing.json", "out.pst"}, 1, "missing.json"},
      {{"bad.json"}, 2, "usage"},
      {{"--generate", "x", "out.pst"}, 2, "bad number"},
      {{"--generate", "3", "out.pst", "--codepage", "77777"}, 2, "unknown code page"},
      {{"bad.json", "out.pst", "--ansi", "--unicode"}, 2, "exclude"},
  };
  for (const Case& c : cases) {
    const auto result = Exec(kTool, c.args, dir);
    EXPECT_EQ(result.exitStatus, c.status) << c.args[0];
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // No case may leave out.pst behind, whichever way it fails.
    EXPECT_FALSE(fs::exists(dir + "/out.pst"));
  }
}

}  // namespace
