// Reading contacts: one contact of a folder's contents table after another,
// turned into a row of values in column order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contact/ContactItem.h"
#include "mapi/EntryId.h"
#include "mapi/MapiDefs.h"
#include "mapi/MapiPtr.h"

namespace contact {

// A column that is a named property, with the tag the folder gave its name.
struct TNamedProp {
  int32_t ID;
  mapi::ULONG PROP_TAG;
};
using TNamedPropArray = std::vector<TNamedProp>;

// What the wizard resolves once per export against the folder.
struct PreparedColumns {
  mapi::Bytes FolderSignature;
  TNamedPropArray NamedTags;
  bool UnicodeStrings = true;
  std::vector<mapi::ULONG> ColumnTagSet;
  mapi::ULONG FileAsTag = 0;  // 0: the export has no File As column
};

// Resolves the columns of an export against the folder.  Throws EMapiError
// ("Invalid Folder Mapping Signature!" when the folder has none).
PreparedColumns PrepareColumns(mapi::IMAPIFolder* folder, const FieldList& fields);

// Where the reader reports: the progress line of each contact ("12. Exporting
// ... Ann O'Brien") and the user interface's turn before each row.
struct RowReaderHooks {
  std::function<void(const std::u16string& line)> progress;
  std::function<void()> pumpMessages;
};

// The row source of an export.  The contents table must stand at its
// beginning with the single column PR_ENTRYID.  Without prepared columns (the
// console) every contact resolves its named properties itself and decides the
// string width by its own Unicode support; with them (the wizard) contacts
// whose mapping signature equals the folder's use the prepared tags.
class ContactRowReader : public RowSource {
 public:
  ContactRowReader(mapi::IMAPIFolder* folder, mapi::IMAPITable* contents, const FieldList& fields,
                   RowReaderHooks hooks, const PreparedColumns* prepared = nullptr);

  // The next contact, or nullopt at the end of the table (also when the table
  // cannot be read further).  A contact that cannot be opened is skipped with
  // a line through the progress hook.  Throws EMapiError when a contact's
  // values cannot be read.
  std::optional<Row> ReadNextRow() override;
  int32_t RowCounter() const override { return FRowCounter; }

 private:
  struct ResolvedTags {
    std::vector<mapi::ULONG> tags;
    mapi::ULONG fileAsTag = 0;
  };
  // The next contact of the table that opens; none at the end of the table.
  mapi::MapiPtr<mapi::IMAPIProp> OpenNextContact();
  void ReportUnreadable(const mapi::SBinary& entryId, mapi::HRESULT hr) const;
  ResolvedTags ResolveForContact(mapi::IMAPIProp* contact) const;
  ResolvedTags TagsFor(mapi::IMAPIProp* contact) const;
  std::u16string ProgressText(const mapi::SPropValue* values, mapi::ULONG count,
                              mapi::ULONG fileAsTag) const;

  mapi::IMAPIFolder* FFolder;
  mapi::IMAPITable* FContents;
  const FieldList& FFields;
  RowReaderHooks FHooks;
  const PreparedColumns* FPrepared;
  int32_t FRowCounter = 0;
};

// The tag set of the columns: named columns take their resolved tag (by ID),
// plain ones their PROP_TAG; an unresolved type reads the placeholder
// PR_DISPLAY_BCC_W (always empty), and string types follow `unicode`.
std::vector<mapi::ULONG> BuildColumnTags(const FieldList& fields, const TNamedPropArray& named,
                                         bool unicode);
// A string tag changed to the chosen width (other tags unchanged).
mapi::ULONG AdjustStringWidth(mapi::ULONG tag, bool unicode);

}  // namespace contact
