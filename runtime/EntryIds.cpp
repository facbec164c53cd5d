/*
 * Builds and parses the runtime's entry IDs as byte strings. A store ID is four zero flag bytes
 * followed by the 16-byte record key. A folder ID appends its folder ID, and a message ID appends
 * the folder ID and then the message ID, each as four little-endian bytes. ParseEntryId tells the
 * three kinds apart by length alone, and SameEntry compares two IDs while skipping the flag bytes.
 */
#include "EntryIds.h"

#include <cstring>

namespace tarnwick_runtime {

using mapi::ULONG;

namespace {

// The lengths work out to store 20, folder 24 and message 28 bytes, and ParseEntryId accepts no
// other length.
constexpr size_t kFlagBytes = 4;
constexpr size_t kStoreSize = kFlagBytes + 16;
constexpr size_t kFolderSize = kStoreSize + 4;
constexpr size_t kMessageSize = kFolderSize + 4;

void AppendLittleEndian(std::string& out, ULONG value) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

ULONG ReadLittleEndian(const uint8_t* bytes) {
  return ULONG{bytes[0]} | ULONG{bytes[1]} << 8 | ULONG{bytes[2]} << 16 | ULONG{bytes[3]} << 24;
}

}  // namespace

std::string StoreEntryId(const RecordKey& key) {
  std::string id(kFlagBytes, '\0');
  id.append(reinterpret_cast<const char*>(key.data()), key.size());
  return id;
}

std::string FolderEntryId(const RecordKey& key, ULONG folderId, bool longTerm) {
  std::string id = StoreEntryId(key);
  // Only flag byte 3 is ever set, and only for folder IDs; MessageEntryId always builds on the
  // short-term form.
  if (longTerm) id[3] = static_cast<char>(kLongTermFlag);
  AppendLittleEndian(id, folderId);
  return id;
}

std::string MessageEntryId(const RecordKey& key, ULONG folderId, ULONG messageId) {
  std::string id = FolderEntryId(key, folderId);
  AppendLittleEndian(id, messageId);
  return id;
}

std::optional<EntryRef> ParseEntryId(const uint8_t* bytes, size_t count) {
  if (!bytes) return std::nullopt;
  EntryRef ref{};
  switch (count) {
    case kStoreSize: ref.kind = EntryKind::Store; break;
    case kFolderSize: ref.kind = EntryKind::Folder; break;
    case kMessageSize: ref.kind = EntryKind::Message; break;
    default: return std::nullopt;
  }
  // Bytes 0 to 3 are skipped, so a long-term folder ID parses to the same EntryRef as the
  // short-term one.
  std::memcpy(ref.recordKey.data(), bytes + kFlagBytes, ref.recordKey.size());
  // For a 28-byte ID, folderId comes from bytes 20 to 23 and messageId from bytes 24 to 27.
  if (count >= kFolderSize) ref.folderId = ReadLittleEndian(bytes + kStoreSize);
  if (count >= kMessageSize) ref.messageId = ReadLittleEndian(bytes + kFolderSize);
  return ref;
}

bool SameEntry(const uint8_t* a, size_t countA, const uint8_t* b, size_t countB) {
  if (!a || !b || countA != countB) return false;
  // IDs shorter than a store ID have no flag bytes to skip, so they are compared whole, and two
  // empty IDs never match.
  if (countA < kStoreSize) return countA > 0 && std::memcmp(a, b, countA) == 0;
  return std::memcmp(a + kFlagBytes, b + kFlagBytes, countA - kFlagBytes) == 0;
}

}  // namespace tarnwick_runtime
