// The name-to-id map of a PST file: which (property set, LID or name) each of
// the file's named property IDs (0x8000 and up) stands for.  The map is kept
// in three binary properties of the map node (NID 0x61): the entry stream,
// the GUID stream and the string stream.
#pragma once

#include <string>
#include <vector>

#include "NamedProps.h"

namespace tarnwick_runtime {

struct PstNamedEntry {
  mapi::ULONG id = 0;  // 0x8000 + the entry's property index
  PropertyName name;
};

// Parses the three streams.  Entries that point outside the streams are left
// out and counted in `skipped`; the result is sorted by ID.
std::vector<PstNamedEntry> ParsePstNameMap(const std::string& entryStream, const std::string& guidStream,
                                           const std::string& stringStream, size_t& skipped);

// Puts the entries into a store's map so that every name keeps the file's
// own ID.  IDs the file leaves unused (or uses twice) are taken by private
// placeholder names, so the map's IDs stay dense.
void FillNamedPropertyMap(const std::vector<PstNamedEntry>& entries, NamedPropertyMap& map);

}  // namespace tarnwick_runtime
