/*
 * Builds a workbook's shared string table for writing. LoadExisting walks an existing SST and its
 * CONTINUE records only to check and count them, and keeps views into them. Add stores each new
 * text once, in its record form, in an arena found through an open-addressing hash of arena
 * indexes. Write copies the old records byte for byte with new counts, appends the new strings in
 * records split at the size limit, and ends with an EXTSST index of where each bucket's first
 * string lies. LoadExisting must run before any Add, because it resets the use count and Add's
 * indexes are offset by the old string count.
 */
#include "jet/SharedStrings.h"

#include <algorithm>

#include "platform/Charset.h"

namespace jet::biff {
namespace {

// Bits of the flags byte that follows cch: 16-bit characters, an extension block with a 4-byte
// size, and rich-text runs with a 2-byte run count.
constexpr uint8_t kHighByte = 0x01;
constexpr uint8_t kExtString = 0x04;
constexpr uint8_t kRichString = 0x08;
constexpr size_t kStringHeader = 3;        // cch and flags
constexpr size_t kSstCounts = 8;           // cstTotal and cstUnique
constexpr uint32_t kMinBucket = 8;
constexpr uint32_t kMaxBuckets = 128;

// Strings per EXTSST bucket: at least 8, and large enough that there are at most about 128
// buckets. For example, 1000 unique strings give max(8, 1127/128 = 8) = 8, and 5000 give 5127/128
// = 40, which makes 125 buckets.
uint32_t BucketSize(uint32_t uniqueCount) {
  return std::max(kMinBucket, (uniqueCount + kMaxBuckets - 1) / kMaxBuckets);
}

// Walks the strings of an existing table across its records: character
// arrays that go on in the next record start there with a new flags byte;
// other parts go on without one.
class OldStringWalker {
 public:
  // Holds the record list by reference. It starts past the two counts at the head of the first
  // record.
  explicit OldStringWalker(const std::vector<std::string_view>& records) : FRecords(records) {}

  // Skips one string and returns where it began.
  std::pair<uint32_t, uint32_t> Next() {
    // A string that starts exactly at a record's end begins in the next record with no extra flags
    // byte, so the start is taken after the move.
    if (FOffset == Current().size()) NextRecord();
    const std::pair<uint32_t, uint32_t> start{FRecord, static_cast<uint32_t>(FOffset)};
    const uint16_t chars = static_cast<uint16_t>(Byte() | Byte() << 8);
    const uint8_t flags = Byte();
    uint32_t runs = 0, extSize = 0;
    if (flags & kRichString) runs = static_cast<uint32_t>(Byte() | Byte() << 8);
    // The extension size is read little-endian, one byte at a time, so it may cross a record
    // boundary.
    if (flags & kExtString) for (int i = 0; i < 4; ++i) extSize |= static_cast<uint32_t>(Byte()) << (8 * i);
    SkipChars(chars, (flags & kHighByte) != 0);
    // Rich runs are 4 bytes each. Runs and the extension block go on across records without a new
    // flags byte.
    Skip(4ull * runs + extSize);
    return start;
  }

 private:
  std::string_view Current() const { return FRecords[FRecord]; }

  void NextRecord() {
    // Reached when the declared string count needs more bytes than the records hold.
    if (FRecord + 1 >= FRecords.size()) ThrowDamaged(u"the shared string table ends inside a string");
    ++FRecord;
    FOffset = 0;
  }

  uint8_t Byte() {
    if (FOffset == Current().size()) NextRecord();
    return static_cast<uint8_t>(Current()[FOffset++]);
  }

  void Skip(uint64_t bytes) {
    while (bytes > 0) {
      if (FOffset == Current().size()) NextRecord();
      const uint64_t step = std::min<uint64_t>(bytes, Current().size() - FOffset);
      FOffset += static_cast<size_t>(step);
      bytes -= step;
    }
  }

  // At a record boundary inside the characters, the next record's first byte is a new flags byte
  // whose high-byte bit sets the width from there on. A string begun with 1-byte characters can go
  // on with 2-byte ones.
  void SkipChars(uint32_t chars, bool highByte) {
    while (chars > 0) {
      if (FOffset == Current().size()) {
        NextRecord();
        highByte = (Byte() & kHighByte) != 0;
      }
      const size_t width = highByte ? 2 : 1;
      const size_t fit = (Current().size() - FOffset) / width;
      // Only one byte is left for a 2-byte character.
      if (fit == 0) ThrowDamaged(u"a character is split between two records");
      const size_t step = std::min<size_t>(chars, fit);
      FOffset += step * width;
      chars -= static_cast<uint32_t>(step);
    }
  }

