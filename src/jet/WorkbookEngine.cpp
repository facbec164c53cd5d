// The Excel engine: a table is a worksheet of the same name whose first row
// holds the column names, and a defined name covering the header and the
// rows.  Rows become typed cells.  The workbook is written when the
// connection closes, through a temporary file renamed over the target.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <filesystem>
#include <optional>

#include "jet/CompoundFile.h"
#include "jet/Engine.h"
#include "jet/JetError.h"
#include "jet/Workbook.h"
#include "platform/Charset.h"
#include "platform/Picture.h"

namespace jet {
namespace {

using biff::TWorksheetCells;

// Longest worksheet name IsValidSheetName accepts; StartContinuationSheet also cuts the table name
// to leave room for its "_N" suffix within this length.
constexpr size_t kMaxSheetName = 31;
// One worksheet row is the header, so a sheet takes this many data rows; Insert starts a
// continuation sheet once RowCount, header included, exceeds it.
constexpr uint32_t kMaxDataRows = TWorksheetCells::kMaxRows - 1;  // under the header
constexpr std::u16string_view kForbiddenInSheetNames = u"[]:*?/\\";
// Stream names looked up in the compound file; a file that has only the second is refused by the
// constructor.
constexpr const char* kWorkbookStream = "Workbook";
constexpr const char* kExcel95Stream = "Book";
constexpr double kFirst1904Date = 1462.0;  // 1904-01-01 as a date value
constexpr double kFirstExcelDate = 2.0;    // 1900-01-01
constexpr double kExcelLeapDay = 61.0;     // Excel counts a 1900-02-29 before this day

// std::to_string yields only ASCII digits, so widening each char to char16_t keeps the same text.
std::u16string Decimal(size_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Accepted: 1 to 31 units, none of the characters in kForbiddenInSheetNames, and no apostrophe at
// either end.
bool IsValidSheetName(std::u16string_view name) {
  return !name.empty() && name.size() <= kMaxSheetName &&
         name.find_first_of(kForbiddenInSheetNames) == std::u16string_view::npos && name.front() != u'\'' &&
         name.back() != u'\'';
}

// "A1", "xfd100", "R", "C", "R1C1": names Excel reads as cell references.
bool LooksLikeCellReference(std::u16string_view name) {
  // A1 form: one to three ASCII letters followed by at least one character, all digits, e.g.
  // "xfd100" has 3 letters then "100", while "ABCD1" with 4 letters does not match.
  size_t letters = 0;
  while (letters < name.size() && IsAsciiLetter(name[letters])) ++letters;
  const bool a1 = letters >= 1 && letters <= 3 && letters < name.size() &&
                  std::all_of(name.begin() + letters, name.end(), IsDigit);
  // R1C1 form, on the folded name: a lone "r" or "c", or "r" followed only by "c"s and digits with
  // at least one "c", e.g. "r1c1" or "rc".
  const std::u16string folded = FoldName(name);
  const bool r1c1 = folded == u"r" || folded == u"c" ||
                    (folded.size() >= 2 && folded[0] == u'r' && folded.find(u'c') != std::u16string::npos &&
                     std::all_of(folded.begin() + 1, folded.end(), [](char16_t c) { return c == u'c' || IsDigit(c); }));
  return a1 || r1c1;
}

// The defined name of a table: characters a name cannot hold become "_".
std::u16string DefinedNameOf(std::u16string_view table) {
  // Each ASCII character other than letters, digits, "_", "." and "\" becomes "_", so "My Table"
  // gives "My_Table"; characters from 0x80 up are kept.
  std::u16string name;
  for (char16_t c : table)
    name += IsAsciiLetter(c) || IsDigit(c) || c == u'_' || c == u'.' || c == u'\\' || c >= 0x80 ? c : u'_';
  // The name must start with a letter, "_", "\" or a non-ASCII character, so "1st" becomes "_1st";
  // name is never empty here because callers pass a validated sheet name or one with a suffix.
  if (!IsAsciiLetter(name[0]) && name[0] != u'_' && name[0] != u'\\' && name[0] < 0x80) name.insert(0, u"_");
  // A name Excel would read as a cell reference also gets "_", so a table named "A1" is defined as
  // "_A1".
  if (LooksLikeCellReference(name)) name.insert(0, u"_");
  return name;
}

// A worksheet as the provider lists it: "Name$", or "'Name$'" when the name
// is more than letters, digits and underscores.
std::u16string ProviderSheetName(std::u16string_view sheet) {
  // E.g. "Sales" gives "Sales$" and "My Sheet" gives "'My Sheet$'".
  const bool plain = std::all_of(sheet.begin(), sheet.end(),
                                 [](char16_t c) { return IsAsciiLetter(c) || IsDigit(c) || c == u'_'; });
  return plain ? std::u16string(sheet) + u"$" : u"'" + std::u16string(sheet) + u"$'";
}

[[noreturn]] void ThrowMismatch(const ColumnDefinition& column) {
  throw EJetError(DB_E_CANTCONVERTVALUE, u"Data type mismatch in criteria expression (column '" + column.name + u"').");
}

// Only ASCII text that std::from_chars reads in full as a finite number counts: "1e3" gives 1000,
// while " 5", "+5", "5x" and "inf" give nothing.
std::optional<double> ParseNumber(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  double value = 0;
  const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Reads count decimal digits from text[at]; -1 if any is not a digit, which the callers' range
// checks then reject.
int Digits(std::u16string_view text, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i])) return -1;
    value = value * 10 + (text[i] - u'0');
  }
  return value;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1..12; ParseDateTime checks that before calling, so kDays is never indexed out
  // of range.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss", as the writer's literals are.
std::optional<double> ParseDateTime(std::u16string_view text) {
  // Only two fixed layouts are read: length 10, or length 19 with a space and two colons at
  // positions 10, 13 and 16; separators are checked before any digits.
  const bool withTime = text.size() == 19;
  if (text.size() != 10 && !withTime) return std::nullopt;
  if (text[4] != u'-' || text[7] != u'-') return std::nullopt;
  if (withTime && (text[10] != u' ' || text[13] != u':' || text[16] != u':')) return std::nullopt;
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const int hour = withTime ? Digits(text, 11, 2) : 0, minute = withTime ? Digits(text, 14, 2) : 0,
            second = withTime ? Digits(text, 17, 2) : 0;
  // Digits' -1 fails these ranges, and the month test comes before DaysInMonth so a bad month
  // cannot index its table; day 30 in month 2 is rejected.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  return platform::EncodeDateTime(year, month, day, hour, minute, second);
}

// The workbook's serial number of a date value, or nothing for dates the
// workbook's date system cannot hold.
std::optional<double> ExcelSerial(double dateValue, bool dates1904) {
  // In the 1904 system the date value kFirst1904Date becomes serial 0, so anything earlier has no
  // serial.
  if (dates1904) {
    if (dateValue < kFirst1904Date) return std::nullopt;
    return dateValue - kFirst1904Date;
  }
  // In the 1900 system date value kFirstExcelDate becomes serial 1; values below kExcelLeapDay
  // drop by 1, and from it on they pass unchanged because Excel's serials count the extra leap
  // day.
  if (dateValue < kFirstExcelDate) return std::nullopt;
  return dateValue < kExcelLeapDay ? dateValue - 1 : dateValue;
}

// One value ready for a worksheet: kind picks which of number, flag or text is used, xf is the
// cell format index and column the table column; text views the statement's literal, so a Cell
// must not outlive that statement.
struct Cell {
  enum class Kind { None, Text, Number, Boolean } kind = Kind::None;
  uint16_t column = 0;
  uint16_t xf = 0;
  double number = 0;
  bool flag = false;
  std::u16string_view text;
};

// A table made on this connection; sheets, sheetNames and definedNames grow together, one entry
// per worksheet, and rows go to the last sheet.
struct Table {
  std::u16string name;
  std::vector<ColumnDefinition> columns;
  std::vector<std::unique_ptr<TWorksheetCells>> sheets;
  std::vector<std::u16string> sheetNames, definedNames;
};

class WorkbookEngine : public TJetEngine {
 public:
  // A missing file starts an empty workbook stream and leaves FContainer empty; an existing one is
  // read whole and its workbook stream's bytes move into the workbook model.
  WorkbookEngine(const std::u16string& path, NoticeSink notices) : FPath(path), FNotices(std::move(notices)) {
    std::error_code error;
    if (!std::filesystem::exists(platform::Utf16ToUtf8(path), error)) {
      FWorkbook = std::make_unique<biff::TWorkbookStream>();
      return;
    }
    FContainer = ReadCompoundFile(path);
    CompoundEntry* stream = FindStream(FContainer, kWorkbookStream);
    // A file with only the older stream gets its own message rather than the generic format error.
    if (!stream && FindStream(FContainer, kExcel95Stream))
      throw EJetError(E_FAIL_CODE, u"The workbook is in the Excel 5.0/95 format; only Excel 97-2003 workbooks can take a new table.");
    if (!stream) throw EJetError(E_FAIL_CODE, u"External table is not in the expected format: '" + path + u"' has no workbook stream.");
    // Kept so Close writes the workbook back under the name it was read from.
    FStreamName = stream->name;
    FWorkbook = std::make_unique<biff::TWorkbookStream>(std::move(stream->data));
    // A moved-from string is in an unspecified state, so it is emptied; FWorkbook now holds the
    // stream's contents.
    stream->data.clear();
  }

