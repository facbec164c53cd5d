/*
 * Turns each contact of a folder's contents table into a row of values in column order.
 * PrepareColumns resolves the columns once against the folder: its mapping signature, the tags of
 * the named properties, the string width, the column tag set and the File As tag. ReadNextRow
 * gives the interface its turn, then opens the next readable contact, skipping unreadable ones
 * with a progress line. It picks that contact's tags through TagsFor, which reuses the prepared
 * tags only when the contact's mapping signature equals the folder's and otherwise resolves them
 * again. It then reads the values with one GetProps call and turns each into a Variant.
 */
#include "contact/RowReader.h"

#include <algorithm>

#include "mapi/ExtendedMapi.h"
#include "mapi/MapiException.h"
#include "mapi/MapiPtr.h"
#include "mapi/MapiUtils.h"
#include "mapi/PropUtils.h"
#include "mapi/VariantProp.h"

namespace contact {

using namespace mapi;

namespace {

// The catalogue ID that FileAsTagOf looks for among the named columns; its value heads the
// progress line ahead of the display name.
constexpr int32_t kFileAsId = 9;
// Columns without a usable tag read this property, so GetProps still returns one value per column
// in column order; its error value becomes an empty variant.
constexpr ULONG kPlaceholderTag = PR_DISPLAY_BCC_W;  // a property contacts do not carry

bool IsNamed(PContactItem item) { return item->PROP_TAG_NAMED.lpguid != nullptr; }

ULONG ExpectedType(PContactItem item) { return PROP_TYPE(item->PROP_TAG); }

// GetIDsFromNames of the named columns, in column order.  A failure throws
// with the folder as the failing object.
TNamedPropArray ResolveNamedColumns(IMAPIProp* source, IMAPIFolder* folder, const FieldList& fields) {
  // Parallel vectors: entry i of the tag array GetIDsFromNames returns belongs to namedColumns[i].
  std::vector<LPMAPINAMEID> names;
  std::vector<PContactItem> namedColumns;
  for (PContactItem item : fields) {
    if (!IsNamed(item)) continue;
    // GetIDsFromNames takes non-const name pointers; each one points straight into a catalogue or
    // user-field row.
    names.push_back(const_cast<LPMAPINAMEID>(&item->PROP_TAG_NAMED));
    namedColumns.push_back(item);
  }
  TNamedPropArray resolved;
  // With no named column the store is not called and the result is empty.
  if (names.empty()) return resolved;
  MapiBuffer<SPropTagArray> tags;
  // Flags 0 means an unknown name is not created; its tag comes back with type PT_ERROR, and
  // BuildColumnTags turns it into the placeholder.
  HRESULT hr = source->GetIDsFromNames(static_cast<ULONG>(names.size()), names.data(), 0, tags.put());
  if (FAILED(hr)) throw EMapiError::CreateMAPI(folder, hr);
  // A missing array or a wrong count would misalign tags and columns, so it is treated as a
  // failure.
  if (!tags || tags->cValues != names.size()) throw EMapiError::CreateMAPI(folder, E_FAIL);
  for (size_t i = 0; i < namedColumns.size(); ++i) {
    ULONG tag = tags->aulPropTag[i];
    // A resolved name comes back typed PT_UNSPECIFIED; the row's PROP_TAG supplies the expected
    // type, e.g. 0x80120000 with PT_UNICODE becomes 0x8012001F.
    if (PROP_TYPE(tag) == PT_UNSPECIFIED) tag = CHANGE_PROP_TYPE(tag, ExpectedType(namedColumns[i]));
    // Keyed by row ID, which is what BuildColumnTags and FileAsTagOf search by.
    resolved.push_back({namedColumns[i]->ID, tag});
  }
  return resolved;
}

ULONG FileAsTagOf(const TNamedPropArray& named, bool unicode) {
  for (const TNamedProp& pair : named)
    if (pair.ID == kFileAsId) return AdjustStringWidth(pair.PROP_TAG, unicode);
  // 0 when no named column carries the File As ID; ProgressText then goes straight to the display
  // name.
  return 0;
}

// Matches on property ID alone, so a string returned in either width still matches; error values
// are passed over so the caller falls back.
const SPropValue* FindById(const SPropValue* values, ULONG count, ULONG propId) {
  for (ULONG i = 0; i < count; ++i)
    if (PROP_ID(values[i].ulPropTag) == propId && PROP_TYPE(values[i].ulPropTag) != PT_ERROR)
      return &values[i];
  return nullptr;
}

// GetProps reports a body too large to return inline as an error value with E_OUTOFMEMORY;
// ReadNextRow then reads it separately through ReadBodyText.
bool IsTooLargeBody(const SPropValue& value) {
  return PROP_TYPE(value.ulPropTag) == PT_ERROR && PROP_ID(value.ulPropTag) == PROP_ID(PR_BODY_W) &&
         value.Value.err == E_OUTOFMEMORY;
}

}  // namespace

// Only the type bits change, e.g. with unicode false PT_UNICODE 0x001F becomes PT_STRING8 0x001E
// and the property ID stays.
ULONG AdjustStringWidth(ULONG tag, bool unicode) {
  switch (PROP_TYPE(tag)) {
    case PT_UNICODE: return unicode ? tag : CHANGE_PROP_TYPE(tag, PT_STRING8);
    case PT_STRING8: return unicode ? CHANGE_PROP_TYPE(tag, PT_UNICODE) : tag;
    case PT_MV_UNICODE: return unicode ? tag : CHANGE_PROP_TYPE(tag, PT_MV_STRING8);
    case PT_MV_STRING8: return unicode ? CHANGE_PROP_TYPE(tag, PT_MV_UNICODE) : tag;
    default: return tag;
  }
}

std::vector<ULONG> BuildColumnTags(const FieldList& fields, const TNamedPropArray& named, bool unicode) {
  std::vector<ULONG> tags;
  // One tag per field in field order, so the values GetProps returns line up with the columns.
  tags.reserve(fields.size());
  for (PContactItem item : fields) {
    ULONG tag = item->PROP_TAG;
    if (IsNamed(item)) {
      auto pair = std::find_if(named.begin(), named.end(),
                               [&](const TNamedProp& p) { return p.ID == item->ID; });
      // A named column that did not resolve is marked PT_ERROR so the next step swaps in the
      // placeholder.
      tag = pair != named.end() ? pair->PROP_TAG : CHANGE_PROP_TYPE(tag, PT_ERROR);
    }
    // Also catches plain rows with PROP_TAG 0, such as the user-field heading.
    if (PROP_TYPE(tag) == PT_UNSPECIFIED || PROP_TYPE(tag) == PT_ERROR) tag = kPlaceholderTag;
    tags.push_back(AdjustStringWidth(tag, unicode));
  }
  return tags;
}

PreparedColumns PrepareColumns(IMAPIFolder* folder, const FieldList& fields) {
  PreparedColumns prepared;
  prepared.FolderSignature = GetBinaryProp(folder, PR_MAPPING_SIGNATURE);
  // Checked first because TagsFor compares every contact's signature against this one.
  if (prepared.FolderSignature.empty()) throw EMapiError(u"Invalid Folder Mapping Signature!");
  prepared.NamedTags = ResolveNamedColumns(folder, folder, fields);
  {
    MapiPtr<IMAPITable> probe;
    // Only MAPI_E_BAD_CHARWIDTH selects 8-bit strings; any other result, another failure included,
    // keeps Unicode. The probe table is released at the end of the block.
    prepared.UnicodeStrings = folder->GetContentsTable(MAPI_UNICODE, probe.put()) != MAPI_E_BAD_CHARWIDTH;
  }
  prepared.ColumnTagSet = BuildColumnTags(fields, prepared.NamedTags, prepared.UnicodeStrings);
  prepared.FileAsTag = FileAsTagOf(prepared.NamedTags, prepared.UnicodeStrings);
  return prepared;
}

ContactRowReader::ContactRowReader(IMAPIFolder* folder, IMAPITable* contents, const FieldList& fields,
                                   RowReaderHooks hooks, const PreparedColumns* prepared)
    : FFolder(folder), FContents(contents), FFields(fields), FHooks(std::move(hooks)), FPrepared(prepared) {}

ContactRowReader::ResolvedTags ContactRowReader::ResolveForContact(IMAPIProp* contact) const {
  // An empty field list throws an EMapiError with S_OK and no object.
  if (FFields.empty()) throw EMapiError::CreateMAPI(nullptr, S_OK);  // nothing to read
  bool unicode = FPrepared ? FPrepared->UnicodeStrings : SupportsUnicode(contact);
  // A failure names the folder, not the contact.
  TNamedPropArray named = ResolveNamedColumns(contact, FFolder, FFields);
  return {BuildColumnTags(FFields, named, unicode), FileAsTagOf(named, unicode)};
}

ContactRowReader::ResolvedTags ContactRowReader::TagsFor(IMAPIProp* contact) const {
  if (FPrepared) {
    Bytes signature = GetBinaryProp(contact, PR_MAPPING_SIGNATURE);
    // Equal signatures let the prepared tags be reused; any other contact, or any reader without
    // prepared columns, resolves its own.
    if (SameBytes(signature, FPrepared->FolderSignature))
      return {FPrepared->ColumnTagSet, FPrepared->FileAsTag};
  }
  return ResolveForContact(contact);
}

std::u16string ContactRowReader::ProgressText(const SPropValue* values, ULONG count, ULONG fileAsTag) const {
  // The File As value comes first, then the display name, then the bare text.
  const SPropValue* name = fileAsTag ? FindById(values, count, PROP_ID(fileAsTag)) : nullptr;
  if (!name) name = FindById(values, count, PROP_ID(PR_DISPLAY_NAME_W));
  if (!name) return u"Exporting ...";
  return u"Exporting ... " + PropToString(name);
}

MapiPtr<IMAPIProp> ContactRowReader::OpenNextContact() {
  for (;;) {
    RowSetPtr rows;
    // A failed query, an empty batch or an unexpected row shape all end the export like the end of
    // the table.
    if (FAILED(FContents->QueryRows(1, 0, rows.put())) || rows.size() != 1 || rows[0].cValues != 1 ||
        rows[0].lpProps[0].ulPropTag != PR_ENTRYID)
      return {};
    const SBinary& entryId = rows[0].lpProps[0].Value.bin;
    MapiPtr<IUnknown> opened;
    ULONG objectType = 0;
    HRESULT hr = FFolder->OpenEntry(entryId.cb, entryId.lpb, &IID_IMAPIProp, MAPI_BEST_ACCESS, &objectType,
                                    opened.put());
    MapiPtr<IMAPIProp> contact;
    if (SUCCEEDED(hr) && opened) hr = QueryInterfaceTo(opened.get(), IID_IMAPIProp, contact);
    if (SUCCEEDED(hr) && contact) return contact;
    // A contact the store cannot read (a damaged file) is skipped with a line
    // that says so; the rest of the folder is still exported.
    ReportUnreadable(entryId, FAILED(hr) ? hr : E_FAIL);
  }
}

void ContactRowReader::ReportUnreadable(const SBinary& entryId, HRESULT hr) const {
  if (!FHooks.progress) return;
  std::u16string reason = GetMapiErrorText(FFolder, hr);
  // Line breaks in the error text become spaces so the report stays on one progress line.
  for (char16_t& c : reason)
    if (c == u'\r' || c == u'\n') c = u' ';
  FHooks.progress(u"Skipped the contact " + EntryIdToHex(entryId.lpb, entryId.cb) + u": it cannot be read. " + reason);
}

std::optional<Row> ContactRowReader::ReadNextRow() {
  if (FHooks.pumpMessages) FHooks.pumpMessages();

  MapiPtr<IMAPIProp> contact = OpenNextContact();
  if (!contact) return std::nullopt;

  ResolvedTags resolved = TagsFor(contact.get());
  MapiBuffer<SPropTagArray> tagArray;
  HRESULT hr = BuildPropTagArray(resolved.tags, tagArray);
  // A failure names the contact.
  if (FAILED(hr)) throw EMapiError::CreateMAPI(contact, hr);

  ULONG count = 0;
  MapiBuffer<SPropValue> values;
  hr = contact->GetProps(tagArray.get(), MAPI_UNICODE, &count, values.put());
  // A store that rejects Unicode answers MAPI_E_BAD_CHARWIDTH and the call is repeated for 8-bit
  // strings.
  if (hr == MAPI_E_BAD_CHARWIDTH) hr = contact->GetProps(tagArray.get(), 0, &count, values.put());
  // Warnings are not FAILED, so partly read values pass here; the error entries are handled one by
  // one below.
  if (FAILED(hr) || !values || count == 0) throw EMapiError::CreateMAPI(contact, FAILED(hr) ? hr : E_FAIL);

  // Counts only the rows returned, so the numbers stay consecutive past skipped contacts.
  ++FRowCounter;
  if (FHooks.progress)
    FHooks.progress(platform::Utf8ToUtf16(std::to_string(FRowCounter)) + u". " +
                    ProgressText(values.get(), count, resolved.fileAsTag));

  Row row;
  row.reserve(count);
  for (ULONG i = 0; i < count; ++i) {
    const SPropValue& value = values.get()[i];
    if (IsTooLargeBody(value))
      row.push_back(Variant::Text(ReadBodyText(contact.get())));
    else if (PROP_TYPE(value.ulPropTag) == PT_ERROR)
      row.emplace_back();
    else
      row.push_back(PropValueToVariant(&value));
  }
  return row;
}

}  // namespace contact
