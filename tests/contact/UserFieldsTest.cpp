// A folder's user-defined fields and the wizard's way of reading contacts:
// the real runtime on a store written by the test, with a hidden
// "IPC.MS.REN.USERFIELDS" message holding the definitions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "contact/Catalogue.h"
#include "contact/RowReader.h"
#include "contact/UserFields.h"
#include "mapi/ExtendedMapi.h"
#include "mapi/MapiException.h"
#include "mapi/MapiUtils.h"
#include "platform/Charset.h"
#include "support/RunProgram.h"

namespace contact {
namespace {

using namespace mapi;

// The store entry ID is "00000000" followed by this key. Each folder's entry ID adds two hex
// digits of its number and six zeros.
constexpr char kRecordKey[] = "5EC0DE00000000000000000000000001";
constexpr char kPublicStrings[] = "{00020329-0000-0000-C000-000000000046}";
// PS_PUBLIC_STRINGS in the binary GUID layout.
const std::vector<uint8_t> kPublicStringsBytes = {0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// One definition record of the user-fields stream.
std::vector<uint8_t> Record(uint32_t typeCode, const std::string& name, uint32_t flags, uint16_t characters) {
  // Lays out one record little-endian: 4-byte type, 2-byte name length, the name's bytes, the 16
  // GUID bytes, 4-byte flags, 16 zero bytes and a 2-byte count, which is 44 bytes plus the name.
  // Only flags of exactly 0x100 add two bytes per counted character, so "Hobby" with 0x100 and 3
  // gives 44 + 5 + 6 = 55.
  std::vector<uint8_t> r;
  auto u16 = [&](uint16_t v) { r.push_back(v & 0xFF); r.push_back(v >> 8); };
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) r.push_back((v >> (8 * i)) & 0xFF); };
  u32(typeCode);
  u16(static_cast<uint16_t>(name.size()));
  r.insert(r.end(), name.begin(), name.end());
  r.insert(r.end(), kPublicStringsBytes.begin(), kPublicStringsBytes.end());
  u32(flags);
  r.insert(r.end(), 16, 0);
  u16(characters);
  if (flags == 0x100) r.insert(r.end(), 2u * characters, 'x');
  return r;
}

std::vector<uint8_t> Stream(const std::vector<std::vector<uint8_t>>& records, size_t declared) {
  // Builds a four-byte header whose first byte holds declared + 1, followed by the records back to
  // back.
  std::vector<uint8_t> s = {static_cast<uint8_t>(declared + 1), 0, 0, 0};
  for (const auto& r : records) s.insert(s.end(), r.begin(), r.end());
  return s;
}

// Standard base64 with "=" padding, three bytes to four digits. The single byte 0x4D gives "TQ==":
// 0x4D >> 2 is 19 ("T"), and its low two bits shifted up give 16 ("Q").
std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) | (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

// Folder 1: three known user fields and one the store never uses; folder 2:
// a stream whose last record is cut short; folder 3: no hidden message.
std::string StoreJson() {
  const auto known = Stream({Record(1, "Customer ID", 0, 3), Record(3, "Score", 0x100, 3),
                             Record(6, "Unknown Field", 0, 0), Record(5, "Visited", 0, 0)},
                            4);
  auto cut = Stream({Record(1, "Customer ID", 0, 0), Record(3, "Score", 0x100, 3)}, 2);
  // Trimming four bytes cuts into the six bytes of Score's counted characters, so Score's record
  // no longer fits while Customer ID's still does.
  cut.resize(cut.size() - 4);
  // Each folder's associated contents get one hidden message of the user-fields class, with the
  // stream carried base64-encoded in a property.
  auto hidden = [](const std::vector<uint8_t>& stream) {
    return "[{\"props\": {\"PR_MESSAGE_CLASS_A\": \"IPC.MS.REN.USERFIELDS\", \"0x36E30102\": \"base64:" +
           Base64(stream) + "\"}}]";
  };
  // Named properties are keyed by the GUID, the quoted name and the type, so the contact's values
  // line up with the user fields by name.
  const std::string named = std::string("\"") + kPublicStrings;
  const std::string contacts =
      "[{\"props\": {\"PR_DISPLAY_NAME\": \"Ann\", " + named + ":\\\"Customer ID\\\":PT_UNICODE\": \"C-17\", " + named +
      ":\\\"Score\\\":PT_LONG\": 42, " + named + ":\\\"Visited\\\":PT_SYSTIME\": \"2020-02-29T00:00:00Z\"}}]";
  return std::string("{\"displayName\": \"User Fields\", \"recordKey\": \"") + kRecordKey +
         "\", \"folders\": [{\"id\": 1, \"name\": \"Contacts\", \"class\": \"IPF.Contact\", \"contents\": " + contacts +
         ", \"associated\": " + hidden(known) + "}, {\"id\": 2, \"name\": \"Cut\", \"class\": \"IPF.Contact\", "
         "\"associated\": " + hidden(cut) + "}, {\"id\": 3, \"name\": \"Plain\", \"class\": \"IPF.Contact\"}]}";
}

class UserFieldsTest : public ::testing::Test {
 protected:
  // Runs once for the suite. Both files share a temporary folder, and the Fields profile lists
  // store.json as its store. The variable naming the profiles file is set before MAPIInitialize.
  static void SetUpTestSuite() {
    const std::string dir = testsupport::MakeTempDir("userfields");
    testsupport::WriteFileBytes(dir + "/store.json", StoreJson());
    testsupport::WriteFileBytes(dir + "/profiles.ini", "[Fields]\nDefault = 1\nStore1 = store.json\n");
    setenv("TARNWICK_MAPI_PROFILES", (dir + "/profiles.ini").c_str(), 1);
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
  }
  static void TearDownTestSuite() { MAPIUninitialize(); }

  // Each test of the fixture logs on afresh and opens the store by the entry ID built from the
  // record key.
  void SetUp() override {
    ASSERT_EQ(LogonUnattended(u"Fields", FSession), S_OK);
    Bytes storeId = HexToEntryId(u"00000000" + platform::Utf8ToUtf16(kRecordKey));
    ASSERT_EQ(OpenStoreByEntryId(FSession.get(), 0, storeId, false, FStore), S_OK);
  }
  // The store is logged off and released before the session is logged off.
  void TearDown() override {
    if (FStore) StoreLogoffNoWait(FStore.get());
    FStore.reset();
    LogoffSession(FSession);
  }
  MapiPtr<IMAPIFolder> Folder(int id) {
    // Any number other than 1 or 2 opens folder 3.
    Bytes folderId = HexToEntryId(u"00000000" + platform::Utf8ToUtf16(kRecordKey) + (id == 1 ? u"01000000" : id == 2 ? u"02000000" : u"03000000"));
    MapiPtr<IMAPIFolder> folder;
    EXPECT_EQ(OpenFolderByEntryId(FStore.get(), folderId, folder), S_OK);
    return folder;
  }
  MapiPtr<IMAPISession> FSession;
  MapiPtr<IMsgStore> FStore;
};

// Gives one line per item: ID, display name, Type_, DefinedSize and the property type of its tag.
// Here 31 is PT_UNICODE, 3 is PT_LONG and 64 is PT_SYSTIME, while the Extra Custom Properties item
// shows 0.
std::vector<std::string> Describe(const UserFieldList& list) {
  std::vector<std::string> rows;
  for (PContactItem item : list.Items())
    rows.push_back(std::to_string(item->ID) + " " + item->DisplayName + " " + std::to_string(item->Type_) + " " +
                   std::to_string(item->DefinedSize) + " " + std::to_string(PROP_TYPE(item->PROP_TAG)));
  return rows;
}

TEST_F(UserFieldsTest, KnownFieldsKeepTheIdOfTheirRecord) {
  UserFieldList list;
  LoadUserFields(Folder(1).get(), list);
  // "Unknown Field" (record 3) is dropped; "Visited" still takes 102 + 4.
  EXPECT_EQ(Describe(list), (std::vector<std::string>{"102 Extra Custom Properties 202 255 0",
                                                      "103 Customer ID 202 255 31", "104 Score 3 8 3",
                                                      "106 Visited 135 8 64"}));
  EXPECT_TRUE(list.HasFields());
}

TEST_F(UserFieldsTest, ARecordCutShortEndsTheListAndKeepsTheRowsBefore) {
  UserFieldList list;
  LoadUserFields(Folder(2).get(), list);
  // The cut Score record ends the list, so only the entry before it remains beside Extra Custom
  // Properties, and no error is raised.
  EXPECT_EQ(Describe(list), (std::vector<std::string>{"102 Extra Custom Properties 202 255 0", "103 Customer ID 202 255 31"}));
}

TEST_F(UserFieldsTest, AFolderWithoutTheHiddenMessageHasNoFields) {
  UserFieldList list;
  LoadUserFields(Folder(3).get(), list);
  EXPECT_TRUE(list.Items().empty());
  EXPECT_FALSE(list.HasFields());
}

TEST(UserFieldRecord, LengthFollowsTheFlagAndTheCount) {
  struct Case {
    uint32_t flags;
    uint16_t characters;
    size_t length;
  } cases[] = {{0x100, 3, 50 + 5}, {0, 3, 44 + 5}, {0x100, 0, 44 + 5}};
  for (const Case& c : cases) {
    auto record = Record(1, "Hobby", c.flags, c.characters);
    auto parsed = ParseUserFieldRecord(record, 0);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->length, c.length);
    // One byte less and the record no longer fits.
    record.resize(c.length - 1);
    EXPECT_FALSE(ParseUserFieldRecord(record, 0));
  }
  // An offset past the end of the data gives no record.
  EXPECT_FALSE(ParseUserFieldRecord(Record(1, "Hobby", 0, 0), 1000));
}

