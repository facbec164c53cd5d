/*
 * Reads a contacts folder's user-defined field definitions into field rows. LoadUserFields looks
 * for exactly one hidden message of the fixed class with a non-empty PR_USER_FIELDS stream, opens
 * it and reads the stream. It then walks the records with ParseUserFieldRecord, numbering them
 * above the heading's ID and keeping only fields whose names the folder already resolves.
 * UserFieldList owns each heap-allocated UserField and keeps a parallel list of row pointers
 * headed by the heading row. Those pointers stay valid while the list owns the fields, because
 * moving a unique_ptr never moves the UserField itself.
 */
#include "contact/UserFields.h"

#include <cstring>

#include "mapi/ExtendedMapi.h"
#include "mapi/MapiPtr.h"
#include "mapi/MapiUtils.h"
#include "mapi/PropUtils.h"
#include "platform/Charset.h"

namespace contact {

using namespace mapi;

namespace {

constexpr char kUserFieldsMessageClass[] = "IPC.MS.REN.USERFIELDS";
constexpr uint32_t kFlagWithCharacters = 0x100;
// Layout: type code u32 at 0, name length u16 at 4, the name at 6, the GUID at 6+n, flags u32 at
// 22+n, the character count u16 at 42+n.
constexpr size_t kFixedRecordLength = 44;  // without the name and the trailing characters

struct TypeCodeColumn {
  ULONG propType;
  int32_t type;
  int32_t definedSize;
};

// The column a record's type code gives.
TypeCodeColumn ColumnForTypeCode(uint32_t code) {
  // Any other code gives a 255-wide Unicode text column.
  switch (code) {
    case 3: case 7: return {PT_LONG, adInteger, 8};
    case 5: return {PT_SYSTIME, adDBTimeStamp, 8};
    case 6: return {PT_BOOLEAN, adBoolean, 2};
    case 11: return {PT_MV_UNICODE, adVarWChar, 255};
    case 12: case 13: return {PT_DOUBLE, adDouble, 8};
    case 14: return {PT_CURRENCY, adCurrency, 8};
    default: return {PT_UNICODE, adVarWChar, 255};
  }
}

// Fields are little-endian.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

GUID ReadGuid(const uint8_t* p) {
  GUID guid;
  guid.Data1 = ReadU32(p);
  guid.Data2 = ReadU16(p + 4);
  guid.Data3 = ReadU16(p + 6);
  std::memcpy(guid.Data4, p + 8, 8);
  return guid;
}

// The hidden message's entry ID, when the folder has exactly one such message
// with a non-empty definitions stream.
std::optional<Bytes> FindUserFieldsMessage(IMAPIFolder* folder) {
  MapiPtr<IMAPITable> hidden;
  // MAPI_ASSOCIATED opens the folder's hidden messages.
  if (FAILED(folder->GetContentsTable(MAPI_ASSOCIATED, hidden.put())) || !hidden) return std::nullopt;
  const ULONG columnTags[] = {PR_ENTRYID, PR_USER_FIELDS};
  MapiBuffer<SPropTagArray> columns;
  if (FAILED(BuildPropTagArray(columnTags, columns)) ||
      FAILED(hidden->SetColumns(columns.get(), TBL_BATCH)))
    return std::nullopt;

  SPropValue messageClass{};
  messageClass.ulPropTag = PR_MESSAGE_CLASS_A;
  messageClass.Value.lpszA = const_cast<char*>(kUserFieldsMessageClass);
  SRestriction restriction{};
  restriction.rt = RES_PROPERTY;
  restriction.res.resProperty = {RELOP_EQ, PR_MESSAGE_CLASS_A, &messageClass};
  RowSetPtr rows;
  // None or several matching messages both give no fields.
  if (FAILED(HrQueryAllRows(hidden.get(), columns.get(), &restriction, nullptr, 0, rows.put())) ||
      rows.size() != 1)
    return std::nullopt;
  const SRow& row = rows[0];
  if (row.cValues != 2 || row.lpProps[0].ulPropTag != PR_ENTRYID ||
      row.lpProps[1].ulPropTag != PR_USER_FIELDS || row.lpProps[1].Value.bin.cb == 0)
    return std::nullopt;
  const SBinary& id = row.lpProps[0].Value.bin;
  // Copied into Bytes so the ID no longer depends on the row set's buffer.
  return Bytes(id.lpb, id.lpb + id.cb);
}

Bytes ReadUserFieldsStream(IMAPIFolder* folder, const Bytes& entryId) {
  MapiPtr<IUnknown> opened;
  ULONG objectType = 0;
  auto open = [&](ULONG flags) {
    return folder->OpenEntry(static_cast<ULONG>(entryId.size()), const_cast<BYTE*>(entryId.data()), nullptr,
                             flags, &objectType, opened.put());
  };
  HRESULT hr = open(MAPI_BEST_ACCESS | MAPI_NO_CACHE);
  // A store that rejects MAPI_NO_CACHE is asked again without it.
  if (hr == MAPI_E_UNKNOWN_FLAGS) hr = open(MAPI_BEST_ACCESS);
  if (FAILED(hr) || objectType != MAPI_MESSAGE) return {};
  MapiPtr<IMAPIProp> message;
  if (FAILED(QueryInterfaceTo(opened.get(), IID_IMAPIProp, message))) return {};
  // Any std::exception gives an empty stream, which LoadUserFields treats as no fields.
  try {
    return GetBinaryProp(message.get(), PR_USER_FIELDS);
  } catch (const std::exception&) {
    return {};
  }
}

// Whether the folder resolves the field's name without creating it.
bool FolderKnowsName(IMAPIFolder* folder, const UserField& field) {
  LPMAPINAMEID name = const_cast<LPMAPINAMEID>(&field.item.PROP_TAG_NAMED);
  MapiBuffer<SPropTagArray> tags;
  // Flags 0 keep an unknown name from being created; a PT_ERROR type means the folder does not
  // know the name.
  HRESULT hr = folder->GetIDsFromNames(1, &name, 0, tags.put());
  return SUCCEEDED(hr) && tags && tags->cValues == 1 && PROP_TYPE(tags->aulPropTag[0]) != PT_ERROR;
}

}  // namespace

std::optional<ParsedUserFieldRecord> ParseUserFieldRecord(std::span<const uint8_t> stream, size_t position) {
  // Position is tested first so the subtraction cannot wrap.
  if (position > stream.size() || stream.size() - position < kFixedRecordLength) return std::nullopt;
  const uint8_t* record = stream.data() + position;
  const size_t available = stream.size() - position;
  const uint32_t typeCode = ReadU32(record);
  const size_t nameLength = ReadU16(record + 4);
  // The whole name must fit before the flags and count are read; e.g. n = 5 reads flags at 27 and
  // the count at 47, needing 49 bytes.
  if (available < kFixedRecordLength + nameLength) return std::nullopt;
  const uint32_t flags = ReadU32(record + 22 + nameLength);
  const size_t characters = ReadU16(record + 42 + nameLength);
  size_t length = kFixedRecordLength + nameLength;
  // Characters count only when the flags equal the constant exactly; with n = 5 and 3 characters
  // the record is 49 + 6 = 55 bytes.
  if (flags == kFlagWithCharacters && characters > 0) length += 2 * characters;
  if (available < length) return std::nullopt;

  auto field = std::make_unique<UserField>();
  field->displayName.assign(reinterpret_cast<const char*>(record + 6), nameLength);
  field->fieldName = platform::AnsiToWide(field->displayName);
  field->propertySet = ReadGuid(record + 6 + nameLength);
  const TypeCodeColumn column = ColumnForTypeCode(typeCode);
  TContactItem& item = field->item;
  // These pointers refer into *field and stay valid only while the UserField lives.
  item.DisplayName = field->displayName.c_str();
  item.Level = 1;
  item.FieldName = field->fieldName.c_str();
  item.Type_ = column.type;
  item.DefinedSize = column.definedSize;
  // Only the expected type; the property ID comes from GetIDsFromNames when the columns are
  // resolved.
  item.PROP_TAG = column.propType;
  item.PROP_TAG_NAMED.lpguid = &field->propertySet;
  item.PROP_TAG_NAMED.ulKind = MNID_STRING;
  item.PROP_TAG_NAMED.Kind.lpwstrName = field->fieldName.data();
  return ParsedUserFieldRecord{std::move(field), length};
}

const TContactItem& UserFieldHeading() {
  // A null FieldName makes it a heading and a null lpguid a plain row; its PROP_TAG 0 reads the
  // placeholder if it is ever a column.
  static const TContactItem heading{"Extra Custom Properties", 0, kUserFieldHeadingId, nullptr, adVarWChar, 255,
                                    36, 0, {nullptr, MNID_ID, {0}}};
  return heading;
}

void UserFieldList::Clear() {
  FItems.clear();
  FFields.clear();
}

void UserFieldList::StartWithHeading() {
  Clear();
  // The heading is always element 0.
  FItems.push_back(&UserFieldHeading());
}

void UserFieldList::Append(std::unique_ptr<UserField> field) {
  // The pointer is taken before the move; the UserField stays where it is.
  FItems.push_back(&field->item);
  FFields.push_back(std::move(field));
}

void LoadUserFields(IMAPIFolder* folder, UserFieldList& list) {
  list.Clear();
  if (!folder) return;
  std::optional<Bytes> messageId = FindUserFieldsMessage(folder);
  if (!messageId) return;
  const Bytes stream = ReadUserFieldsStream(folder, *messageId);
  // The first byte is the record count plus one; 1 gives a list with only the heading.
  if (stream.empty() || stream[0] == 0) return;

  list.StartWithHeading();
  const int records = stream[0] - 1;
  // Records start at byte 4; bytes 1 to 3 are not read.
  size_t position = 4;
  for (int i = 1; i <= records; ++i) {
    // A record that does not fit ends the list; the fields before it stay.
    std::optional<ParsedUserFieldRecord> parsed = ParseUserFieldRecord(stream, position);
    if (!parsed) break;
    // IDs follow record position, so a dropped field leaves a gap: records 1 and 3 kept get IDs
    // 103 and 105.
    parsed->field->item.ID = kUserFieldHeadingId + i;
    if (FolderKnowsName(folder, *parsed->field)) list.Append(std::move(parsed->field));
    // Advances past dropped records too.
    position += parsed->length;
  }
}

}  // namespace contact
