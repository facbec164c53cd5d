// An independent check of the positions inside a written Workbook stream that
// xlrd does not look at but Excel uses: BOUNDSHEET offsets to BOF records,
// INDEX entries to DBCELL records, DBCELL offsets to ROW records and to the
// first cell of each row, and EXTSST entries to the starts of strings.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jet/CompoundFile.h"
#include "platform/Charset.h"

namespace jet::testing {

inline std::string WorkbookStreamOf(const std::string& path) {
  CompoundEntry root = ReadCompoundFile(platform::Utf8ToUtf16(path));
  CompoundEntry* stream = FindStream(root, "Workbook");
  return stream ? stream->data : std::string();
}

class BiffChecker {
 public:
  explicit BiffChecker(std::string stream) : FStream(std::move(stream)) {}

  uint16_t U16(size_t at) const {
    if (at + 2 > FStream.size()) throw std::out_of_range("read past the stream");
    return static_cast<uint16_t>(static_cast<uint8_t>(FStream[at]) | static_cast<uint8_t>(FStream[at + 1]) << 8);
  }
  uint32_t U32(size_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }
  uint16_t IdAt(size_t at) const { return U16(at); }
  size_t NextRecord(size_t at) const { return at + 4 + U16(at + 2); }

  // Other writers fill DBCELL's row offsets in their own ways, so those are
  // checked from sheet firstOwnSheet on.
  void CheckAll(size_t firstOwnSheet = 0) {
    std::vector<uint32_t> sheets;
    std::vector<size_t> sstRecords;
    size_t extSst = 0;
    size_t at = 0;
    for (; IdAt(at) != 0x000A; at = NextRecord(at)) {
      if (IdAt(at) == 0x0085) sheets.push_back(U32(at + 4));
      if (IdAt(at) == 0x00FC) sstRecords = {at};
      else if (IdAt(at) == 0x003C && !sstRecords.empty() && NextRecord(sstRecords.back()) == at) sstRecords.push_back(at);
      if (IdAt(at) == 0x00FF) extSst = at;
    }
    for (size_t i = 0; i < sheets.size(); ++i) CheckSheet(sheets[i], i >= firstOwnSheet);
    if (!sstRecords.empty()) CheckExtSst(sstRecords, extSst);
  }

 private:
  void CheckSheet(uint32_t bof, bool checkCells) {
    ASSERT_EQ(IdAt(bof), 0x0809) << "BOUNDSHEET offset " << bof;
    const size_t index = NextRecord(bof);
    if (IdAt(index) != 0x020B) return;  // a sheet without INDEX
    const size_t size = U16(index + 2);
    if (U32(index + 4 + 12) != 0) {
      EXPECT_EQ(IdAt(U32(index + 4 + 12)), 0x0055) << "INDEX to DEFCOLWIDTH";
    }
    for (size_t entry = 16; entry + 4 <= size; entry += 4) {
      const uint32_t dbCell = U32(index + 4 + entry);
      ASSERT_EQ(IdAt(dbCell), 0x00D7) << "INDEX entry " << entry;
      const size_t firstRow = dbCell - U32(dbCell + 4);
      ASSERT_EQ(IdAt(firstRow), 0x0208) << "DBCELL to its first ROW";
      if (!checkCells) continue;
      const size_t offsets = (U16(dbCell + 2) - 4) / 2;
      size_t cell = NextRecord(firstRow);
      size_t row = firstRow;
      for (size_t i = 0; i < offsets; ++i, row = NextRecord(row)) {
        cell += U16(dbCell + 8 + 2 * i);
        ASSERT_EQ(IdAt(row), 0x0208);
        const uint16_t id = IdAt(cell);
        EXPECT_TRUE(id == 0x00FD || id == 0x0203 || id == 0x0205 || id == 0x027E || id == 0x0201) << std::hex << id;
        EXPECT_EQ(U16(cell + 4), U16(row + 4)) << "first cell of row " << U16(row + 4);
      }
    }
  }

  // Walks the strings as the format lays them out and compares every
  // bucket's first string with its EXTSST entry.
  void CheckExtSst(const std::vector<size_t>& records, size_t extSst) {
    ASSERT_NE(extSst, 0u) << "EXTSST missing";
    const uint32_t unique = U32(records[0] + 8);
    size_t record = 0, at = records[0] + 12;
    auto end = [&] { return records[record] + 4 + U16(records[record] + 2); };
    auto next = [&] {
      ++record;
      ASSERT_LT(record, records.size());
      at = records[record] + 4;
    };
    const uint16_t bucket = U16(extSst + 4);
    ASSERT_GT(bucket, 0);
    for (uint32_t i = 0; i < unique; ++i) {
      if (at == end()) next();
      if (i % bucket == 0) {
        const size_t entry = extSst + 6 + 8 * (i / bucket);
        EXPECT_EQ(U32(entry), at) << "EXTSST entry of string " << i;
        EXPECT_EQ(U16(entry + 4), at - records[record]) << "offset in record of string " << i;
      }
      const uint16_t chars = U16(at);
      const uint8_t flags = static_cast<uint8_t>(FStream[at + 2]);
      at += 3;
      size_t tail = 0;
      if (flags & 0x08) tail += 4u * U16(at), at += 2;
      if (flags & 0x04) tail += U32(at), at += 4;
      bool wide = flags & 1;
      for (uint32_t left = chars; left > 0;) {
        if (at == end()) {
          next();
          wide = FStream[at++] & 1;
        }
        const size_t width = wide ? 2 : 1;
        const size_t step = std::min<size_t>(left, (end() - at) / width);
        ASSERT_GT(step, 0u);
        at += step * width;
        left -= static_cast<uint32_t>(step);
      }
      while (tail > 0) {
        if (at == end()) next();
        const size_t step = std::min(tail, end() - at);
        at += step;
        tail -= step;
      }
    }
  }

  std::string FStream;
};

}  // namespace jet::testing
