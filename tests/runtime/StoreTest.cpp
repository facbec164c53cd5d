// Stores, folders, hierarchy and contents tables, entry IDs.
#include "RuntimeTestSupport.h"

namespace runtime_test {
namespace {

class StoreTest : public RuntimeTest {
 protected:
  // The base SetUp runs first, so MAPI is initialised and the block baseline taken before logon
  // allocates anything.
  void SetUp() override {
    RuntimeTest::SetUp();
    session_ = Logon(u"Personal");
    store_ = OpenStore(session_.get(), StoreId(kContactsKey), MDB_ONLINE | MAPI_BEST_ACCESS);
    // An ASSERT in SetUp ends the test before the body runs, so no test body sees a null store.
    ASSERT_TRUE(store_);
  }
  void TearDown() override {
    store_ = {};
    session_ = {};
    RuntimeTest::TearDown();
  }

  // Every folder of this fixture lives in the contacts store, so only the 4-byte folder number
  // varies.
  Ref<IMAPIFolder> OpenFolder(const std::string& idLittleEndian) {
    return OpenAs<IMAPIFolder>(store_.get(), FolderId(kContactsKey, idLittleEndian), MAPI_BEST_ACCESS | MAPI_NO_CACHE);
  }

  Ref<IMAPISession> session_;
  Ref<IMsgStore> store_;
};

TEST_F(StoreTest, StoreProperties) {
  Buffer<SPropValue> values;
  ULONG count = 0;
  Tags tags{PR_ENTRYID, PR_DISPLAY_NAME_W, PR_DISPLAY_NAME_A, PR_IPM_SUBTREE_ENTRYID, PR_IPM_PUBLIC_FOLDERS_ENTRYID,
            PR_STORE_SUPPORT_MASK, PR_RECORD_KEY, PR_MAPPING_SIGNATURE, PR_MDB_PROVIDER};
  // One tag is missing on this store, which turns S_OK into the warning while the other eight
  // values still come back.
  ASSERT_EQ(store_->GetProps(tags, MAPI_UNICODE, &count, values.Out()), MAPI_W_ERRORS_RETURNED);
  ASSERT_EQ(count, 9u);
  EXPECT_EQ(BinaryOf(values[0]), StoreId(kContactsKey));
  EXPECT_EQ(Utf8(values[1]), "Personal Folders");
  EXPECT_EQ(Utf8(values[2]), "Personal Folders");
  EXPECT_EQ(BinaryOf(values[3]), FolderId(kContactsKey, "02000080"));
  EXPECT_EQ(values[4].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_IPM_PUBLIC_FOLDERS_ENTRYID)));  // private store
  EXPECT_EQ(values[4].Value.err, MAPI_E_NOT_FOUND);
  EXPECT_TRUE(values[5].Value.l & STORE_UNICODE_OK);
  // The record key and mapping signature are both the store's 16 key bytes.
  EXPECT_EQ(BinaryOf(values[6]), Bytes(kContactsKey));
  EXPECT_EQ(BinaryOf(values[7]), Bytes(kContactsKey));
  EXPECT_EQ(values[8].Value.bin.cb, 16u);
  // The provider ID is 16 bytes and differs from the one the public store reports below.
  EXPECT_NE(BinaryOf(values[8]), Bytes("78B2FA70AFF711CD9BC800AA002FC45A"));
}

TEST_F(StoreTest, PublicStoreHasPublicFoldersRoot) {
  Ref<IMsgStore> store = OpenStore(session_.get(), StoreId("F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF"));
  Buffer<SPropValue> values;
  ULONG count = 0;
  Tags tags{PR_MDB_PROVIDER, PR_IPM_PUBLIC_FOLDERS_ENTRYID, PR_IPM_SUBTREE_ENTRYID};
  // The public store lacks an IPM subtree, so values[2] is an error and the call returns the
  // warning.
  ASSERT_EQ(store->GetProps(tags, 0, &count, values.Out()), MAPI_W_ERRORS_RETURNED);
  EXPECT_EQ(BinaryOf(values[0]), Bytes("78B2FA70AFF711CD9BC800AA002FC45A"));
  EXPECT_EQ(values[2].Value.err, MAPI_E_NOT_FOUND);
  // The root is opened from the entry ID the store itself reported in values[1].
  Ref<IMAPIFolder> root = OpenAs<IMAPIFolder>(store.get(), BinaryOf(values[1]));
  IMAPITable* table = nullptr;
  ASSERT_EQ(root->GetHierarchyTable(MAPI_UNICODE, &table), S_OK);
  Ref<IMAPITable> owner(table);
  Rows rows;
  ASSERT_EQ(HrQueryAllRows(table, Tags{PR_DISPLAY_NAME_W}, nullptr, nullptr, 0, rows.Out()), S_OK);
  ASSERT_EQ(rows.Count(), 1u);
  EXPECT_EQ(Utf8(rows.At(0, 0)), "Company Contacts");
}

