// Sessions, profiles, stores, folders, tables and the outline, on the fixture
// stores through the real runtime.
#include <gtest/gtest.h>

#include <algorithm>

#include "mapi/EventLogger.h"
#include "mapi/MapiException.h"
#include "mapi/MapiTestEnv.h"
#include "mapi/MapiUtils.h"
#include "mapi/PropUtils.h"

namespace {

using namespace mapi;
using namespace mapitest;

// The message of the picky store's folder 5, which does not open.
const std::u16string kUnopenableText =
    u"Component: Fixture folder\r\nFolder 5 cannot be opened.\r\n\r\nMAPI_E_LOGON_FAILED\r\nError ID: $80040111";

// Collects only the top-level display names, in row order, without descending into Subfolders, so
// a nested level is checked by passing that level's vector.
std::vector<std::u16string> Names(const std::vector<FolderRow>& rows) {
  std::vector<std::u16string> names;
  for (const FolderRow& row : rows) names.push_back(row.DisplayName);
  return names;
}

// Throws EMapiError; the message of the one raised is checked.
template <typename F>
EMapiError Raised(F&& call) {
  // Only EMapiError is caught, and a copy of it is returned; any other exception propagates. If
  // the call returns normally, ADD_FAILURE records a non-fatal failure and the test keeps running
  // on the error returned below.
  try {
    call();
  } catch (const EMapiError& e) {
    return e;
  }
  ADD_FAILURE() << "no EMapiError raised";
  return EMapiError(u"");
}

// Each test holds at most one session in this member. TearDown logs it off only if it is still
// held, so a test that stops midway releases its logon. A test that calls LogoffSession itself
// leaves the pointer empty (checked in LogonBothWaysAndLogoff), so it is not logged off twice.
class Sessions : public ::testing::Test {
 protected:
  void TearDown() override {
    if (session) LogoffSession(session);
  }
  MapiPtr<IMAPISession> session;
};

// ---------------------------------------------------------------- profiles and logon

TEST_F(Sessions, ProfilesComeDefaultFirst) {
  // Only the first position is fixed (the default profile); the order of the rest is not, so the
  // whole set is compared after sorting.
  std::vector<std::u16string> profiles = ListProfiles();
  ASSERT_FALSE(profiles.empty());
  EXPECT_EQ(profiles[0], u"Main");
  std::sort(profiles.begin(), profiles.end());
  EXPECT_EQ(profiles, (std::vector<std::u16string>{u"Ansi", u"Empty", u"FlakyDefault", u"Large", u"Main", u"Troubles"}));
}

TEST_F(Sessions, LogonBothWaysAndLogoff) {
  EXPECT_EQ(LogonInteractive(u"Main", 0, session), S_OK);
  ASSERT_TRUE(session);
  // LogoffSession resets the pointer, so the same member can take the unattended logon, which
  // TearDown then logs off.
  LogoffSession(session);
  EXPECT_FALSE(session);
  EXPECT_EQ(LogonUnattended(u"Main", session), S_OK);
  EXPECT_TRUE(session);
}

TEST_F(Sessions, FailedLogonLeavesNoSession) {
  // A logon with an unknown profile returns a failing HRESULT and must leave session empty, so
  // TearDown has nothing to release.
  EXPECT_TRUE(FAILED(LogonInteractive(u"Nobody", 0, session)));
  EXPECT_FALSE(session);
}

// ---------------------------------------------------------------- stores

TEST_F(Sessions, StoresComeDefaultFirst) {
  session = Logon(u"Main");
  // ListStores puts the default store first but does not fix the order of the other two, hence the
  // sort before they are compared.
  std::vector<StoreRow> stores = ListStores(session.get());
  ASSERT_EQ(stores.size(), 3u);
  EXPECT_EQ(stores[0].DisplayName, u"Personal Folders");
  EXPECT_TRUE(stores[0].IsDefault);
  EXPECT_EQ(stores[0].EntryId, StoreEntryId(kPersonalKey));
  EXPECT_FALSE(stores[1].IsDefault);
  EXPECT_FALSE(stores[2].IsDefault);
  std::vector<std::u16string> others{stores[1].DisplayName, stores[2].DisplayName};
  std::sort(others.begin(), others.end());
  EXPECT_EQ(others, (std::vector<std::u16string>{u"Old Archive", u"Public Folders"}));
}

TEST_F(Sessions, StoreTableWithoutUnicodeUsesThe8BitColumns) {
  session = Logon(u"Ansi");
  // This profile's store table has no Unicode columns, yet DisplayName and EntryId still come back
  // filled, read from the 8-bit columns.
  std::vector<StoreRow> stores = ListStores(session.get());
  ASSERT_EQ(stores.size(), 1u);
  EXPECT_EQ(stores[0].DisplayName, u"Old Archive");
  EXPECT_EQ(stores[0].EntryId, StoreEntryId(kArchiveKey));
}

TEST_F(Sessions, ProfileWithoutStores) {
  session = Logon(u"Empty");
  // An empty store table raises an error with code 0 rather than returning an HRESULT.
  EMapiError error = Raised([&] { ListStores(session.get()); });
  EXPECT_EQ(error.Message(), u"This account has no valid Store.");
  EXPECT_EQ(error.ErrorCode(), 0);

  MapiBuffer<BYTE> entryId;
  // The size is preset to 7 so the check below shows FindDefaultStoreEntryId resets it to 0, and
  // leaves the buffer empty, when no default exists.
  ULONG size = 7;
  EXPECT_EQ(FindDefaultStoreEntryId(session.get(), entryId, size), EDK_E_NOT_FOUND);
  EXPECT_FALSE(entryId);
  EXPECT_EQ(size, 0u);
  MapiPtr<IMsgStore> store;
  EXPECT_EQ(OpenDefaultStore(session.get(), 0, store), EDK_E_NOT_FOUND);
  EXPECT_FALSE(store);
}

TEST_F(Sessions, DefaultStoreIsFoundAndOpened) {
  session = Logon(u"Main");
  MapiBuffer<BYTE> entryId;
  ULONG size = 0;
  // The buffer holds exactly size bytes; Bytes(begin, end) copies them for the comparison.
  ASSERT_EQ(FindDefaultStoreEntryId(session.get(), entryId, size), S_OK);
  EXPECT_EQ(Bytes(entryId.get(), entryId.get() + size), StoreEntryId(kPersonalKey));

  MapiPtr<IMsgStore> store;
  ASSERT_EQ(OpenDefaultStore(session.get(), 0, store), S_OK);
  EXPECT_TRUE(IsSameStore(session.get(), store.get(), StoreEntryId(kPersonalKey)));
  EXPECT_FALSE(IsSameStore(session.get(), store.get(), StoreEntryId(kArchiveKey)));
  // A null store yields false instead of raising.
  EXPECT_FALSE(IsSameStore(session.get(), nullptr, StoreEntryId(kPersonalKey)));
  EXPECT_EQ(GetBinaryProp(store.get(), PR_ENTRYID), StoreEntryId(kPersonalKey));
  StoreLogoffNoWait(store.get());
}

TEST_F(Sessions, StoreOpenRetries) {
  session = Logon(u"Troubles");
  // Each case opens one store with its retry flag. The picky store rejects MDB_ONLINE, so even
  // without the retry flag the open succeeds once the flag is dropped. The flaky store's provider
  // failure is returned unless retrying is asked for. The locked store's error 0x80040115 passes
  // through even with retrying.
  const struct {
    const char* name;
    const char* key;
    bool retryOnProviderFailure;
    HRESULT result;
  } cases[] = {
      {"rejects MDB_ONLINE", kPickyKey, false, S_OK},
      {"provider failure, no retry", kFlakyKey, false, MAPI_E_FAILONEPROVIDER},
      {"provider failure, retried", kFlakyKey, true, S_OK},
      {"open error", kLockedKey, true, H(0x80040115)},
      {"plain", kPersonalKey, false, S_OK},
  };
  for (const auto& c : cases) {
    MapiPtr<IMsgStore> store;
    EXPECT_EQ(OpenStoreByEntryId(session.get(), 0, StoreEntryId(c.key), c.retryOnProviderFailure, store), c.result)
        << c.name;
    // The out pointer is filled exactly when the result succeeds: null for the two failing cases,
    // set for the other three.
    EXPECT_EQ(static_cast<bool>(store), SUCCEEDED(c.result)) << c.name;
    StoreLogoffNoWait(store.get());
  }
}

// The fixture stores really refuse what the retries are about, so the tests
// above and below cannot pass without them.
TEST_F(Sessions, FixtureStoresRefuseWhatTheRetriesHandle) {
  session = Logon(u"Troubles");
  Bytes picky = StoreEntryId(kPickyKey);
  MapiPtr<IMsgStore> store;
  // A raw open with MDB_ONLINE fails with MAPI_E_UNKNOWN_FLAGS; this is the refusal
  // OpenStoreByEntryId works around.
  EXPECT_EQ(session->OpenMsgStore(0, static_cast<ULONG>(picky.size()), picky.data(), &IID_IMsgStore,
                                  MDB_ONLINE | MAPI_BEST_ACCESS, store.put()),
            MAPI_E_UNKNOWN_FLAGS);
  store = OpenStore(session.get(), kPickyKey);
  Bytes friends = FolderEntryId(kPickyKey, 2);
  ULONG type = 0;
  MapiPtr<IUnknown> folder;
  // Opening the picky store's folder 2 with MAPI_NO_CACHE is refused the same way, which is what
  // OpenFolderByEntryId drops the flag for.
  EXPECT_EQ(store->OpenEntry(static_cast<ULONG>(friends.size()), friends.data(), nullptr,
                             MAPI_BEST_ACCESS | MAPI_NO_CACHE, &type, folder.put()),
            MAPI_E_UNKNOWN_FLAGS);
  StoreLogoffNoWait(store.get());
  // The flaky store is opened through the retrying helper so that the raw OpenEntry below can
  // reach the folder's own provider failure.
  ASSERT_EQ(OpenStoreByEntryId(session.get(), 0, StoreEntryId(kFlakyKey), true, store), S_OK);
  Bytes flaky = FolderEntryId(kFlakyKey, 1);
  EXPECT_EQ(store->OpenEntry(static_cast<ULONG>(flaky.size()), flaky.data(), nullptr,
                             MAPI_BEST_ACCESS | MAPI_NO_CACHE, &type, folder.put()),
            MAPI_E_FAILONEPROVIDER);
  StoreLogoffNoWait(store.get());
  // The store is logged off and released before its session is logged off and the member is reused
  // for the Main profile.
  store.reset();
  LogoffSession(session);

  session = Logon(u"Main");
  MapiPtr<IMsgStore> archive = OpenStore(session.get(), kArchiveKey);
  MapiPtr<IMAPIFolder> archived = OpenFolder(archive.get(), kArchiveKey, 1);
  MapiPtr<IMAPITable> table;
  // The archive refuses Unicode hierarchy tables with MAPI_E_BAD_CHARWIDTH; the 8-bit fallback
  // tested in HierarchyWithoutUnicodeUsesThe8BitColumns depends on this.
  EXPECT_EQ(archived->GetHierarchyTable(MAPI_UNICODE, table.put()), MAPI_E_BAD_CHARWIDTH);
  StoreLogoffNoWait(archive.get());
}

TEST_F(Sessions, DefaultStoreOpenDoesNotRetryProviderFailures) {
  session = Logon(u"FlakyDefault");
  MapiPtr<IMsgStore> store;
  // OpenDefaultStore takes no retry option, so the flaky default store's provider failure comes
  // straight back and no store is returned.
  EXPECT_EQ(OpenDefaultStore(session.get(), 0, store), MAPI_E_FAILONEPROVIDER);
  EXPECT_FALSE(store);
}

TEST_F(Sessions, PublicStoreHasItsOwnRoot) {
  session = Logon(u"Main");
  MapiPtr<IMsgStore> publicStore = OpenStore(session.get(), kPublicKey);
  MapiPtr<IMsgStore> personal = OpenStore(session.get(), kPersonalKey);
  EXPECT_TRUE(IsPublicStore(publicStore.get()));
  EXPECT_FALSE(IsPublicStore(personal.get()));

  MapiPtr<IMAPIFolder> root;
  ASSERT_EQ(OpenPublicFoldersRoot(publicStore.get(), true, root), S_OK);
  EXPECT_EQ(Names(ListSubfolders(root.get(), true)), std::vector<std::u16string>{u"Shared Contacts"});
  // The call on the personal store returns MAPI_E_NOT_FOUND and clears root, even though root
  // still held the public root from the call above.
  EXPECT_EQ(OpenPublicFoldersRoot(personal.get(), true, root), MAPI_E_NOT_FOUND);
  EXPECT_FALSE(root);
  StoreLogoffNoWait(publicStore.get());
  StoreLogoffNoWait(personal.get());
}

// ---------------------------------------------------------------- folders

TEST_F(Sessions, IpmSubtreeListsTopFoldersWithoutWalking) {
  session = Logon(u"Main");
  MapiPtr<IMsgStore> store = OpenStore(session.get(), kPersonalKey);
  MapiBuffer<BYTE> entryId;
  ULONG size = 0;
  ASSERT_EQ(GetIpmSubtreeEntryId(store.get(), entryId, size), S_OK);
  EXPECT_GT(size, 0u);

  MapiPtr<IMAPIFolder> root;
  ASSERT_EQ(OpenIpmSubtree(store.get(), false, root), S_OK);
  // Without walking, each row reports HasSubfolders from the hierarchy table, but its Subfolders
  // vector stays empty even for Contacts.
  std::vector<FolderRow> top = ListSubfolders(root.get(), false);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].DisplayName, u"Contacts");
  EXPECT_EQ(top[0].ContainerClass, u"IPF.Contact");
  EXPECT_TRUE(top[0].HasSubfolders);
  EXPECT_TRUE(top[0].Subfolders.empty());
  EXPECT_EQ(top[1].DisplayName, u"Inbox");
  EXPECT_EQ(top[1].ContainerClass, u"IPF.Note");
  EXPECT_FALSE(top[1].HasSubfolders);
  EXPECT_EQ(top[1].EntryId, FolderEntryId(kPersonalKey, 2));
}

