// PST stores through the runtime's MAPI objects: store properties, the IPM
// subtree and its hierarchy, named properties under the file's own IDs,
// associated contents, and errors for damaged files.
#include <cstdlib>
#include <filesystem>

#include "pstbackend/PffIds.h"
#include "runtime/RuntimeTestSupport.h"
#include "support/RunProgram.h"

namespace runtime_test {
namespace {

// Tests PST stores through the runtime's MAPI objects. Each test logs on to a profile whose single
// store is a sample file or one that TarnwickPst generates. It opens the store by the entry ID
// that pffids::RefOf reads with libpff alone and checks the runtime's answers against the file.
// Folders and messages are then opened by IDs that the runtime's own tables return. Damaged files
// are expected to fail with MAPI_E_CORRUPT_STORE and an error text that starts with the file's
// path.
const std::string kSamples = std::string(TARNWICK_SHARED_TESTDATA) + "/pst";
const std::string kPstTool = std::string(TARNWICK_BINARY_DIR) + "/bin/TarnwickPst";
// A property tag holds the ID in its high 16 bits and the type in its low 16: 0x0102 is binary and
// 0x001F is a Unicode string.
constexpr ULONG PR_IPM_SUBTREE_ENTRYID_TAG = 0x35E00102;
constexpr ULONG PR_CONTAINER_CLASS_W_TAG = 0x3613001F;
constexpr ULONG PR_BODY_W = 0x1000001F;
constexpr ULONG PR_USER_FIELDS = 0x36E30102;

// Every row of a folder's contents table with the given columns.
void ReadContents(IMAPIFolder* folder, Tags columns, Rows& rows) {
  // Uses ASSERT, which only returns from this helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test. At most 1000 rows are read.
  IMAPITable* rawTable = nullptr;
  ASSERT_EQ(folder->GetContentsTable(MAPI_UNICODE, &rawTable), S_OK);
  Ref<IMAPITable> table(rawTable);
  ASSERT_EQ(table->SetColumns(columns, 0), S_OK);
  ASSERT_EQ(table->QueryRows(1000, 0, rows.Out()), S_OK);
}

// Each test gets its own TempDir. LogonTo writes the profile there and points
// TARNWICK_MAPI_PROFILES at it, overwriting the value any previous test set.
class PstStoreTest : public RuntimeTest {
 protected:
  // Logs on to a profile whose only store is `path`.
  Ref<IMAPISession> LogonTo(const std::string& path, const std::string& extra = "") {
    // extra is appended inside the [PST] section, for example "CodePage1 = 932\n" for a store in
    // code page 932.
    const std::string profiles = dir_.Write("profiles.ini", "[PST]\nDefault = 1\nStore1 = " + path + "\n" + extra);
    setenv("TARNWICK_MAPI_PROFILES", profiles.c_str(), 1);
    return Logon(u"PST");
  }
  TempDir dir_;
};

// Guid(0x00062004) gives {00062004-0000-0000-C000-000000000046}; only the first field differs
// between the GUIDs used here.
GUID Guid(uint32_t data1) { return GUID{data1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; }

TEST_F(PstStoreTest, StorePropertiesAndTheIpmSubtreeComeFromTheFile) {
  const std::string path = kSamples + "/dist-list.pst";
  const pffids::FolderRef top = pffids::RefOf(path, "Contacts");
  ASSERT_FALSE(top.storeId.empty());
  Ref<IMAPISession> session = LogonTo(path);
  Ref<IMsgStore> store = OpenStore(session.get(), Bytes(top.storeId));
  ASSERT_TRUE(store);
  Buffer<SPropValue> values;
  ULONG count = 0;
  Tags tags{PR_DISPLAY_NAME_W, PR_RECORD_KEY, PR_MDB_PROVIDER, PR_IPM_SUBTREE_ENTRYID_TAG};
  ASSERT_EQ(store->GetProps(tags, MAPI_UNICODE, &count, values.Out()), S_OK);
  EXPECT_EQ(Utf8(values[0]), "Personal Folders");
  // The record key is the store ID without its eight leading zero digits, that is, the 32 digits
  // RecordKeyHex read.
  EXPECT_EQ(BinaryOf(values[1]), Bytes(top.storeId.substr(8)));
  EXPECT_EQ(BinaryOf(values[2]), Bytes("4E495441F9BFB80100AA0037D96E0000"));
  // The IPM subtree keeps its NID (0x8022), like every folder.
  const std::string subtreeId = BinaryOf(values[3]);
  // 0x8022 in little-endian order is "22800000", appended to the 40-digit store ID.
  EXPECT_EQ(subtreeId, Bytes(top.storeId + "22800000"));

  Ref<IMAPIFolder> subtree = OpenAs<IMAPIFolder>(store.get(), subtreeId);
  ASSERT_TRUE(subtree);
  IMAPITable* rawTable = nullptr;
  ASSERT_EQ(subtree->GetHierarchyTable(MAPI_UNICODE, &rawTable), S_OK);
  Ref<IMAPITable> table(rawTable);
  Tags columns{PR_DISPLAY_NAME_W, PR_CONTAINER_CLASS_W_TAG, PR_CONTENT_COUNT, PR_ENTRYID};
  ASSERT_EQ(table->SetColumns(columns, 0), S_OK);
  Rows rows;
  ASSERT_EQ(table->QueryRows(100, 0, rows.Out()), S_OK);
  std::map<std::string, std::pair<std::string, ULONG>> folders;
  // A folder without a container class yields a non-Unicode column, which is stored as "". Rows
  // are keyed by display name, so folders with the same name would count once.
  for (ULONG row = 0; row < rows.Count(); ++row)
    folders[Utf8(rows.At(row, 0))] = {PROP_TYPE(rows.At(row, 1).ulPropTag) == PT_UNICODE ? Utf8(rows.At(row, 1)) : "",
                                      rows.At(row, 2).Value.ul};
  EXPECT_EQ(folders.size(), 12u);
  EXPECT_EQ(folders["Contacts"], (std::pair<std::string, ULONG>{"IPF.Contact", 2}));
  EXPECT_EQ(folders["Calendar"], (std::pair<std::string, ULONG>{"IPF.Appointment", 1}));
  EXPECT_EQ(folders.count("Deleted Items"), 1u);
}

TEST_F(PstStoreTest, NamedPropertiesHaveTheFileIds) {
  const std::string path = kSamples + "/dist-list.pst";
  const pffids::FolderRef ref = pffids::RefOf(path, "Contacts");
  Ref<IMAPISession> session = LogonTo(path);
  Ref<IMsgStore> store = OpenStore(session.get(), Bytes(ref.storeId));
  ASSERT_TRUE(store);
  Ref<IMAPIFolder> folder = OpenAs<IMAPIFolder>(store.get(), Bytes(ref.folderId));
  ASSERT_TRUE(folder);

  // The union member is set by designated initializer. Both names share the address GUID, which is
  // assigned next.
  MAPINAMEID fileAs{nullptr, MNID_ID, {.lID = 0x8005}};
  MAPINAMEID email{nullptr, MNID_ID, {.lID = 0x8083}};
  GUID address = Guid(0x00062004);
  fileAs.lpguid = email.lpguid = &address;
  LPMAPINAMEID names[2] = {&fileAs, &email};
  Buffer<SPropTagArray> ids;
  ASSERT_EQ(store->GetIDsFromNames(2, names, 0, ids.Out()), S_OK);
  // PROP_ID drops the type bits, so the IDs can be paired with any type below. Named-property IDs
  // start at 0x8000.
  const ULONG fileAsId = PROP_ID(ids->aulPropTag[0]);
  const ULONG emailId = PROP_ID(ids->aulPropTag[1]);
  EXPECT_GE(fileAsId, 0x8000u);
  EXPECT_NE(fileAsId, emailId);

  // The contact carries its values under those IDs.
  Rows rows;
  ASSERT_NO_FATAL_FAILURE(ReadContents(
      folder.get(), {PR_DISPLAY_NAME_W, PROP_TAG(PT_UNICODE, fileAsId), PROP_TAG(PT_UNICODE, emailId)}, rows));
  // Row 1 is the contact; its File As and e-mail come back under the IDs the store has just
  // mapped.
  ASSERT_EQ(rows.Count(), 2u);
  EXPECT_EQ(Utf8(rows.At(1, 0)), "contact name 1");
  EXPECT_EQ(Utf8(rows.At(1, 1)), "1, contact name");
  EXPECT_EQ(Utf8(rows.At(1, 2)), "contact1@rjohnson.id.au");
}

TEST_F(PstStoreTest, AssociatedContentsAndLongNotes) {
  const std::string path = dir_.Path() + "/generated.pst";
  auto made = testsupport::RunProgram(kPstTool, {"--generate", "3", path}, {}, dir_.Path());
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const pffids::FolderRef ref = pffids::RefOf(path, "Contacts");
  Ref<IMAPISession> session = LogonTo(path);
  Ref<IMsgStore> store = OpenStore(session.get(), Bytes(ref.storeId));
  ASSERT_TRUE(store);
  Ref<IMAPIFolder> folder = OpenAs<IMAPIFolder>(store.get(), Bytes(ref.folderId));
  ASSERT_TRUE(folder);

  IMAPITable* rawTable = nullptr;
  // MAPI_ASSOCIATED lists the folder's hidden messages instead of its normal contents.
  ASSERT_EQ(folder->GetContentsTable(MAPI_ASSOCIATED | MAPI_UNICODE, &rawTable), S_OK);
  Ref<IMAPITable> hidden(rawTable);
  Tags hiddenColumns{PR_MESSAGE_CLASS_W, PR_USER_FIELDS};
  ASSERT_EQ(hidden->SetColumns(hiddenColumns, 0), S_OK);
  Rows rows;
  ASSERT_EQ(hidden->QueryRows(10, 0, rows.Out()), S_OK);
  ASSERT_EQ(rows.Count(), 1u);
  EXPECT_EQ(Utf8(rows.At(0, 0)), "IPC.MS.REN.USERFIELDS");
  EXPECT_EQ(PROP_TYPE(rows.At(0, 1).ulPropTag), PT_BINARY);
  EXPECT_GT(rows.At(0, 1).Value.bin.cb, 100u);

  // Contact 2 has a 100 KB note: too large for a value, whole through a stream.
  Rows contacts;
  ASSERT_NO_FATAL_FAILURE(ReadContents(folder.get(), {PR_ENTRYID}, contacts));
  ASSERT_EQ(contacts.Count(), 3u);
  Ref<IMessage> contact = OpenAs<IMessage>(folder.get(), BinaryOf(contacts.At(2, 0)));
  ASSERT_TRUE(contact);
  Buffer<SPropValue> values;
  ULONG count = 0;
  Tags body{PR_BODY_W};
  // Asking for the body as a value does not fail the call. Instead it returns the warning
  // MAPI_W_ERRORS_RETURNED with MAPI_E_NOT_ENOUGH_MEMORY in that value, so the text has to be read
  // through OpenProperty.
  ASSERT_EQ(contact->GetProps(body, MAPI_UNICODE, &count, values.Out()), MAPI_W_ERRORS_RETURNED);
  EXPECT_EQ(values[0].Value.err, MAPI_E_NOT_ENOUGH_MEMORY);
  IUnknown* rawStream = nullptr;
  ASSERT_EQ(contact->OpenProperty(PR_BODY_W, &IID_IStream, 0, 0, &rawStream), S_OK);
  Ref<IStream> stream(static_cast<IStream*>(rawStream));
  std::string text;
  // Reads in 4096-byte chunks until Read fails or returns zero bytes, which marks the end of the
  // stream.
  char chunk[4096];
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0) text.append(chunk, read);
  EXPECT_GE(text.size(), 100000u);
}

// Of the 21 contacts of this file libpff reads 9; the others stay in the
// table and say why they cannot be opened.
TEST_F(PstStoreTest, MessagesThatCannotBeReadSayWhy) {
  const std::string path = kSamples + "/damaged-contacts-part.pst";
  const pffids::FolderRef ref = pffids::RefOf(path, "Contacts");
  ASSERT_FALSE(ref.folderId.empty());
  Ref<IMAPISession> session = LogonTo(path);
  Ref<IMsgStore> store = OpenStore(session.get(), Bytes(ref.storeId));
  ASSERT_TRUE(store);
  Ref<IMAPIFolder> folder = OpenAs<IMAPIFolder>(store.get(), Bytes(ref.folderId));
  ASSERT_TRUE(folder);
  Rows rows;
  ASSERT_NO_FATAL_FAILURE(ReadContents(folder.get(), {PR_ENTRYID}, rows));
  ASSERT_EQ(rows.Count(), 21u);
  int opened = 0, refused = 0;
  for (ULONG row = 0; row < rows.Count(); ++row) {
    std::string id = BinaryOf(rows.At(row, 0));
    ULONG type = 0;
    IUnknown* object = nullptr;
    // Only the outcome is counted, so an opened message is released at once.
    const HRESULT hr = folder->OpenEntry(static_cast<ULONG>(id.size()), Id(id), nullptr, 0, &type, &object);
    if (hr == S_OK) {
      ++opened;
      object->Release();
      continue;
    }
    ++refused;
    EXPECT_EQ(hr, MAPI_E_CORRUPT_STORE);
    const std::string text = LastErrorText(folder.get(), hr);
    // rfind with position 0 matches only at the start: the text must begin with the path, the
    // folder name and "message ".
    EXPECT_EQ(text.rfind(path + ": folder \"Contacts\": message ", 0), 0u) << text;
  }
  EXPECT_EQ(opened, 9);
  EXPECT_EQ(refused, 12);
}

// Every folder and message of a store, every property of each: returns the
// number of messages that opened.
int ReadEverything(IMAPIFolder* folder, int depth = 0) {
  // Goes through the normal contents and then the associated contents, opening each message and
  // asking GetProps for every property with a null tag array. Messages that fail to open are
  // skipped and not counted. A folder whose contents table cannot be made is skipped for that
  // pass.
  int messages = 0;
  for (ULONG flags : {ULONG{0}, MAPI_ASSOCIATED}) {
    IMAPITable* rawTable = nullptr;
    if (folder->GetContentsTable(flags, &rawTable) != S_OK) continue;
    Ref<IMAPITable> table(rawTable);
    Tags idColumn{PR_ENTRYID};
    EXPECT_EQ(table->SetColumns(idColumn, 0), S_OK);
    Rows rows;
    EXPECT_EQ(table->QueryRows(100000, 0, rows.Out()), S_OK);
    for (ULONG row = 0; row < rows.Count(); ++row) {
      std::string id = BinaryOf(rows.At(row, 0));
      ULONG type = 0;
      IUnknown* object = nullptr;
      if (folder->OpenEntry(static_cast<ULONG>(id.size()), Id(id), nullptr, 0, &type, &object) != S_OK) continue;
      Ref<IMessage> message(static_cast<IMessage*>(object));
      Buffer<SPropValue> values;
      ULONG count = 0;
      const HRESULT hr = message->GetProps(nullptr, 0, &count, values.Out());
      EXPECT_TRUE(hr == S_OK || hr == MAPI_W_ERRORS_RETURNED);
      ++messages;
    }
  }
  IMAPITable* rawTable = nullptr;
  // At depth 17 and beyond, a folder's contents are still read but its subfolders are not opened.
  if (depth > 16 || folder->GetHierarchyTable(0, &rawTable) != S_OK) return messages;
  Ref<IMAPITable> table(rawTable);
  Tags idColumn{PR_ENTRYID};
  EXPECT_EQ(table->SetColumns(idColumn, 0), S_OK);
  Rows rows;
  EXPECT_EQ(table->QueryRows(1000, 0, rows.Out()), S_OK);
  for (ULONG row = 0; row < rows.Count(); ++row) {
    // Subfolders that fail to open are passed over.
    Ref<IMAPIFolder> child = OpenAs<IMAPIFolder>(folder, BinaryOf(rows.At(row, 0)));
    if (child) messages += ReadEverything(child.get(), depth + 1);
  }
  return messages;
}

TEST_F(PstStoreTest, EverySampleReadsFromTheRootDown) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kSamples)) {
    if (entry.path().extension() != ".pst") continue;
    const std::string path = entry.path().string();
    // The empty folder name serves only to get the store ID; folderId is not used.
    const pffids::FolderRef ref = pffids::RefOf(path, "");
    ASSERT_FALSE(ref.storeId.empty()) << path;
    // Samples whose names contain cp932 get CodePage1 = 932 in the profile; the others keep the
    // default.
    Ref<IMAPISession> session = LogonTo(path, path.find("cp932") != std::string::npos ? "CodePage1 = 932\n" : "");
    Ref<IMsgStore> store = OpenStore(session.get(), Bytes(ref.storeId));
    ASSERT_TRUE(store) << path;
    ULONG type = 0;
    IUnknown* object = nullptr;
    // A zero-length entry ID opens the store's root folder.
    ASSERT_EQ(store->OpenEntry(0, nullptr, nullptr, 0, &type, &object), S_OK) << path;
    Ref<IMAPIFolder> root(static_cast<IMAPIFolder*>(object));
    EXPECT_GT(ReadEverything(root.get()), 0) << path;
    ++files;
  }
  // Only .pst files are counted, so the directory must hold at least 8 of them.
  EXPECT_GE(files, 8);
}

