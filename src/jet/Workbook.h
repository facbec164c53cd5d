// The Workbook stream of a BIFF8 file: an existing one read record by record,
// or a new one, and the worksheets appended to it.  Everything the stream had
// is written back unchanged except what appending needs: BOUNDSHEET offsets
// and INDEX positions shifted, the sheet counts of TABID and of the internal
// SUPBOOK, new XTI entries in EXTERNSHEET, new strings at the end of the SST
// and a new EXTSST.  New formats, cell formats, sheets and names follow the
// last existing record of their kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/Biff.h"
#include "jet/SharedStrings.h"
#include "jet/Worksheet.h"

namespace jet::biff {

struct SheetInfo {
  std::u16string name;
  bool isWorksheet = true;  // not a chart, macro or module sheet
};

// The cell formats of new cells.
struct CellFormats {
  uint16_t general = 0, date = 0, dateTime = 0, money = 0;
};

class TWorkbookStream {
 public:
  // A new workbook without sheets.
  TWorkbookStream();
  // An existing stream.  Throws EJetError for Excel 5/95 streams, encrypted
  // workbooks, a protected structure and records that do not hold together.
  explicit TWorkbookStream(std::string stream);
  ~TWorkbookStream();
  TWorkbookStream(const TWorkbookStream&) = delete;
  TWorkbookStream& operator=(const TWorkbookStream&) = delete;

  const std::vector<SheetInfo>& Sheets() const { return FSheets; }
  // Global defined names that a user sees (not built-in, not hidden).
  const std::vector<std::u16string>& Names() const { return FNames; }
  bool Uses1904Dates() const { return FDates1904; }

  // Found among the existing formats or added, once.
  const CellFormats& Formats();
  TSharedStrings& Strings() { return FStrings; }

  // Appends a worksheet (cells kept by the caller until Write) with a global
  // name covering rows [0, rowCount) of its columns.
  void AddSheet(const std::u16string& sheetName, const std::u16string& definedName,
                const TWorksheetCells& cells);
  bool HasNewSheets() const { return !FNewSheets.empty(); }

  // Writes the whole stream.
  void Write(ByteSink& sink) const;

  struct Layout;  // what parsing found; private to the implementation

 private:
  void Parse();
  void WriteGlobals(ByteSink& sink, int64_t shift, const std::vector<uint32_t>& sheetPositions) const;

  std::string FStream;
  std::unique_ptr<Layout> FLayout;
  std::vector<SheetInfo> FSheets;
  std::vector<std::u16string> FNames;
  bool FDates1904 = false;
  bool FIsNew = false;
  TSharedStrings FStrings;
  std::unique_ptr<CellFormats> FFormats;

  struct NewSheet {
    std::u16string sheetName, definedName;
    const TWorksheetCells* cells;
  };
  std::vector<NewSheet> FNewSheets;
  struct NewFormat {
    uint16_t id;
    std::u16string text;
  };
  std::vector<NewFormat> FNewFormats;
  std::vector<std::string> FNewXfs;
};

}  // namespace jet::biff