TEST_F(Sessions, WalkGoesDepthFirstAndKeepsLongTermEntryIds) {
  session = Logon(u"Main");
  MapiPtr<IMsgStore> store = OpenStore(session.get(), kPersonalKey);
  MapiPtr<IMAPIFolder> root;
  ASSERT_EQ(OpenIpmSubtree(store.get(), true, root), S_OK);
  // The walk fills Subfolders recursively. Friends coming before Colleagues is not alphabetical,
  // so the walk keeps the table's row order rather than sorting by name.
  std::vector<FolderRow> tree = ListSubfolders(root.get(), true);
  ASSERT_EQ(Names(tree), (std::vector<std::u16string>{u"Contacts", u"Inbox"}));
  const std::vector<FolderRow>& contacts = tree[0].Subfolders;
  ASSERT_EQ(Names(contacts), (std::vector<std::u16string>{u"Friends", u"Colleagues"}));
  EXPECT_EQ(Names(contacts[0].Subfolders), std::vector<std::u16string>{u"Close Friends"});

  // Contacts' hierarchy rows carry long-term entry IDs: those are kept, they
  // open the folder, and the opened folder still reports its PR_ENTRYID.
  const FolderRow& friends = contacts[0];
  EXPECT_NE(friends.EntryId, FolderEntryId(kPersonalKey, 3));
  MapiPtr<IMAPIFolder> opened;
  ASSERT_EQ(OpenFolderByEntryId(store.get(), friends.EntryId, opened), S_OK);
  // The same folder therefore has two distinct entry IDs: the long-term one from its parent's row
  // and the one from PR_ENTRYID, which equals the fixture ID of folder 3.
  EXPECT_EQ(GetBinaryProp(opened.get(), PR_ENTRYID), FolderEntryId(kPersonalKey, 3));
  EXPECT_EQ(GetStringProp(opened.get(), PR_DISPLAY_NAME_W), u"Friends");
}

