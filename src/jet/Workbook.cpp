/*
 * Rebuilds a BIFF8 Workbook stream so that new worksheets and their defined names can be appended
 * without disturbing what is already there. Parse walks the globals once, up to their EOF, and
 * records in a Layout where each kind of record sits, then follows every BOUNDSHEET offset to find
 * the sheets' INDEX records and where the sheet data ends. Formats and AddSheet only queue new
 * FORMAT and XF records and new sheets. Write measures the rewritten globals first, then emits
 * them with the new records spliced in at the Insertions points, the old sheets with shifted
 * positions, and the new sheets after the old ones.
 */
#include "jet/Workbook.h"

#include <algorithm>
#include <stdexcept>

#include "jet/JetError.h"

namespace jet::biff {
namespace {

constexpr uint16_t kFirstCustomFormat = 164;
constexpr uint16_t kMoneyFormat = 4;  // "#,##0.00", built in
constexpr std::u16string_view kDateFormat = u"yyyy-mm-dd";
constexpr std::u16string_view kDateTimeFormat = u"yyyy-mm-dd hh:mm:ss";
constexpr uint16_t kNameBuiltIn = 0x0020;
constexpr uint16_t kNameHidden = 0x0001;
constexpr uint8_t kPtgArea3d = 0x3B;
constexpr uint16_t kInternalSupBookMark = 0x0401;
constexpr size_t kXtiSize = 6;
// How many 6-byte XTI entries fit in one record once the first record's 2-byte count is taken off.
constexpr size_t kMaxXtisPerRecord = (kMaxRecordData - 2) / kXtiSize;

std::string U16Data(uint16_t value) {
  ByteWriter out;
  out.U16(value);
  return out.Take();
}

// A cell format record: font 0, the given number format, parent style 0.
std::string CellXf(uint16_t numberFormat) {
  ByteWriter out;
  out.U16(0);
  out.U16(numberFormat);
  out.U16(0x0001);  // locked; a cell format whose parent is style 0
  out.U8(0x20);     // bottom aligned
  out.U8(0);
  out.U8(0);
  out.U8(numberFormat != 0 ? 0x04 : 0x00);  // the number format is this format's own
  out.U32(0);
  out.U32(0);
  out.U16(0x20C0);  // automatic pattern colours
  return out.Take();
}

std::string StyleXf(bool normalStyle) {
  ByteWriter out;
  out.U16(0);
  out.U16(0);
  out.U16(0xFFF5);  // locked; a style format
  out.U8(0x20);
  out.U8(0);
  out.U8(0);
  out.U8(normalStyle ? 0x00 : 0xF4);
  out.U32(0);
  out.U32(0);
  out.U16(0x20C0);
  return out.Take();
}

std::string FontRecord() {
  ByteWriter out;
  out.U16(200);     // 10 points
  out.U16(0);
  out.U16(0x7FFF);  // automatic colour
  out.U16(400);     // normal weight
  out.U16(0);
  out.U8(0);
  out.U8(0);
  out.U8(0);
  out.U8(0);
  out.U8(5);
  out.U8(0);
  out.Chars(u"Arial", true);
  return Record(kFont, out.Data());
}

// A BIFF8 string: the length in characters, then a flag byte, 0 for one byte per character or 1
// for two, then the characters.
std::string UnicodeString(std::u16string_view text) {
  const bool compressed = IsCompressible(text);
  ByteWriter out;
  out.U16(static_cast<uint16_t>(text.size()));
  out.U8(compressed ? 0 : 1);
  out.Chars(text, compressed);
  return out.Take();
}

std::string FormatRecord(uint16_t id, std::u16string_view text) {
  ByteWriter out;
  out.U16(id);
  out.Bytes(UnicodeString(text));
  return Record(kFormat, out.Data());
}

// The globals of a workbook without sheets, as we write them.
std::string NewGlobals() {
  ByteWriter bof, writeAccess, window1, country;
  bof.U16(kBiff8Version);
  bof.U16(kGlobalsSubstream);
  bof.U16(0x0DBB);
  bof.U16(0x07CC);
  bof.U32(0);
  bof.U32(0x00000006);
  writeAccess.Bytes(UnicodeString(u"Quillmere"));
  // Pads the WRITEACCESS data with spaces to 112 bytes.
  writeAccess.Bytes(std::string(112 - writeAccess.Size(), ' '));
  for (uint16_t v : {0, 0, 0x3A5C, 0x23BE, 0x0038, 0, 0, 1, 0x0258}) window1.U16(v);
  country.U16(1);
  country.U16(1);

  std::string globals = Record(kBof, bof.Data()) + Record(kInterfaceHdr, U16Data(1200)) +
                        Record(kMms, U16Data(0)) + Record(kInterfaceEnd, {}) +
                        Record(kWriteAccess, writeAccess.Data()) + Record(kCodePage, U16Data(1200)) +
                        Record(kDsf, U16Data(0)) + Record(kTabId, {}) + Record(kFnGroupCount, U16Data(14)) +
                        Record(kWindowProtect, U16Data(0)) + Record(kProtect, U16Data(0)) +
                        Record(kPassword, U16Data(0)) + Record(kProt4Rev, U16Data(0)) +
                        Record(kProt4RevPass, U16Data(0)) + Record(kWindow1, window1.Data()) +
                        Record(kBackup, U16Data(0)) + Record(kHideObj, U16Data(0)) +
                        Record(kDateMode, U16Data(0)) + Record(kPrecision, U16Data(1)) +
                        Record(kRefreshAll, U16Data(0)) + Record(kBookBool, U16Data(0));
  for (int i = 0; i < 4; ++i) globals += FontRecord();
  for (int i = 0; i < 15; ++i) globals += Record(kXf, StyleXf(i == 0));
  globals += Record(kXf, CellXf(0));
  globals += Record(kStyle, std::string("\x00\x80\x00\xFF", 4));  // "Normal", built in
  globals += Record(kCountry, country.Data());
  globals += Record(kEof, {});
  return globals;
}

// The name length goes in a single byte, and offset 5 holds the sheet type, which Parse reads back
// to set isWorksheet.
std::string BoundSheetRecord(uint32_t position, std::u16string_view name) {
  const bool compressed = IsCompressible(name);
  ByteWriter out;
  out.U32(position);
  out.U8(0);  // visible
  out.U8(0);  // worksheet
  out.U8(static_cast<uint8_t>(name.size()));
  out.U8(compressed ? 0 : 1);
  out.Chars(name, compressed);
  return Record(kBoundSheet, out.Data());
}

// The formula is an area from row 0, column 0 to row rowCount-1, column columnCount-1 on the sheet
// that XTI xti points to; rowCount 10 and columnCount 3 give rows 0..9 and columns 0..2. The field
// offsets match the ones Parse reads names from (length at 3, flag at 14, characters from 15).
std::string NameRecord(std::u16string_view name, uint16_t xti, uint32_t rowCount, uint16_t columnCount) {
  const bool compressed = IsCompressible(name);
  ByteWriter formula;
  formula.U8(kPtgArea3d);
  formula.U16(xti);
  formula.U16(0);
  formula.U16(static_cast<uint16_t>(rowCount - 1));
  formula.U16(0);
  formula.U16(static_cast<uint16_t>(columnCount - 1));
  ByteWriter out;
  out.U16(0);
  out.U8(0);
  out.U8(static_cast<uint8_t>(name.size()));
  out.U16(static_cast<uint16_t>(formula.Size()));
  out.U16(0);
  out.U16(0);  // global
  out.Zeros(4);
  out.U8(compressed ? 0 : 1);
  out.Chars(name, compressed);
  out.Bytes(formula.Data());
  return Record(kName, out.Data());
}

// Sheet count followed by the mark Parse uses to tell the internal SUPBOOK from other SUPBOOKs.
std::string SupBookRecord(uint16_t sheetCount) {
  ByteWriter out;
  out.U16(sheetCount);
  out.U16(kInternalSupBookMark);
  return Record(kSupBook, out.Data());
}

// EXTERNSHEET with its XTI entries, in CONTINUE records when they are many.
std::string ExternSheetRecords(const std::string& xtis) {
  const size_t count = xtis.size() / kXtiSize;
  std::string records;
  size_t first = 0;
  do {
    const size_t n = std::min(kMaxXtisPerRecord, count - first);
    ByteWriter data;
    if (first == 0) data.U16(static_cast<uint16_t>(count));
    data.Bytes(std::string_view(xtis).substr(first * kXtiSize, n * kXtiSize));
    records += Record(first == 0 ? kExternSheet : kContinue, data.Data());
    first += kMaxXtisPerRecord;
  } while (first < count);
  return records;
}

// First and last sheet are equal, so the entry refers to exactly one sheet.
std::string Xti(uint16_t supBook, uint16_t sheet) {
  ByteWriter out;
  out.U16(supBook);
  out.U16(sheet);
  out.U16(sheet);
  return out.Take();
}

// Used for workbooks that are well formed but that this writer will not change, whereas
// ThrowDamaged is used for records that do not hold together.
[[noreturn]] void Refuse(std::u16string message) { throw EJetError(E_FAIL_CODE, std::move(message)); }

}  // namespace

// Every int index here points into records and is -1 when no such record was seen.
struct TWorkbookStream::Layout {
  std::vector<RecordView> records;  // of the globals, BOF to EOF
  size_t globalsEnd = 0;
  size_t sheetsEnd = 0;  // end of the last sheet substream
  std::vector<size_t> indexRecords;  // offsets of the sheets' INDEX records

