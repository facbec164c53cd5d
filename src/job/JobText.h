// Small text helpers shared by the job reader and writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace job::detail {

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
// Anything at or below the space code unit counts, so CR, LF, tab and every other C0 control are
// dropped along with spaces.
inline bool IsBlankOrControl(char16_t c) { return c <= u' '; }

// Returns a view into the same text, so the text must outlive the result; text made only of
// dropped characters yields an empty view.
template <typename Predicate>
std::u16string_view TrimIf(std::u16string_view text, Predicate drop) {
  size_t begin = 0, end = text.size();
  while (begin < end && drop(text[begin])) ++begin;
  while (end > begin && drop(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

inline std::u16string_view TrimBlanks(std::u16string_view text) { return TrimIf(text, IsBlank); }
inline std::u16string_view TrimBlanksAndControls(std::u16string_view text) {
  return TrimIf(text, IsBlankOrControl);
}

// std::to_string gives only ASCII digits and a minus sign, so widening each char to char16_t is
// exact; -5 becomes u"-5".
inline std::u16string Decimal(int32_t value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace job::detail
