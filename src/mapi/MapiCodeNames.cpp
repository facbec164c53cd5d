/*
 * Turns result codes into their symbolic names for display. MapiCodeName finds a table by name,
 * ignoring ASCII case, scans that table's entries in order and returns the first name whose code
 * matches. A code the table lacks gives "$" and eight hexadecimal digits, and an unknown table
 * name gives empty text. The tables are compile-time constant arrays, so lookups share no changing
 * state and need no set-up.
 */
#include "mapi/MapiCodeNames.h"

#include <cstdio>

namespace mapi {
namespace {

// Result codes and their published names; where names share a code the first wins.
constexpr MapiNameEntry kMapiErrors[] = {
    {0x00000000, u"SUCCESS_SUCCESS"},
    {0x80004005, u"MAPI_E_CALL_FAILED"},
    {0x8007000E, u"MAPI_E_NOT_ENOUGH_MEMORY"},
    {0x80070057, u"MAPI_E_INVALID_PARAMETER"},
    {0x80004002, u"MAPI_E_INTERFACE_NOT_SUPPORTED"},
    {0x80070005, u"MAPI_E_NO_ACCESS"},
    {0x80040102, u"MAPI_E_NO_SUPPORT"},
    {0x80040103, u"MAPI_E_BAD_CHARWIDTH"},
    {0x80040105, u"MAPI_E_STRING_TOO_LONG"},
    {0x80040106, u"MAPI_E_UNKNOWN_FLAGS"},
    {0x80040107, u"MAPI_E_INVALID_ENTRYID"},
    {0x80040108, u"MAPI_E_INVALID_OBJECT"},
    {0x80040109, u"MAPI_E_OBJECT_CHANGED"},
    {0x8004010A, u"MAPI_E_OBJECT_DELETED"},
    {0x8004010B, u"MAPI_E_BUSY"},
    {0x8004010D, u"MAPI_E_NOT_ENOUGH_DISK"},
    {0x8004010E, u"MAPI_E_NOT_ENOUGH_RESOURCES"},
    {0x8004010F, u"MAPI_E_NOT_FOUND"},
    {0x80040110, u"MAPI_E_VERSION"},
    {0x80040111, u"MAPI_E_LOGON_FAILED"},
    {0x80040112, u"MAPI_E_SESSION_LIMIT"},
    {0x80040113, u"MAPI_E_USER_CANCEL"},
    {0x80040114, u"MAPI_E_UNABLE_TO_ABORT"},
    {0x80040115, u"MAPI_E_NETWORK_ERROR"},
    {0x80040116, u"MAPI_E_DISK_ERROR"},
    {0x80040117, u"MAPI_E_TOO_COMPLEX"},
    {0x80040118, u"MAPI_E_BAD_COLUMN"},
    {0x80040119, u"MAPI_E_EXTENDED_ERROR"},
    {0x8004011A, u"MAPI_E_COMPUTED"},
    {0x80040200, u"MAPI_E_END_OF_SESSION"},
    {0x80040201, u"MAPI_E_UNKNOWN_ENTRYID"},
    {0x80040202, u"MAPI_E_MISSING_REQUIRED_COLUMN"},
    {0x00040203, u"MAPI_W_NO_SERVICE"},
    {0x80040301, u"MAPI_E_BAD_VALUE"},
    {0x80040302, u"MAPI_E_INVALID_TYPE"},
    {0x80040303, u"MAPI_E_TYPE_NO_SUPPORT"},
    {0x80040304, u"MAPI_E_UNEXPECTED_TYPE"},
    {0x80040305, u"MAPI_E_TOO_BIG"},
    {0x00040380, u"MAPI_W_ERRORS_RETURNED"},
    {0x80040400, u"MAPI_E_UNABLE_TO_COMPLETE"},
    {0x80040402, u"MAPI_E_TABLE_EMPTY"},
    {0x80040403, u"MAPI_E_TABLE_TOO_BIG"},
    {0x80040405, u"MAPI_E_INVALID_BOOKMARK"},
    {0x00040481, u"MAPI_W_POSITION_CHANGED"},
    {0x00040482, u"MAPI_W_APPROX_COUNT"},
    {0x80040500, u"MAPI_E_WAIT"},
    {0x80040501, u"MAPI_E_CANCEL"},
    {0x80040502, u"MAPI_E_NOT_ME"},
    {0x00040580, u"MAPI_W_CANCEL_MESSAGE"},
    {0x80040600, u"MAPI_E_CORRUPT_STORE"},
    {0x80040601, u"MAPI_E_NOT_IN_QUEUE"},
    {0x80040602, u"MAPI_E_NO_SUPPRESS"},
    {0x80040604, u"MAPI_E_COLLISION"},
    {0x80040605, u"MAPI_E_NOT_INITIALIZED"},
    {0x80040606, u"MAPI_E_NON_STANDARD"},
    {0x80040607, u"MAPI_E_NO_RECIPIENTS"},
    {0x80040608, u"MAPI_E_SUBMITTED"},
    {0x80040609, u"MAPI_E_HAS_FOLDERS"},
    {0x8004060A, u"MAPI_E_HAS_MESSAGES"},
    {0x8004060B, u"MAPI_E_FOLDER_CYCLE"},
    {0x00040680, u"MAPI_W_PARTIAL_COMPLETION"},
    {0x80040700, u"MAPI_E_AMBIGUOUS_RECIP"},
    {0x00000001, u"MAPI_USER_ABORT"},
    {0x00000001, u"MAPI_E_USER_ABORT"},
    {0x00000002, u"MAPI_E_FAILURE"},
    {0x00000003, u"MAPI_E_LOGON_FAILURE"},
    {0x00000003, u"MAPI_E_LOGIN_FAILURE"},
    {0x00000004, u"MAPI_E_DISK_FULL"},
    {0x00000005, u"MAPI_E_INSUFFICIENT_MEMORY"},
    {0x00000006, u"MAPI_E_ACCESS_DENIED"},
    {0x00000008, u"MAPI_E_TOO_MANY_SESSIONS"},
    {0x00000009, u"MAPI_E_TOO_MANY_FILES"},
    {0x0000000A, u"MAPI_E_TOO_MANY_RECIPIENTS"},
    {0x0000000B, u"MAPI_E_ATTACHMENT_NOT_FOUND"},
    {0x0000000C, u"MAPI_E_ATTACHMENT_OPEN_FAILURE"},
    {0x0000000D, u"MAPI_E_ATTACHMENT_WRITE_FAILURE"},
    {0x0000000E, u"MAPI_E_UNKNOWN_RECIPIENT"},
    {0x0000000F, u"MAPI_E_BAD_RECIPTYPE"},
    {0x00000010, u"MAPI_E_NO_MESSAGES"},
    {0x00000011, u"MAPI_E_INVALID_MESSAGE"},
    {0x00000012, u"MAPI_E_TEXT_TOO_LARGE"},
    {0x00000013, u"MAPI_E_INVALID_SESSION"},
    {0x00000014, u"MAPI_E_TYPE_NOT_SUPPORTED"},
    {0x00000015, u"MAPI_E_AMBIGUOUS_RECIPIENT"},
    {0x00000015, u"MAPI_E_AMBIG_RECIP"},
    {0x00000016, u"MAPI_E_MESSAGE_IN_USE"},
    {0x00000017, u"MAPI_E_NETWORK_FAILURE"},
    {0x00000018, u"MAPI_E_INVALID_EDITFIELDS"},
    {0x00000019, u"MAPI_E_INVALID_RECIPS"},
    {0x0000001A, u"MAPI_E_NOT_SUPPORTED"},
    {0x8004011C, u"MAPI_E_UNCONFIGURED"},
    {0x80004001, u"E_NOTIMPL"},
    {0x8000FFFF, u"E_UNEXPECTED"},
    {0x8007000E, u"E_OUTOFMEMORY"},
    {0x80070057, u"E_INVALIDARG"},
    {0x80004002, u"E_NOINTERFACE"},
    {0x80004003, u"E_POINTER"},
    {0x80070006, u"E_HANDLE"},
    {0x80004004, u"E_ABORT"},
    {0x800B0001, u"EDK_E_NOT_FOUND"},
    {0x800B0002, u"EDK_E_SHUTDOWN_SERVICE"},
    {0x800B0003, u"EDK_E_ALREADY_EXISTS"},
    {0x800B0004, u"EDK_E_END_OF_FILE"},
    {0x800B0005, u"EDK_E_AMBIGUOUS"},
    {0x800B0006, u"EDK_E_PARSE"},
    {0x0000000B, u"EC_EDK_E_FAIL"},
    {0x0000000C, u"EC_EDK_E_OUTOFMEMORY"},
    {0x0000000D, u"EC_EDK_E_INVALIDARG"},
    {0x0000000E, u"EC_EDK_E_NOTIMPL"},
    {0x0000000F, u"EC_EDK_E_NOINTERFACE"},
    {0x00000010, u"EC_EDK_E_ACCESSDENIED"},
    {0x00000014, u"EC_EDK_E_UNKNOWN"},
};
// Ties the table to the 112 entries the header states, so adding or removing an entry fails the
// build until both agree. Duplicate codes count too: 0x8007000E is listed as
// MAPI_E_NOT_ENOUGH_MEMORY and later as E_OUTOFMEMORY. Lookup stops at the first match, so
// E_OUTOFMEMORY, E_INVALIDARG and the EC_EDK_ names are never returned.
static_assert(std::size(kMapiErrors) == 112);

// MapiCodeName takes the first table whose name matches without regard to case. A later table
// whose name differs from an earlier one only in case could therefore never be reached.
constexpr MapiNameTable kTables[] = {
    {u"MAPIErrors", kMapiErrors},
};

// Folds only A to Z. Every other char16_t, including non-ASCII letters, passes through unchanged,
// so u"É" and u"é" stay different.
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

// Sizes are compared first, so no fold is spent on texts of different length. For example,
// u"mapiErrors" matches u"MAPIErrors", while u"MAPIErrors " with a trailing space fails on size.
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// snprintf writes "$" and eight zero-padded upper-case digits, which is nine chars for any 32-bit
// value and fits the 16-byte buffer with its terminator. Each char is then widened to one UTF-16
// unit. For example, 0x1234ABCD gives "$1234ABCD" and 5 gives "$00000005".
std::u16string DollarHex8(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "$%08X", code);
  return std::u16string(text, text + 9);
}

}  // namespace

// The span views the static array itself, so it stays valid for the whole run and copying it
// copies no entries.
std::span<const MapiNameTable> MapiNameTables() { return kTables; }

// The first matching table decides the answer; a code missing there yields hex text and later
// tables are not tried. For example, ("mapierrors", 0x80040111) gives "MAPI_E_LOGON_FAILED",
// ("MAPIErrors", 0x0000000B) gives "MAPI_E_ATTACHMENT_NOT_FOUND" rather than EC_EDK_E_FAIL, and
// ("Other", 0) gives empty text.
std::u16string MapiCodeName(std::u16string_view tableName, uint32_t code) {
  for (const MapiNameTable& table : kTables) {
    if (!SameNameIgnoringCase(table.Name, tableName)) continue;
    for (const MapiNameEntry& entry : table.Entries)
      if (entry.Code == code) return entry.Name;
    return DollarHex8(code);
  }
  return {};
}

}  // namespace mapi