TEST_F(StoreTest, HierarchyRowsOfTheIpmSubtree) {
  Buffer<SPropValue> subtreeId;
  // The store object is passed where an IMAPIProp is expected, to read one of its properties.
  ASSERT_EQ(HrGetOneProp(reinterpret_cast<IMAPIProp*>(store_.get()), PR_IPM_SUBTREE_ENTRYID, subtreeId.Out()), S_OK);
  ULONG type = 0;
  IUnknown* object = nullptr;
  ASSERT_EQ(store_->OpenEntry(subtreeId->Value.bin.cb, subtreeId->Value.bin.lpb, nullptr, MAPI_BEST_ACCESS, &type,
                              &object),
            S_OK);
  ASSERT_EQ(type, MAPI_FOLDER);
  Ref<IMAPIFolder> subtree(static_cast<IMAPIFolder*>(object));
  IMAPITable* table = nullptr;
  ASSERT_EQ(subtree->GetHierarchyTable(MAPI_UNICODE, &table), S_OK);
  Ref<IMAPITable> owner(table);
  Rows rows;
  Tags columns{PR_ENTRYID, PR_DISPLAY_NAME_W, PR_CONTAINER_CLASS_W, PR_SUBFOLDERS, PR_LONGTERM_ENTRYID_FROM_TABLE};
  // Columns are set explicitly; TBL_BATCH lets the table defer the work until rows are read.
  ASSERT_EQ(table->SetColumns(columns, TBL_BATCH), S_OK);
  ASSERT_EQ(table->QueryRows(10, 0, rows.Out()), S_OK);
  ASSERT_EQ(rows.Count(), 2u);
  EXPECT_EQ(BinaryOf(rows.At(0, 0)), FolderId(kContactsKey, "01000000"));
  EXPECT_EQ(Utf8(rows.At(0, 1)), "Contacts");
  EXPECT_EQ(Utf8(rows.At(0, 2)), "IPF.Contact");
  EXPECT_EQ(rows.At(0, 3).Value.b, 1);
  // Folders in this subtree have no long-term entry ID, so that column holds an error value.
  EXPECT_EQ(rows.At(0, 4).ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_LONGTERM_ENTRYID_FROM_TABLE)));
  EXPECT_EQ(Utf8(rows.At(1, 1)), "Notes");
  EXPECT_EQ(rows.At(1, 3).Value.b, 1);
}

// A folder with longTermEntryIds gives its subfolders' rows a long-term entry
// ID; it opens the same folder, which still reports its own PR_ENTRYID.
TEST_F(StoreTest, LongTermEntryIdsOpenTheSameFolder) {
  Ref<IMAPIFolder> notes = OpenFolder("02000000");
  IMAPITable* table = nullptr;
  ASSERT_EQ(notes->GetHierarchyTable(0, &table), S_OK);
  Ref<IMAPITable> owner(table);
  Rows rows;
  ASSERT_EQ(HrQueryAllRows(table, Tags{PR_ENTRYID, PR_LONGTERM_ENTRYID_FROM_TABLE}, nullptr, nullptr, 0, rows.Out()),
            S_OK);
  ASSERT_EQ(rows.Count(), 1u);
  // Rows under Notes do carry a long-term ID, as a real value rather than an error.
  ASSERT_EQ(rows.At(0, 1).ulPropTag, PR_LONGTERM_ENTRYID_FROM_TABLE);
  const std::string shortId = BinaryOf(rows.At(0, 0));
  std::string longId = BinaryOf(rows.At(0, 1));
  EXPECT_NE(longId, shortId);
  ULONG same = 0;
  std::string shortCopy = shortId;
  // The session compares the two different byte strings and treats them as the same entry, setting
  // same to 1.
  ASSERT_EQ(session_->CompareEntryIDs(static_cast<ULONG>(longId.size()), Id(longId),
                                      static_cast<ULONG>(shortCopy.size()), Id(shortCopy), 0, &same),
            S_OK);
  EXPECT_EQ(same, 1u);
  // The long-term ID is opened through the Notes folder, not through the store.
  Ref<IMAPIFolder> archive = OpenAs<IMAPIFolder>(notes.get(), longId);
  Buffer<SPropValue> entryId;
  ASSERT_EQ(HrGetOneProp(reinterpret_cast<IMAPIProp*>(archive.get()), PR_ENTRYID, entryId.Out()), S_OK);
  // A folder opened by its long-term ID still reports the short ID as its own.
  EXPECT_EQ(BinaryOf(*entryId.get()), shortId);
}

