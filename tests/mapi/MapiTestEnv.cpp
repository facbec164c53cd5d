/*
 * A global test environment prepares the MAPI runtime before any test and tears it down after the
 * last. It first swaps in an event logger with a silent sink, then creates a temporary directory.
 * There it writes a generated large store and a profiles file naming the fixture stores, points
 * TARNWICK_MAPI_PROFILES at that file and calls MAPIInitialize. The helpers build store and folder
 * entry IDs from record keys and open sessions, stores, folders and messages with them. On failure
 * they throw EMapiError carrying the failing object's error text. TempDir is empty until SetUp has
 * run.
 */
#include "mapi/MapiTestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "mapi/EventLogger.h"
#include "mapi/ExtendedMapi.h"
#include "mapi/MapiException.h"
#include "mapi/MapiUtils.h"

namespace mapitest {
namespace {

using namespace mapi;

// A function-local static holds the directory path. It stays empty until SetUp stores the result
// of mkdtemp.
std::string& TempDirSlot() {
  static std::string dir;
  return dir;
}

// Writes in binary mode so the text is stored byte for byte, and throws if the stream failed at
// any point.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file) throw std::runtime_error("cannot write " + path);
}

// A store whose texts are too long for GetProps, so they must be read as streams.
std::string LargeStoreJson() {
  // Every hundredth character becomes a letter cycling A to Z. Position 0 gets 'A', 100 gets 'B',
  // and 2600 wraps back to 'A'. LargeText in the property tests builds the same pattern, and the
  // two must stay identical for the large-store comparisons to pass.
  std::string text(kLargeTextLength, 'x');
  for (size_t i = 0; i < text.size(); i += 100) text[i] = 'A' + (i / 100) % 26;
  // The one message of the store's folder 1 carries the long text as both its subject and its
  // body, under record key kLargeKey.
  return std::string(R"({"displayName": "Large Store", "recordKey": ")") + kLargeKey +
         R"(", "folders": [ { "id": 1, "name": "Contacts", "class": "IPF.Contact", "contents": [ { "props": {)"
         R"("PR_DISPLAY_NAME_W": "Long One", "PR_SUBJECT_W": ")" + text + R"(", "PR_BODY_W": ")" + text +
         R"(" } } ] } ] })";
}

// The profile sections the tests log on to are Main, Troubles (which adds the locked, picky and
// flaky stores), Ansi (with Unicode = 0), Large, FlakyDefault and Empty, which has no store lines.
// Large refers to the generated file through TempDir(), so this must run after the directory has
// been stored.
std::string ProfilesIni() {
  auto store = [](int n, const std::string& file) {
    return "Store" + std::to_string(n) + " = " + FixturePath(file) + "\n";
  };
  return "[Main]\nDefault = 1\n" + store(1, "personal.json") + store(2, "archive.json") + store(3, "public.json") +
         "\n[Troubles]\n" + store(1, "personal.json") + store(2, "locked.json") + store(3, "picky.json") +
         store(4, "flaky.json") +
         "\n[Ansi]\nUnicode = 0\n" + store(1, "archive.json") +
         "\n[Large]\nStore1 = " + TempDir() + "/large.json\n" +
         "\n[FlakyDefault]\n" + store(1, "flaky.json") +
         "\n[Empty]\n";
}

// The tests' failure reports stay out of the system log.
class QuietSink : public platform::EventLogSink {
 public:
  bool Open(const std::u16string&) override { return true; }
  void Write(platform::EventType, uint32_t, const std::u16string&) override {}
};

class MapiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Done first, so failures reported while the environment is still starting already go to the
    // silent sink.
    SwapSharedEventLogger(std::make_unique<QMEventLogger>(std::make_unique<QuietSink>()));
    // mkdtemp replaces the trailing XXXXXX in place, which is why the writable buffer of pattern
    // is passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "mapi-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    TempDirSlot() = pattern;
    WriteText(pattern + "/large.json", LargeStoreJson());
    WriteText(pattern + "/profiles.ini", ProfilesIni());
    // The last argument 1 overwrites any value the variable already has in the process
    // environment.
    setenv("TARNWICK_MAPI_PROFILES", (pattern + "/profiles.ini").c_str(), 1);
    HRESULT hr = MAPIInitialize(nullptr);
    // If this assertion fails, SetUp returns early and initialized_ stays false, so TearDown skips
    // MAPIUninitialize.
    ASSERT_EQ(hr, S_OK) << "MAPIInitialize failed";
    initialized_ = true;
  }
  void TearDown() override {
    if (initialized_) MAPIUninitialize();
    std::error_code ignored;
    // The error_code overload reports problems through ignored instead of throwing during
    // teardown.
    std::filesystem::remove_all(TempDirSlot(), ignored);
  }

 private:
  bool initialized_ = false;
};

