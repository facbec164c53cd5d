// Behaviours of real stores that fixture stores declare: rejected flags,
// provider failures, failures on open with their last-error text.
#include "RuntimeTestSupport.h"

namespace runtime_test {
namespace {

// These are the record keys of two fixture stores, each written as 32 hexadecimal digits. StoreId
// and FolderId build entry IDs from them.
constexpr char kFussyKey[] = "B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF";
constexpr char kOfflineKey[] = "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECF";

class BehaviourTest : public RuntimeTest {
 protected:
  // Every test runs on a session logged on to the "Fussy" profile. TearDown releases that session
  // before the base TearDown runs, in the reverse order of SetUp.
  void SetUp() override {
    RuntimeTest::SetUp();
    session_ = Logon(u"Fussy");
  }
  void TearDown() override {
    session_ = {};
    RuntimeTest::TearDown();
  }

  // OpenFolder builds a folder entry ID inside the Fussy store and opens it with the given flags
  // and optional interface. It releases any returned object at once. The object type is checked
  // only when the open succeeds, so callers compare just the HRESULT.
  HRESULT OpenFolder(IMsgStore* store, const std::string& idLittleEndian, ULONG flags, const IID* iid = nullptr) {
    std::string entryId = FolderId(kFussyKey, idLittleEndian);
    ULONG type = 0;
    IUnknown* object = nullptr;
    const HRESULT hr = store->OpenEntry(24, Id(entryId), iid, flags, &type, &object);
    // The object is released whatever the result, so a failed open that still returned an object
    // leaks no reference.
    if (object) object->Release();
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(type, MAPI_FOLDER);
    }
    return hr;
  }

  Ref<IMAPISession> session_;
};

TEST_F(BehaviourTest, RejectedFlagsThenTheRetryWithFewerFlags) {
  std::string entryId = StoreId(kFussyKey);
  IMsgStore* store = nullptr;
  // The Fussy store rejects this flag combination. The open fails with MAPI_E_UNKNOWN_FLAGS, the
  // out-pointer stays null, and the session's last-error text names the rejected bits.
  EXPECT_EQ(session_->OpenMsgStore(0, 20, Id(entryId), &IID_IMsgStore, MDB_ONLINE | MAPI_BEST_ACCESS, &store),
            MAPI_E_UNKNOWN_FLAGS);
  EXPECT_EQ(store, nullptr);
  EXPECT_NE(LastErrorText(session_.get(), MAPI_E_UNKNOWN_FLAGS).find("does not accept the flags 0x00000100"),
            std::string::npos);
  // The same open without MDB_ONLINE succeeds. The Ref then owns the store and releases it at the
  // end of the scope.
  ASSERT_EQ(session_->OpenMsgStore(0, 20, Id(entryId), &IID_IMsgStore, MAPI_BEST_ACCESS, &store), S_OK);
  Ref<IMsgStore> owner(store);
  // The store's rejected flags hold for every open inside it.
  EXPECT_EQ(OpenFolder(store, "02000000", MAPI_BEST_ACCESS | MDB_ONLINE), MAPI_E_UNKNOWN_FLAGS);
}

// failOnProvider: every open that asks for MAPI_NO_CACHE fails once, the retry
// with MAPI_BEST_ACCESS alone succeeds, and the next open fails again.
TEST_F(BehaviourTest, FailOnProviderUntilTheFlagsAreReduced) {
  Ref<IMsgStore> store = OpenStore(session_.get(), StoreId(kFussyKey));
  // Two rounds show that the failure returns after each successful retry: every open that asks for
  // MAPI_NO_CACHE fails, not only the first.
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    EXPECT_EQ(OpenFolder(store.get(), "01000000", MAPI_BEST_ACCESS | MAPI_NO_CACHE), MAPI_E_FAILONEPROVIDER);
    EXPECT_EQ(OpenFolder(store.get(), "01000000", MAPI_BEST_ACCESS, &IID_IMAPIFolder), S_OK);
  }
}

TEST_F(BehaviourTest, FolderOpenErrorWithItsLastError) {
  Ref<IMsgStore> store = OpenStore(session_.get(), StoreId(kFussyKey));
  EXPECT_EQ(OpenFolder(store.get(), "02000000", MAPI_BEST_ACCESS), MAPI_E_NO_ACCESS);
  Buffer<MAPIERROR> error;
  // With MAPI_UNICODE the component and error strings come back as UTF-16, which is why they are
  // converted before being compared.
  ASSERT_EQ(store->GetLastError(MAPI_E_NO_ACCESS, MAPI_UNICODE, error.Out()), S_OK);
  ASSERT_TRUE(error.get());
  EXPECT_EQ(platform::Utf16ToUtf8(static_cast<const char16_t*>(error->lpszComponent)), "Exchange");
  EXPECT_EQ(platform::Utf16ToUtf8(static_cast<const char16_t*>(error->lpszError)),
            "You do not have permission to open this folder.");
  // Asked about another code, the store has no record.
  ASSERT_EQ(store->GetLastError(MAPI_E_NOT_FOUND, MAPI_UNICODE, error.Out()), S_OK);
  // Having no record is reported as S_OK with a null MAPIERROR, not as an error code.
  EXPECT_EQ(error.get(), nullptr);
}

TEST_F(BehaviourTest, StoreOpenErrorWithItsLastError) {
  std::string entryId = StoreId(kOfflineKey);
  IMsgStore* store = nullptr;
  // No store object exists after this failed open. The error is therefore read from the session,
  // and flags 0 ask for 8-bit strings.
  EXPECT_EQ(session_->OpenMsgStore(0, 20, Id(entryId), nullptr, MAPI_BEST_ACCESS, &store), MAPI_E_FAILONEPROVIDER);
  EXPECT_EQ(store, nullptr);
  Buffer<MAPIERROR> error;
  ASSERT_EQ(session_->GetLastError(MAPI_E_FAILONEPROVIDER, 0, error.Out()), S_OK);
  ASSERT_TRUE(error.get());
  EXPECT_STREQ(static_cast<const char*>(error->lpszComponent), "Microsoft Exchange");
  EXPECT_STREQ(static_cast<const char*>(error->lpszError), "The server is not available.");
}

TEST_F(BehaviourTest, OpenMsgStoreFailures) {
  // Each case must fail with its own code and leave the out-pointer null. The length comes from
  // the entry ID string itself, so the empty case passes a length of 0.
  struct Case {
    const char* name;
    std::string entryId;
    const IID* iid;
    HRESULT code;
  };
  const std::vector<Case> cases = {
      {"store of another profile", StoreId(kContactsKey), nullptr, MAPI_E_NOT_FOUND},
      {"folder entry ID", FolderId(kFussyKey, "01000000"), nullptr, MAPI_E_INVALID_ENTRYID},
      {"empty entry ID", "", nullptr, MAPI_E_INVALID_ENTRYID},
      {"wrong interface", StoreId(kFussyKey), &IID_IMAPIFolder, MAPI_E_INTERFACE_NOT_SUPPORTED},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    IMsgStore* store = nullptr;
    // The contacts store belongs to the Personal profile, so a session on Fussy answers
    // MAPI_E_NOT_FOUND even though the ID is well formed.
    EXPECT_EQ(session_->OpenMsgStore(0, static_cast<ULONG>(c.entryId.size()), Id(c.entryId), c.iid, MAPI_BEST_ACCESS,
                                     &store),
              c.code);
    EXPECT_EQ(store, nullptr);
  }
}

}  // namespace
}  // namespace runtime_test
