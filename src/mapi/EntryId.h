// Entry IDs as the job files carry them: upper-case hexadecimal, two digits a byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mapi {

using Bytes = std::vector<uint8_t>;

// Two upper-case hexadecimal digits per byte, no separators.
std::u16string EntryIdToHex(const uint8_t* bytes, size_t count);
inline std::u16string EntryIdToHex(const Bytes& bytes) { return EntryIdToHex(bytes.data(), bytes.size()); }

// (length + 1) / 2 zero-filled bytes, filled two digits a byte up to the first
// pair that is not two hexadecimal digits.
Bytes HexToEntryId(std::u16string_view text);

// Same length, longer than 0, same bytes.
bool SameBytes(const Bytes& a, const Bytes& b);

}  // namespace mapi