TEST_F(StoreTest, FolderProperties) {
  Ref<IMAPIFolder> contacts = OpenFolder("01000000");
  Buffer<SPropValue> values;
  ULONG count = 0;
  Tags tags{PR_DISPLAY_NAME_W, PR_CONTAINER_CLASS_A, PR_SUBFOLDERS,        PR_CONTENT_COUNT,
            PR_MAPPING_SIGNATURE, PR_STORE_SUPPORT_MASK, PR_RECORD_KEY, PR_OBJECT_TYPE};
  ASSERT_EQ(contacts->GetProps(tags, MAPI_UNICODE, &count, values.Out()), S_OK);
  EXPECT_EQ(Utf8(values[0]), "Contacts");
  EXPECT_EQ(Utf8(values[1]), "IPF.Contact");
  EXPECT_EQ(values[2].Value.b, 1);
  // Four normal messages, matching the row count of the contents table below.
  EXPECT_EQ(values[3].Value.l, 4);
  EXPECT_EQ(BinaryOf(values[4]), Bytes(kContactsKey));
  EXPECT_TRUE(values[5].Value.l & STORE_UNICODE_OK);
  // 24 bytes, the same length as a folder entry ID.
  EXPECT_EQ(values[6].Value.bin.cb, 24u);
  EXPECT_EQ(values[7].Value.l, static_cast<LONG>(MAPI_FOLDER));
}

TEST_F(StoreTest, ContentsAndAssociatedContents) {
  Ref<IMAPIFolder> contacts = OpenFolder("01000000");
  struct Case {
    ULONG flags;
    ULONG rows;
  };
  // Normal contents and associated contents of the same folder are separate tables with their own
  // counts.
  for (const Case& c : {Case{MAPI_UNICODE, 4}, Case{MAPI_ASSOCIATED, 2}}) {
    IMAPITable* table = nullptr;
    ASSERT_EQ(contacts->GetContentsTable(c.flags, &table), S_OK);
    Ref<IMAPITable> owner(table);
    ULONG count = 0;
    ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, c.rows);
  }
  // The hidden user-field message is found as the row reader finds it.
  IMAPITable* table = nullptr;
  ASSERT_EQ(contacts->GetContentsTable(MAPI_ASSOCIATED, &table), S_OK);
  Ref<IMAPITable> owner(table);
  SPropValue messageClass{};
  messageClass.ulPropTag = PR_MESSAGE_CLASS_A;
  messageClass.Value.lpszA = const_cast<char*>("IPC.MS.REN.USERFIELDS");
  SRestriction restriction{};
  restriction.rt = RES_PROPERTY;
  // Matches rows whose 8-bit message class equals the value above exactly.
  restriction.res.resProperty = {RELOP_EQ, PR_MESSAGE_CLASS_A, &messageClass};
  Rows rows;
  ASSERT_EQ(HrQueryAllRows(table, Tags{PR_ENTRYID, PR_USER_FIELDS}, &restriction, nullptr, 0, rows.Out()), S_OK);
  ASSERT_EQ(rows.Count(), 1u);
  EXPECT_EQ(BinaryOf(rows.At(0, 1)), Bytes("02000000"));
  // The message opens from the folder and tells its object type.
  std::string entryId = BinaryOf(rows.At(0, 0));
  ULONG type = 0;
  IUnknown* object = nullptr;
  ASSERT_EQ(contacts->OpenEntry(static_cast<ULONG>(entryId.size()), Id(entryId), nullptr, MAPI_BEST_ACCESS | MAPI_NO_CACHE,
                                &type, &object),
            S_OK);
  // The object is released at once since only the returned type is checked.
  object->Release();
  EXPECT_EQ(type, MAPI_MESSAGE);
}

