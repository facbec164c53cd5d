/*
 * Builds a job file's text in memory and writes it out in the locale's 8-bit charset. AddSelection
 * appends one [SELECTION_n] section per call, and the first call also opens the text with
 * [SYSTEM]. CompleteJob closes the text with [SECTIONS] and the section count, after which
 * AddSelection throws. Every key/value line goes through AddEntry, which flattens line breaks so
 * each value stays a single INI entry. The option keys come from the shared option table, in its
 * order and under its key names.
 */
#include "job/JobWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "contact/Catalogue.h"
#include "job/JobError.h"
#include "job/JobReader.h"
#include "job/JobText.h"
#include "job/OptionTable.h"
#include "platform/Charset.h"

namespace job {
namespace {

// Every line ends with CR LF, section headers and blank separator lines included.
constexpr std::u16string_view kLineEnd = u"\r\n";

// A line break inside a value would start a new entry when the job is read.
std::u16string SingleLine(std::u16string_view value) {
  std::u16string line(value);
  for (char16_t& c : line)
    if (c == u'\r' || c == u'\n') c = u' ';
  return line;
}

// The first character of the text without surrounding blanks and control
// characters (a surrogate pair stays whole); empty when nothing is left.
std::u16string_view FirstCharacter(std::u16string_view text) {
  const std::u16string_view trimmed = detail::TrimBlanksAndControls(text);
  // A high surrogate (D800–DBFF) followed by a low one (DC00–DFFF) is one character, so both units
  // are kept; u"  ;x" yields u";".
  const bool surrogatePair = trimmed.size() >= 2 && trimmed[0] >= 0xD800 && trimmed[0] < 0xDC00 &&
                             trimmed[1] >= 0xDC00 && trimmed[1] < 0xE000;
  return trimmed.substr(0, surrogatePair ? 2 : 1);
}

std::u16string ExportTypeCaption(int32_t code) {
  // Codes that IsValidExportCode rejects give an empty caption instead of being used to index the
  // caption table.
  return exporting::IsValidExportCode(code) ? exporting::kExportTypeCaption[code] : u"";
}

struct ColumnLists {
  std::u16string Ids;
  std::u16string Captions;
};

// Catalogue fields only; user-defined fields are not written.
ColumnLists CatalogueColumns(const contact::FieldList& fields) {
  ColumnLists lists;
  // A separator goes into both lists before each item after the first, so IDs and captions stay
  // aligned item for item: IDs 3 and 7 give "3|7", and their captions are joined the same way.
  // Skipped null or non-catalogue fields leave no empty slot.
  for (contact::PContactItem field : fields) {
    if (field == nullptr || !contact::IsCatalogueId(field->ID)) continue;
    if (!lists.Ids.empty()) {
      lists.Ids += u'|';
      lists.Captions += u'|';
    }
    lists.Ids += detail::Decimal(field->ID);
    // DisplayName is converted from the process's 8-bit code page to UTF-16.
    lists.Captions += platform::AnsiToWide(field->DisplayName, platform::CP_ACP);
  }
  return lists;
}

}  // namespace

void JobWriter::AddLine(std::u16string_view line) {
  FText += line;
  FText += kLineEnd;
}

// Only the value is flattened; keys come from constants and the option table.
void JobWriter::AddEntry(std::u16string_view key, std::u16string_view value) {
  FText += key;
  FText += u" = ";
  FText += SingleLine(value);
  FText += kLineEnd;
}

void JobWriter::AddSelection(std::u16string_view profileName, const mapi::Bytes& storeEntryId,
                             std::u16string_view storeName, const mapi::Bytes& folderEntryId,
                             std::u16string_view folderName, const exporting::ExportOptions& options,
                             const contact::FieldList& fields) {
  using detail::OptionKind;
  if (FCompleted) throw std::logic_error("JobWriter::AddSelection after CompleteJob");
  // Empty text means no selection has been added yet, so this is the first call. The profile name
  // is stored already flattened for ProfileName().
  if (FText.empty()) {
    FProfileName = SingleLine(profileName);
    AddLine(u"[SYSTEM]");
    AddEntry(kProfileKey, FProfileName);
  }
  AddLine(u"");
  // Sections are numbered from 0 by the running count, so the first call writes SELECTION_0 and
  // the second SELECTION_1.
  AddLine(u"[" + SelectionSectionName(FSelectionCount) + u"]");
  // Binary entry IDs go in as upper-case hex; an empty entry ID gives an empty value.
  AddEntry(kStoreIdKey, mapi::EntryIdToHex(storeEntryId));
  AddEntry(kStoreNameKey, storeName);
  AddEntry(kFolderIdKey, mapi::EntryIdToHex(folderEntryId));
  AddEntry(kFolderNameKey, folderName);
  AddEntry(kExportIdKey, detail::Decimal(options.ExportType));
  AddEntry(kExportTypeKey, ExportTypeCaption(options.ExportType));
  AddEntry(kExportFileKey, options.ExportFileName);
  AddEntry(kExportTableKey, options.ExcelTableName);
  const ColumnLists columns = CatalogueColumns(fields);
  AddEntry(kExportFieldIdKey, columns.Ids);
  AddEntry(kExportFieldNameKey, columns.Captions);

  // Each table entry sets only the member pointer that fits its kind, so only that pointer is
  // dereferenced below.
  for (const detail::OptionKey& option : detail::SelectionOptionKeys()) {
    switch (option.Kind) {
      case OptionKind::Text:
        AddEntry(option.Key, options.*option.Text);
        break;
      case OptionKind::OneCharacter:
        // A OneCharacter option that is blank after trimming is left out of the section entirely.
        if (const auto first = FirstCharacter(options.*option.Text); !first.empty()) AddEntry(option.Key, first);
        break;
      case OptionKind::Integer:
      case OptionKind::Colour:
        AddEntry(option.Key, detail::Decimal(options.*option.Number));
        break;
      case OptionKind::Boolean:
        // Booleans are written as -1 and 0; ReadBool takes any non-zero integer as true, so -1
        // reads back as true.
        AddEntry(option.Key, options.*option.Flag ? u"-1" : u"0");
        break;
    }
  }
  // The count after the last call is both the next section number and the MAX that CompleteJob
  // writes.
  ++FSelectionCount;
}

void JobWriter::CompleteJob() {
  if (FCompleted) return;
  AddLine(u"");
  AddLine(u"[SECTIONS]");
  // MAX is the number of sections, one more than the highest index: after two selections it is 2,
  // covering SELECTION_0 and SELECTION_1.
  AddEntry(kMaxKey, detail::Decimal(FSelectionCount));
  FCompleted = true;
}

void JobWriter::SaveToFile(const std::filesystem::path& file) const {
  const auto fail = [&file](int error) {
    throw EFCreateError(u"Cannot create file \"" + platform::AnsiToWide(file.string(), platform::CP_ACP) +
                        u"\". " + platform::AnsiToWide(std::strerror(error), platform::CP_ACP));
  };
  // The whole text is converted before the file is created or truncated.
  const std::string bytes = platform::WideToAnsi(FText, platform::CP_ACP);
  std::FILE* stream = std::fopen(file.c_str(), "wb");
  // fail throws, so nothing below runs with a null stream.
  if (stream == nullptr) fail(errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  // errno is saved before fclose, which can overwrite it, so a write failure reports its own
  // error.
  const int writeError = errno;
  // The stream is closed even when the write failed, and a write failure is reported ahead of a
  // close failure.
  const bool closed = std::fclose(stream) == 0;
  if (!written) fail(writeError);
  if (!closed) fail(errno);
}

}  // namespace job