  const std::vector<std::string_view>& FRecords;
  uint32_t FRecord = 0;
  size_t FOffset = kSstCounts;
};

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// Record form of a new string: 16-bit cch, flags, then 1 or 2 bytes per character. Add has already
// cut the text to kMaxChars, so cch fits in 16 bits.
std::string Encode(std::u16string_view text) {
  const bool compressed = IsCompressible(text);
  ByteWriter out;
  out.U16(static_cast<uint16_t>(text.size()));
  out.U8(compressed ? 0 : kHighByte);
  out.Chars(text, compressed);
  return out.Take();
}

// Reads back only cch and the high-byte bit, since Encode never sets the rich or extension bits.
// For example, cch 5 with 16-bit characters gives 3 + 10 = 13 bytes.
size_t EncodedSize(std::string_view at) {
  const size_t chars = static_cast<uint8_t>(at[0]) | static_cast<uint8_t>(at[1]) << 8;
  return kStringHeader + chars * ((static_cast<uint8_t>(at[2]) & kHighByte) ? 2 : 1);
}

}  // namespace

// Splits the table into records of at most kMaxRecordData bytes and notes
// where every bucket's first string lands.
class TSharedStrings::RecordWriter {
 public:
  explicit RecordWriter(ByteSink& sink) : FSink(sink) {}

  // Flushes the pending record first. An id of 0 means no record is open.
  void Begin(uint16_t id) {
    Flush();
    FId = id;
  }
  size_t Room() const { return kMaxRecordData - FData.size(); }
  void Put(std::string_view bytes) { FData.append(bytes); }
  bool Empty() const { return FData.empty(); }

  // Absolute position and offset within its record (header included) of the
  // next byte.
  std::pair<uint32_t, uint16_t> Here() const {
    return {static_cast<uint32_t>(FSink.Position() + kRecordHeaderSize + FData.size()),
            static_cast<uint16_t>(kRecordHeaderSize + FData.size())};
  }

  void Flush() {
    if (FId == 0) return;
    FSink.Write(Record(FId, FData));
    FData.clear();
    FId = 0;
  }

