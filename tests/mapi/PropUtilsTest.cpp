// Reading single properties and message bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "mapi/EventLogger.h"
#include "mapi/MapiException.h"
#include "mapi/MapiTestEnv.h"
#include "mapi/MapiUtils.h"
#include "mapi/PropUtils.h"

namespace {

using namespace mapi;
using namespace mapitest;

// Property IDs that no fixture store holds, one per type, for the missing-property cases.
constexpr ULONG kMissingBoolean = PROP_TAG(PT_BOOLEAN, 0x6601);
constexpr ULONG kMissingBinary = PROP_TAG(PT_BINARY, 0x6602);
constexpr ULONG kMissingString = PROP_TAG(PT_UNICODE, 0x6603);

// Must produce exactly the text that LargeStoreJson writes into the generated store.
std::u16string LargeText() {
  std::u16string text(kLargeTextLength, u'x');
  for (size_t i = 0; i < text.size(); i += 100) text[i] = u'A' + (i / 100) % 26;
  return text;
}

class PropAccess : public ::testing::Test {
 protected:
  // The Main profile holds both stores. The personal store takes Unicode and the archive does not,
  // so a test can compare the two.
  void SetUp() override {
    session = Logon(u"Main");
    personal = OpenStore(session.get(), kPersonalKey);
    archive = OpenStore(session.get(), kArchiveKey);
  }
  // The stores are logged off and released before the session is logged off.
  void TearDown() override {
    StoreLogoffNoWait(personal.get());
    StoreLogoffNoWait(archive.get());
    personal.reset();
    archive.reset();
    LogoffSession(session);
  }
  MapiPtr<IMAPISession> session;
  MapiPtr<IMsgStore> personal, archive;
};

// The width used for the read follows the object's Unicode support, not the tag. An _A tag on the
// Unicode store and a _W tag on the 8-bit store both give the right text, and a null object counts
// as not supporting Unicode.
TEST_F(PropAccess, StringsInWhicheverWidthTheObjectTakes) {
  EXPECT_TRUE(SupportsUnicode(personal.get()));
  EXPECT_FALSE(SupportsUnicode(archive.get()));
  EXPECT_FALSE(SupportsUnicode(nullptr));
  // The tag's own string type does not matter: the object's support decides.
  EXPECT_EQ(GetStringProp(personal.get(), PR_DISPLAY_NAME_A), u"Personal Folders");
  EXPECT_EQ(GetStringProp(archive.get(), PR_DISPLAY_NAME_W), u"Old Archive");
  MapiPtr<IMAPIFolder> folder = OpenFolder(archive.get(), kArchiveKey, 1);
  EXPECT_EQ(GetStringProp(folder.get(), PR_DISPLAY_NAME_W), u"Archived Contacts");
}

// An absent property, or one stored as an error value, gives an empty string, false or empty bytes
// instead of an exception.
TEST_F(PropAccess, MissingPropertiesAreNotErrors) {
  MapiPtr<IMAPIFolder> contacts = OpenFolder(personal.get(), kPersonalKey, 1);
  MapiPtr<IMessage> ann = OpenMessage(contacts.get(), 0);
  EXPECT_EQ(GetStringProp(ann.get(), PR_DISPLAY_NAME_W), u"Ann O'Brien");
  EXPECT_EQ(GetStringProp(ann.get(), PROP_TAG(PT_UNICODE, 0x3A16)), u"");  // stored as MAPI_E_NOT_FOUND
  EXPECT_EQ(GetStringProp(ann.get(), kMissingString), u"");
  EXPECT_FALSE(GetBooleanProp(personal.get(), kMissingBoolean));
  EXPECT_EQ(GetBinaryProp(personal.get(), kMissingBinary), Bytes());
}

TEST_F(PropAccess, BooleansAndBinaries) {
  MapiPtr<IMAPIFolder> contacts = OpenFolder(personal.get(), kPersonalKey, 1);
  MapiPtr<IMAPIFolder> inbox = OpenFolder(personal.get(), kPersonalKey, 2);
  EXPECT_TRUE(GetBooleanProp(contacts.get(), PR_SUBFOLDERS));
  EXPECT_FALSE(GetBooleanProp(inbox.get(), PR_SUBFOLDERS));
  EXPECT_EQ(GetBinaryProp(inbox.get(), PR_ENTRYID), FolderEntryId(kPersonalKey, 2));
  // The hex form is uppercase: four zero bytes, the record key, then folder ID 2 least significant
  // byte first.
  EXPECT_EQ(EntryIdToHex(GetBinaryProp(inbox.get(), PR_ENTRYID)),
            u"000000000123456789ABCDEF0123456789ABCDEF02000000");
}

// Each call must throw EMapiError, otherwise ADD_FAILURE marks the case. A tag of the wrong type
// or a null object both give E_INVALIDARG, whose message is the name line under the table's first
// name for 0x80070057.
TEST_F(PropAccess, WrongTagTypesAreRefusedBeforeAnyCall) {
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"binary with a string tag", [&] { GetBinaryProp(personal.get(), PR_DISPLAY_NAME_W); }},
      {"binary without object", [&] { GetBinaryProp(nullptr, PR_ENTRYID); }},
      {"boolean with a long tag", [&] { GetBooleanProp(personal.get(), PR_STORE_SUPPORT_MASK); }},
      {"boolean without object", [&] { GetBooleanProp(nullptr, PR_SUBFOLDERS); }},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name << ": nothing raised";
    } catch (const EMapiError& e) {
      EXPECT_EQ(e.ErrorCode(), E_INVALIDARG) << c.name;
      EXPECT_EQ(e.Message(), u"MAPI_E_INVALID_PARAMETER\r\nError ID: $80070057") << c.name;
    }
  }
}

