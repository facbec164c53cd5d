// Symbolic names of result codes.  Lookup tables keep their given order and
// the first entry with a code wins.  The one table the programs consult is
// "MAPIErrors".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mapi {

struct MapiNameEntry {
  uint32_t Code;
  const char16_t* Name;
};

struct MapiNameTable {
  const char16_t* Name;
  std::span<const MapiNameEntry> Entries;
};

// All tables (currently only "MAPIErrors", 112 entries).
std::span<const MapiNameTable> MapiNameTables();

// The entry's name; "$" and eight upper-case hexadecimal digits when the table
// has no entry for the code; empty text when no table has that name (compared
// without regard to case).
std::u16string MapiCodeName(std::u16string_view tableName, uint32_t code);

}  // namespace mapi
