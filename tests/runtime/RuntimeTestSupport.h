// Helpers of the runtime tests: profiles, sessions, tables and MAPI memory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "Allocator.h"
#include "ComObject.h"
#include "Exports.h"
#include "LastError.h"
#include "mapi/MapiDefs.h"
#include "platform/Charset.h"

namespace runtime_test {

using namespace mapi;
using tarnwick_runtime::MAPI_USE_DEFAULT;
using tarnwick_runtime::Ref;

// Tags the tests use that the shared MAPI definitions do not name.
constexpr ULONG PR_COMPANY_NAME_W = 0x3A16001F;
constexpr ULONG PR_GIVEN_NAME_W = 0x3A06001F;
constexpr ULONG PR_GENDER = 0x3A4D0002;
constexpr ULONG PR_BIRTHDAY = 0x3A420040;

// Joins the fixture directory, fixed at build time, with a file name inside it.
inline std::string Fixture(const std::string& name) { return std::string(TARNWICK_RUNTIME_FIXTURES) + "/" + name; }

// A scratch directory removed at the end of the test.
class TempDir {
 public:
  // mkdtemp replaces the trailing XXXXXX in place and creates the directory, so the pattern must
  // be a writable buffer.
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-runtime-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  // Removes the directory and everything written into it.
  ~TempDir() { std::filesystem::remove_all(path_); }
  // Binary mode writes the text byte for byte, with no newline translation. The full path is
  // returned for use as a file argument.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = path_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Every test runs with MAPI initialised, the fixture profiles, and checks that
// it leaves no MAPI block behind.
class RuntimeTest : public ::testing::Test {
 protected:
  // The profile file is pointed to before MAPIInitialize so the fixture profiles are found. The
  // baseline is taken after initialisation, so blocks that MAPI itself keeps are not counted as
  // leaks.
  void SetUp() override {
    setenv("TARNWICK_MAPI_PROFILES", Fixture("profiles.ini").c_str(), 1);
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    blocksBefore_ = tarnwick_runtime::LiveBlockCount();
  }
  void TearDown() override {
    EXPECT_EQ(tarnwick_runtime::LiveBlockCount(), blocksBefore_) << "MAPI blocks left unfreed";
    MAPIUninitialize();
  }

  static Ref<IMAPISession> Logon(const char16_t* profile, ULONG flags = MAPI_UNICODE | MAPI_EXTENDED) {
    IMAPISession* session = nullptr;
    // The logon call takes a non-const profile name; it is only read here.
    const HRESULT hr = MAPILogonEx(0, const_cast<char16_t*>(profile), nullptr, flags, &session);
    EXPECT_EQ(hr, S_OK) << "logon to the test profile";
    // A failed logon returns an empty Ref, and the caller carries on under the non-fatal EXPECT.
    return Ref<IMAPISession>(session);
  }