// Keeps what the reporting operations log during a test.
class ReportedCodes : public platform::EventLogSink {
 public:
  // Keeps only the event IDs, which are the reported codes.
  explicit ReportedCodes(std::vector<uint32_t>& codes) : codes_(codes) {}
  bool Open(const std::u16string&) override { return true; }
  void Write(platform::EventType, uint32_t id, const std::u16string&) override { codes_.push_back(id); }

 private:
  std::vector<uint32_t>& codes_;
};

// The count is set to 9 beforehand to show that a failed read resets it to 0 and leaves the block
// empty. Of the three reads, only the failed binary read is logged: the successful one and the
// missing boolean are not.
TEST_F(PropAccess, ReportingBinaryReadLogsItsFailures) {
  std::vector<uint32_t> codes;
  auto previous = SwapSharedEventLogger(std::make_unique<QMEventLogger>(std::make_unique<ReportedCodes>(codes)));
  ULONG count = 9;
  MapiBuffer<BYTE> block;
  EXPECT_EQ(ReadBinaryProp(personal.get(), kMissingBinary, count, block), MAPI_E_NOT_FOUND);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(block);
  EXPECT_EQ(ReadBinaryProp(personal.get(), PR_ENTRYID, count, block), S_OK);
  EXPECT_EQ(Bytes(block.get(), block.get() + count), StoreEntryId(kPersonalKey));
  EXPECT_FALSE(GetBooleanProp(personal.get(), kMissingBoolean));  // missing: not reported
  EXPECT_EQ(codes, std::vector<uint32_t>{0x8004010F});
  SwapSharedEventLogger(std::move(previous));
}

// Message 1 has no body and gives an empty string. The archived message keeps its body as an 8-bit
// property and still comes back as text, and a null message gives an empty string.
TEST_F(PropAccess, BodiesAreReadThroughStreams) {
  MapiPtr<IMAPIFolder> contacts = OpenFolder(personal.get(), kPersonalKey, 1);
  EXPECT_EQ(ReadBodyText(OpenMessage(contacts.get(), 0).get()), u"first line\r\nsecond line");
  EXPECT_EQ(ReadBodyText(OpenMessage(contacts.get(), 1).get()), u"");  // no body
  MapiPtr<IMAPIFolder> archived = OpenFolder(archive.get(), kArchiveKey, 1);
  EXPECT_EQ(ReadBodyText(OpenMessage(archived.get(), 0).get()), u"old body");  // PR_BODY_A
  EXPECT_EQ(ReadBodyText(nullptr), u"");
}

// The subject and body are 20000 characters each and come back complete. The inner scope releases
// the message and folder before the store and session are logged off.
TEST(LargeValues, TooLargeForGetPropsAreReadAsStreams) {
  MapiPtr<IMAPISession> session = Logon(u"Large");
  MapiPtr<IMsgStore> store = OpenStore(session.get(), kLargeKey);
  {
    MapiPtr<IMAPIFolder> contacts = OpenFolder(store.get(), kLargeKey, 1);
    MapiPtr<IMessage> message = OpenMessage(contacts.get(), 0);
    EXPECT_EQ(GetStringProp(message.get(), PR_SUBJECT_W), LargeText());
    EXPECT_EQ(ReadBodyText(message.get()), LargeText());
  }
  StoreLogoffNoWait(store.get());
  store.reset();
  LogoffSession(session);
}

// Only 8-bit and wide string values give text. A wide value whose pointer is null gives an empty
// string, as do a number and a null property. With code page 1252, byte 0xFC converts to U+00FC.
TEST(PropToString, OnlyStringTypesGiveText) {
  SPropValue ansi{PR_DISPLAY_NAME_A, 0, {}};
  ansi.Value.lpszA = const_cast<char*>("Ann");
  SPropValue wide{PR_DISPLAY_NAME_W, 0, {}};
  wide.Value.lpszW = const_cast<char16_t*>(u"Bob");
  SPropValue number{PROP_TAG(PT_LONG, 0x3001), 0, {}};
  number.Value.l = 5;
  SPropValue nullWide{PR_DISPLAY_NAME_W, 0, {}};
  EXPECT_EQ(PropToString(&ansi), u"Ann");
  EXPECT_EQ(PropToString(&wide), u"Bob");
  EXPECT_EQ(PropToString(&number), u"");
  EXPECT_EQ(PropToString(&nullWide), u"");
  EXPECT_EQ(PropToString(nullptr), u"");
  EXPECT_EQ(mapi::AnsiToWide(nullptr, 1252), u"");
  EXPECT_EQ(mapi::AnsiToWide("", 1252), u"");
  EXPECT_EQ(mapi::AnsiToWide("M\xFCller", 1252), u"M\u00FCller");
}

