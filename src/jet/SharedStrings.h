// The shared string table of a workbook (SST, its CONTINUE records and the
// EXTSST index).  An existing table is kept byte for byte, only its counts
// change; new strings follow it in new CONTINUE records.  New strings are held
// in their record form, once each, so the table costs about its own size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/Biff.h"

namespace jet::biff {

class TSharedStrings {
 public:
  // The SST record data and the data of the CONTINUE records after it, from
  // an existing workbook (views into bytes that outlive this object).
  // Throws when the strings do not hold together.
  void LoadExisting(std::vector<std::string_view> records);

  // The index of the text (an equal new text is stored once); counts one use.
  uint32_t Add(std::u16string_view text);

  uint32_t UniqueCount() const { return FOldCount + static_cast<uint32_t>(FOffsets.size()); }
  uint32_t TotalCount() const { return FTotal; }

  // Writes SST, CONTINUE and EXTSST records.
  void Write(ByteSink& sink) const;

  // The longest text a cell holds; longer ones are cut.
  static constexpr size_t kMaxChars = 32767;

 private:
  class RecordWriter;

  std::string_view EncodedAt(uint32_t offset) const;
  void Grow();

  // Existing table.
  std::vector<std::string_view> FOldRecords;
  uint32_t FOldCount = 0;
  uint32_t FOldTotal = 0;

  // New strings, each as cch, flags and characters.
  std::string FArena;
  std::vector<uint32_t> FOffsets;
  std::vector<uint32_t> FSlots;  // open addressing: index + 1, 0 empty
  uint32_t FTotal = 0;
};

}  // namespace jet::biff