  void CreateTable(const CreateTableStatement& statement) override {
    if (!IsValidSheetName(statement.table))
      throw EJetError(DB_E_ERRORSINCOMMAND, u"'" + statement.table +
                                                u"' is not a valid name. Make sure that it does not include invalid "
                                                u"characters or punctuation and that it is not too long.");
    // Both the sheet name and its defined name must be free among existing and new sheets and
    // names, compared with SameName.
    const std::u16string definedName = DefinedNameOf(statement.table);
    if (IsTaken(statement.table) || IsTaken(definedName))
      throw EJetError(DB_E_ERRORSINCOMMAND, u"Table '" + statement.table + u"' already exists.");
    Table table;
    table.name = statement.table;
    table.columns = statement.columns;
    // Pushed before AddSheet so the header goes into the Table stored in FTables, whose deque
    // keeps its address.
    FTables.push_back(std::move(table));
    AddSheet(FTables.back(), statement.table, definedName);
  }

  void Insert(const InsertStatement& statement) override {
    Table& table = FindTable(statement.table);
    // Maps each listed column to its index in table.columns; the reference stays valid only until
    // the next ColumnsOf call.
    const std::vector<uint16_t>& columns = ColumnsOf(table, statement);
    std::vector<Cell> cells;
    cells.reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
      // Null literals give Kind::None and are left out, so the cell stays empty; a value that does
      // not fit its column throws before any row is begun.
      Cell cell = ToCell(statement.values[i], table.columns[columns[i]]);
      cell.column = columns[i];
      if (cell.kind != Cell::Kind::None) cells.push_back(cell);
    }
    // TWorksheetCells needs cells in increasing column order, while a statement may list columns
    // in any order.
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.column < b.column; });
    // RowCount counts the header, so a sheet holding the header plus kMaxDataRows rows is full and
    // this row starts the next sheet.
    if (table.sheets.back()->RowCount() > kMaxDataRows) StartContinuationSheet(table);
    WriteRow(*table.sheets.back(), cells);
  }

  // Worksheets, existing then new, in provider form, then defined names, existing then new;
  // existing sheets that are not worksheets are left out.
  std::vector<std::u16string> TableNames() override {
    std::vector<std::u16string> names;
    for (const biff::SheetInfo& sheet : FWorkbook->Sheets())
      if (sheet.isWorksheet) names.push_back(ProviderSheetName(sheet.name));
    for (const Table& table : FTables)
      for (const std::u16string& sheet : table.sheetNames) names.push_back(ProviderSheetName(sheet));
    for (const std::u16string& name : FWorkbook->Names()) names.push_back(name);
    for (const Table& table : FTables)
      for (const std::u16string& name : table.definedNames) names.push_back(name);
    return names;
  }

  void Close() override {
    // A workbook that gained no sheets is left untouched on disk.
    if (!FWorkbook->HasNewSheets()) return;
    WriteCompoundFile(FPath, FContainer, FStreamName,
                      [this](biff::ByteSink& sink) { FWorkbook->Write(sink); });
  }

 private:
  // Checks a name against every sheet and defined name in the workbook and every one added on this
  // connection, with SameName deciding equality.
  bool IsTaken(std::u16string_view name) const {
    for (const biff::SheetInfo& sheet : FWorkbook->Sheets())
      if (SameName(sheet.name, name)) return true;
    for (const std::u16string& existing : FWorkbook->Names())
      if (SameName(existing, name)) return true;
    for (const Table& table : FTables) {
      for (const std::u16string& sheet : table.sheetNames)
        if (SameName(sheet, name)) return true;
      for (const std::u16string& defined : table.definedNames)
        if (SameName(defined, name)) return true;
    }
    return false;
  }

  // Only tables created on this connection are found; a name that exists only in the workbook gets
  // a different error from one that exists nowhere.
  Table& FindTable(std::u16string_view name) {
    for (Table& table : FTables)
      if (SameName(table.name, name)) return table;
    if (IsTaken(name))
      throw EJetError(DB_E_ERRORSINCOMMAND, u"Cannot add rows to '" + std::u16string(name) +
                                                u"': only a table created on this connection takes new rows.");
    throw EJetError(DB_E_NOTABLE, u"Could not find output table '" + std::u16string(name) + u"'.");
  }

  // The table column of each statement column; the last list is kept, since
  // every row of an export names the same columns.
  const std::vector<uint16_t>& ColumnsOf(const Table& table, const InsertStatement& statement) {
    // Reused when both the table, compared by address, and the exact column list match the last
    // call.
    if (&table == FMappedTable && statement.columns == FMappedNames) return FMapping;
    std::vector<uint16_t> mapping;
    for (const std::u16string& name : statement.columns) {
      size_t found = 0;
      while (found < table.columns.size() && !SameName(table.columns[found].name, name)) ++found;
      if (found == table.columns.size())
        throw EJetError(DB_E_ERRORSINCOMMAND, u"The INSERT INTO statement contains the following unknown field name: '" +
                                                  name + u"'.");
      if (std::find(mapping.begin(), mapping.end(), found) != mapping.end())
        throw EJetError(DB_E_ERRORSINCOMMAND, u"Duplicate output destination '" + name + u"'.");
      mapping.push_back(static_cast<uint16_t>(found));
    }
    FMappedTable = &table;
    FMappedNames = statement.columns;
    FMapping = std::move(mapping);
    return FMapping;
  }

  Cell ToCell(const Literal& value, const ColumnDefinition& column) {
    const biff::CellFormats& formats = FWorkbook->Formats();
    Cell cell;
    if (value.kind == Literal::Kind::Null) return cell;
    // Number literals are used as they are; text literals must parse in full with ParseNumber, or
    // the insert fails with a type mismatch.
    auto number = [&]() -> double {
      if (value.kind == Literal::Kind::Number) return value.number;
      const std::optional<double> parsed = ParseNumber(value.text);
      if (!parsed) ThrowMismatch(column);
      return *parsed;
    };
    auto text = [&](uint16_t xf) {
      cell.kind = Cell::Kind::Text;
      cell.text = value.text;
      cell.xf = xf;
    };
    switch (column.kind) {
      case ColumnKind::VarChar:
      case ColumnKind::LongText: text(formats.general); break;
      case ColumnKind::Integer:
      case ColumnKind::Double:
      case ColumnKind::Money:
        cell.kind = Cell::Kind::Number;
        cell.number = number();
        // Money columns use the workbook's money format; Integer and Double use general.
        cell.xf = column.kind == ColumnKind::Money ? formats.money : formats.general;
        break;
      case ColumnKind::Bit:
        cell.kind = Cell::Kind::Boolean;
        // Text "true" or "false", as SameName compares them, sets the flag; any other value must
        // be numeric and is true when nonzero, so "2" gives true and "0" false.
        if (value.kind == Literal::Kind::Text && (SameName(value.text, u"true") || SameName(value.text, u"false")))
          cell.flag = SameName(value.text, u"true");
        else
          cell.flag = number() != 0;
        cell.xf = formats.general;
        break;
      case ColumnKind::DateTime: {
        // A number literal is taken as a date value already; text must be in one of
        // ParseDateTime's layouts.
        const std::optional<double> date =
            value.kind == Literal::Kind::Number ? std::optional<double>(value.number) : ParseDateTime(value.text);
        if (!date) ThrowMismatch(column);
        // The workbook's own date system, 1900 or 1904, decides the serial.
        const std::optional<double> serial = ExcelSerial(*date, FWorkbook->Uses1904Dates());
        if (!serial) {
          text(formats.general);  // kept as written rather than lost
          break;
        }
        cell.kind = Cell::Kind::Number;
        cell.number = *serial;
        // A whole date value gets the date format; one with a fraction of a day gets the date-time
        // format.
        cell.xf = *date == std::floor(*date) ? formats.date : formats.dateTime;
        break;
      }
    }
    return cell;
  }

  // Text goes through the workbook's shared strings, and the cell stores the index Add returns.
  void WriteRow(TWorksheetCells& sheet, const std::vector<Cell>& cells) {
    sheet.BeginRow();
    for (const Cell& cell : cells) {
      switch (cell.kind) {
        case Cell::Kind::Text: sheet.Text(cell.column, FWorkbook->Strings().Add(cell.text), cell.xf); break;
        case Cell::Kind::Number: sheet.Number(cell.column, cell.number, cell.xf); break;
        case Cell::Kind::Boolean: sheet.Boolean(cell.column, cell.flag, cell.xf); break;
        case Cell::Kind::None: break;
      }
    }
  }

  void AddSheet(Table& table, const std::u16string& sheetName, const std::u16string& definedName) {
    // The header is the sheet's first row: one general-format text cell per column name, in column
    // order.
    auto sheet = std::make_unique<TWorksheetCells>(static_cast<uint16_t>(table.columns.size()));
    const uint16_t general = FWorkbook->Formats().general;
    sheet->BeginRow();
    for (size_t i = 0; i < table.columns.size(); ++i)
      sheet->Text(static_cast<uint16_t>(i), FWorkbook->Strings().Add(table.columns[i].name), general);
    // Passed by reference; the unique_ptr in table.sheets owns the worksheet, so its address does
    // not change as that vector grows.
    FWorkbook->AddSheet(sheetName, definedName, *sheet);
    table.sheets.push_back(std::move(sheet));
    table.sheetNames.push_back(sheetName);
    table.definedNames.push_back(definedName);
  }

  // A full worksheet goes on in "Table_2", "Table_3", ...: the first free name.
  void StartContinuationSheet(Table& table) {
    // Starts at the sheet count plus one, so the first continuation is "_2", and moves past any
    // number whose sheet or defined name is taken.
    for (size_t number = table.sheets.size() + 1;; ++number) {
      const std::u16string suffix = u"_" + Decimal(number);
      // The table name is cut so name plus suffix fits kMaxSheetName; with "_2", at most 29 units
      // of the name remain.
      const std::u16string sheetName =
          std::u16string(platform::CutUtf16(table.name, kMaxSheetName - suffix.size())) + suffix;
      const std::u16string definedName = DefinedNameOf(sheetName);
      if (IsTaken(sheetName) || IsTaken(definedName)) continue;
      // Only a set sink gets the notice naming the full sheet and the new one.
      if (FNotices)
        FNotices(u"Worksheet \"" + table.sheetNames.back() + u"\" is full (" + Decimal(kMaxDataRows) +
                 u" rows); the rows that follow go to worksheet \"" + sheetName + u"\".");
      AddSheet(table, sheetName, definedName);
      return;
    }
  }

  std::u16string FPath;
  NoticeSink FNotices;
  CompoundEntry FContainer;
  // The name used for a new file; the constructor replaces it with the name of the stream it
  // found.
  std::string FStreamName = kWorkbookStream;
  std::unique_ptr<biff::TWorkbookStream> FWorkbook;
  std::deque<Table> FTables;  // stable addresses
  // Address of the table FMapping belongs to; it is only compared, never dereferenced.
  const Table* FMappedTable = nullptr;
  std::vector<std::u16string> FMappedNames;
  std::vector<uint16_t> FMapping;
};

}  // namespace

// The constructor throws EJetError when the file exists but holds no usable workbook stream.
std::unique_ptr<TJetEngine> OpenWorkbookEngine(const std::u16string& path, NoticeSink notices) {
  return std::make_unique<WorkbookEngine>(path, std::move(notices));
}

}  // namespace jet
