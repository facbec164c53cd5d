// Writing job files: the wizard's job text, one section per completed pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "contact/ContactItem.h"
#include "export/ExportOptions.h"
#include "mapi/EntryId.h"

namespace job {

class JobWriter {
 public:
  // Appends [SELECTION_<n>] with every selection key; the first call also
  // writes [SYSTEM] with the profile, which becomes the job's name.  Only
  // catalogue fields (IDs 0..101) go into EXPORT_FIELD_ID/EXPORT_FIELD_NAME.
  // Throws std::logic_error after CompleteJob.
  void AddSelection(std::u16string_view profileName, const mapi::Bytes& storeEntryId,
                    std::u16string_view storeName, const mapi::Bytes& folderEntryId,
                    std::u16string_view folderName, const exporting::ExportOptions& options,
                    const contact::FieldList& fields);

  // Appends [SECTIONS] with MAX; later calls do nothing.
  void CompleteJob();

  bool Empty() const { return FText.empty(); }
  bool Completed() const { return FCompleted; }
  int32_t SelectionCount() const { return FSelectionCount; }
  const std::u16string& ProfileName() const { return FProfileName; }
  // The job text, every line ended by CR LF.
  const std::u16string& Text() const { return FText; }

  // Writes Text() in the locale's 8-bit charset; throws EFCreateError.
  void SaveToFile(const std::filesystem::path& file) const;

 private:
  void AddLine(std::u16string_view line);
  void AddEntry(std::u16string_view key, std::u16string_view value);

  std::u16string FText;
  std::u16string FProfileName;
  int32_t FSelectionCount = 0;
  bool FCompleted = false;
};

}  // namespace job