TEST_F(Sessions, HierarchyWithoutUnicodeUsesThe8BitColumns) {
  session = Logon(u"Main");
  MapiPtr<IMsgStore> store = OpenStore(session.get(), kArchiveKey);
  MapiPtr<IMAPIFolder> root;
  ASSERT_EQ(OpenIpmSubtree(store.get(), false, root), S_OK);
  // The walk still reaches the second level (Older) even though every hierarchy table in this
  // store has to be read through 8-bit columns.
  std::vector<FolderRow> tree = ListSubfolders(root.get(), true);
  ASSERT_EQ(Names(tree), std::vector<std::u16string>{u"Archived Contacts"});
  EXPECT_EQ(tree[0].ContainerClass, u"IPF.Contact");
  EXPECT_EQ(Names(tree[0].Subfolders), std::vector<std::u16string>{u"Older"});
}

TEST_F(Sessions, FolderOpenRetriesWithoutOptionalFlags) {
  session = Logon(u"Troubles");
  MapiPtr<IMsgStore> store = OpenStore(session.get(), kPickyKey);
  MapiPtr<IMAPIFolder> root;
  EXPECT_EQ(OpenIpmSubtree(store.get(), true, root), S_OK);  // MAPI_NO_CACHE rejected, dropped
  MapiPtr<IMAPIFolder> friends;
  EXPECT_EQ(OpenFolderByEntryId(store.get(), FolderEntryId(kPickyKey, 2), friends), S_OK);  // MAPI_NO_CACHE dropped
  EXPECT_TRUE(friends);
  MapiPtr<IMsgStore> flakyStore;
  ASSERT_EQ(OpenStoreByEntryId(session.get(), 0, StoreEntryId(kFlakyKey), true, flakyStore), S_OK);
  MapiPtr<IMAPIFolder> flaky;
  // This open succeeds only because OpenFolderByEntryId retries after MAPI_E_FAILONEPROVIDER,
  // which the raw OpenEntry returned in the fixture test above.
  EXPECT_EQ(OpenFolderByEntryId(flakyStore.get(), FolderEntryId(kFlakyKey, 1), flaky), S_OK);  // provider failure retried
  EXPECT_TRUE(flaky);
  StoreLogoffNoWait(flakyStore.get());
  MapiPtr<IUnknown> object;
  // Folder 5's open error 0x80040111 is not one that is retried. It comes back unchanged, and the
  // out object stays empty.
  EXPECT_EQ(OpenFolderByEntryId(root.get(), FolderEntryId(kPickyKey, 5), nullptr, object), H(0x80040111));
  EXPECT_FALSE(object);
  StoreLogoffNoWait(store.get());
}

