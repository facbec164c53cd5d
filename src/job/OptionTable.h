// The option keys of a selection section, in the order the wizard writes
// them; the reader and the writer both walk this one table.
#pragma once

#include <span>
#include <string>

#include "export/ExportOptions.h"

namespace job::detail {

enum class OptionKind {
  Text,          // as is
  OneCharacter,  // written only when non-blank, as its first character
  Integer,       // decimal
  Boolean,       // "-1" / "0"
  Colour,        // decimal; unreadable text is an error, not the default
};

struct OptionKey {
  const char16_t* Key;  // also the name of the ExportOptions field
  OptionKind Kind;
  std::u16string exporting::ExportOptions::*Text;  // Text, OneCharacter
  int32_t exporting::ExportOptions::*Number;       // Integer, Colour
  bool exporting::ExportOptions::*Flag;            // Boolean
};

std::span<const OptionKey> SelectionOptionKeys();

}  // namespace job::detail