TEST_F(PstStoreTest, CategoriesAreMultiValuedStrings) {
  const std::string path = kSamples + "/mail-categories.pst";
  const pffids::FolderRef ref = pffids::RefOf(path, "Sample1");
  ASSERT_FALSE(ref.folderId.empty());
  Ref<IMAPISession> session = LogonTo(path);
  Ref<IMsgStore> store = OpenStore(session.get(), Bytes(ref.storeId));
  ASSERT_TRUE(store);
  Ref<IMAPIFolder> folder = OpenAs<IMAPIFolder>(store.get(), Bytes(ref.folderId));
  ASSERT_TRUE(folder);
  GUID publicStrings = Guid(0x00020329);
  char16_t keywords[] = u"Keywords";
  MAPINAMEID name{&publicStrings, MNID_STRING, {.lpwstrName = keywords}};
  LPMAPINAMEID names[1] = {&name};
  Buffer<SPropTagArray> ids;
  ASSERT_EQ(store->GetIDsFromNames(1, names, 0, ids.Out()), S_OK);
  // GetIDsFromNames supplies the ID, and the type is set here to multi-valued Unicode to read the
  // categories.
  const ULONG tag = PROP_TAG(PT_MV_UNICODE, PROP_ID(ids->aulPropTag[0]));

  Rows rows;
  ASSERT_NO_FATAL_FAILURE(ReadContents(folder.get(), {PR_ENTRYID}, rows));
  ASSERT_EQ(rows.Count(), 1u);
  Ref<IMessage> message = OpenAs<IMessage>(folder.get(), BinaryOf(rows.At(0, 0)));
  ASSERT_TRUE(message);
  Buffer<SPropValue> values;
  ULONG count = 0;
  Tags asked{tag};
  ASSERT_EQ(message->GetProps(asked, MAPI_UNICODE, &count, values.Out()), S_OK);
  ASSERT_EQ(values[0].ulPropTag, tag);
  std::vector<std::string> categories;
  for (ULONG k = 0; k < values[0].Value.MVszW.cValues; ++k)
    categories.push_back(platform::Utf16ToUtf8(values[0].Value.MVszW.lppszW[k]));
  EXPECT_EQ(categories, (std::vector<std::string>{"Green Category", "Blue Category"}));
}