 private:
  size_t blocksBefore_ = 0;
};

// Owns a MAPIAllocateBuffer block.
template <class T>
class Buffer {
 public:
  Buffer() = default;
  ~Buffer() { MAPIFreeBuffer(block_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  // Frees any block still held before handing out its address. One Buffer can then take several
  // results in turn without leaking, as the tests do.
  T** Out() {
    MAPIFreeBuffer(block_);
    block_ = nullptr;
    return &block_;
  }
  T* get() const { return block_; }
  T* operator->() const { return block_; }
  T& operator[](size_t k) const { return block_[k]; }

 private:
  T* block_ = nullptr;
};

// Owns a row set.
class Rows {
 public:
  ~Rows() { FreeProws(rows_); }
  // Same pattern as Buffer::Out, freeing the previous row set with FreeProws.
  LPSRowSet* Out() {
    FreeProws(rows_);
    rows_ = nullptr;
    return &rows_;
  }
  LPSRowSet get() const { return rows_; }
  // Gives 0 when no row set was returned.
  ULONG Count() const { return rows_ ? rows_->cRows : 0; }
  const SPropValue& At(ULONG row, ULONG column) const { return rows_->aRow[row].lpProps[column]; }

 private:
  LPSRowSet rows_ = nullptr;
};

// A tag array in the MAPI layout, on the heap of the test.
class Tags {
 public:
  // MAPI tag arrays start with their count. For example Tags{A, B} holds {2, A, B}.
  Tags(std::initializer_list<ULONG> tags) : data_(tags.size() + 1) {
    data_[0] = static_cast<ULONG>(tags.size());
    std::copy(tags.begin(), tags.end(), data_.begin() + 1);
  }
  // The pointer is valid only while this Tags lives. A temporary Tags{...} passed to a call lasts
  // until the end of that full expression.
  operator LPSPropTagArray() { return reinterpret_cast<LPSPropTagArray>(data_.data()); }

 private:
  std::vector<ULONG> data_;
};

// A sort order in the MAPI layout.
class SortOrder {
 public:
  // CbNewSSortOrderSet gives the byte size of a set with that many keys. The keys are copied in
  // after the count.
  SortOrder(std::initializer_list<SSortOrder> keys) : data_(CbNewSSortOrderSet(static_cast<ULONG>(keys.size()))) {
    auto* set = reinterpret_cast<SSortOrderSet*>(data_.data());
    set->cSorts = static_cast<ULONG>(keys.size());
    std::copy(keys.begin(), keys.end(), set->aSort);
  }
  operator LPSSortOrderSet() { return reinterpret_cast<LPSSortOrderSet>(data_.data()); }

 private:
  std::vector<std::byte> data_;
};

// Any non-Unicode value gives an empty string.
inline std::u16string Wide(const SPropValue& value) {
  return PROP_TYPE(value.ulPropTag) == PT_UNICODE ? std::u16string(value.Value.lpszW) : std::u16string();
}
// Types other than the two string types give a readable placeholder such as "<type 10>" for an
// error value, so a failed comparison shows the type it got.
inline std::string Utf8(const SPropValue& value) {
  if (PROP_TYPE(value.ulPropTag) == PT_UNICODE) return platform::Utf16ToUtf8(value.Value.lpszW);
  if (PROP_TYPE(value.ulPropTag) == PT_STRING8) return value.Value.lpszA;
  return "<type " + std::to_string(PROP_TYPE(value.ulPropTag)) + ">";
}
// The length comes from cb, so zero bytes inside the value are kept.
inline std::string BinaryOf(const SPropValue& value) {
  return std::string(reinterpret_cast<const char*>(value.Value.bin.lpb), value.Value.bin.cb);
}
// Reads two hex digits per byte; "0001" gives the bytes 0x00 and 0x01. A trailing odd digit is
// ignored.
inline std::string Bytes(const std::string& hex) {
  std::string bytes;
  for (size_t k = 0; k + 1 < hex.size(); k += 2) bytes += static_cast<char>(std::stoul(hex.substr(k, 2), nullptr, 16));
  return bytes;
}
// Takes a non-const string because the entry ID points into its storage. The string must outlive
// every use of the pointer.
inline LPENTRYID Id(std::string& bytes) { return reinterpret_cast<LPENTRYID>(bytes.data()); }

constexpr char kContactsKey[] = "0123456789ABCDEF0123456789ABCDEF";
// Four zero bytes and the 16 key bytes make a 20-byte store entry ID.
inline std::string StoreId(const std::string& key) { return Bytes("00000000" + std::string(key)); }
// A folder entry ID is the store ID plus a 4-byte little-endian folder number, so "01000000" is
// folder 1 and the ID is 24 bytes.
inline std::string FolderId(const std::string& key, const std::string& idLittleEndian) {
  return Bytes("00000000" + key + idLittleEndian);
}

// The last error text of an object, read as the programs read it.
template <class Object>
std::string LastErrorText(Object* object, HRESULT hr) {
  Buffer<MAPIERROR> error;
  // A failed GetLastError, or one that returns no block, gives an empty string, so callers
  // searching the text simply find nothing.
  if (FAILED(object->GetLastError(hr, MAPI_UNICODE, error.Out())) || !error.get()) return {};
  // With MAPI_UNICODE asked, the text is UTF-16 and is converted for comparison.
  return platform::Utf16ToUtf8(static_cast<const char16_t*>(error->lpszError));
}

// Opens a store of a session by its entry ID.
inline Ref<IMsgStore> OpenStore(IMAPISession* session, std::string entryId, ULONG flags = MAPI_BEST_ACCESS) {
  // entryId is taken by value so Id can point into this copy for the length of the call.
  IMsgStore* store = nullptr;
  EXPECT_EQ(session->OpenMsgStore(0, static_cast<ULONG>(entryId.size()), Id(entryId), nullptr, flags, &store), S_OK);
  return Ref<IMsgStore>(store);
}

template <class Interface, class Container>
Ref<Interface> OpenAs(Container* container, std::string entryId, ULONG flags = MAPI_BEST_ACCESS) {
  ULONG type = 0;
  // A null interface asks for the object's default interface. The result is cast to the interface
  // the caller names.
  IUnknown* object = nullptr;
  EXPECT_EQ(container->OpenEntry(static_cast<ULONG>(entryId.size()), Id(entryId), nullptr, flags, &type, &object),
            S_OK);
  return Ref<Interface>(static_cast<Interface*>(object));
}

}  // namespace runtime_test