// ---------------------------------------------------------------- streams

// A stream over fixed bytes that can be told to fail the ways real streams do;
// the runtime's streams never fail, so only an object of our own can.
class ScriptedStream : public IStream {
 public:
  // The public fields set how the stream fails. asked records the size of every Read request, not
  // the bytes returned.
  explicit ScriptedStream(std::string data) : data_(std::move(data)) {}
  bool statFails = false;
  size_t shortReadAt = SIZE_MAX;  // the read starting here returns a few bytes less
  bool readFails = false;
  std::vector<ULONG> asked;

  HRESULT QueryInterface(const IID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // A read that starts at shortReadAt and would return more than 3 bytes returns 3 fewer. A first
  // request for 10000 bytes then yields 9997 of them.
  HRESULT Read(void* buffer, ULONG cb, ULONG* cbRead) override {
    asked.push_back(cb);
    *cbRead = 0;
    if (readFails) return E_FAIL;
    size_t n = std::min<size_t>(cb, data_.size() - position_);
    if (position_ == shortReadAt && n > 3) n -= 3;
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    *cbRead = static_cast<ULONG>(n);
    return S_OK;
  }
  // Only absolute seeks to a non-negative offset are accepted, and the position is clamped to the
  // data size.
  HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) override {
    if (origin != STREAM_SEEK_SET || move < 0) return E_INVALIDARG;
    position_ = std::min<size_t>(static_cast<size_t>(move), data_.size());
    if (newPosition) *newPosition = position_;
    return S_OK;
  }
  // With statFails set, the size is unknown, so the copy has to read in chunks.
  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (statFails) return E_NOTIMPL;
    *stat = STATSTG{};
    stat->cbSize = data_.size();
    return S_OK;
  }

 private:
  std::string data_;
  size_t position_ = 0;
};

// Lowercase letters cycling a to z, so misplaced or repeated chunks change the bytes.
std::string Content(size_t n) {
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

TEST(CopyStreamText, WholeStreamOrChunksWithoutDoubling) {
  const std::string content = Content(10000);
  {
    ScriptedStream whole(content);
    StreamTextBuffer buffer;
    buffer.Bytes = "kept";
    // The copy appends to what the buffer already holds rather than replacing it.
    CopyStreamText(&whole, &buffer);
    EXPECT_EQ(buffer.Bytes, "kept" + content);
  }
  {
    ScriptedStream noStat(content);
    noStat.statFails = true;
    StreamTextBuffer buffer;
    CopyStreamText(&noStat, &buffer);
    EXPECT_EQ(buffer.Bytes, content);
    // Chunks of 4095 bytes until a read gives nothing: 4095, 4095, 1810, 0.
    EXPECT_EQ(noStat.asked, (std::vector<ULONG>{4095, 4095, 4095, 4095}));
  }
  {
    ScriptedStream shortRead(content);
    shortRead.shortReadAt = 0;  // the whole copy comes up short at once
    StreamTextBuffer buffer;
    buffer.Bytes = "kept";
    CopyStreamText(&shortRead, &buffer);
    // Exactly 4 + 10000 bytes: the three bytes the first read left out are fetched later, and
    // nothing is appended twice.
    EXPECT_EQ(buffer.Bytes.size(), 4 + content.size());
    EXPECT_EQ(buffer.Bytes, "kept" + content);
  }
  {
    ScriptedStream broken(content);
    broken.readFails = true;
    StreamTextBuffer buffer;
    CopyStreamText(&broken, &buffer);  // ends instead of looping
    EXPECT_EQ(buffer.Bytes, "");
  }
  // A null stream or a null buffer leaves everything as it was. With a null buffer the stream is
  // never even read.
  StreamTextBuffer untouched;
  CopyStreamText(nullptr, &untouched);
  EXPECT_EQ(untouched.Bytes, "");
  ScriptedStream unused(content);
  CopyStreamText(&unused, nullptr);
  EXPECT_TRUE(unused.asked.empty());
}

// An unset Kind decodes the bytes as little-endian UTF-16: "h\0i\0" gives "hi", and the trailing
// zero character is not part of the text. The Ansi kind decodes through the given code page, so
// 0xFC and 0xDF become U+00FC and U+00DF.
TEST(StreamTextBuffer, DecodesByItsEncoding) {
  StreamTextBuffer wide;
  wide.Bytes = std::string("h\0i\0\0\0", 6);
  EXPECT_EQ(wide.Text(), u"hi");
  wide.Bytes = std::string("h\0i", 3);  // an odd last byte is no character
  EXPECT_EQ(wide.Text(), u"h");
  StreamTextBuffer ansi;
  ansi.Kind = StreamTextBuffer::Encoding::Ansi;
  ansi.CodePage = 1252;
  ansi.Bytes = "Gr\xFC\xDF" "e";
  EXPECT_EQ(ansi.Text(), u"Gr\u00FC\u00DFe");
}

}  // namespace
