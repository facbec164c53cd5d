// The parser of a PST file's name-to-id map streams, on hand-made streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stores/PstNameMap.h"

namespace {

using namespace tarnwick_runtime;
using mapi::GUID;

constexpr GUID kAddress = {0x00062004, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kPublicStrings = {0x00020329, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kMapi = {0x00020328, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

void Put32(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }
void Put16(std::string& out, uint16_t value) { out.append(reinterpret_cast<const char*>(&value), 2); }

// One NAMEID record: key (LID or string offset), GUID index and kind, property index.
void Entry(std::string& out, uint32_t key, uint16_t guidIndex, bool isString, uint16_t index) {
  Put32(out, key);
  Put16(out, static_cast<uint16_t>(guidIndex << 1 | (isString ? 1 : 0)));
  Put16(out, index);
}

std::string Utf16Name(const std::u16string& name) {
  std::string out;
  Put32(out, static_cast<uint32_t>(name.size() * 2));
  out.append(reinterpret_cast<const char*>(name.data()), name.size() * 2);
  while (out.size() % 4) out += '\0';
  return out;
}

PropertyName Lid(const GUID& guid, mapi::LONG lid) {
  PropertyName name;
  name.guid = guid;
  name.kind = mapi::MNID_ID;
  name.lid = lid;
  return name;
}

PropertyName Named(const GUID& guid, const std::u16string& text) {
  PropertyName name;
  name.guid = guid;
  name.kind = mapi::MNID_STRING;
  name.name = text;
  return name;
}

TEST(PstNameMap, KeepsTheFileIdsOfLidsAndStringNames) {
  std::string guids(reinterpret_cast<const char*>(&kAddress), sizeof kAddress);
  std::string strings = Utf16Name(u"Keywords");
  std::string entries;
  Entry(entries, 0x8083, 3, false, 2);  // e-mail 1 -> 0x8002
  Entry(entries, 0x8005, 3, false, 0);  // File As -> 0x8000
  Entry(entries, 0, 2, true, 1);        // "Keywords" -> 0x8001
  Entry(entries, 0x0025, 1, false, 3);  // PS_MAPI -> 0x8003
  size_t skipped = 1;
  const auto parsed = ParsePstNameMap(entries, guids, strings, skipped);
  EXPECT_EQ(skipped, 0u);
  ASSERT_EQ(parsed.size(), 4u);
  EXPECT_EQ(parsed[0].id, 0x8000u);
  EXPECT_EQ(parsed[1].name.name, u"Keywords");

  NamedPropertyMap map;
  FillNamedPropertyMap(parsed, map);
  EXPECT_EQ(map.Find(Lid(kAddress, 0x8005)), 0x8000u);
  EXPECT_EQ(map.Find(Named(kPublicStrings, u"Keywords")), 0x8001u);
  EXPECT_EQ(map.Find(Lid(kAddress, 0x8083)), 0x8002u);
  EXPECT_EQ(map.Find(Lid(kMapi, 0x0025)), 0x8003u);
  EXPECT_FALSE(map.Find(Lid(kAddress, 0x8084)));
  // A name the file does not have gets the next free ID.
  EXPECT_EQ(map.FindOrCreate(Lid(kAddress, 0x8084)), 0x8004u);
}

TEST(PstNameMap, GapsAndRepeatsKeepLaterIdsInPlace) {
  std::string guids(reinterpret_cast<const char*>(&kAddress), sizeof kAddress);
  std::string entries;
  Entry(entries, 0x8005, 3, false, 0);
  Entry(entries, 0x8005, 3, false, 2);  // the same name again, at 0x8002
  Entry(entries, 0x8083, 3, false, 5);  // 0x8001, 0x8003 and 0x8004 unused
  size_t skipped = 0;
  NamedPropertyMap map;
  FillNamedPropertyMap(ParsePstNameMap(entries, guids, {}, skipped), map);
  EXPECT_EQ(map.Find(Lid(kAddress, 0x8005)), 0x8000u);
  EXPECT_EQ(map.Find(Lid(kAddress, 0x8083)), 0x8005u);
  EXPECT_EQ(map.Ids().size(), 6u);
  EXPECT_EQ(map.NameOf(0x8005)->lid, 0x8083);
}

TEST(PstNameMap, EntriesPointingOutsideTheStreamsAreSkipped) {
  std::string entries;
  Entry(entries, 0x8005, 7, false, 0);  // GUID index past the GUID stream
  Entry(entries, 400, 2, true, 1);      // string offset past the string stream
  Entry(entries, 0, 2, true, 2);        // length longer than the stream
  std::string strings;
  Put32(strings, 1000);
  entries += "abc";  // a torn last record
  size_t skipped = 0;
  EXPECT_TRUE(ParsePstNameMap(entries, {}, strings, skipped).empty());
  EXPECT_EQ(skipped, 3u);
}

}  // namespace
