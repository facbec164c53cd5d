// BIFF8 building blocks: record identifiers, little-endian writing and a
// bounds-checked record reader.  Every read of workbook bytes goes through
// ByteReader, so a damaged file gives an error, never a read past its end.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace jet::biff {

// Record identifiers.
enum RecordId : uint16_t {
  kEof = 0x000A, kCalcCount = 0x000C, kCalcMode = 0x000D, kPrecision = 0x000E, kRefMode = 0x000F,
  kDelta = 0x0010, kIteration = 0x0011, kProtect = 0x0012, kPassword = 0x0013, kExternSheet = 0x0017,
  kName = 0x0018, kWindowProtect = 0x0019, kDateMode = 0x0022, kPrintHeaders = 0x002A,
  kPrintGridLines = 0x002B, kFilePass = 0x002F, kFont = 0x0031, kContinue = 0x003C, kWindow1 = 0x003D,
  kBackup = 0x0040, kCodePage = 0x0042, kDefColWidth = 0x0055, kWriteAccess = 0x005C,
  kSaveRecalc = 0x005F, kWsBool = 0x0081, kGridSet = 0x0082, kGuts = 0x0080, kBoundSheet = 0x0085,
  kCountry = 0x008C, kHideObj = 0x008D, kFnGroupCount = 0x009C, kMms = 0x00C1, kDbCell = 0x00D7,
  kBookBool = 0x00DA, kXf = 0x00E0, kInterfaceHdr = 0x00E1, kInterfaceEnd = 0x00E2, kSst = 0x00FC,
  kLabelSst = 0x00FD, kExtSst = 0x00FF, kTabId = 0x013D, kDsf = 0x0161, kSupBook = 0x01AE,
  kProt4Rev = 0x01AF, kRefreshAll = 0x01B7, kProt4RevPass = 0x01BC, kDimensions = 0x0200,
  kNumber = 0x0203, kBoolErr = 0x0205, kRow = 0x0208, kIndex = 0x020B, kDefaultRowHeight = 0x0225,
  kWindow2 = 0x023E, kStyle = 0x0293, kFormat = 0x041E, kBof = 0x0809,
};

constexpr size_t kRecordHeaderSize = 4;
constexpr size_t kMaxRecordData = 8224;  // longer data goes on in CONTINUE records
constexpr uint16_t kBiff8Version = 0x0600;
constexpr uint16_t kBiff5Version = 0x0500;
constexpr uint16_t kGlobalsSubstream = 0x0005;
constexpr uint16_t kWorksheetSubstream = 0x0010;

// Little-endian output into a byte string.
class ByteWriter {
 public:
  void U8(uint8_t v) { FBytes.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void Double(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(static_cast<uint32_t>(bits));
    U32(static_cast<uint32_t>(bits >> 32));
  }
  void Bytes(std::string_view bytes) { FBytes.append(bytes); }
  void Zeros(size_t n) { FBytes.append(n, '\0'); }
  // Characters as one byte each when all are below 256, else UTF-16LE; the
  // caller writes the flag byte that says which (IsCompressible).
  void Chars(std::u16string_view text, bool compressed);

  const std::string& Data() const { return FBytes; }
  std::string Take() { return std::move(FBytes); }
  size_t Size() const { return FBytes.size(); }

 private:
  std::string FBytes;
};

bool IsCompressible(std::u16string_view text);

// One whole record: header and data.
std::string Record(uint16_t id, std::string_view data);

// Bounds-checked little-endian input; a read past the end throws the error
// given at construction (an EJetError about the damaged file).
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : FBytes(bytes) {}
  uint8_t U8(size_t at) const;
  uint16_t U16(size_t at) const;
  uint32_t U32(size_t at) const;
  std::string_view Slice(size_t at, size_t size) const;
  size_t Size() const { return FBytes.size(); }

 private:
  void Need(size_t at, size_t size) const;
  std::string_view FBytes;
};

// A record of a stream: where its header starts, its identifier and data.
struct RecordView {
  size_t offset = 0;
  uint16_t id = 0;
  std::string_view data;
  size_t End() const { return offset + kRecordHeaderSize + data.size(); }
};

// The record whose header starts at offset.  Throws for a truncated record.
RecordView ReadRecord(std::string_view stream, size_t offset);

// Text of an 8-bit or 16-bit character array ("fHighByte" form).
std::u16string ReadChars(const ByteReader& in, size_t at, size_t count, bool highByte);

// Throws the error of a workbook whose records do not hold together.
[[noreturn]] void ThrowDamaged(std::u16string_view what);

}  // namespace jet::biff

namespace jet::biff {

// Where a stream is written: a file or just a count, so that a layout can be
// measured by the very code that writes it.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  void Write(std::string_view bytes) {
    Put(bytes);
    FPosition += bytes.size();
  }
  uint64_t Position() const { return FPosition; }

 protected:
  virtual void Put(std::string_view bytes) = 0;

 private:
  uint64_t FPosition = 0;
};

class CountingSink : public ByteSink {
 protected:
  void Put(std::string_view) override {}
};

class StringSink : public ByteSink {
 public:
  const std::string& Data() const { return FData; }

 protected:
  void Put(std::string_view bytes) override { FData.append(bytes); }

 private:
  std::string FData;
};

}  // namespace jet::biff
