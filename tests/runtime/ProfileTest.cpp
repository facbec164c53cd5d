// Profiles, logon, profile administration and the store table.
#include "Profiles.h"
#include "RuntimeTestSupport.h"

namespace runtime_test {
namespace {

using ProfileTest = RuntimeTest;

// Fetches the logon error with MAPI_UNICODE and converts it to UTF-8. It returns an empty string
// when no error is recorded.
std::string LogonErrorText() {
  Buffer<MAPIERROR> error;
  EXPECT_EQ(MAPIGetLogonError(MAPI_UNICODE, error.Out()), S_OK);
  return error.get() ? platform::Utf16ToUtf8(static_cast<const char16_t*>(error->lpszError)) : std::string();
}

// This is a plain TEST with no fixture, so MAPIInitialize has not been called. Both entry points
// answer MAPI_E_NOT_INITIALIZED.
TEST(Logon, NeedsMAPIInitialize) {
  IMAPISession* session = nullptr;
  EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, MAPI_USE_DEFAULT, &session), MAPI_E_NOT_INITIALIZED);
  IProfAdmin* admin = nullptr;
  EXPECT_EQ(MAPIAdminProfiles(0, &admin), MAPI_E_NOT_INITIALIZED);
}

// Initialisation is reference counted. After two MAPIInitialize calls and one MAPIUninitialize the
// runtime still works, and only the second MAPIUninitialize turns it off. The environment variable
// points at the fixture profiles so that the admin call has a file to read.
TEST(Logon, InitializeIsCounted) {
  ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
  ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
  MAPIUninitialize();
  IProfAdmin* admin = nullptr;
  setenv("TARNWICK_MAPI_PROFILES", Fixture("profiles.ini").c_str(), 1);
  ASSERT_EQ(MAPIAdminProfiles(0, &admin), S_OK);  // still initialised once
  admin->Release();
  MAPIUninitialize();
  EXPECT_EQ(MAPIAdminProfiles(0, &admin), MAPI_E_NOT_INITIALIZED);
}

// Profile names are matched without regard to case. MAPI_UNICODE decides whether the name is read
// as char16_t or char.
TEST_F(ProfileTest, ProfileNameInEitherWidthAndAnyCase) {
  IMAPISession* session = nullptr;
  char name8[] = "personal";
  ASSERT_EQ(MAPILogonEx(0, name8, nullptr, MAPI_EXTENDED, &session), S_OK);
  session->Release();
  char16_t name16[] = u"ARCHIVE";
  ASSERT_EQ(MAPILogonEx(0, name16, nullptr, MAPI_UNICODE, &session), S_OK);
  session->Release();
}

// A null or empty name fails unless MAPI_USE_DEFAULT is set. With that flag, the empty name logs
// on to the default profile.
TEST_F(ProfileTest, DefaultProfileOnlyWithUseDefault) {
  IMAPISession* session = nullptr;
  EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, MAPI_EXTENDED, &session), MAPI_E_LOGON_FAILED);
  EXPECT_EQ(session, nullptr);
  char empty[] = "";
  EXPECT_EQ(MAPILogonEx(0, empty, nullptr, MAPI_EXTENDED, &session), MAPI_E_LOGON_FAILED);
  ASSERT_EQ(MAPILogonEx(0, empty, nullptr, MAPI_EXTENDED | MAPI_USE_DEFAULT, &session), S_OK);
  // The default profile is "Personal": its first store is the contacts fixture.
  Ref<IMAPISession> owner(session);
  Ref<IMsgStore> store = OpenStore(session, StoreId(kContactsKey));
  EXPECT_TRUE(store);
}