TEST_F(StoreTest, MessageEntryIdsAreStableAndNeverAFoldersShape) {
  Ref<IMAPIFolder> contacts = OpenFolder("01000000");
  IMAPITable* table = nullptr;
  ASSERT_EQ(contacts->GetContentsTable(0, &table), S_OK);
  Ref<IMAPITable> owner(table);
  Rows rows;
  ASSERT_EQ(HrQueryAllRows(table, Tags{PR_ENTRYID}, nullptr, nullptr, 0, rows.Out()), S_OK);
  ASSERT_EQ(rows.Count(), 4u);
  // Messages are numbered in document order; an explicit id replaces the number.
  const std::string folder = FolderId(kContactsKey, "01000000");
  // The folder ID followed by the message's 4-byte little-endian number gives the 28-byte message
  // ID.
  EXPECT_EQ(BinaryOf(rows.At(0, 0)), folder + Bytes("01000000"));
  // The second message has an explicit id, 0x2A, which takes the place of its position number 2.
  EXPECT_EQ(BinaryOf(rows.At(1, 0)), folder + Bytes("2A000000"));
  EXPECT_EQ(BinaryOf(rows.At(2, 0)), folder + Bytes("03000000"));
  // status starts at 1, so reading 0 afterwards shows the call wrote it.
  ULONG status = 1;
  std::string message = BinaryOf(rows.At(1, 0));
  EXPECT_EQ(contacts->GetMessageStatus(28, Id(message), 0, &status), S_OK);
  EXPECT_EQ(status, 0u);
  // Message number 0x63 does not exist in this folder.
  std::string unknown = folder + Bytes("63000000");
  EXPECT_EQ(contacts->GetMessageStatus(28, Id(unknown), 0, &status), MAPI_E_NOT_FOUND);
  // The session opens the same message by entry ID.
  ULONG type = 0;
  IUnknown* object = nullptr;
  // The session resolves a message entry ID directly, without opening its folder first.
  ASSERT_EQ(session_->OpenEntry(28, Id(message), &IID_IMAPIProp, MAPI_BEST_ACCESS, &type, &object), S_OK);
  EXPECT_EQ(type, MAPI_MESSAGE);
  Ref<IMAPIProp> prop(static_cast<IMAPIProp*>(object));
  Buffer<SPropValue> name;
  ASSERT_EQ(HrGetOneProp(prop.get(), PR_DISPLAY_NAME_W, name.Out()), S_OK);
  EXPECT_EQ(Utf8(*name.get()), "émile Zola");
}

TEST_F(StoreTest, OpenEntryFailures) {
  struct Case {
    const char* name;
    std::string entryId;
    const IID* iid;
    HRESULT code;
  };
  const std::vector<Case> cases = {
      {"folder that does not exist", FolderId(kContactsKey, "63000000"), nullptr, MAPI_E_NOT_FOUND},
      {"another store's folder", FolderId("F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF", "09000000"), nullptr,
       MAPI_E_UNKNOWN_ENTRYID},
      {"not an entry ID", Bytes("0001"), nullptr, MAPI_E_INVALID_ENTRYID},
      {"folder as a message", FolderId(kContactsKey, "01000000"), &IID_IMessage, MAPI_E_INTERFACE_NOT_SUPPORTED},
  };
  // Each case is copied because Id needs a mutable string to point into.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    ULONG type = 0;
    IUnknown* object = nullptr;
    EXPECT_EQ(store_->OpenEntry(static_cast<ULONG>(c.entryId.size()), Id(c.entryId), c.iid, MAPI_BEST_ACCESS, &type,
                                &object),
              c.code);
    // Each failure leaves the out pointer null.
    EXPECT_EQ(object, nullptr);
  }
}

TEST_F(StoreTest, NoEntryIdOpensTheRootFolder) {
  ULONG type = 0;
  IUnknown* object = nullptr;
  // An empty entry ID opens the store's root folder.
  ASSERT_EQ(store_->OpenEntry(0, nullptr, &IID_IMAPIFolder, MAPI_BEST_ACCESS, &type, &object), S_OK);
  Ref<IMAPIFolder> root(static_cast<IMAPIFolder*>(object));
  IMAPITable* table = nullptr;
  ASSERT_EQ(root->GetHierarchyTable(0x00000001 /* CONVENIENT_DEPTH */, &table), S_OK);
  Ref<IMAPITable> owner(table);
  Rows rows;
  ASSERT_EQ(HrQueryAllRows(table, Tags{PR_DISPLAY_NAME_A, 0x30050003 /* PR_DEPTH */}, nullptr, nullptr, 0, rows.Out()),
            S_OK);
  std::vector<std::string> tree;
  // Each row becomes its depth followed by its name, for example "1Contacts", so the whole tree
  // compares as one list.
  for (ULONG k = 0; k < rows.Count(); ++k) tree.push_back(std::to_string(rows.At(k, 1).Value.l) + Utf8(rows.At(k, 0)));
  // Rows come depth first: each folder is followed by its subfolders before its next sibling.
  EXPECT_EQ(tree, (std::vector<std::string>{"0Top of Personal Folders", "1Contacts", "2Suppliers", "1Notes",
                                            "2Archive"}));
}

}  // namespace
}  // namespace runtime_test
