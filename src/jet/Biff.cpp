/*
 * Implements the out-of-line parts of the BIFF8 byte layer: text and whole records written through
 * ByteWriter, and records and character arrays read through ByteReader. Every read passes Need
 * first, so input that ends early becomes ThrowDamaged's EJetError.
 */
#include "jet/Biff.h"

#include "jet/JetError.h"

namespace jet::biff {

void ByteWriter::Chars(std::u16string_view text, bool compressed) {
  for (char16_t c : text) {
    if (compressed) {
      // The compressed form keeps only the low byte, so callers pass true only after
      // IsCompressible has returned true.
      U8(static_cast<uint8_t>(c));
    } else {
      U16(c);
    }
  }
}

bool IsCompressible(std::u16string_view text) {
  for (char16_t c : text)
    if (c > 0xFF) return false;
  return true;
}

std::string Record(uint16_t id, std::string_view data) {
  ByteWriter out;
  out.U16(id);
  // The 16-bit length field holds the data size; callers keep data within kMaxRecordData.
  out.U16(static_cast<uint16_t>(data.size()));
  out.Bytes(data);
  return out.Take();
}

void ThrowDamaged(std::u16string_view what) {
  throw EJetError(E_FAIL_CODE, u"External table is not in the expected format: " + std::u16string(what) + u".");
}

void ByteReader::Need(size_t at, size_t size) const {
  // Written as a subtraction so that at + size cannot overflow: with 10 bytes, at 8 and size 4
  // gives 4 > 2, which throws.
  if (at > FBytes.size() || size > FBytes.size() - at) ThrowDamaged(u"a record ends before its data");
}

uint8_t ByteReader::U8(size_t at) const {
  Need(at, 1);
  return static_cast<uint8_t>(FBytes[at]);
}

uint16_t ByteReader::U16(size_t at) const {
  Need(at, 2);
  return static_cast<uint16_t>(static_cast<uint8_t>(FBytes[at]) | static_cast<uint8_t>(FBytes[at + 1]) << 8);
}

uint32_t ByteReader::U32(size_t at) const {
  return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16;
}

std::string_view ByteReader::Slice(size_t at, size_t size) const {
  Need(at, size);
  return FBytes.substr(at, size);
}

RecordView ReadRecord(std::string_view stream, size_t offset) {
  const ByteReader in(stream);
  RecordView record;
  record.offset = offset;
  record.id = in.U16(offset);
  const uint16_t size = in.U16(offset + 2);
  record.data = in.Slice(offset + kRecordHeaderSize, size);
  return record;
}

std::u16string ReadChars(const ByteReader& in, size_t at, size_t count, bool highByte) {
  std::u16string text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i)
    text += highByte ? static_cast<char16_t>(in.U16(at + 2 * i)) : static_cast<char16_t>(in.U8(at + i));
  return text;
}

}  // namespace jet::biff