TEST_F(UserFieldsTest, PreparedColumnsReadUserFieldsLikeCatalogueFields) {
  MapiPtr<IMAPIFolder> folder = Folder(1);
  UserFieldList list;
  LoadUserFields(folder.get(), list);
  // Catalogue fields 0 and 9 surround the three user fields Customer ID, Score and Visited. Item 0
  // of the list, Extra Custom Properties, is left out.
  FieldList fields = {FindContactItem(0), list.Items()[1], list.Items()[2], list.Items()[3], FindContactItem(9)};
  PreparedColumns prepared = PrepareColumns(folder.get(), fields);
  EXPECT_TRUE(prepared.UnicodeStrings);
  EXPECT_EQ(prepared.ColumnTagSet.size(), fields.size());

  MapiPtr<IMAPITable> table;
  bool unicode = true;
  ASSERT_EQ(OpenContentsTable(folder.get(), table, unicode), S_OK);
  // The table gets only PR_ENTRYID as its column, so every value in the row comes through the
  // reader and the prepared columns, not through this column set.
  const ULONG entryId = PR_ENTRYID;
  MapiBuffer<SPropTagArray> columns;
  ASSERT_EQ(BuildPropTagArray({&entryId, 1}, columns), S_OK);
  ASSERT_EQ(table->SetColumns(columns.get(), TBL_BATCH), S_OK);
  std::vector<std::u16string> progress;
  // The progress callback only collects lines, and the second member of the callbacks is left
  // empty.
  ContactRowReader reader(folder.get(), table.get(), fields,
                          {[&](const std::u16string& line) { progress.push_back(line); }, {}}, &prepared);
  auto row = reader.ReadNextRow();
  ASSERT_TRUE(row);
  ASSERT_EQ(row->size(), 5u);
  EXPECT_EQ((*row)[0].TextValue(), u"Ann");
  EXPECT_EQ((*row)[1].TextValue(), u"C-17");
  EXPECT_EQ((*row)[2].Integer(), 42);
  EXPECT_EQ((*row)[3].Type(), VT_DATE);
  EXPECT_TRUE((*row)[4].IsEmpty());  // no File As: the display name names the contact
  EXPECT_EQ(progress, std::vector<std::u16string>{u"1. Exporting ... Ann"});
  // After the single contact the reader yields nothing, and its counter stays at one.
  EXPECT_FALSE(reader.ReadNextRow());
  EXPECT_EQ(reader.RowCounter(), 1);
}

}  // namespace
}  // namespace contact