// Each case writes a profiles file, or points at one that does not exist, and checks that the
// logon error text names both the path and the problem. Keys carry a numeric suffix that ties them
// together, so CodePage2 needs Store2. Profile names are compared without case, so [p] clashes
// with [P] and is reported by its own spelling.
TEST_F(ProfileTest, FailuresNameTheFileAndTheProblem) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string profiles;   // contents of the profiles file, or empty for no file
    const char16_t* profile;
    std::string expected;   // part of the logon error text
  };
  const std::vector<Case> cases = {
      {"unknown profile", "[Personal]\nStore1 = a.json\n", u"Nobody", "no profile named \"Nobody\""},
      {"missing file", "", u"Personal", "cannot open the profiles file"},
      {"line without =", "[Personal]\nStore1 a.json\n", u"Personal", "line 2: expected \"key = value\""},
      {"key before section", "Store1 = a.json\n", u"Personal", "line 1: a key before the first [profile] section"},
      {"unknown key", "[P]\nStor1 = a.json\n", u"P", "line 2: unknown key \"Stor1\""},
      {"bad flag", "[P]\nDefault = maybe\n", u"P", "line 2: Default: expected 1 or 0"},
      {"code page without store", "[P]\nStore1 = a.json\nCodePage2 = 1252\n", u"P",
       "line 3: CodePage2 without Store2"},
      {"duplicate profile", "[P]\n[p]\n", u"P", "line 2: profile \"p\" is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty profiles string stands for "no file", so the path names a file in the directory
    // that is never written.
    const std::string path = c.profiles.empty() ? dir.Path() + "/none.ini" : dir.Write("profiles.ini", c.profiles);
    setenv("TARNWICK_MAPI_PROFILES", path.c_str(), 1);
    IMAPISession* session = nullptr;
    // The const_cast is needed because MAPILogonEx takes a non-const name pointer.
    EXPECT_EQ(MAPILogonEx(0, const_cast<char16_t*>(c.profile), nullptr, MAPI_UNICODE, &session), MAPI_E_LOGON_FAILED);
    EXPECT_EQ(session, nullptr);
    const std::string text = LogonErrorText();
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

// MAPIAdminProfiles also records a logon error when the profiles file is missing. Flags 0 return
// 8-bit strings, and the component is the runtime's own constant.
TEST_F(ProfileTest, LogonErrorIn8BitStrings) {
  setenv("TARNWICK_MAPI_PROFILES", "/nonexistent/profiles.ini", 1);
  IProfAdmin* admin = nullptr;
  EXPECT_EQ(MAPIAdminProfiles(0, &admin), MAPI_E_LOGON_FAILED);
  Buffer<MAPIERROR> error;
  ASSERT_EQ(MAPIGetLogonError(0, error.Out()), S_OK);
  ASSERT_TRUE(error.get());
  EXPECT_NE(std::string(static_cast<const char*>(error->lpszError)).find("/nonexistent/profiles.ini"),
            std::string::npos);
  EXPECT_STREQ(static_cast<const char*>(error->lpszComponent), tarnwick_runtime::kRuntimeComponent);
}

// The lookup order is: TARNWICK_MAPI_PROFILES as given; otherwise
// $XDG_CONFIG_HOME/tarnwick/profiles.ini; otherwise $HOME/.config/tarnwick/profiles.ini. The
// variable set later wins even though HOME is still set.
TEST(ProfilePaths, EnvironmentThenXdgThenHome) {
  const std::string saved = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("TARNWICK_MAPI_PROFILES");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(tarnwick_runtime::ProfilesPath(), "/cfg/tarnwick/profiles.ini");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(tarnwick_runtime::ProfilesPath(), "/home/u/.config/tarnwick/profiles.ini");
  setenv("TARNWICK_MAPI_PROFILES", "/p.ini", 1);
  EXPECT_EQ(tarnwick_runtime::ProfilesPath(), "/p.ini");
  setenv("HOME", saved.c_str(), 1);
}

// Sorting descending on PR_DEFAULT_PROFILE puts the one default profile first. The other five keep
// the order of the profiles file.
TEST_F(ProfileTest, ProfileTableListsNamesAndDefault) {
  IProfAdmin* admin = nullptr;
  ASSERT_EQ(MAPIAdminProfiles(0, &admin), S_OK);
  Ref<IProfAdmin> adminOwner(admin);
  IMAPITable* table = nullptr;
  ASSERT_EQ(admin->GetProfileTable(0, &table), S_OK);
  Ref<IMAPITable> tableOwner(table);
  ASSERT_EQ(table->SetColumns(Tags{PR_DISPLAY_NAME_A, PR_DEFAULT_PROFILE}, 0), S_OK);
  SortOrder byDefault{{PR_DEFAULT_PROFILE, TABLE_SORT_DESCEND}};
  ASSERT_EQ(table->SortTable(byDefault, 0), S_OK);
  Rows rows;
  ASSERT_EQ(table->QueryRows(100, 0, rows.Out()), S_OK);
  ASSERT_EQ(rows.Count(), 6u);
  EXPECT_EQ(rows.At(0, 0).ulPropTag, PR_DISPLAY_NAME_A);
  EXPECT_STREQ(rows.At(0, 0).Value.lpszA, "Personal");
  // PR_DEFAULT_PROFILE is 1 only for the default profile, and the loop below checks that every
  // other row has 0.
  EXPECT_EQ(rows.At(0, 1).Value.b, 1);
  std::vector<std::string> others;
  for (ULONG k = 1; k < rows.Count(); ++k) {
    EXPECT_EQ(rows.At(k, 1).Value.b, 0);
    others.push_back(rows.At(k, 0).Value.lpszA);
  }
  EXPECT_EQ(others, (std::vector<std::string>{"Archive", "Greek", "Fussy", "Types", "People"}));  // stable: file order
}

// Every store of the profile is listed, also a missing or broken one.
TEST_F(ProfileTest, StoreTableListsEveryStoreOfTheProfile) {
  // The Personal profile has four stores, including one whose file is missing and one whose file
  // is broken. The default store is sorted first, and each row gives the entry ID, name, default
  // flag and provider UID.
  Ref<IMAPISession> session = Logon(u"Personal");
  IMAPITable* table = nullptr;
  ASSERT_EQ(session->GetMsgStoresTable(MAPI_UNICODE, &table), S_OK);
  Ref<IMAPITable> owner(table);
  ASSERT_EQ(table->SetColumns(Tags{PR_ENTRYID, PR_DISPLAY_NAME_W, PR_DEFAULT_STORE, PR_MDB_PROVIDER}, TBL_BATCH), S_OK);
  SortOrder byDefault{{PR_DEFAULT_STORE, TABLE_SORT_DESCEND}};
  ASSERT_EQ(table->SortTable(byDefault, TBL_BATCH), S_OK);
  ULONG count = 0;
  ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
  ASSERT_EQ(count, 4u);
  Rows rows;
  ASSERT_EQ(table->QueryRows(static_cast<LONG>(count), 0, rows.Out()), S_OK);
  ASSERT_EQ(rows.Count(), 4u);
  EXPECT_EQ(Utf8(rows.At(0, 1)), "Personal Folders");
  EXPECT_EQ(BinaryOf(rows.At(0, 0)), StoreId(kContactsKey));
  EXPECT_EQ(rows.At(0, 2).Value.b, 1);
  EXPECT_EQ(Utf8(rows.At(1, 1)), "missing.json");  // no file: its file name
  EXPECT_EQ(rows.At(1, 0).Value.bin.cb, 20u);       // and an entry ID derived from the path
  EXPECT_EQ(Utf8(rows.At(2, 1)), "broken.json");
  // A broken file still gives the record key it declares.
  EXPECT_EQ(BinaryOf(rows.At(2, 0)), StoreId("D0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"));
  EXPECT_EQ(Utf8(rows.At(3, 1)), "Public Folders");
  // The public folders row carries a provider UID, compared here as raw bytes.
  EXPECT_EQ(BinaryOf(rows.At(3, 3)), Bytes("78B2FA70AFF711CD9BC800AA002FC45A"));
  for (ULONG k = 1; k < 4; ++k) EXPECT_EQ(rows.At(k, 2).Value.b, 0);
}

// Opening the missing and broken stores fails with different codes, MAPI_E_NOT_FOUND for the
// absent file and MAPI_E_CORRUPT_STORE for the malformed one. The session's last-error text
// carries the loader message, path included. No sort is applied, so the row indexes follow the
// table's own order.
TEST_F(ProfileTest, MissingAndBrokenStoresFailToOpenWithTheirReason) {
  Ref<IMAPISession> session = Logon(u"Personal");
  Rows rows;
  IMAPITable* table = nullptr;
  ASSERT_EQ(session->GetMsgStoresTable(0, &table), S_OK);
  Ref<IMAPITable> owner(table);
  ASSERT_EQ(HrQueryAllRows(table, Tags{PR_ENTRYID, PR_DISPLAY_NAME_A}, nullptr, nullptr, 0, rows.Out()), S_OK);
  ASSERT_EQ(rows.Count(), 4u);
  struct Case {
    ULONG row;
    HRESULT code;
    std::string text;
  };
  for (const Case& c : {Case{1, MAPI_E_NOT_FOUND, "missing.json: cannot open the store file"},
                        Case{2, MAPI_E_CORRUPT_STORE, "broken.json: line 5: syntax error"}}) {
    SCOPED_TRACE(c.text);
    std::string entryId = BinaryOf(rows.At(c.row, 0));
    IMsgStore* store = nullptr;
    // MDB_ONLINE is accepted here, so the failure comes from the store file and not from the
    // flags.
    EXPECT_EQ(session->OpenMsgStore(0, 20, Id(entryId), nullptr, MDB_ONLINE | MAPI_BEST_ACCESS, &store), c.code);
    EXPECT_EQ(store, nullptr);
    const std::string text = LastErrorText(session.get(), c.code);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

// The Archive profile refuses a MAPI_UNICODE store table with MAPI_E_BAD_CHARWIDTH and leaves the
// table null. The 8-bit table works and lists its single store as the default.
TEST_F(ProfileTest, UnicodeZeroProfileRefusesUnicodeStoreTable) {
  Ref<IMAPISession> session = Logon(u"Archive");
  IMAPITable* table = nullptr;
  EXPECT_EQ(session->GetMsgStoresTable(MAPI_UNICODE, &table), MAPI_E_BAD_CHARWIDTH);
  EXPECT_EQ(table, nullptr);
  ASSERT_EQ(session->GetMsgStoresTable(0, &table), S_OK);
  Ref<IMAPITable> owner(table);
  Rows rows;
  ASSERT_EQ(HrQueryAllRows(table, Tags{PR_DISPLAY_NAME_A, PR_DEFAULT_STORE}, nullptr, nullptr, 0, rows.Out()), S_OK);
  ASSERT_EQ(rows.Count(), 1u);
  EXPECT_EQ(Utf8(rows.At(0, 0)), "Archiv Müller");  // the system charset of the tests is UTF-8
  EXPECT_EQ(rows.At(0, 1).Value.b, 1);
}

// Form calls answer MAPI_E_NO_SUPPORT, and Logoff still succeeds afterwards.
TEST_F(ProfileTest, SessionAnswersNoSupportForForms) {
  Ref<IMAPISession> session = Logon(u"Personal");
  ULONG token = 0;
  EXPECT_EQ(session->PrepareForm(nullptr, nullptr, &token), MAPI_E_NO_SUPPORT);
  EXPECT_EQ(session->ShowForm(0, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, nullptr), MAPI_E_NO_SUPPORT);
  EXPECT_EQ(session->Logoff(0, 0, 0), S_OK);
}

}  // namespace
}  // namespace runtime_test