TEST_F(PstStoreTest, DamagedFileIsACorruptStoreThatNamesTheFile) {
  const std::string path = dir_.Path() + "/damaged.pst";
  auto made = testsupport::RunProgram(kPstTool, {"--generate", "3", path}, {}, dir_.Path());
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const pffids::FolderRef ref = pffids::RefOf(path, "Contacts");
  // RefOf runs first, while the file is whole; only then are its last 512 bytes cut.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 512);
  Ref<IMAPISession> session = LogonTo(path);
  std::string id = Bytes(ref.storeId);
  IMsgStore* store = nullptr;
  // Calls OpenMsgStore directly, not through the OpenStore helper, to see the HRESULT and check
  // that no store comes back.
  const HRESULT hr = session->OpenMsgStore(0, static_cast<ULONG>(id.size()), Id(id), nullptr, MAPI_BEST_ACCESS, &store);
  EXPECT_EQ(hr, MAPI_E_CORRUPT_STORE);
  EXPECT_EQ(store, nullptr);
  const std::string text = LastErrorText(session.get(), hr);
  EXPECT_EQ(text.rfind(path + ": ", 0), 0u) << text;
  EXPECT_NE(text.find("truncated"), std::string::npos) << text;
}

}  // namespace
}  // namespace runtime_test
