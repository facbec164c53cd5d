/*
 * Keeps a two-way map between named properties and property IDs starting at 0x8000. A byte-string
 * key built from the GUID, the kind and the LID or UTF-8 name indexes ids_, and names_ holds the
 * names in ID order, so an ID maps back by subtracting kFirstId. Every member locks the mutex. It
 * also parses GUID text with or without braces.
 */
#include "NamedProps.h"

#include <cstring>

#include "platform/Charset.h"

namespace tarnwick_runtime {

using namespace mapi;

NamedPropertyMap::NamedPropertyMap(const NamedPropertyMap& other) {
  // Only the source is locked, because the object under construction cannot be seen by other
  // threads yet.
  std::lock_guard<std::mutex> guard(other.lock_);
  ids_ = other.ids_;
  names_ = other.names_;
}

std::string NamedPropertyMap::Key(const PropertyName& name) {
  // Raw GUID bytes come first, then the kind's low byte, so a numeric and a string name under the
  // same GUID get different keys.
  std::string key(reinterpret_cast<const char*>(&name.guid), sizeof(GUID));
  key += static_cast<char>(name.kind);
  if (name.kind == MNID_ID) key.append(reinterpret_cast<const char*>(&name.lid), sizeof(name.lid));
  else key += platform::Utf16ToUtf8(name.name);
  return key;
}

std::optional<ULONG> NamedPropertyMap::Find(const PropertyName& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = ids_.find(Key(name));
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

std::optional<ULONG> NamedPropertyMap::FindOrCreate(const PropertyName& name) {
  std::lock_guard<std::mutex> guard(lock_);
  std::string key = Key(name);
  auto it = ids_.find(key);
  if (it != ids_.end()) return it->second;
  // IDs are handed out densely, so the third new name gets 0x8002. The map is full after 0x7FFF
  // names, and a refused name leaves both containers unchanged.
  const ULONG id = kFirstId + static_cast<ULONG>(names_.size());
  if (id > kLastId) return std::nullopt;
  ids_.emplace(std::move(key), id);
  names_.push_back(name);
  return id;
}

std::optional<PropertyName> NamedPropertyMap::NameOf(ULONG id) const {
  std::lock_guard<std::mutex> guard(lock_);
  // The lower bound is checked first, so the unsigned subtraction cannot wrap.
  if (id < kFirstId || id - kFirstId >= names_.size()) return std::nullopt;
  return names_[id - kFirstId];
}

std::vector<ULONG> NamedPropertyMap::Ids() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<ULONG> ids;
  // IDs are always contiguous from kFirstId, so the list is rebuilt from the count alone.
  for (size_t k = 0; k < names_.size(); ++k) ids.push_back(kFirstId + static_cast<ULONG>(k));
  return ids;
}

namespace {

bool HexValue(char c, uint8_t& value) {
  if (c >= '0' && c <= '9') value = static_cast<uint8_t>(c - '0');
  else if (c >= 'a' && c <= 'f') value = static_cast<uint8_t>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') value = static_cast<uint8_t>(c - 'A' + 10);
  else return false;
  return true;
}

bool ParseHexBytes(std::string_view text, uint8_t* out, size_t count) {
  if (text.size() != count * 2) return false;
  for (size_t k = 0; k < count; ++k) {
    uint8_t high, low;
    if (!HexValue(text[2 * k], high) || !HexValue(text[2 * k + 1], low)) return false;
    // The first character is the high nibble, so "4f" or "4F" gives 0x4F.
    out[k] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

}  // namespace

bool ParseGuid(std::string_view text, GUID& guid) {
  // Braces are stripped only when both are present on a 38-character string; the dashes must then
  // sit at 8, 13, 18 and 23.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    return false;
  uint8_t d1[4], d2[2], d3[2];
  if (!ParseHexBytes(text.substr(0, 8), d1, 4) || !ParseHexBytes(text.substr(9, 4), d2, 2) ||
      !ParseHexBytes(text.substr(14, 4), d3, 2) || !ParseHexBytes(text.substr(19, 4), guid.Data4, 2) ||
      !ParseHexBytes(text.substr(24, 12), guid.Data4 + 2, 6))
    return false;
  // The first three fields are read most significant byte first, so "12345678" yields Data1
  // 0x12345678 on any host. Data4 keeps the text's byte order.
  guid.Data1 = uint32_t{d1[0]} << 24 | uint32_t{d1[1]} << 16 | uint32_t{d1[2]} << 8 | d1[3];
  guid.Data2 = static_cast<uint16_t>(d2[0] << 8 | d2[1]);
  guid.Data3 = static_cast<uint16_t>(d3[0] << 8 | d3[1]);
  return true;
}

}  // namespace tarnwick_runtime
