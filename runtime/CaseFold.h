// Case folding of UTF-16 text for sorting and restrictions: the simple
// (one unit to one unit) folding of the Basic Multilingual Plane.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick_runtime {

char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);

}  // namespace tarnwick_runtime
