// Code names, error texts, EMapiError and the event logger.
#include <gtest/gtest.h>

#include <cstring>

#include "mapi/EventLogger.h"
#include "mapi/MapiCodeNames.h"
#include "mapi/MapiException.h"
#include "mapi/MapiTestEnv.h"
#include "mapi/MapiUtils.h"

namespace {

using namespace mapi;

// ---------------------------------------------------------------- code names

struct NameCase {
  const char16_t* table;
  uint32_t code;
  const char16_t* name;
};

// Three rules show up in the expected names. When a code has more than one entry, the earliest
// entry's name is returned: 0x14 is also the code of the table's last entry, EC_EDK_E_UNKNOWN, yet
// it gives MAPI_E_TYPE_NOT_SUPPORTED. A code with no entry in a known table becomes "$" plus eight
// uppercase hex digits, so 0x7 gives "$00000007". An unknown or empty table name gives an empty
// string. The lowercase "mapierrors" row shows that the table name is matched without regard to
// case.
TEST(MapiCodeName, FirstEntryWinsAndUnknownCodesGetHex) {
  const NameCase cases[] = {
      {u"MAPIErrors", 0x0, u"SUCCESS_SUCCESS"},
      {u"MAPIErrors", 0x8004010F, u"MAPI_E_NOT_FOUND"},
      {u"MAPIErrors", 0x8007000E, u"MAPI_E_NOT_ENOUGH_MEMORY"},  // not E_OUTOFMEMORY
      {u"MAPIErrors", 0x80070057, u"MAPI_E_INVALID_PARAMETER"},
      {u"MAPIErrors", 0x80004002, u"MAPI_E_INTERFACE_NOT_SUPPORTED"},
      {u"MAPIErrors", 0x1, u"MAPI_USER_ABORT"},
      {u"MAPIErrors", 0x3, u"MAPI_E_LOGON_FAILURE"},
      {u"MAPIErrors", 0xB, u"MAPI_E_ATTACHMENT_NOT_FOUND"},
      {u"MAPIErrors", 0x15, u"MAPI_E_AMBIGUOUS_RECIPIENT"},
      {u"MAPIErrors", 0x14, u"MAPI_E_TYPE_NOT_SUPPORTED"},
      {u"MAPIErrors", 0x00040380, u"MAPI_W_ERRORS_RETURNED"},
      {u"MAPIErrors", 0x800B0006, u"EDK_E_PARSE"},
      {u"MAPIErrors", 0x8000FFFF, u"E_UNEXPECTED"},
      {u"mapierrors", 0x80040111, u"MAPI_E_LOGON_FAILED"},
      {u"MAPIErrors", 0x8004011D, u"$8004011D"},  // MAPI_E_FAILONEPROVIDER has no entry
      {u"MAPIErrors", 0x80040401, u"$80040401"},
      {u"MAPIErrors", 0x7, u"$00000007"},
      {u"PropTags", 0x8004010F, u""},
      {u"", 0x0, u""},
  };
  // Streaming the code in hex into the failure message shows which row failed, since all rows run
  // in one test.
  for (const NameCase& c : cases)
    EXPECT_EQ(MapiCodeName(c.table, c.code), c.name) << std::hex << c.code;
}

// Pins the size and both ends of the only table, so an entry inserted or dropped anywhere would
// fail here. Entry 111 sharing code 0x14 with an earlier entry is what the first-entry rule above
// depends on.
TEST(MapiCodeName, TheTableHasAllEntriesInOrder) {
  ASSERT_EQ(MapiNameTables().size(), 1u);
  const MapiNameTable& table = MapiNameTables()[0];
  EXPECT_EQ(std::u16string(table.Name), u"MAPIErrors");
  ASSERT_EQ(table.Entries.size(), 112u);
  EXPECT_EQ(std::u16string(table.Entries[1].Name), u"MAPI_E_CALL_FAILED");
  EXPECT_EQ(std::u16string(table.Entries[111].Name), u"EC_EDK_E_UNKNOWN");
  EXPECT_EQ(table.Entries[111].Code, 0x14u);
}

// ---------------------------------------------------------------- texts without an object

struct TextCase {
  uint32_t code;
  const char16_t* text;
};

// Without an object, the text is the name line alone: the name, CRLF, then "Error ID: $" and the
// code. The ID part has no leading zeros ("$3", "$0"), unlike the eight-digit name given to
// unknown codes ("$8004011D" appears in both forms only because it already has eight digits).
TEST(GetMapiErrorText, WithoutObjectGivesTheNameLine) {
  const TextCase cases[] = {
      {0x80040111, u"MAPI_E_LOGON_FAILED\r\nError ID: $80040111"},
      {0x8004011D, u"$8004011D\r\nError ID: $8004011D"},
      {0x3, u"MAPI_E_LOGON_FAILURE\r\nError ID: $3"},
      {0x0, u"SUCCESS_SUCCESS\r\nError ID: $0"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(GetMapiErrorText(nullptr, static_cast<HRESULT>(c.code)), c.text) << std::hex << c.code;
}

// Each describer maps a code to fixed prose. The initialize texts break lines with a bare \r, the
// logon texts with \r\n. The same code 0x80040112 gets unrelated texts from the two describers.
// For it, the logon describer appends the name line (MAPI_E_SESSION_LIMIT plus its error ID) after
// "The logon did not succeed."
TEST(DescribeErrors, InitializeAndLogonTexts) {
  const TextCase initialize[] = {
      {0x80004005, u"Either there is no default mail client or the current mail client cannot fulfill the messaging request."},
      {0x80040112, u"MAPI sets up context specific to the current process.\rFailures may occur on Win16 if the number "
                   u"of processes exceeds a certain number,\ror on any system if available memory is exhausted."},
      {0x80070057, u"Invalid parameter or flag!"},
      {0x8004010F, u"The MAPI Error!"},
  };
  for (const TextCase& c : initialize)
    EXPECT_EQ(DescribeInitializeError(static_cast<HRESULT>(c.code)), c.text) << std::hex << c.code;
  const TextCase logon[] = {
      {0x8, u"The user had too many sessions open simultaneously. No session handle was returned."},
      {0x80040113, u"The user canceled the operation, typically by choosing the Cancel button in a dialog box."},
      {0x80040401, u"MAPI serializes all logons through a mutex. This is returned if the another thread held the mutex."},
      {0x80040112, u"The logon did not succeed.\r\nMAPI_E_SESSION_LIMIT\r\nError ID: $80040112"},
  };
  for (const TextCase& c : logon)
    EXPECT_EQ(DescribeLogonError(static_cast<HRESULT>(c.code)), c.text) << std::hex << c.code;
}

// A plain construction carries code 0 and its message unchanged, and what() returns the same text
// as narrow bytes. CreateMAPI with no object builds its message as the name line. CreateSys uses
// the system's text for the code, and for a code the system does not know it falls back to
// "Unknown error $" with eight hex digits.
TEST(EMapiError, ThreeConstructions) {
  EMapiError plain(u"Here is not any Rows.");
  EXPECT_EQ(plain.ErrorCode(), 0);
  EXPECT_EQ(plain.Message(), u"Here is not any Rows.");
  EXPECT_EQ(plain.ClassName(), u"EMapiError");
  EXPECT_STREQ(plain.what(), "Here is not any Rows.");

  EMapiError fromMapi = EMapiError::CreateMAPI(nullptr, MAPI_E_NOT_FOUND);
  EXPECT_EQ(fromMapi.ErrorCode(), MAPI_E_NOT_FOUND);
  EXPECT_EQ(fromMapi.Message(), u"MAPI_E_NOT_FOUND\r\nError ID: $8004010F");

  EMapiError fromSystem = EMapiError::CreateSys(E_INVALIDARG);
  EXPECT_EQ(fromSystem.ErrorCode(), E_INVALIDARG);
  EXPECT_EQ(fromSystem.Message(), u"The parameter is incorrect.");
  EXPECT_EQ(EMapiError::CreateSys(H(0x80041234)).Message(), u"Unknown error $80041234");

  // Calling ClassName through a platform::Exception reference still gives "EMapiError", so the
  // call dispatches to the derived class.
  const platform::Exception& base = fromMapi;
  EXPECT_EQ(base.ClassName(), u"EMapiError");
}

// ---------------------------------------------------------------- texts from an object

// A profile-admin object whose GetLastError behaves as told; no store can
// throw from GetLastError or refuse MAPI_UNICODE there.
class LastErrorObject : public IProfAdmin {
 public:
  // Each mode picks one outcome of GetLastError: a wide record, a record only for 8-bit requests,
  // an exception, a failing code, or success with no record.
  enum class Mode { Record, RejectUnicode, Throw, Fail, NoRecord };
  explicit LastErrorObject(Mode mode) : mode_(mode) {}

  // The object lives on the test's stack. AddRef and Release therefore return a constant, and no
  // interface is ever handed out.
  HRESULT QueryInterface(const IID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetProfileTable(ULONG, IMAPITable**) override { return E_NOTIMPL; }

  // Every call records its flags, so a test can check whether the caller retried without
  // MAPI_UNICODE. The out pointer is cleared before the mode is looked at, so the Throw, Fail and
  // NoRecord modes leave no record behind.
  HRESULT GetLastError(HRESULT, ULONG flags, LPMAPIERROR* error) override {
    flagsSeen.push_back(flags);
    *error = nullptr;
    switch (mode_) {
      case Mode::Throw: throw std::runtime_error("broken object");
      case Mode::Fail: return E_FAIL;
      case Mode::NoRecord: return S_OK;
      // Refuses the first, Unicode request with MAPI_E_BAD_CHARWIDTH. Only a call without the flag
      // gets a record, and its strings are 8-bit.
      case Mode::RejectUnicode:
        if (flags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
        return MakeRecord(error, "MAPI", "Not found.", false);
      case Mode::Record: return MakeRecord(error, "MAPI", "Not found.", true);
    }
    // Reached only if mode_ holds a value outside the enumerators.
    return E_FAIL;
  }
  std::vector<ULONG> flagsSeen;

 private:
  // The record and its strings in one MAPI allocation, as a runtime hands it out.
  static HRESULT MakeRecord(LPMAPIERROR* error, const char* component, const char* text, bool wide) {
    // The record comes from MAPIAllocateBuffer, and both strings are chained to it with
    // MAPIAllocateMore. Freeing the record with MAPIFreeBuffer therefore frees the strings too,
    // which is how the caller is expected to release it.
    void* block = nullptr;
    if (FAILED(MAPIAllocateBuffer(sizeof(MAPIERROR), &block))) return E_OUTOFMEMORY;
    auto* record = static_cast<MAPIERROR*>(block);
    *record = MAPIERROR{};
    record->lpszComponent = CopyText(component, wide, block);
    record->lpszError = CopyText(text, wide, block);
    *error = record;
    return S_OK;
  }
  static void* CopyText(const char* text, bool wide, void* parent) {
    // n counts the terminator as well. The wide copy takes two bytes per character: "MAPI" gives n
    // = 5 and 10 bytes. Each byte is widened through unsigned char, so a byte above 0x7F becomes
    // the matching code point rather than a sign-extended value.
    size_t n = std::strlen(text) + 1;
    void* copy = nullptr;
    MAPIAllocateMore(static_cast<ULONG>(wide ? 2 * n : n), parent, &copy);
    for (size_t i = 0; i < n; ++i) {
      if (wide) static_cast<char16_t*>(copy)[i] = static_cast<unsigned char>(text[i]);
      else static_cast<char*>(copy)[i] = text[i];
    }
    return copy;
  }
  Mode mode_;
};

// When the object has a record, "Component: ...", its text and an empty line come before the name
// line. In RejectUnicode the expected flags show a second call with flags 0 after the refusal. A
// throw, a failure or a missing record each fall back to the plain name line after a single call.
TEST(GetMapiErrorText, ObjectRecordComesFirst) {
  const std::u16string withRecord =
      u"Component: MAPI\r\nNot found.\r\n\r\nMAPI_E_NOT_FOUND\r\nError ID: $8004010F";
  const std::u16string nameLine = u"MAPI_E_NOT_FOUND\r\nError ID: $8004010F";
  struct Case {
    LastErrorObject::Mode mode;
    std::u16string text;
    std::vector<ULONG> flags;
  } cases[] = {
      {LastErrorObject::Mode::Record, withRecord, {MAPI_UNICODE}},
      {LastErrorObject::Mode::RejectUnicode, withRecord, {MAPI_UNICODE, 0}},  // 8-bit strings
      {LastErrorObject::Mode::Throw, nameLine, {MAPI_UNICODE}},
      {LastErrorObject::Mode::Fail, nameLine, {MAPI_UNICODE}},
      {LastErrorObject::Mode::NoRecord, nameLine, {MAPI_UNICODE}},
  };
  for (auto& c : cases) {
    LastErrorObject object(c.mode);
    EXPECT_EQ(GetMapiErrorText(&object, MAPI_E_NOT_FOUND), c.text) << static_cast<int>(c.mode);
    EXPECT_EQ(object.flagsSeen, c.flags) << static_cast<int>(c.mode);
  }
}

// The runtime's own record: a store that fails to open leaves its component and
// text with the session.
TEST(GetMapiErrorText, RuntimeRecordOfAFailedStoreOpen) {
  // The Troubles profile lists locked.json. Opening that store by its record key fails with
  // 0x80040115 and leaves the store's component and text as the session's last error.
  MapiPtr<IMAPISession> session = mapitest::Logon(u"Troubles");
  MapiPtr<IMsgStore> store;
  HRESULT hr = OpenStoreByEntryId(session.get(), 0, mapitest::StoreEntryId(mapitest::kLockedKey), false, store);
  ASSERT_EQ(hr, H(0x80040115));
  EXPECT_FALSE(store);
  EXPECT_EQ(GetMapiErrorText(session, hr),
            u"Component: Fixture store\r\nThe store file is locked.\r\n\r\nMAPI_E_NETWORK_ERROR\r\nError ID: $80040115");
  // Logs off only after the session has been asked for its last error, because the text is read
  // from the live session.
  LogoffSession(session);
}

TEST(GetMapiErrorText, LogonErrorOfAnUnknownProfile) {
  MapiPtr<IMAPISession> session;
  // No session exists after a failed logon, so the error text is asked from the logon error source
  // instead of an object.
  HRESULT hr = LogonUnattended(u"No Such Profile", session);
  ASSERT_TRUE(FAILED(hr));
  EXPECT_FALSE(session);
  std::u16string text = GetMapiErrorText(LastErrorSource::LogonError(), hr);
  // The profile name appears somewhere in the runtime's text, and the whole text still ends with
  // the usual name line for the code.
  EXPECT_NE(text.find(u"No Such Profile"), std::u16string::npos) << platform::Utf16ToUtf8(text);
  EXPECT_TRUE(text.ends_with(MapiErrorNameLine(hr)));
}

// ---------------------------------------------------------------- event logger

struct LoggedEvent {
  platform::EventType type;
  uint32_t id;
  std::u16string message;
};

// Stands in for the system log. Every Open is counted in the fixture's counter, Open returns
// whatever canOpen says, and every Write is appended to the fixture's event list.
class RecordingSink : public platform::EventLogSink {
 public:
  RecordingSink(std::vector<LoggedEvent>& events, int& opens, bool canOpen)
      : events_(events), opens_(opens), canOpen_(canOpen) {}
  bool Open(const std::u16string& source) override {
    ++opens_;
    source_ = source;
    return canOpen_;
  }
  void Write(platform::EventType type, uint32_t id, const std::u16string& message) override {
    events_.push_back({type, id, message});
  }

 private:
  std::vector<LoggedEvent>& events_;
  int& opens_;
  bool canOpen_;
  std::u16string source_;
};

class EventLoggerTest : public ::testing::Test {
 protected:
  // The logger owns the sink, but the sink writes into the fixture's members. Those members
  // outlive every logger a test creates.
  std::unique_ptr<QMEventLogger> MakeLogger(bool canOpen) {
    return std::make_unique<QMEventLogger>(std::make_unique<RecordingSink>(events, opens, canOpen));
  }
  std::vector<LoggedEvent> events;
  int opens = 0;
};

// The event type comes from the top two bits of the ID: 11 gives Error (0xC0000001), 10 gives
// Warning (0x8004010F), and both 01 (0x40000000) and 00 (0x00040380) give Information. The
// per-type counters follow the same split.
TEST_F(EventLoggerTest, TypeFollowsTheTopTwoBits) {
  const struct {
    DWORD id;
    platform::EventType type;
  } cases[] = {
      {0xC0000001, platform::EventType::Error},       {0x8004010F, platform::EventType::Warning},
      {0x40000000, platform::EventType::Information}, {0x00040380, platform::EventType::Information},
  };
  auto logger = MakeLogger(true);
  for (const auto& c : cases) {
    EXPECT_EQ(EventTypeOf(c.id), c.type) << std::hex << c.id;
    logger->LogMessage(u"m", c.id);
  }
  EXPECT_EQ(logger->Errors(), 1u);
  EXPECT_EQ(logger->Warnings(), 1u);
  EXPECT_EQ(logger->Informations(), 2u);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].type, platform::EventType::Warning);
  EXPECT_EQ(events[1].id, 0x8004010Fu);
  // Four messages but one Open: once the source has opened, the logger keeps it.
  EXPECT_EQ(opens, 1);
}

// While the source cannot be opened, each message triggers a fresh Open, so there are two attempts
// for two messages. Nothing reaches the sink, yet both warnings are still counted.
TEST_F(EventLoggerTest, UnopenableSourceIsRetriedAndMessagesDropped) {
  auto logger = MakeLogger(false);
  logger->LogMessage(u"first", 0x80040111);
  logger->LogMessage(u"second", 0x80040111);
  EXPECT_EQ(opens, 2);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(logger->Warnings(), 2u);
}

// ReportHResult hands back the code it was given and logs only codes other than S_OK. The logged
// text ends with the code as eight uppercase hex digits, the event ID is the code itself, and the
// type follows the top-two-bits rule. The swap returns the previous shared logger, which is put
// back at the end.
TEST_F(EventLoggerTest, ReportHResultLogsNonZeroCodes) {
  auto previous = SwapSharedEventLogger(MakeLogger(true));
  EXPECT_EQ(ReportHResult(S_OK), S_OK);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(ReportHResult(MAPI_E_NOT_FOUND), MAPI_E_NOT_FOUND);
  EXPECT_EQ(ReportHResult(MAPI_W_ERRORS_RETURNED), MAPI_W_ERRORS_RETURNED);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, u"Error/Warning/Information. Returned CODE is: 8004010F");
  EXPECT_EQ(events[0].id, 0x8004010Fu);
  EXPECT_EQ(events[0].type, platform::EventType::Warning);
  EXPECT_EQ(events[1].message, u"Error/Warning/Information. Returned CODE is: 00040380");
  EXPECT_EQ(events[1].type, platform::EventType::Information);
  // SharedEventLogger is now the recording logger that was swapped in. Its single warning comes
  // from MAPI_E_NOT_FOUND; the 0x00040380 code counts as information.
  EXPECT_EQ(SharedEventLogger().Warnings(), 1u);
  SwapSharedEventLogger(std::move(previous));
}

}  // namespace