TEST_F(Sessions, SubfolderThatDoesNotOpenEndsItsParentsListing) {
  session = Logon(u"Troubles");
  MapiPtr<IMsgStore> store = OpenStore(session.get(), kPickyKey);
  MapiPtr<IMAPIFolder> troubled = OpenFolder(store.get(), kPickyKey, 3);
  // Folder 3 of the picky store lists folder 5, whose open fails. The failure aborts the whole
  // listing with an EMapiError carrying the HRESULT. Its text follows the fixture's layout: the
  // component line, the message, a blank line, the error name, then "Error ID: $" and the hex
  // code.
  EMapiError error = Raised([&] { ListSubfolders(troubled.get(), false); });
  EXPECT_EQ(error.ErrorCode(), H(0x80040111));
  EXPECT_EQ(error.Message(), kUnopenableText);
  StoreLogoffNoWait(store.get());
}

// ---------------------------------------------------------------- tables and memory

TEST_F(Sessions, ContentsTableFallsBackTo8Bit) {
  session = Logon(u"Main");
  const struct {
    const char* key;
    bool unicode;
  } cases[] = {{kPersonalKey, true}, {kArchiveKey, false}};
  for (const auto& c : cases) {
    MapiPtr<IMsgStore> store = OpenStore(session.get(), c.key);
    MapiPtr<IMAPIFolder> folder = OpenFolder(store.get(), c.key, 1);
    MapiPtr<IMAPITable> table;
    // unicode is both input and output. It is preset to the opposite of the expected value, so the
    // check proves OpenContentsTable writes it: true for the personal store, false after falling
    // back for the archive.
    bool unicode = !c.unicode;
    ASSERT_EQ(OpenContentsTable(folder.get(), table, unicode), S_OK) << c.key;
    EXPECT_EQ(unicode, c.unicode) << c.key;
    ULONG count = 0;
    EXPECT_EQ(table->GetRowCount(0, &count), S_OK);
    EXPECT_GT(count, 0u);
  }
}

