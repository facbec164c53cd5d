/*
 * Converts entry IDs between raw bytes and hex text, high nibble first.
 */
#include "mapi/EntryId.h"

namespace mapi {
namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

std::u16string EntryIdToHex(const uint8_t* bytes, size_t count) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

Bytes HexToEntryId(std::u16string_view text) {
  // An odd length rounds up: "ABC" gives two bytes, 0xAB and a trailing 0 that stays unfilled
  // because "C" has no partner digit.
  Bytes bytes((text.size() + 1) / 2, 0);
  for (size_t i = 0; i < bytes.size() && 2 * i + 1 < text.size(); ++i) {
    int high = HexDigit(text[2 * i]);
    int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) break;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return bytes;
}

// Two empty IDs compare unequal, so an unset ID never matches another one.
bool SameBytes(const Bytes& a, const Bytes& b) { return !a.empty() && a == b; }

}  // namespace mapi
