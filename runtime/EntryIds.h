// Entry IDs of the runtime's stores, folders and messages.  They have the
// shape of PST entry IDs: 4 flag bytes, the store's 16-byte record key, then
// for a folder its 4-byte ID, for a message its folder's ID and its own (both
// little endian).  The flag bytes are not part of the identity.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "mapi/MapiDefs.h"

namespace tarnwick_runtime {

using RecordKey = std::array<uint8_t, 16>;

enum class EntryKind { Store, Folder, Message };

struct EntryRef {
  EntryKind kind;
  RecordKey recordKey;
  mapi::ULONG folderId = 0;
  mapi::ULONG messageId = 0;
};

// Folder IDs the runtime gives the folders it makes; fixture folders use 1 to 0x7FFFFFFF.
constexpr mapi::ULONG kRootFolderId = 0x80000001;
constexpr mapi::ULONG kIpmSubtreeId = 0x80000002;

// Flag byte 3 of the long-term entry IDs that hierarchy rows can carry.
constexpr uint8_t kLongTermFlag = 0x01;

std::string StoreEntryId(const RecordKey& key);
std::string FolderEntryId(const RecordKey& key, mapi::ULONG folderId, bool longTerm = false);
std::string MessageEntryId(const RecordKey& key, mapi::ULONG folderId, mapi::ULONG messageId);
std::optional<EntryRef> ParseEntryId(const uint8_t* bytes, size_t count);

// Same object: same shape and same bytes after the flags.
bool SameEntry(const uint8_t* a, size_t countA, const uint8_t* b, size_t countB);

}  // namespace tarnwick_runtime
