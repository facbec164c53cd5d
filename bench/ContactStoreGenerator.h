// Writes fixture stores of generated contacts for benchmarks: realistic names
// in several scripts, every kind of field of the contact catalogue (plain and
// named strings, dates, booleans, multi-valued categories, long notes) and a
// folder with user-defined fields.
#pragma once

#include <cstddef>
#include <string>

namespace benchdata {

struct ContactStoreOptions {
  size_t contacts = 100000;
  unsigned seed = 1;  // the same seed writes the same file
  std::string displayName = "Benchmark Contacts";
  std::string recordKey = "5B3C1E0F2A4D6B8C9E0F1A2B3C4D5E6F";  // 32 hex digits
  bool unicode = true;           // false: an ANSI store (code page 1252, 8-bit tags)
  size_t largeNotesEvery = 500;  // every n-th contact has notes above the large-value threshold (0: none)
};

// The store holds one folder, "Contacts" (id 1, IPF.Contact, entry ID
// 00000000 + recordKey + 01000000), with the contacts and a hidden
// "IPC.MS.REN.USERFIELDS" message defining four user fields.  Throws
// std::runtime_error when the file cannot be written.
void WriteContactStore(const std::string& path, const ContactStoreOptions& options = {});

}  // namespace benchdata
