/*
 * Builds a BIFF8 worksheet substream in memory. Each cell is stored as a complete record in FCells
 * with its row number already set, and FRows records where each row's cells start and which
 * columns they span. BeginRow must come before a row's cells, and those cells must arrive in
 * increasing column order. Write groups the rows into blocks of up to 32 and works out in advance
 * the stream offsets of DEFCOLWIDTH and of each DBCELL for the INDEX record. It then writes the
 * records in exactly that order, so the offsets it computed come out true.
 */
#include "jet/Worksheet.h"

#include <algorithm>
#include <stdexcept>

namespace jet::biff {
namespace {

// Rows per block; each block ends in one DBCELL.
constexpr uint32_t kRowsPerBlock = 32;
// A ROW record: header plus the 16 bytes RowRecord writes.
constexpr size_t kRowRecordSize = kRecordHeaderSize + 16;
constexpr uint16_t kDefaultRowHeight = 0x00FF;  // twips
constexpr uint16_t kDefaultCellXf = 15;
constexpr uint16_t kWindowFlags = 0x00B6;       // grid, headers, zeros, outline symbols
constexpr uint16_t kWindowSelected = 0x0600;    // selected and shown

std::string U16Data(uint16_t value) {
  ByteWriter out;
  out.U16(value);
  return out.Take();
}

std::string BofRecord() {
  ByteWriter out;
  out.U16(kBiff8Version);
  out.U16(kWorksheetSubstream);
  out.U16(0x0DBB);  // build
  out.U16(0x07CC);  // year
  out.U32(0);
  out.U32(0x00000006);
  return Record(kBof, out.Data());
}

// The calculation, print and view settings of a plain worksheet.
std::string SettingsRecords() {
  ByteWriter delta, guts, rowHeight;
  delta.Double(0.001);
  guts.Zeros(8);
  rowHeight.U16(0);
  rowHeight.U16(kDefaultRowHeight);
  return Record(kCalcMode, U16Data(1)) + Record(kCalcCount, U16Data(100)) + Record(kRefMode, U16Data(1)) +
         Record(kIteration, U16Data(0)) + Record(kDelta, delta.Data()) + Record(kSaveRecalc, U16Data(1)) +
         Record(kPrintHeaders, U16Data(0)) + Record(kPrintGridLines, U16Data(0)) + Record(kGridSet, U16Data(1)) +
         Record(kGuts, guts.Data()) + Record(kDefaultRowHeight, rowHeight.Data()) +
         Record(kWsBool, U16Data(0x04C1));
}

std::string RowRecord(uint32_t row, uint16_t firstColumn, uint16_t endColumn) {
  ByteWriter out;
  // Rows stay below kMaxRows, so the row number fits 16 bits.
  out.U16(static_cast<uint16_t>(row));
  out.U16(firstColumn);
  out.U16(endColumn);
  out.U16(kDefaultRowHeight);
  out.U32(0);
  out.U16(0x0100);  // a flag that is always set
  out.U16(kDefaultCellXf);
  return Record(kRow, out.Data());
}

}  // namespace

void TWorksheetCells::BeginRow() {
  // A new row has no cells (endColumn 0) yet, and its cells will start at the current end of
  // FCells.
  if (FRows.size() >= kMaxRows) throw std::logic_error("a worksheet holds at most 65536 rows");
  FRows.push_back({static_cast<uint32_t>(FCells.size()), 0, 0});
}

void TWorksheetCells::AddCell(uint16_t id, uint16_t column, uint16_t xf, const std::string& value) {
  RowInfo& row = FRows.back();
  // The first cell of a row sets firstColumn; endColumn follows each cell, so with increasing
  // columns it ends one past the last.
  if (row.endColumn == 0) row.firstColumn = column;
  row.endColumn = static_cast<uint16_t>(column + 1);
  ByteWriter out;
  out.U16(id);
  // Length covers row, column and xf (6 bytes) plus the value, e.g. a NUMBER's 8-byte double gives
  // 14.
  out.U16(static_cast<uint16_t>(6 + value.size()));
  out.U16(static_cast<uint16_t>(FRows.size() - 1));
  out.U16(column);
  out.U16(xf);
  out.Bytes(value);
  FCells += out.Data();
}

void TWorksheetCells::Text(uint16_t column, uint32_t sstIndex, uint16_t xf) {
  ByteWriter value;
  value.U32(sstIndex);
  AddCell(kLabelSst, column, xf, value.Data());
}

void TWorksheetCells::Number(uint16_t column, double number, uint16_t xf) {
  ByteWriter value;
  value.Double(number);
  AddCell(kNumber, column, xf, value.Data());
}

void TWorksheetCells::Boolean(uint16_t column, bool flag, uint16_t xf) {
  ByteWriter value;
  value.U8(flag ? 1 : 0);
  value.U8(0);  // a boolean, not an error code
  AddCell(kBoolErr, column, xf, value.Data());
}

uint32_t TWorksheetCells::CellEnd(uint32_t row) const {
  // A row's cells end where the next row's begin, or at the end of FCells for the last row.
  return row + 1 < FRows.size() ? FRows[row + 1].cellStart : static_cast<uint32_t>(FCells.size());
}

std::vector<TWorksheetCells::Block> TWorksheetCells::Blocks() const {
  std::vector<Block> blocks;
  // Each 32-row window is trimmed to run from its first to its last row with cells, and a window
  // without any yields no block; e.g. window 32..63 with cells only in rows 40 and 45 gives block
  // [40, 46).
  for (uint32_t first = 0; first < FRows.size(); first += kRowsPerBlock) {
    const uint32_t end = std::min<uint32_t>(first + kRowsPerBlock, RowCount());
    uint32_t from = first;
    while (from < end && FRows[from].endColumn == 0) ++from;
    uint32_t to = end;
    while (to > from && FRows[to - 1].endColumn == 0) --to;
    if (from == to) continue;
    // cellBytes runs from the first row's cells to the end of the last row's; rows without cells
    // add no bytes.
    blocks.push_back({from, to, CellEnd(to - 1) - FRows[from].cellStart});
  }
  return blocks;
}

void TWorksheetCells::WriteBlock(ByteSink& sink, const Block& block) const {
  const uint64_t firstRowRecord = sink.Position();
  std::vector<uint16_t> rowOffsets;
  uint32_t rowsWithCells = 0;
  for (uint32_t row = block.firstRow; row < block.endRow; ++row) {
    if (FRows[row].endColumn == 0) continue;
    sink.Write(RowRecord(row, FRows[row].firstColumn, FRows[row].endColumn));
    ++rowsWithCells;
  }
  // DBCELL: back to the first ROW record; then from the end of the first ROW
  // record to the first row's cells, and from each row's cells to the next's.
  uint32_t previousCells = (rowsWithCells - 1) * static_cast<uint32_t>(kRowRecordSize);
  for (uint32_t row = block.firstRow; row < block.endRow; ++row) {
    if (FRows[row].endColumn == 0) continue;
    rowOffsets.push_back(static_cast<uint16_t>(previousCells));
    const uint32_t start = FRows[row].cellStart;
    sink.Write(std::string_view(FCells).substr(start, CellEnd(row) - start));
    previousCells = CellEnd(row) - start;
  }
  ByteWriter dbCell;
  // The first DBCELL field is the distance from the first ROW record to the start of this DBCELL.
  dbCell.U32(static_cast<uint32_t>(sink.Position() - firstRowRecord));
  for (uint16_t offset : rowOffsets) dbCell.U16(offset);
  sink.Write(Record(kDbCell, dbCell.Data()));
}

void TWorksheetCells::Write(ByteSink& sink, bool selected) const {
  const std::vector<Block> blocks = Blocks();
  const std::string bof = BofRecord();
  const std::string settings = SettingsRecords();
  // INDEX body: 16 bytes plus one 4-byte DBCELL offset per block, as written below.
  const size_t indexSize = kRecordHeaderSize + 16 + 4 * blocks.size();
  const uint64_t start = sink.Position();
  // Offsets are absolute sink positions, so the layout is computed from where the BOF lands.
  const uint64_t defColWidthAt = start + bof.size() + indexSize + settings.size();
  const std::string defColWidth = Record(kDefColWidth, U16Data(8));

  uint32_t firstRow = 0, endRow = 0;
  if (!blocks.empty()) {
    firstRow = blocks.front().firstRow;
    endRow = blocks.back().endRow;
  }
  ByteWriter dimensions;
  dimensions.U32(firstRow);
  // endRow is one past the last row; with no blocks both bounds stay 0.
  dimensions.U32(endRow);
  dimensions.U16(0);
  dimensions.U16(FColumnCount);
  dimensions.U16(0);
  const std::string dimensionsRecord = Record(kDimensions, dimensions.Data());

  ByteWriter index;
  index.U32(0);
  index.U32(firstRow);
  index.U32(endRow);
  index.U32(static_cast<uint32_t>(defColWidthAt));
  uint64_t blockAt = defColWidthAt + defColWidth.size() + dimensionsRecord.size();
  for (const Block& block : blocks) {
    uint32_t rows = 0;
    for (uint32_t row = block.firstRow; row < block.endRow; ++row) rows += FRows[row].endColumn != 0;
    // Must match WriteBlock's output: ROW records for rows with cells, their cells, then a DBCELL
    // of header plus 4 plus 2 bytes per row.
    const uint64_t dbCellAt = blockAt + rows * kRowRecordSize + block.cellBytes;
    index.U32(static_cast<uint32_t>(dbCellAt));
    blockAt = dbCellAt + kRecordHeaderSize + 4 + 2 * rows;
  }

  sink.Write(bof);
  sink.Write(Record(kIndex, index.Data()));
  sink.Write(settings);
  sink.Write(defColWidth);
  sink.Write(dimensionsRecord);
  for (const Block& block : blocks) WriteBlock(sink, block);

  ByteWriter window;
  // The selected bits are added only when the caller marks this sheet selected.
  window.U16(static_cast<uint16_t>(kWindowFlags | (selected ? kWindowSelected : 0)));
  window.U16(0);   // top row
  window.U16(0);   // left column
  window.U32(64);  // grid line colour: automatic
  window.U16(0);
  window.U16(0);
  window.U32(0);
  sink.Write(Record(kWindow2, window.Data()));
  sink.Write(Record(kEof, {}));
}

}  // namespace jet::biff