  std::vector<size_t> boundSheets;
  int lastFormat = -1, firstXf = -1, lastXf = -1, firstName = -1, lastName = -1;
  int country = -1, tabId = -1, externSheet = -1, sst = -1, eof = -1;
  int internalSupBook = -1;
  // internalSupBookOrdinal is the zero-based position of the internal SUPBOOK among all SUPBOOKs;
  // for example, the third SUPBOOK gives 2.
  uint16_t supBookCount = 0, internalSupBookOrdinal = 0;
  std::string xtis;  // the EXTERNSHEET entries, CONTINUE records joined
  std::vector<std::string_view> xfs;
  std::vector<std::pair<uint16_t, std::u16string>> formats;

  int FirstOf(std::initializer_list<uint16_t> ids) const {
    for (size_t i = 0; i < records.size(); ++i)
      if (std::find(ids.begin(), ids.end(), records[i].id) != ids.end()) return static_cast<int>(i);
    // EOF when none of the ids occur, so that insertions fall back to the end of the globals.
    return eof;
  }
  // The index after record i and its CONTINUE records.
  int After(int i) const {
    // Skipping CONTINUE records keeps an insertion from landing between a record and its
    // continuation.
    size_t next = static_cast<size_t>(i) + 1;
    while (next < records.size() && records[next].id == kContinue) ++next;
    return static_cast<int>(next);
  }
};

// Where new records go: before the record of that index.
struct Insertions {
  // Each field holds the record index that new records are written in front of; -1 never matches
  // an index and so turns that insertion off.
  int formats, xfs, sheets, supBook, linkTable, names, sst;
};

// A new workbook goes through the same Parse path as an existing one, so Write needs no special
// case for it.
TWorkbookStream::TWorkbookStream() : FStream(NewGlobals()), FIsNew(true) { Parse(); }

TWorkbookStream::TWorkbookStream(std::string stream) : FStream(std::move(stream)) { Parse(); }

TWorkbookStream::~TWorkbookStream() = default;

void TWorkbookStream::Parse() {
  FLayout = std::make_unique<Layout>();
  Layout& layout = *FLayout;
  const std::string_view stream(FStream);
  RecordView bof = ReadRecord(stream, 0);
  const ByteReader bofData(bof.data);
  if (bof.id != kBof || bofData.Size() < 4) ThrowDamaged(u"the stream does not start with a BOF record");
  if (bofData.U16(0) != kBiff8Version)
    Refuse(u"The workbook is in the Excel 5.0/95 format (or older); only Excel 97-2003 workbooks can take a new table.");
  if (bofData.U16(2) != kGlobalsSubstream) ThrowDamaged(u"the workbook globals are missing");

  std::vector<std::string_view> sstRecords;
  int previous = -1;  // the record CONTINUE records belong to
  // The loop ends only at the first EOF, so the layout covers just the globals substream.
  for (size_t offset = 0;;) {
    const RecordView record = ReadRecord(stream, offset);
    const int index = static_cast<int>(layout.records.size());
    layout.records.push_back(record);
    offset = record.End();
    const ByteReader data(record.data);
    switch (record.id) {
      case kFilePass: Refuse(u"Could not decrypt file.");
      case kProtect:
        if (data.Size() >= 2 && data.U16(0) != 0)
          Refuse(u"The workbook's structure is protected; a sheet cannot be added to it.");
        break;
      case kDateMode: FDates1904 = data.U16(0) == 1; break;
      case kBoundSheet: {
        layout.boundSheets.push_back(static_cast<size_t>(index));
        // The name is read from offset 8, with its length at 6 and its compression flag at 7;
        // sheet type 0 means a worksheet.
        FSheets.push_back({ReadChars(data, 8, data.U8(6), (data.U8(7) & 1) != 0), data.U8(5) == 0});
        break;
      }
      case kFormat:
        layout.lastFormat = index;
        layout.formats.emplace_back(data.U16(0), ReadChars(data, 5, data.U16(2), (data.U8(4) & 1) != 0));
        break;
      case kXf:
        if (layout.firstXf < 0) layout.firstXf = index;
        layout.lastXf = index;
        layout.xfs.push_back(record.data);
        break;
      case kName: {
        if (layout.firstName < 0) layout.firstName = index;
        layout.lastName = index;
        const uint16_t flags = data.U16(0);
        // Only names that are neither built-in nor hidden and whose sheet field at offset 8 is 0
        // (global) are listed.
        if (!(flags & (kNameBuiltIn | kNameHidden)) && data.U16(8) == 0)
          FNames.push_back(ReadChars(data, 15, data.U8(3), (data.U8(14) & 1) != 0));
        break;
      }
      case kSupBook:
        if (layout.internalSupBook < 0 && data.Size() == 4 && data.U16(2) == kInternalSupBookMark) {
          layout.internalSupBook = index;
          layout.internalSupBookOrdinal = layout.supBookCount;
        }
        ++layout.supBookCount;
        break;
      case kExternSheet:
        layout.externSheet = index;
        if (data.Size() < 2) ThrowDamaged(u"the EXTERNSHEET record is short");
        // Skips the 2-byte count; the XTI bytes from following CONTINUE records are appended
        // below.
        layout.xtis.assign(record.data.substr(2));
        break;
      case kCountry: layout.country = index; break;
      case kTabId: layout.tabId = index; break;
      case kSst:
        layout.sst = index;
        sstRecords.push_back(record.data);
        break;
      case kContinue:
        // previous is the last non-CONTINUE record, so a CONTINUE is joined only to an SST or
        // EXTERNSHEET directly before it.
        if (previous >= 0 && previous == layout.sst) sstRecords.push_back(record.data);
        if (previous >= 0 && previous == layout.externSheet) layout.xtis.append(record.data);
        break;
      default: break;
    }
    if (record.id != kContinue) previous = index;
    if (record.id == kEof) {
      layout.eof = index;
      layout.globalsEnd = offset;
      break;
    }
  }
  if (layout.externSheet >= 0) {
    // CONTINUE data may run longer than count × 6 bytes; the list is cut to the declared count,
    // and a shorter list is treated as damage.
    const size_t declared = ByteReader(layout.records[layout.externSheet].data).U16(0) * kXtiSize;
    if (layout.xtis.size() < declared) ThrowDamaged(u"the EXTERNSHEET record is short");
    layout.xtis.resize(declared);
  }
  if (!sstRecords.empty()) FStrings.LoadExisting(std::move(sstRecords));

  // The sheet substreams: their INDEX records and where the last one ends.
  layout.sheetsEnd = layout.globalsEnd;
  for (size_t recordIndex : layout.boundSheets) {
    size_t offset = ByteReader(layout.records[recordIndex].data).U32(0);
    if (offset < layout.globalsEnd) ThrowDamaged(u"a sheet starts inside the workbook globals");
    if (ReadRecord(stream, offset).id != kBof) ThrowDamaged(u"a sheet does not start with a BOF record");
    // depth counts nested BOF/EOF pairs, such as an embedded chart inside a sheet, so only the
    // sheet's own INDEX (depth 1) is taken and the walk stops at the EOF that matches the sheet's
    // BOF.
    for (int depth = 0;;) {
      const RecordView record = ReadRecord(stream, offset);
      offset = record.End();
      if (record.id == kBof) ++depth;
      if (record.id == kIndex && depth == 1) layout.indexRecords.push_back(record.offset);
      if (record.id == kEof && --depth == 0) break;
    }
    layout.sheetsEnd = std::max(layout.sheetsEnd, offset);
  }
  // Sorted into stream order because Write copies the sheets front to back.
  std::sort(layout.indexRecords.begin(), layout.indexRecords.end());
}

// Computed once and cached. Any FORMAT and XF records it adds reach the stream only through
// WriteGlobals, and the indexes it returns assume those XFs follow the existing ones.
const CellFormats& TWorkbookStream::Formats() {
  if (FFormats) return *FFormats;
  const Layout& layout = *FLayout;
  uint16_t nextFormat = kFirstCustomFormat;
  // New format ids start at 164 or just past the highest id already present; existing ids 164 and
  // 170 give 171.
  for (const auto& [id, text] : layout.formats) nextFormat = std::max<uint16_t>(nextFormat, id + 1);
  auto formatId = [&](std::u16string_view text) -> uint16_t {
    for (const auto& [id, existing] : layout.formats)
      if (existing == text) return id;
    FNewFormats.push_back({nextFormat, std::u16string(text)});
    return nextFormat++;
  };
  auto xfIndex = [&](uint16_t numberFormat) -> uint16_t {
    const std::string wanted = CellXf(numberFormat);
    for (size_t i = 0; i < layout.xfs.size(); ++i)
      if (layout.xfs[i] == wanted) return static_cast<uint16_t>(i);
    FNewXfs.push_back(wanted);
    // New XFs are numbered after all existing ones; with 16 existing XFs, the first new one gets
    // index 16.
    return static_cast<uint16_t>(layout.xfs.size() + FNewXfs.size() - 1);
  };
  FFormats = std::make_unique<CellFormats>();
  FFormats->general = xfIndex(0);
  FFormats->date = xfIndex(formatId(kDateFormat));
  FFormats->dateTime = xfIndex(formatId(kDateTimeFormat));
  FFormats->money = xfIndex(kMoneyFormat);
  return *FFormats;
}

void TWorkbookStream::AddSheet(const std::u16string& sheetName, const std::u16string& definedName,
                               const TWorksheetCells& cells) {
  FNewSheets.push_back({sheetName, definedName, &cells});
}

void TWorkbookStream::WriteGlobals(ByteSink& sink, int64_t shift,
                                   const std::vector<uint32_t>& sheetPositions) const {
  const Layout& layout = *FLayout;
  const uint16_t oldSheetCount = static_cast<uint16_t>(FSheets.size());
  const uint16_t sheetCount = static_cast<uint16_t>(oldSheetCount + FNewSheets.size());
  const bool hasLinkTable = layout.externSheet >= 0;
  const uint16_t internalSupBook =
      layout.internalSupBook >= 0 ? layout.internalSupBookOrdinal : layout.supBookCount;
  // The XTI index that the first new sheet's name uses; with 3 existing entries, new names refer
  // to XTIs 3, 4 and so on.
  const uint16_t firstNewXti = static_cast<uint16_t>(layout.xtis.size() / kXtiSize);

  std::string newXtis;
  for (size_t k = 0; k < FNewSheets.size(); ++k)
    newXtis += Xti(internalSupBook, static_cast<uint16_t>(oldSheetCount + k));

  Insertions at{};
  // Without existing sheets, new BOUNDSHEETs go before the first record that must follow them, or
  // before EOF if there is none. For NewGlobals that is COUNTRY, which puts the link table, names
  // and SST at EOF.
  at.sheets = layout.boundSheets.empty()
                  ? layout.FirstOf({kCountry, kSupBook, kExternSheet, kName, kSst, kExtSst})
                  : layout.After(static_cast<int>(layout.boundSheets.back()));
  at.xfs = layout.lastXf >= 0 ? layout.After(layout.lastXf) : at.sheets;
  at.formats = layout.lastFormat >= 0 ? layout.After(layout.lastFormat) : (layout.firstXf >= 0 ? layout.firstXf : at.xfs);
  // A SUPBOOK is added before EXTERNSHEET only when a link table exists without an internal
  // SUPBOOK; its ordinal is then supBookCount, because it follows every existing SUPBOOK.
  at.supBook = hasLinkTable && layout.internalSupBook < 0 ? layout.externSheet : -1;
  at.linkTable = hasLinkTable ? -1
                 : layout.firstName >= 0 ? layout.firstName
                                          : std::max(at.sheets, layout.country >= 0 ? layout.After(layout.country) : 0);
  at.names = layout.lastName >= 0 ? layout.After(layout.lastName)
             : hasLinkTable      ? layout.After(layout.externSheet)
                                 : at.linkTable;
  at.sst = layout.sst >= 0 ? -1 : layout.eof;

  // When several insertion points share an index, the order of these tests sets the record order,
  // for example SUPBOOK and EXTERNSHEET before the names that refer to them and before the SST.
  auto insertBefore = [&](int index) {
    if (index == at.formats)
      for (const NewFormat& format : FNewFormats) sink.Write(FormatRecord(format.id, format.text));
    if (index == at.xfs)
      for (const std::string& xf : FNewXfs) sink.Write(Record(kXf, xf));
    if (index == at.sheets)
      for (size_t k = 0; k < FNewSheets.size(); ++k)
        sink.Write(BoundSheetRecord(sheetPositions[k], FNewSheets[k].sheetName));
    if (index == at.supBook) sink.Write(SupBookRecord(sheetCount));
    if (index == at.linkTable) {
      sink.Write(SupBookRecord(sheetCount));
      sink.Write(ExternSheetRecords(newXtis));
    }
    if (index == at.names)
      for (size_t k = 0; k < FNewSheets.size(); ++k)
        sink.Write(NameRecord(FNewSheets[k].definedName, static_cast<uint16_t>(firstNewXti + k),
                              FNewSheets[k].cells->RowCount(), FNewSheets[k].cells->ColumnCount()));
    if (index == at.sst) FStrings.Write(sink);
  };

  int owner = -1;  // the record a CONTINUE record belongs to
  for (size_t i = 0; i < layout.records.size(); ++i) {
    const RecordView& record = layout.records[i];
    const int index = static_cast<int>(i);
    insertBefore(index);
    // The CONTINUE records of SST and EXTERNSHEET are dropped because both are rewritten whole,
    // together with their own continuations.
    if (record.id == kContinue && (owner == layout.sst || owner == layout.externSheet)) continue;
    if (record.id != kContinue) owner = index;
    switch (record.id) {
      case kBoundSheet: {
        std::string data(record.data);
        // Each old sheet moves by the change in the globals' size.
        const uint32_t position = static_cast<uint32_t>(ByteReader(record.data).U32(0) + shift);
        for (int b = 0; b < 4; ++b) data[b] = static_cast<char>(position >> (8 * b));
        sink.Write(Record(kBoundSheet, data));
        break;
      }
      case kTabId: {
        std::string data(record.data);
        // New tab ids continue after the highest existing one, starting at no less than 1; ids 1
        // and 2 give 3 for the first new sheet.
        uint16_t next = 1;
        for (size_t b = 0; b + 1 < data.size(); b += 2)
          next = std::max<uint16_t>(next, static_cast<uint16_t>(ByteReader(data).U16(b) + 1));
        ByteWriter more;
        for (size_t k = 0; k < FNewSheets.size(); ++k) more.U16(static_cast<uint16_t>(next + k));
        sink.Write(Record(kTabId, data + more.Data()));
        break;
      }
      case kSupBook:
        sink.Write(index == layout.internalSupBook ? SupBookRecord(sheetCount) : Record(record.id, record.data));
        break;
      case kExternSheet: sink.Write(ExternSheetRecords(layout.xtis + newXtis)); break;
      case kSst: FStrings.Write(sink); break;
      case kExtSst: break;  // written again after the strings
      default: sink.Write(Record(record.id, record.data)); break;
    }
  }
}

void TWorkbookStream::Write(ByteSink& sink) const {
  const Layout& layout = *FLayout;
  const std::string_view stream(FStream);
  std::vector<uint32_t> positions(FNewSheets.size(), 0);
  CountingSink globalsSize;
  // Dry run for sizing. The BOUNDSHEET and INDEX positions are fixed-width, so the values passed
  // here (shift 0, zero positions) do not change the size.
  WriteGlobals(globalsSize, 0, positions);
  // Example: old globals ending at 2000 and new ones taking 2300 give a shift of 300 for every old
  // sheet position.
  const int64_t shift = static_cast<int64_t>(globalsSize.Position()) - static_cast<int64_t>(layout.globalsEnd);

  // New sheets are placed after the old sheets, in the order they were added, each measured by a
  // dry run.
  uint64_t next = globalsSize.Position() + (layout.sheetsEnd - layout.globalsEnd);
  for (size_t k = 0; k < FNewSheets.size(); ++k) {
    positions[k] = static_cast<uint32_t>(next);
    CountingSink sheetSize;
    FNewSheets[k].cells->Write(sheetSize, false);
    next += sheetSize.Position();
  }
  // BOUNDSHEET offsets are 32-bit, so every position must fit in a uint32_t.
  if (next > UINT32_MAX) Refuse(u"The workbook would grow beyond the 4 GB a workbook stream can address.");

  // The positions are absolute offsets in the stream, so they hold only if the stream begins at
  // position 0 of the sink.
  if (sink.Position() != 0) throw std::logic_error("the workbook stream starts its sink");
  WriteGlobals(sink, shift, positions);
  // The existing sheets, with the stream positions of their INDEX records moved.
  size_t copied = layout.globalsEnd;
  for (size_t offset : layout.indexRecords) {
    const RecordView index = ReadRecord(stream, offset);
    sink.Write(stream.substr(copied, offset - copied));
    std::string data(index.data);
    // The 4-byte stream positions from offset 12 onward are shifted; zero entries are left as they
    // are.
    for (size_t at = 12; at + 4 <= data.size(); at += 4) {
      const uint32_t old = ByteReader(data).U32(at);
      if (old == 0) continue;
      const uint32_t moved = static_cast<uint32_t>(old + shift);
      for (int b = 0; b < 4; ++b) data[at + b] = static_cast<char>(moved >> (8 * b));
    }
    sink.Write(Record(kIndex, data));
    copied = index.End();
  }
  // The rest of the old sheets after the last INDEX, up to the end of the last substream.
  sink.Write(stream.substr(copied, layout.sheetsEnd - copied));
  for (size_t k = 0; k < FNewSheets.size(); ++k) {
    // Catches any difference between the dry run and the real write, which would leave the
    // BOUNDSHEET offsets wrong.
    if (sink.Position() != positions[k]) throw std::logic_error("the new sheets were laid out wrongly");
    FNewSheets[k].cells->Write(sink, FIsNew && k == 0);
  }
  // Whatever followed the last sheet substream is copied unchanged after the new sheets.
  sink.Write(stream.substr(layout.sheetsEnd));
}

}  // namespace jet::biff