TEST(MapiMemory, BuildPropTagArray) {
  MapiBuffer<SPropTagArray> tags;
  // An empty tag list is rejected with MAPI_E_BAD_VALUE and no buffer is allocated. Otherwise
  // cValues equals the count and the tags are copied in order.
  EXPECT_EQ(BuildPropTagArray({}, tags), MAPI_E_BAD_VALUE);
  EXPECT_FALSE(tags);
  const ULONG list[] = {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_SUBFOLDERS};
  ASSERT_EQ(BuildPropTagArray(list, tags), S_OK);
  ASSERT_EQ(tags->cValues, 3u);
  EXPECT_TRUE(std::equal(list, list + 3, tags->aulPropTag));
}

TEST(MapiMemory, FreeHelpersClearTheirReferences) {
  void* block = nullptr;
  ASSERT_EQ(MAPIAllocateBuffer(32, &block), S_OK);
  // FreeMapiBuffer nulls the caller's pointer and returns 0, so a second call on the same variable
  // finds nothing and again returns 0. FreeRows likewise leaves rows null.
  EXPECT_EQ(FreeMapiBuffer(block), 0u);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(FreeMapiBuffer(block), 0u);  // nothing held
  LPSRowSet rows = nullptr;
  FreeRows(rows);
  EXPECT_EQ(rows, nullptr);
}

