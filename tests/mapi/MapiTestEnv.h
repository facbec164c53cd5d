// The MAPI tests run the real runtime on the fixture stores of fixtures/.  A
// global environment writes a profiles file naming them into a temporary
// directory, points TARNWICK_MAPI_PROFILES at it and initialises MAPI.
#pragma once

#include <cstdint>
#include <string>

#include "mapi/EntryId.h"
#include "mapi/MapiDefs.h"
#include "mapi/MapiPtr.h"

namespace mapitest {

// Record keys of the fixture stores.
constexpr const char* kPersonalKey = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kArchiveKey = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";
constexpr const char* kPublicKey = "B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF";
constexpr const char* kLockedKey = "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECF";
constexpr const char* kPickyKey = "D0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF";
constexpr const char* kFlakyKey = "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEF";
constexpr const char* kLargeKey = "F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";

// Length of the long texts of the generated large store.
constexpr size_t kLargeTextLength = 20000;

std::string FixturePath(const std::string& name);
// The temporary directory of this test run.
const std::string& TempDir();

// Entry IDs in the shape the runtime gives them.
mapi::Bytes StoreEntryId(const char* recordKey);
mapi::Bytes FolderEntryId(const char* recordKey, uint32_t folderId);

// Logs on to a profile of the test profiles file; throws on failure.
mapi::MapiPtr<mapi::IMAPISession> Logon(const std::u16string& profile);
// Opens a store of the session by its record key; throws on failure.
mapi::MapiPtr<mapi::IMsgStore> OpenStore(mapi::IMAPISession* session, const char* recordKey);
// Opens a folder of a store by its ID; throws on failure.
mapi::MapiPtr<mapi::IMAPIFolder> OpenFolder(mapi::IMsgStore* store, const char* recordKey, uint32_t folderId);
// Opens the message at `index` of a folder's contents table; throws on failure.
mapi::MapiPtr<mapi::IMessage> OpenMessage(mapi::IMAPIFolder* folder, unsigned index);

}  // namespace mapitest
