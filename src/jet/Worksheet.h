// The cells of one new worksheet, kept in their record form as rows arrive,
// and the worksheet substream written from them: BOF, INDEX, settings,
// DIMENSIONS, row blocks of up to 32 rows (ROW records, cells, DBCELL),
// WINDOW2 and EOF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/Biff.h"

namespace jet::biff {

class TWorksheetCells {
 public:
  static constexpr uint32_t kMaxRows = 65536;     // of a BIFF8 worksheet

  explicit TWorksheetCells(uint16_t columnCount) : FColumnCount(columnCount) {}

  // Starts the next row (the first is row 0).  At most kMaxRows rows.
  void BeginRow();
  // Cells of the current row, in increasing column order.
  void Text(uint16_t column, uint32_t sstIndex, uint16_t xf);
  void Number(uint16_t column, double value, uint16_t xf);
  void Boolean(uint16_t column, bool value, uint16_t xf);

  uint32_t RowCount() const { return static_cast<uint32_t>(FRows.size()); }
  uint16_t ColumnCount() const { return FColumnCount; }

  // Writes the substream; its BOF lands at sink.Position().
  void Write(ByteSink& sink, bool selected) const;

 private:
  struct RowInfo {
    uint32_t cellStart;    // offset into FCells
    uint16_t firstColumn;  // of a cell
    uint16_t endColumn;    // last column with a cell + 1; 0 when the row has none
  };
  struct Block {
    uint32_t firstRow, endRow;  // rows [firstRow, endRow) that have cells
    uint32_t cellBytes;
  };

  void AddCell(uint16_t id, uint16_t column, uint16_t xf, const std::string& value);
  uint32_t CellEnd(uint32_t row) const;
  std::vector<Block> Blocks() const;
  void WriteBlock(ByteSink& sink, const Block& block) const;

  uint16_t FColumnCount;
  std::vector<RowInfo> FRows;
  std::string FCells;
};

}  // namespace jet::biff