TEST(MapiMemory, CopyEntryIdMakesAnOwnedCopy) {
  BYTE bytes[] = {1, 2, 3};
  // A zero-length source gives no record. A three-byte source gives a record with its own bytes:
  // changing bytes[0] to 9 afterwards leaves the copy at {1, 2, 3}.
  EXPECT_EQ(CopyEntryId(SBinary{0, bytes}), nullptr);
  EntryIdRecord copy = CopyEntryId(SBinary{3, bytes});
  ASSERT_NE(copy, nullptr);
  bytes[0] = 9;
  EXPECT_EQ(copy->cb, 3u);
  EXPECT_EQ(Bytes(copy->lpb, copy->lpb + copy->cb), (Bytes{1, 2, 3}));
  FreeEntryId(copy);
  EXPECT_EQ(copy, nullptr);
  FreeEntryId(copy);  // a null record is accepted
}

// ---------------------------------------------------------------- outline

TEST_F(Sessions, OutlineDropsStoresThatDoNotOpen) {
  session = Logon(u"Troubles");
  std::vector<std::u16string> messages;
  std::vector<StoreOutline> outline =
      BuildStoreOutline(session.get(), 0, [&](const std::u16string& text) { messages.push_back(text); });

  std::vector<std::u16string> stores;
  for (const StoreOutline& s : outline) stores.push_back(s.Store.DisplayName);
  std::sort(stores.begin(), stores.end());
  // The locked store is missing because its open failed. The flaky store is present, so the
  // outline's open survives a provider failure.
  EXPECT_EQ(stores, (std::vector<std::u16string>{u"Flaky Store", u"Personal Folders", u"Picky Store"}));
  for (const StoreOutline& s : outline) {
    if (s.Store.DisplayName == u"Personal Folders") {
      EXPECT_EQ(Names(s.Folders), (std::vector<std::u16string>{u"Contacts", u"Inbox"}));
    } else if (s.Store.DisplayName == u"Picky Store") {
      EXPECT_TRUE(s.Folders.empty());  // its walk failed
    } else {
      EXPECT_EQ(Names(s.Folders), std::vector<std::u16string>{u"Contacts"});
    }
  }
  ASSERT_EQ(messages.size(), 2u);
  // After sorting, "Component: Fixture folder" precedes "Component: Fixture store" ('f' before
  // 's'), so the walk failure lands at index 0 and the locked store's open error at index 1.
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages[0], kUnopenableText);  // the failed walk of the picky store
  EXPECT_EQ(messages[1],
            u"Component: Fixture store\r\nThe store file is locked.\r\n\r\nMAPI_E_NETWORK_ERROR\r\nError ID: $80040115");
}

TEST_F(Sessions, OutlineShowsPublicFoldersUnderTheirRoot) {
  session = Logon(u"Main");
  std::vector<std::u16string> messages;
  std::vector<StoreOutline> outline =
      BuildStoreOutline(session.get(), 0, [&](const std::u16string& text) { messages.push_back(text); });
  // With the Main profile, all three stores open and no message is reported. The public store's
  // folders are listed from its public folders root, which gives the same single folder as
  // PublicStoreHasItsOwnRoot.
  ASSERT_EQ(outline.size(), 3u);
  EXPECT_TRUE(messages.empty());
  for (const StoreOutline& s : outline) {
    EXPECT_EQ(s.IsPublic, s.Store.DisplayName == u"Public Folders");
    if (s.IsPublic) {
      EXPECT_EQ(Names(s.Folders), std::vector<std::u16string>{u"Shared Contacts"});
    }
  }
}

}  // namespace
