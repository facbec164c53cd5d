/*
 * Turns the three binary streams of a PST name-to-ID map into (ID, name) pairs sorted by ID, then
 * loads them into a NamedPropertyMap so that each name keeps the ID the file gave it.
 * ParsePstNameMap takes each name's property set from two built-in sets or the GUID stream, and
 * its name from a LID or a length-prefixed UTF-16 string; it counts every entry it cannot resolve.
 * FillNamedPropertyMap needs that sorted output, because it walks IDs upward from kFirstId.
 */
#include "stores/PstNameMap.h"

#include <algorithm>
#include <cstring>

namespace tarnwick_runtime {

using namespace mapi;

namespace {

// {00020328-0000-0000-C000-000000000046}
constexpr GUID kPsMapi = {0x00020328, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00020329-0000-0000-C000-000000000046}
constexpr GUID kPsPublicStrings = {0x00020329, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Property set of the placeholders for IDs the file does not name.
constexpr GUID kPlaceholderSet = {0x6A0B8E2C, 0x51D4, 0x4C7A, {0x9E, 0x13, 0x2B, 0x7F, 0x40, 0xD5, 0x8C, 0x61}};

// Reads four bytes at `at` with no bounds check; callers keep at + 4 inside the string, through
// the loop condition and the string-stream checks.
uint32_t U32(const std::string& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;  // the file is little endian, like the hosts we run on
}

uint16_t U16(const std::string& bytes, size_t at) {
  uint16_t value;
  std::memcpy(&value, bytes.data() + at, 2);
  return value;
}

}  // namespace

std::vector<PstNamedEntry> ParsePstNameMap(const std::string& entryStream, const std::string& guidStream,
                                           const std::string& stringStream, size_t& skipped) {
  std::vector<PstNamedEntry> entries;
  skipped = 0;
  // Each entry is 8 bytes: a 32-bit key (a LID or a string-stream offset), a 16-bit word whose low
  // bit marks a string name and whose upper bits pick the GUID, and a 16-bit property index. A
  // tail shorter than 8 bytes is ignored.
  for (size_t at = 0; at + 8 <= entryStream.size(); at += 8) {
    const uint32_t key = U32(entryStream, at);
    const uint16_t guidAndKind = U16(entryStream, at + 4);
    const uint16_t index = U16(entryStream, at + 6);
    PstNamedEntry entry;
    entry.id = NamedPropertyMap::kFirstId + index;
    if (entry.id > NamedPropertyMap::kLastId) {
      ++skipped;
      continue;
    }
    // Indexes from 3 up address 16-byte slots of the GUID stream: index 3 is bytes 0–15 and index
    // 4 is bytes 16–31. Index 0, or a slot past the stream's end, is skipped.
    const unsigned guidIndex = guidAndKind >> 1;
    if (guidIndex == 1) entry.name.guid = kPsMapi;
    else if (guidIndex == 2) entry.name.guid = kPsPublicStrings;
    else if (guidIndex >= 3 && (guidIndex - 3 + 1) * sizeof(GUID) <= guidStream.size())
      std::memcpy(&entry.name.guid, guidStream.data() + (guidIndex - 3) * sizeof(GUID), sizeof(GUID));
    else {
      ++skipped;
      continue;
    }
    if (guidAndKind & 1) {
      // A string name: its byte count, then UTF-16LE, at `key` in the string stream.
      if (static_cast<size_t>(key) + 4 > stringStream.size()) {
        ++skipped;
        continue;
      }
      const uint32_t length = U32(stringStream, key);
      // The length counts bytes and must be even for UTF-16. size - key - 4 cannot underflow,
      // because the check above ensured key + 4 <= size.
      if (length % 2 || length > stringStream.size() - key - 4) {
        ++skipped;
        continue;
      }
      entry.name.kind = MNID_STRING;
      entry.name.name.resize(length / 2);
      std::memcpy(entry.name.name.data(), stringStream.data() + key + 4, length);
      while (!entry.name.name.empty() && entry.name.name.back() == u'\0') entry.name.name.pop_back();
    } else {
      entry.name.kind = MNID_ID;
      entry.name.lid = static_cast<LONG>(key);
    }
    entries.push_back(std::move(entry));
  }
  // stable_sort keeps entries with equal IDs in stream order, so FillNamedPropertyMap's first-wins
  // rule picks the one the file lists first.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PstNamedEntry& a, const PstNamedEntry& b) { return a.id < b.id; });
  return entries;
}

void FillNamedPropertyMap(const std::vector<PstNamedEntry>& entries, NamedPropertyMap& map) {
  auto placeholder = [](ULONG id) {
    PropertyName name;
    name.guid = kPlaceholderSet;
    name.kind = MNID_ID;
    name.lid = static_cast<LONG>(id);
    return name;
  };
  ULONG next = NamedPropertyMap::kFirstId;
  for (const PstNamedEntry& entry : entries) {
    if (entry.id < next) continue;  // the same ID twice: the first one counts
    // For example, entries with IDs kFirstId and kFirstId + 2 give kFirstId + 1 a placeholder
    // whose LID is that ID. Any result other than `next` means the map can no longer mirror the
    // file's IDs, so filling stops for all later entries.
    while (next < entry.id) {
      if (map.FindOrCreate(placeholder(next)) != next) return;
      ++next;
    }
    // The loop expects a name not yet in the map to come back as `next`.
    std::optional<ULONG> given = map.FindOrCreate(entry.name);
    // A name the file gives two IDs keeps the first; the second becomes a placeholder.
    if (given != next && map.FindOrCreate(placeholder(next)) != next) return;
    ++next;
  }
}

}  // namespace tarnwick_runtime
