// Reading job files: an INI reader over the whole file, the value parsers and
// the selection options.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "contact/ContactItem.h"
#include "export/ExportOptions.h"
#include "job/JobError.h"

namespace job {

// Section and key names of the job file.
inline constexpr char16_t kSystemSection[] = u"SYSTEM";
inline constexpr char16_t kSectionsSection[] = u"SECTIONS";
inline constexpr char16_t kProfileKey[] = u"PROFILE";
inline constexpr char16_t kMaxKey[] = u"MAX";
inline constexpr char16_t kStoreIdKey[] = u"STORE_ID";
inline constexpr char16_t kStoreNameKey[] = u"STORE_NAME";
inline constexpr char16_t kFolderIdKey[] = u"FOLDER_ID";
inline constexpr char16_t kFolderNameKey[] = u"FOLDER_NAME";
inline constexpr char16_t kExportIdKey[] = u"EXPORT_ID";
inline constexpr char16_t kExportTypeKey[] = u"EXPORT_TYPE";
inline constexpr char16_t kExportFileKey[] = u"EXPORT_FILE";
inline constexpr char16_t kExportTableKey[] = u"EXPORT_TABLE";
inline constexpr char16_t kExportFieldIdKey[] = u"EXPORT_FIELD_ID";
inline constexpr char16_t kExportFieldNameKey[] = u"EXPORT_FIELD_NAME";

// "SELECTION_<index>"
std::u16string SelectionSectionName(int32_t index);

// Values are read as at most this many characters.
constexpr size_t kMaxValueLength = 2047;

// An INI text parsed once.  The 8-bit charset of the locale is assumed unless
// the text starts with a UTF-16 (LE or BE) or UTF-8 byte-order mark.  Section
// and key names are compared without regard to ASCII letter case; the first
// occurrence of a key in a section wins.  Never fails on the content.
class JobReader {
 public:
  // Reads the whole file; throws EFOpenError when it cannot be read.
  static JobReader Open(const std::filesystem::path& file);
  // Parses the raw bytes of a job file.
  static JobReader Parse(std::string_view bytes);

  bool SectionExists(std::u16string_view section) const;
  bool ValueExists(std::u16string_view section, std::u16string_view key) const;

  // The value without surrounding blanks and one pair of matching quotes,
  // cut to kMaxValueLength; `def` when the key is missing.
  std::u16string ReadString(std::u16string_view section, std::u16string_view key,
                            std::u16string_view def) const;
  // `def` when the key is missing or its value is not an integer (ParseInteger).
  int32_t ReadInteger(std::u16string_view section, std::u16string_view key, int32_t def) const;
  // An integer: 0 false, anything else true; `def` when missing or not an integer.
  bool ReadBool(std::u16string_view section, std::u16string_view key, bool def) const;
  // Like ReadInteger, but a present value that is not an integer throws EConvertError.
  int32_t ReadColor(std::u16string_view section, std::u16string_view key, int32_t def) const;

 private:
  using Entries = std::unordered_map<std::u16string, std::u16string>;  // folded key -> value
  std::optional<std::u16string_view> Find(std::u16string_view section, std::u16string_view key) const;

  std::unordered_map<std::u16string, Entries> FSections;  // folded section name -> entries
};

// Blanks (spaces, tabs) may precede an optional sign, then decimal digits or
// hexadecimal ones after "$", "x", "X", "0x" or "0X"; nothing may follow.
// Decimal must fit in 32 bits signed; hexadecimal in 32 bits, taken as the bit
// pattern ("$FF000008" is negative).  nullopt for anything else.
std::optional<int32_t> ParseInteger(std::u16string_view text);

// The ID list of EXPORT_FIELD_ID: trimmed, split at "|", each item an integer;
// the list ends at the first item that is not an integer of 0 or more.
std::vector<int32_t> ParseIdList(std::u16string_view text);

// The catalogue rows of the IDs, in order.  IDs without a catalogue row and
// heading rows (no column name) are left out.
contact::FieldList CatalogueFields(const std::vector<int32_t>& ids);

// Every option key of a selection section, EXPORT_ID, EXPORT_FILE and
// EXPORT_TABLE included, with the console's defaults for missing keys.
// A colour that is not an integer throws EConvertError.
exporting::ExportOptions ReadExportOptions(const JobReader& reader, std::u16string_view section);

}  // namespace job