// Registration runs during static initialisation, before any test starts. Google Test takes
// ownership of the environment object.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new MapiEnvironment);

// Widens each hex character to char16_t one for one, which is all HexToEntryId needs for ASCII
// digits.
Bytes HexBytes(const std::string& hex) {
  std::u16string wide(hex.begin(), hex.end());
  return HexToEntryId(wide);
}

}  // namespace

std::string FixturePath(const std::string& name) {
  return std::string(TARNWICK_SOURCE_DIR) + "/tests/mapi/fixtures/" + name;
}

const std::string& TempDir() { return TempDirSlot(); }

// Four zero bytes followed by the 16 bytes of the 32-digit record key, 20 bytes in all.
Bytes StoreEntryId(const char* recordKey) { return HexBytes(std::string("00000000") + recordKey); }

Bytes FolderEntryId(const char* recordKey, uint32_t folderId) {
  Bytes id = StoreEntryId(recordKey);
  // Appends the folder ID least significant byte first, so folder 2 adds 02 00 00 00.
  for (int i = 0; i < 4; ++i) id.push_back(static_cast<uint8_t>(folderId >> (8 * i)));
  return id;
}

MapiPtr<IMAPISession> Logon(const std::u16string& profile) {
  MapiPtr<IMAPISession> session;
  HRESULT hr = LogonUnattended(profile, session);
  // A failed logon leaves no session to ask, so the error text comes from the logon error source.
  if (FAILED(hr)) throw EMapiError::CreateMAPI(LastErrorSource::LogonError(), hr);
  return session;
}

MapiPtr<IMsgStore> OpenStore(IMAPISession* session, const char* recordKey) {
  MapiPtr<IMsgStore> store;
  HRESULT hr = OpenStoreByEntryId(session, 0, StoreEntryId(recordKey), false, store);
  if (FAILED(hr)) throw EMapiError::CreateMAPI(session, hr);
  return store;
}

MapiPtr<IMAPIFolder> OpenFolder(IMsgStore* store, const char* recordKey, uint32_t folderId) {
  MapiPtr<IMAPIFolder> folder;
  HRESULT hr = OpenFolderByEntryId(store, FolderEntryId(recordKey, folderId), folder);
  if (FAILED(hr)) throw EMapiError::CreateMAPI(store, hr);
  return folder;
}

MapiPtr<IMessage> OpenMessage(IMAPIFolder* folder, unsigned index) {
  MapiPtr<IMAPITable> table;
  bool unicode = false;
  HRESULT hr = OpenContentsTable(folder, table, unicode);
  if (FAILED(hr)) throw EMapiError::CreateMAPI(folder, hr);
  SPropTagArray columns{1, {PR_ENTRYID}};
  if (FAILED(hr = table->SetColumns(&columns, 0))) throw EMapiError::CreateMAPI(table, hr);
  RowSetPtr rows;
  // Asks for index + 1 rows so that the row at index is among them. Index 1, for example, requests
  // two rows.
  if (FAILED(hr = table->QueryRows(static_cast<LONG>(index + 1), 0, rows.put())))
    throw EMapiError::CreateMAPI(table, hr);
  // Also rejects a row whose first column carries another tag, for example an error value standing
  // in for the entry ID.
  if (rows.size() <= index || rows[index].cValues < 1 || rows[index].lpProps[0].ulPropTag != PR_ENTRYID)
    throw std::runtime_error("no such message");
  const SBinary& id = rows[index].lpProps[0].Value.bin;
  ULONG type = 0;
  MapiPtr<IUnknown> object;
  if (FAILED(hr = folder->OpenEntry(id.cb, id.lpb, nullptr, MAPI_BEST_ACCESS, &type, object.put())))
    throw EMapiError::CreateMAPI(folder, hr);
  MapiPtr<IMessage> message;
  // A failed interface query is reported with no object, so the message is only the name line.
  if (FAILED(hr = QueryInterfaceTo(object.get(), IID_IMessage, message))) throw EMapiError::CreateMAPI(nullptr, hr);
  return message;
}

}  // namespace mapitest