 private:
  ByteSink& FSink;
  uint16_t FId = 0;
  std::string FData;
};

// Walking all FOldCount strings throws when the records do not hold that many. The start positions
// it finds are discarded here and found again in Write.
void TSharedStrings::LoadExisting(std::vector<std::string_view> records) {
  if (records.empty() || records[0].size() < kSstCounts) ThrowDamaged(u"the shared string table is too short");
  const ByteReader counts(records[0]);
  FOldRecords = std::move(records);
  FOldTotal = counts.U32(0);
  FOldCount = counts.U32(4);
  OldStringWalker walker(FOldRecords);
  for (uint32_t i = 0; i < FOldCount; ++i) walker.Next();
  FTotal = FOldTotal;
}

// Counts every use, duplicates included. Texts are shared only among new strings: a text equal to
// an old string gets a new index.
uint32_t TSharedStrings::Add(std::u16string_view text) {
  ++FTotal;
  const std::string encoded = Encode(platform::CutUtf16(text, kMaxChars));
  // Keeps the table at most half full, so the probe below always finds an empty slot. With 1024
  // slots, the table grows when the 513th string is added.
  if (FSlots.empty() || (FOffsets.size() + 1) * 2 > FSlots.size()) Grow();
  const size_t mask = FSlots.size() - 1;
  for (size_t slot = Fnv1a(encoded) & mask;; slot = (slot + 1) & mask) {
    if (FSlots[slot] == 0) {
      FOffsets.push_back(static_cast<uint32_t>(FArena.size()));
      FArena += encoded;
      // Slots hold the index plus 1, so that 0 can mark an empty slot.
      FSlots[slot] = static_cast<uint32_t>(FOffsets.size());
      return FOldCount + static_cast<uint32_t>(FOffsets.size() - 1);
    }
    const uint32_t index = FSlots[slot] - 1;
    // The encoded bytes are compared in full, because different texts can land on the same hash
    // slot.
    if (EncodedAt(FOffsets[index]) == encoded) return FOldCount + index;
  }
}

std::string_view TSharedStrings::EncodedAt(uint32_t offset) const {
  const std::string_view rest = std::string_view(FArena).substr(offset);
  return rest.substr(0, EncodedSize(rest));
}

// Slot counts are 1024 times a power of two, so the mask of size minus 1 selects a slot. Entries
// are rehashed from the arena.
void TSharedStrings::Grow() {
  std::vector<uint32_t> slots(std::max<size_t>(1024, FSlots.size() * 2), 0);
  const size_t mask = slots.size() - 1;
  for (uint32_t index = 0; index < FOffsets.size(); ++index) {
    size_t slot = Fnv1a(EncodedAt(FOffsets[index])) & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = index + 1;
  }
  FSlots = std::move(slots);
}

void TSharedStrings::Write(ByteSink& sink) const {
  const uint32_t unique = UniqueCount();
  const uint32_t bucket = BucketSize(unique);
  ByteWriter extSst;
  extSst.U16(static_cast<uint16_t>(bucket));
  auto addBucket = [&extSst](uint32_t position, uint16_t offsetInRecord) {
    extSst.U32(position);
    extSst.U16(offsetInRecord);
    extSst.U16(0);
  };

  ByteWriter counts;
  counts.U32(FTotal);
  counts.U32(unique);
  RecordWriter out(sink);

  // The existing records as they were, with the new counts.
  std::vector<uint64_t> recordStarts;
  // Each record's start in the sink is noted so that old string offsets can become absolute
  // positions for EXTSST.
  for (size_t r = 0; r < FOldRecords.size(); ++r) {
    recordStarts.push_back(sink.Position());
    if (r == 0) {
      out.Begin(kSst);
      out.Put(counts.Data());
      out.Put(FOldRecords[0].substr(kSstCounts));
    } else {
      out.Begin(kContinue);
      out.Put(FOldRecords[r]);
    }
    out.Flush();
  }
  OldStringWalker walker(FOldRecords);
  for (uint32_t i = 0; i < FOldCount; ++i) {
    const auto [record, offset] = walker.Next();
    // One entry per bucket: strings 0, bucket, 2*bucket, and so on. Offsets count the record
    // header.
    if (i % bucket == 0)
      addBucket(static_cast<uint32_t>(recordStarts[record] + kRecordHeaderSize + offset),
                static_cast<uint16_t>(kRecordHeaderSize + offset));
  }

  // New strings: a string's header stays in one record; its characters may go
  // on in the next, which then starts with the flags byte again.
  if (FOldRecords.empty()) {
    out.Begin(kSst);
    out.Put(counts.Data());
  } else if (!FOffsets.empty()) {
    out.Begin(kContinue);
  }
  for (uint32_t index = 0; index < FOffsets.size(); ++index) {
    const std::string_view encoded = EncodedAt(FOffsets[index]);
    const uint8_t flags = static_cast<uint8_t>(encoded[2]);
    const size_t width = (flags & kHighByte) ? 2 : 1;
    // A string's header and at least one character must share a record. Otherwise the string
    // starts in a new CONTINUE record.
    if (out.Room() < kStringHeader + width) out.Begin(kContinue);
    // Taken after the possible Begin, so the entry points where the string actually lands.
    if ((FOldCount + index) % bucket == 0) addBucket(out.Here().first, out.Here().second);
    out.Put(encoded.substr(0, kStringHeader));
    std::string_view chars = encoded.substr(kStringHeader);
    while (!chars.empty()) {
      // Rounded down to whole characters, so a 2-byte character never splits. For example, 7 bytes
      // of room and width 2 give 6.
      const size_t fit = out.Room() / width * width;
      if (fit == 0) {
        out.Begin(kContinue);
        // The continuing record restates the flags byte, as OldStringWalker expects when it reads.
        out.Put(std::string_view(reinterpret_cast<const char*>(&flags), 1));
        continue;
      }
      out.Put(chars.substr(0, fit));
      chars.remove_prefix(std::min(fit, chars.size()));
    }
  }
  out.Flush();
  sink.Write(Record(kExtSst, extSst.Data()));
}

}  // namespace jet::biff
