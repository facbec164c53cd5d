// The OLE2 compound-file container of .xls workbooks, through libgsf: read
// whole into a tree of storages and streams, and written again beside the
// target and renamed over it only when every byte is on disk.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jet/Biff.h"

namespace jet {

struct CompoundEntry {
  std::string name;  // as stored (UTF-8)
  bool isStorage = false;
  std::string data;  // a stream's bytes
  std::vector<CompoundEntry> children;
  bool hasClassId = false;
  std::array<uint8_t, 16> classId{};
};

// The root storage of the file.  Throws EJetError when the file cannot be
// read or is not a compound file.
CompoundEntry ReadCompoundFile(const std::u16string& path);

// The root's stream of that name, compared without regard to case; null when
// there is none.
CompoundEntry* FindStream(CompoundEntry& root, std::string_view name);

// Writes root to a temporary file in the target's folder, then renames it
// over path (keeping an existing file's permissions).  The stream named
// `generatedStream` at the root is written by `generate` instead of from its
// data (added when missing).  Throws EJetError; on failure path is untouched
// and the temporary file removed.
void WriteCompoundFile(const std::u16string& path, const CompoundEntry& root, const std::string& generatedStream,
                       const std::function<void(biff::ByteSink&)>& generate);

}  // namespace jet
