// MAPI definitions shared by the programs and the MAPI runtime of this platform:
// base types, published constant values, property values, tables, restrictions
// and the object interfaces.  Written from the published MAPI semantics; the
// layouts follow the MAPI SDK where the programs rely on them, with UTF-16 text
// as char16_t (wchar_t is 32-bit here).
#pragma once

#include <cstddef>
#include <cstdint>

namespace mapi {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using HRESULT = int32_t;
using SCODE = int32_t;
using ULONG_PTR = uintptr_t;
using BOOKMARK = ULONG;
using LPSTR = char*;
using LPWSTR = char16_t*;

// Success and failure depend only on the sign bit. Positive codes such as S_FALSE and the warnings
// MAPI_W_ERRORS_RETURNED (0x00040380) therefore count as success and must be compared by value
// where that difference matters.
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
// Reinterprets a 32-bit pattern as the signed HRESULT. Codes with the top bit set, such as
// 0x80004005, become negative, which is what FAILED tests.
constexpr HRESULT H(uint32_t code) { return static_cast<HRESULT>(code); }

// Sixteen bytes (4+2+2+8) with no padding, in the SDK layout. The interfaces below pass IIDs to
// and from the separately built runtime, so the layout must not change.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using LPGUID = GUID*;
using LPCIID = const IID*;
// Compares field by field, so two GUIDs are equal only when all sixteen bytes agree. For example,
// IID_IMAPIFolder and IID_IMAPIContainer differ only in Data1 and compare unequal.
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// ---------------------------------------------------------------- results
constexpr HRESULT S_OK = 0;
// S_FALSE is positive, so SUCCEEDED accepts it while a test for hr == S_OK does not.
constexpr HRESULT S_FALSE = 1;
// Several names share one value: E_FAIL and MAPI_E_CALL_FAILED, E_OUTOFMEMORY and
// MAPI_E_NOT_ENOUGH_MEMORY, E_INVALIDARG and MAPI_E_INVALID_PARAMETER, E_NOINTERFACE and
// MAPI_E_INTERFACE_NOT_SUPPORTED. A comparison with either name of a pair matches both.
constexpr HRESULT E_FAIL = H(0x80004005);
constexpr HRESULT E_NOTIMPL = H(0x80004001);
constexpr HRESULT E_NOINTERFACE = H(0x80004002);
constexpr HRESULT E_POINTER = H(0x80004003);
constexpr HRESULT E_OUTOFMEMORY = H(0x8007000E);
constexpr HRESULT E_INVALIDARG = H(0x80070057);
constexpr HRESULT E_UNEXPECTED = H(0x8000FFFF);
constexpr HRESULT MAPI_E_CALL_FAILED = H(0x80004005);
constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = H(0x8007000E);
constexpr HRESULT MAPI_E_INVALID_PARAMETER = H(0x80070057);
constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = H(0x80004002);
constexpr HRESULT MAPI_E_NO_ACCESS = H(0x80070005);
constexpr HRESULT MAPI_E_NO_SUPPORT = H(0x80040102);
constexpr HRESULT MAPI_E_BAD_CHARWIDTH = H(0x80040103);
constexpr HRESULT MAPI_E_STRING_TOO_LONG = H(0x80040105);
constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = H(0x80040106);
constexpr HRESULT MAPI_E_INVALID_ENTRYID = H(0x80040107);
constexpr HRESULT MAPI_E_INVALID_OBJECT = H(0x80040108);
constexpr HRESULT MAPI_E_NOT_ENOUGH_RESOURCES = H(0x8004010E);
constexpr HRESULT MAPI_E_NOT_FOUND = H(0x8004010F);
constexpr HRESULT MAPI_E_VERSION = H(0x80040110);
constexpr HRESULT MAPI_E_LOGON_FAILED = H(0x80040111);
constexpr HRESULT MAPI_E_SESSION_LIMIT = H(0x80040112);
constexpr HRESULT MAPI_E_USER_CANCEL = H(0x80040113);
constexpr HRESULT MAPI_E_TOO_COMPLEX = H(0x80040117);
constexpr HRESULT MAPI_E_BAD_COLUMN = H(0x80040118);
constexpr HRESULT MAPI_E_EXTENDED_ERROR = H(0x80040119);
constexpr HRESULT MAPI_E_UNCONFIGURED = H(0x8004011C);
constexpr HRESULT MAPI_E_FAILONEPROVIDER = H(0x8004011D);
constexpr HRESULT MAPI_E_UNKNOWN_ENTRYID = H(0x80040201);
constexpr HRESULT MAPI_E_BAD_VALUE = H(0x80040301);
constexpr HRESULT MAPI_E_INVALID_TYPE = H(0x80040302);
constexpr HRESULT MAPI_E_TYPE_NO_SUPPORT = H(0x80040303);
constexpr HRESULT MAPI_E_TIMEOUT = H(0x80040401);
constexpr HRESULT MAPI_E_INVALID_BOOKMARK = H(0x80040405);
constexpr HRESULT MAPI_E_CORRUPT_STORE = H(0x80040600);
constexpr HRESULT MAPI_E_NOT_INITIALIZED = H(0x80040605);
// Codes with the top bit clear are warnings: SUCCEEDED holds for them, so a call can succeed and
// still carry one.
constexpr HRESULT MAPI_W_ERRORS_RETURNED = H(0x00040380);
constexpr HRESULT MAPI_W_POSITION_CHANGED = H(0x00040481);
constexpr HRESULT MAPI_W_APPROX_COUNT = H(0x00040482);
constexpr HRESULT EDK_E_NOT_FOUND = H(0x800B0001);

// ---------------------------------------------------------------- flags
constexpr ULONG MAPI_UNICODE = 0x80000000;
// A flag value means something only for the call that receives it. The value 1 is MAPI_MODIFY,
// TBL_ASYNC, LOGOFF_NO_WAIT, MAPI_LOGON_UI and MAPI_MULTITHREAD_NOTIFICATIONS alike. Flags for one
// call are combined with bitwise OR; for example, MAPI_UNICODE | MAPI_BEST_ACCESS gives
// 0x80000010.
constexpr ULONG MAPI_BEST_ACCESS = 0x00000010;
constexpr ULONG MAPI_MODIFY = 0x00000001;
constexpr ULONG MDB_ONLINE = 0x00000100;
constexpr ULONG MAPI_NO_CACHE = 0x00000200;
constexpr ULONG MAPI_ASSOCIATED = 0x00000040;
constexpr ULONG MAPI_CREATE = 0x00000002;
constexpr ULONG TBL_BATCH = 0x00000002;
constexpr ULONG TBL_ASYNC = 0x00000001;
constexpr ULONG LOGOFF_NO_WAIT = 0x00000001;
constexpr ULONG MAPI_LOGON_UI = 0x00000001;
constexpr ULONG MAPI_NEW_SESSION = 0x00000002;
constexpr ULONG MAPI_ALLOW_OTHERS = 0x00000008;
constexpr ULONG MAPI_EXPLICIT_PROFILE = 0x00000010;
constexpr ULONG MAPI_EXTENDED = 0x00000020;
constexpr ULONG MAPI_NO_MAIL = 0x00008000;
constexpr ULONG MAPI_NT_SERVICE = 0x00010000;
constexpr ULONG MAPI_MULTITHREAD_NOTIFICATIONS = 0x00000001;
constexpr ULONG MAPI_INIT_VERSION = 0;

// Object types returned by OpenEntry.
constexpr ULONG MAPI_STORE = 1;
// These are compared with the objectType that an OpenEntry call writes. For example, 3 is
// MAPI_FOLDER and 5 is MAPI_MESSAGE.
constexpr ULONG MAPI_ADDRBOOK = 2;
constexpr ULONG MAPI_FOLDER = 3;
constexpr ULONG MAPI_ABCONT = 4;
constexpr ULONG MAPI_MESSAGE = 5;

// Store support mask bits.
constexpr ULONG STORE_UNICODE_OK = 0x00040000;
// Mask bits are tested with &. For example, a support mask of 0x00040001 has STORE_UNICODE_OK set,
// because 0x00040001 & 0x00040000 is nonzero.
constexpr ULONG AB_UNICODE_OK = 0x00000040;

// Bookmarks.
constexpr BOOKMARK BOOKMARK_BEGINNING = 0;
// Predefined values for the origin argument of IMAPITable::SeekRow; its rowCount counts from the
// chosen origin.
constexpr BOOKMARK BOOKMARK_CURRENT = 1;
constexpr BOOKMARK BOOKMARK_END = 2;

// Named-property kinds.
constexpr ULONG MNID_ID = 0;
// Says which member of MAPINAMEID::Kind is valid: MNID_ID reads lID and MNID_STRING reads
// lpwstrName.
constexpr ULONG MNID_STRING = 1;

// IStream seek origins and Stat flags.
constexpr DWORD STREAM_SEEK_SET = 0;
// Origins for IStream::Seek, whose move argument is signed so that a move can go backwards from
// the current position or from the end.
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;
constexpr DWORD STATFLAG_NONAME = 1;

// ---------------------------------------------------------------- property types and tags
constexpr ULONG PT_UNSPECIFIED = 0x0000;
constexpr ULONG PT_NULL = 0x0001;
constexpr ULONG PT_I2 = 0x0002;
constexpr ULONG PT_LONG = 0x0003;
constexpr ULONG PT_R4 = 0x0004;
constexpr ULONG PT_DOUBLE = 0x0005;
constexpr ULONG PT_CURRENCY = 0x0006;
constexpr ULONG PT_APPTIME = 0x0007;
constexpr ULONG PT_ERROR = 0x000A;
constexpr ULONG PT_BOOLEAN = 0x000B;
constexpr ULONG PT_OBJECT = 0x000D;
constexpr ULONG PT_I8 = 0x0014;
constexpr ULONG PT_STRING8 = 0x001E;
constexpr ULONG PT_UNICODE = 0x001F;
constexpr ULONG PT_SYSTIME = 0x0040;
constexpr ULONG PT_CLSID = 0x0048;
constexpr ULONG PT_BINARY = 0x0102;
// A multi-valued type is the single-valued type with bit 0x1000 set. For example, PT_MV_LONG
// 0x1003 equals MV_FLAG(PT_LONG), which is 0x0003 | 0x1000.
constexpr ULONG MV_FLAG_BIT = 0x1000;
constexpr ULONG MV_INSTANCE = 0x2000;
constexpr ULONG PT_MV_I2 = 0x1002;
constexpr ULONG PT_MV_LONG = 0x1003;
constexpr ULONG PT_MV_R4 = 0x1004;
constexpr ULONG PT_MV_DOUBLE = 0x1005;
constexpr ULONG PT_MV_CURRENCY = 0x1006;
constexpr ULONG PT_MV_APPTIME = 0x1007;
constexpr ULONG PT_MV_I8 = 0x1014;
constexpr ULONG PT_MV_STRING8 = 0x101E;
constexpr ULONG PT_MV_UNICODE = 0x101F;
constexpr ULONG PT_MV_SYSTIME = 0x1040;
constexpr ULONG PT_MV_CLSID = 0x1048;
constexpr ULONG PT_MV_BINARY = 0x1102;

// A 32-bit tag holds the property id in the high 16 bits and the type in the low 16. For example,
// PR_DISPLAY_NAME_W 0x3001001F gives PROP_ID 0x3001 and PROP_TYPE 0x001F, which is PT_UNICODE.
constexpr ULONG PROP_TYPE(ULONG tag) { return tag & 0xFFFF; }
constexpr ULONG PROP_ID(ULONG tag) { return tag >> 16; }
// Inverse of the two functions above for in-range inputs: PROP_TAG(PT_UNICODE, 0x3001) = 0x001F |
// 0x30010000 = 0x3001001F. An id above 0xFFFF loses its high bits in the shift, and a type above
// 0xFFFF spills into the id half.
constexpr ULONG PROP_TAG(ULONG type, ULONG id) { return type | (id << 16); }
// Keeps the id and replaces the type. For example, CHANGE_PROP_TYPE(PR_DISPLAY_NAME_A 0x3001001E,
// PT_UNICODE) = 0x3001001F, which is PR_DISPLAY_NAME_W. The type is not masked, so it must fit in
// 16 bits.
constexpr ULONG CHANGE_PROP_TYPE(ULONG tag, ULONG type) { return (tag & 0xFFFF0000) | type; }
constexpr ULONG MV_FLAG(ULONG type) { return type | MV_FLAG_BIT; }
// Works on a whole tag as well as on a bare type, because bit 0x1000 lies in the type half. For
// example, PR_USER_FIELDS 0x36E30102 gives 0x0102 & 0x1000 = 0, so the result is false.
constexpr bool IsMultiValued(ULONG tag) { return (tag & MV_FLAG_BIT) != 0; }

// Property tags the system uses.
constexpr ULONG PR_ENTRYID = 0x0FFF0102;
constexpr ULONG PR_RECORD_KEY = 0x0FF90102;
constexpr ULONG PR_MAPPING_SIGNATURE = 0x0FF80102;
constexpr ULONG PR_OBJECT_TYPE = 0x0FFE0003;
constexpr ULONG PR_INSTANCE_KEY = 0x0FF60102;
// Each _A and _W pair shares one id and differs only in type: 0x001E for 8-bit text and 0x001F for
// UTF-16. Both name the same property in its two string forms.
constexpr ULONG PR_MESSAGE_CLASS_A = 0x001A001E;
constexpr ULONG PR_MESSAGE_CLASS_W = 0x001A001F;
constexpr ULONG PR_SUBJECT_W = 0x0037001F;
constexpr ULONG PR_DISPLAY_NAME_A = 0x3001001E;
constexpr ULONG PR_DISPLAY_NAME_W = 0x3001001F;
constexpr ULONG PR_DISPLAY_BCC_W = 0x0E02001F;
constexpr ULONG PR_BODY_A = 0x1000001E;
constexpr ULONG PR_BODY_W = 0x1000001F;
constexpr ULONG PR_CREATION_TIME = 0x30070040;
constexpr ULONG PR_LAST_MODIFICATION_TIME = 0x30080040;
constexpr ULONG PR_DEFAULT_STORE = 0x3400000B;
constexpr ULONG PR_STORE_SUPPORT_MASK = 0x340D0003;
constexpr ULONG PR_MDB_PROVIDER = 0x34140102;
constexpr ULONG PR_IPM_SUBTREE_ENTRYID = 0x35E00102;
constexpr ULONG PR_IPM_PUBLIC_FOLDERS_ENTRYID = 0x66310102;
constexpr ULONG PR_CONTAINER_FLAGS = 0x36000003;
constexpr ULONG PR_CONTENT_COUNT = 0x36020003;
constexpr ULONG PR_SUBFOLDERS = 0x360A000B;
constexpr ULONG PR_CONTAINER_CLASS_A = 0x3613001E;
constexpr ULONG PR_CONTAINER_CLASS_W = 0x3613001F;
constexpr ULONG PR_DEFAULT_PROFILE = 0x3D04000B;
constexpr ULONG PR_LONGTERM_ENTRYID_FROM_TABLE = 0x66700102;
constexpr ULONG PR_FOLDER_TYPE = 0x36010003;
constexpr ULONG PR_PARENT_ENTRYID = 0x0E090102;
constexpr ULONG PR_USER_FIELDS = 0x36E30102;  // user-field definitions stream

// ---------------------------------------------------------------- values
struct FILETIME {
  // A 64-bit count split into two halves; the whole value is (uint64_t)dwHighDateTime << 32 |
  // dwLowDateTime.
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// Two views of one 64-bit value: int64 as a whole, or Lo and Hi with Lo at the lower address. On a
// little-endian machine Lo is therefore the low 32 bits of int64.
union CURRENCY {
  struct {
    ULONG Lo;
    LONG Hi;
  } s;
  int64_t int64;
};

// lpb points at cb bytes and nothing marks their end, so cb must always travel with the pointer.
// Entry ids are passed the same way, as a count plus an LPENTRYID.
struct SBinary {
  ULONG cb;
  BYTE* lpb;
};
using ENTRYID = BYTE;
using LPENTRYID = ENTRYID*;

// Each multi-valued form is a count plus a pointer to that many elements of the single-valued
// type. For example, a PT_MV_LONG value with cValues 3 reads lpl[0] to lpl[2].
struct SShortArray { ULONG cValues; int16_t* lpi; };
struct SLongArray { ULONG cValues; LONG* lpl; };
struct SRealArray { ULONG cValues; float* lpflt; };
struct SDoubleArray { ULONG cValues; double* lpdbl; };
struct SCurrencyArray { ULONG cValues; CURRENCY* lpcur; };
struct SAppTimeArray { ULONG cValues; double* lpat; };
struct SDateTimeArray { ULONG cValues; FILETIME* lpft; };
struct SBinaryArray { ULONG cValues; SBinary* lpbin; };
struct SLPSTRArray { ULONG cValues; LPSTR* lppszA; };
struct SWStringArray { ULONG cValues; LPWSTR* lppszW; };
struct SGuidArray { ULONG cValues; GUID* lpguid; };
struct SLargeIntegerArray { ULONG cValues; int64_t* lpli; };

// Which member holds the value is set by PROP_TYPE of the owning tag and is not stored here.
// PT_LONG reads l, PT_BOOLEAN reads b, PT_UNICODE reads lpszW, PT_BINARY reads bin, PT_SYSTIME
// reads ft, and each PT_MV_ type reads its MV member. Reading another member reinterprets the same
// bytes.
union PV {
  int16_t i;
  LONG l;
  ULONG ul;
  float flt;
  double dbl;
  uint16_t b;
  CURRENCY cur;
  double at;
  FILETIME ft;
  LPSTR lpszA;
  SBinary bin;
  LPWSTR lpszW;
  GUID* lpguid;
  int64_t li;
  SShortArray MVi;
  SLongArray MVl;
  SRealArray MVflt;
  SDoubleArray MVdbl;
  SCurrencyArray MVcur;
  SAppTimeArray MVat;
  SDateTimeArray MVft;
  SBinaryArray MVbin;
  SLPSTRArray MVszA;
  SWStringArray MVszW;
  SGuidArray MVguid;
  SLargeIntegerArray MVli;
  // Valid when the tag's type is PT_ERROR. For example, CHANGE_PROP_TYPE(PR_SUBJECT_W, PT_ERROR)
  // gives 0x0037000A, with err holding an SCODE such as MAPI_E_NOT_FOUND.
  SCODE err;
  LONG x;
};

struct SPropValue {
  ULONG ulPropTag;
  // Keeps Value at offset 8 in the SDK layout, which arrays of SPropValue shared with the runtime
  // depend on.
  ULONG dwAlignPad;
  PV Value;
};
using LPSPropValue = SPropValue*;

// Variable-length arrays: allocated with room for cValues entries.
struct SPropTagArray {
  // Number of valid tags. The declared [1] is only the first of cValues entries that are allocated
  // past the struct's end.
  ULONG cValues;
  ULONG aulPropTag[1];
};
using LPSPropTagArray = SPropTagArray*;
// Header plus 4 bytes per tag, with room for one tag even when count is 0. For example, count 3
// gives 4 + 12 = 16 bytes.
constexpr size_t CbNewSPropTagArray(ULONG count) {
  return offsetof(SPropTagArray, aulPropTag) + sizeof(ULONG) * (count ? count : 1);
}

// lpProps points at cValues property values, read as described at PV.
struct SRow {
  ULONG ulAdrEntryPad;
  ULONG cValues;
  LPSPropValue lpProps;
};

struct SRowSet {
  ULONG cRows;
  SRow aRow[1];
};
using LPSRowSet = SRowSet*;
// On a 64-bit build SRow is 16 bytes and aRow starts at offset 8 because of pointer alignment, so
// count 2 gives 8 + 32 = 40 bytes. A count of 0 still reserves one row.
constexpr size_t CbNewSRowSet(ULONG count) {
  return offsetof(SRowSet, aRow) + sizeof(SRow) * (count ? count : 1);
}

// Sort orders.
constexpr ULONG TABLE_SORT_ASCEND = 0x00000000;
constexpr ULONG TABLE_SORT_DESCEND = 0x00000001;
// ulOrder is TABLE_SORT_ASCEND or TABLE_SORT_DESCEND for the column named by ulPropTag.
struct SSortOrder {
  ULONG ulPropTag;
  ULONG ulOrder;
};
// cSorts keys follow in aSort, allocated past the struct's end like the other variable-length
// arrays.
struct SSortOrderSet {
  ULONG cSorts;
  ULONG cCategories;
  ULONG cExpanded;
  SSortOrder aSort[1];
};
using LPSSortOrderSet = SSortOrderSet*;
// A header of three ULONGs (12 bytes) plus 8 bytes per key. For example, count 2 gives 12 + 16 =
// 28 bytes.
constexpr size_t CbNewSSortOrderSet(ULONG count) {
  return offsetof(SSortOrderSet, aSort) + sizeof(SSortOrder) * (count ? count : 1);
}

// Restrictions.
constexpr ULONG RES_AND = 0;
constexpr ULONG RES_OR = 1;
constexpr ULONG RES_NOT = 2;
constexpr ULONG RES_CONTENT = 3;
constexpr ULONG RES_PROPERTY = 4;
constexpr ULONG RES_COMPAREPROPS = 5;
constexpr ULONG RES_BITMASK = 6;
constexpr ULONG RES_SIZE = 7;
constexpr ULONG RES_EXIST = 8;
constexpr ULONG RES_SUBRESTRICTION = 9;

constexpr ULONG RELOP_LT = 0;
constexpr ULONG RELOP_LE = 1;
constexpr ULONG RELOP_GT = 2;
constexpr ULONG RELOP_GE = 3;
constexpr ULONG RELOP_EQ = 4;
constexpr ULONG RELOP_NE = 5;
constexpr ULONG RELOP_RE = 6;

constexpr ULONG FL_FULLSTRING = 0x00000000;
constexpr ULONG FL_SUBSTRING = 0x00000001;
constexpr ULONG FL_PREFIX = 0x00000002;
constexpr ULONG FL_IGNORECASE = 0x00010000;
constexpr ULONG FL_IGNORENONSPACE = 0x00020000;
constexpr ULONG FL_LOOSE = 0x00040000;

struct SRestriction;
// cRes child restrictions lie next to each other at lpRes. AND holds when all of them hold; OR
// holds when at least one does.
struct SAndRestriction { ULONG cRes; SRestriction* lpRes; };
struct SOrRestriction { ULONG cRes; SRestriction* lpRes; };
struct SNotRestriction { ULONG ulReserved; SRestriction* lpRes; };
// ulFuzzyLevel combines a match mode in the low word with FL_ flags in the high word. For example,
// FL_SUBSTRING | FL_IGNORECASE gives 0x00010001. lpProp holds the value compared with the column
// named by ulPropTag.
struct SContentRestriction { ULONG ulFuzzyLevel; ULONG ulPropTag; LPSPropValue lpProp; };
// relop is one of RELOP_LT to RELOP_RE and compares the row's ulPropTag value with lpProp. For
// example, RELOP_GE with a PT_LONG lpProp of 10 keeps rows whose value is at least 10.
struct SPropertyRestriction { ULONG relop; ULONG ulPropTag; LPSPropValue lpProp; };
struct SExistRestriction { ULONG ulReserved1; ULONG ulPropTag; ULONG ulReserved2; };
// rt picks the union member: RES_AND uses resAnd, RES_OR resOr, RES_NOT resNot, RES_CONTENT
// resContent, RES_PROPERTY resProperty and RES_EXIST resExist. Restrictions nest through lpRes;
// for example, a RES_NOT whose lpRes is a RES_EXIST keeps rows that lack that property.
struct SRestriction {
  ULONG rt;
  union {
    SAndRestriction resAnd;
    SOrRestriction resOr;
    SNotRestriction resNot;
    SContentRestriction resContent;
    SPropertyRestriction resProperty;
    SExistRestriction resExist;
  } res;
};
using LPSRestriction = SRestriction*;

// Named properties.
struct MAPINAMEID {
  // lpguid names the property set. ulKind, either MNID_ID or MNID_STRING, says whether Kind.lID or
  // Kind.lpwstrName names the property inside that set.
  GUID* lpguid;
  ULONG ulKind;
  union {
    LONG lID;
    LPWSTR lpwstrName;
  } Kind;
};
using LPMAPINAMEID = MAPINAMEID*;

// Last-error record (strings are UTF-16 with MAPI_UNICODE, 8-bit otherwise).
struct MAPIERROR {
  ULONG ulVersion;
  // Declared void* so that one record type serves both text widths; the reader casts according to
  // the flags it passed.
  void* lpszError;
  void* lpszComponent;
  ULONG ulLowLevelError;
  ULONG ulContext;
};
using LPMAPIERROR = MAPIERROR*;

// ulVersion takes MAPI_INIT_VERSION, and ulFlags takes option bits such as
// MAPI_MULTITHREAD_NOTIFICATIONS.
struct MAPIINIT_0 {
  ULONG ulVersion;
  ULONG ulFlags;
};

struct STATSTG {
  // Not filled when Stat is called with STATFLAG_NONAME. cbSize below is the stream length in
  // bytes.
  LPWSTR pwcsName;
  DWORD type;
  uint64_t cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  GUID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

// ---------------------------------------------------------------- interface IDs
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// These values identify interfaces across the library boundary, so they must match the runtime's
// bit for bit; they are compared with operator== above.
inline constexpr IID IID_IMAPISession = {0x00020300, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IMAPITable = {0x00020301, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IMAPIProp = {0x00020303, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IMAPIContainer = {0x0002030B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IMAPIFolder = {0x0002030C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IMsgStore = {0x00020306, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IMessage = {0x00020307, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IProfAdmin = {0x0002031C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// ---------------------------------------------------------------- interfaces
// Reference-counted objects in the COM manner.  The runtime creates them; the
// programs release every object they receive.
struct IUnknown {
  // The order of virtual methods fixes the call slots that the programs and the separately built
  // runtime share. Inserting, removing or reordering a method in any interface here shifts every
  // slot after it and breaks calls.
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // A protected, non-virtual destructor forbids delete through an interface pointer, so an
  // object's lifetime is handled only through Release.
  ~IUnknown() = default;
};

struct IStream : IUnknown {
  virtual HRESULT Read(void* buffer, ULONG cb, ULONG* cbRead) = 0;
  virtual HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD statFlags) = 0;

 protected:
  ~IStream() = default;
};

// Column choice, restriction and sort order all act on one view with a current row. SeekRow,
// QueryRows and the bookmark methods move or read that position.
struct IMAPITable : IUnknown {
  virtual HRESULT GetLastError(HRESULT hr, ULONG flags, LPMAPIERROR* error) = 0;
  virtual HRESULT SetColumns(LPSPropTagArray columns, ULONG flags) = 0;
  virtual HRESULT QueryColumns(ULONG flags, LPSPropTagArray* columns) = 0;
  virtual HRESULT GetRowCount(ULONG flags, ULONG* count) = 0;
  // Moves rowCount rows from origin, where a negative count moves backwards, and reports in
  // rowsSought how many rows were actually passed.
  virtual HRESULT SeekRow(BOOKMARK origin, LONG rowCount, LONG* rowsSought) = 0;
  virtual HRESULT SeekRowApprox(ULONG numerator, ULONG denominator) = 0;
  virtual HRESULT QueryPosition(ULONG* row, ULONG* numerator, ULONG* denominator) = 0;
  virtual HRESULT Restrict(LPSRestriction restriction, ULONG flags) = 0;
  virtual HRESULT CreateBookmark(BOOKMARK* position) = 0;
  virtual HRESULT FreeBookmark(BOOKMARK position) = 0;
  virtual HRESULT SortTable(LPSSortOrderSet sortOrder, ULONG flags) = 0;
  virtual HRESULT QueryRows(LONG rowCount, ULONG flags, LPSRowSet* rows) = 0;

 protected:
  ~IMAPITable() = default;
};

struct IMAPIProp : IUnknown {
  virtual HRESULT GetLastError(HRESULT hr, ULONG flags, LPMAPIERROR* error) = 0;
  virtual HRESULT GetProps(LPSPropTagArray tags, ULONG flags, ULONG* count, LPSPropValue* values) = 0;
  virtual HRESULT GetPropList(ULONG flags, LPSPropTagArray* tags) = 0;
  virtual HRESULT OpenProperty(ULONG tag, LPCIID iid, ULONG interfaceOptions, ULONG flags,
                               IUnknown** object) = 0;
  virtual HRESULT GetNamesFromIDs(LPSPropTagArray* tags, LPGUID propSet, ULONG flags, ULONG* count,
                                  LPMAPINAMEID** names) = 0;
  virtual HRESULT GetIDsFromNames(ULONG count, LPMAPINAMEID* names, ULONG flags,
                                  LPSPropTagArray* tags) = 0;

 protected:
  ~IMAPIProp() = default;
};

// Adds no methods, so a message is read and written only through the IMAPIProp methods.
struct IMessage : IMAPIProp {
 protected:
  ~IMessage() = default;
};

struct IMAPIContainer : IMAPIProp {
  virtual HRESULT GetContentsTable(ULONG flags, IMAPITable** table) = 0;
  virtual HRESULT GetHierarchyTable(ULONG flags, IMAPITable** table) = 0;
  virtual HRESULT OpenEntry(ULONG cbEntryId, LPENTRYID entryId, LPCIID iid, ULONG flags,
                            ULONG* objectType, IUnknown** object) = 0;

 protected:
  ~IMAPIContainer() = default;
};

struct IMAPIFolder : IMAPIContainer {
  virtual HRESULT GetMessageStatus(ULONG cbEntryId, LPENTRYID entryId, ULONG flags, ULONG* status) = 0;

 protected:
  ~IMAPIFolder() = default;
};

struct IMsgStore : IMAPIProp {
  // IMsgStore does not derive from IMAPIContainer, so its OpenEntry is a separate slot and a store
  // pointer cannot stand in for a container.
  virtual HRESULT OpenEntry(ULONG cbEntryId, LPENTRYID entryId, LPCIID iid, ULONG flags,
                            ULONG* objectType, IUnknown** object) = 0;
  virtual HRESULT CompareEntryIDs(ULONG cb1, LPENTRYID id1, ULONG cb2, LPENTRYID id2, ULONG flags,
                                  ULONG* result) = 0;
  virtual HRESULT StoreLogoff(ULONG* flags) = 0;

 protected:
  ~IMsgStore() = default;
};

// A session leads from GetMsgStoresTable to OpenMsgStore, and from there to folders and messages
// by entry id. Logoff ends the session but does not replace the Release owed on this object.
struct IMAPISession : IUnknown {
  virtual HRESULT GetLastError(HRESULT hr, ULONG flags, LPMAPIERROR* error) = 0;
  virtual HRESULT GetMsgStoresTable(ULONG flags, IMAPITable** table) = 0;
  virtual HRESULT OpenMsgStore(ULONG_PTR uiParam, ULONG cbEntryId, LPENTRYID entryId, LPCIID iid,
                               ULONG flags, IMsgStore** store) = 0;
  virtual HRESULT OpenEntry(ULONG cbEntryId, LPENTRYID entryId, LPCIID iid, ULONG flags,
                            ULONG* objectType, IUnknown** object) = 0;
  virtual HRESULT CompareEntryIDs(ULONG cb1, LPENTRYID id1, ULONG cb2, LPENTRYID id2, ULONG flags,
                                  ULONG* result) = 0;
  virtual HRESULT Logoff(ULONG_PTR uiParam, ULONG flags, ULONG reserved) = 0;
  virtual HRESULT PrepareForm(LPCIID iid, IMessage* message, ULONG* messageToken) = 0;
  virtual HRESULT ShowForm(ULONG_PTR uiParam, IMsgStore* store, IMAPIFolder* parent, LPCIID iid,
                           ULONG messageToken, IMessage* sent, ULONG flags, ULONG messageStatus,
                           ULONG messageFlags, ULONG access, LPSTR messageClass) = 0;

 protected:
  ~IMAPISession() = default;
};

// Obtained through MAPIAdminProfiles. The table from GetProfileTable is read like any other
// IMAPITable, and GetLastError explains a failed call.
struct IProfAdmin : IUnknown {
  virtual HRESULT GetLastError(HRESULT hr, ULONG flags, LPMAPIERROR* error) = 0;
  virtual HRESULT GetProfileTable(ULONG flags, IMAPITable** table) = 0;

 protected:
  ~IProfAdmin() = default;
};

// ---------------------------------------------------------------- runtime entry points
// Exported by the runtime under these plain names (extern "C").
using PFN_MAPIInitialize = HRESULT (*)(void* mapiInit);
using PFN_MAPIUninitialize = void (*)();
using PFN_MAPILogonEx = HRESULT (*)(ULONG_PTR uiParam, void* profileName, void* password, ULONG flags,
                                    IMAPISession** session);
using PFN_MAPIAllocateBuffer = SCODE (*)(ULONG cb, void** buffer);
using PFN_MAPIAllocateMore = SCODE (*)(ULONG cb, void* parent, void** buffer);
using PFN_MAPIFreeBuffer = ULONG (*)(void* buffer);
using PFN_MAPIAdminProfiles = HRESULT (*)(ULONG flags, IProfAdmin** profAdmin);
using PFN_HrQueryAllRows = HRESULT (*)(IMAPITable* table, LPSPropTagArray columns,
                                       LPSRestriction restriction, LPSSortOrderSet sortOrder,
                                       LONG maxRows, LPSRowSet* rows);
using PFN_FreeProws = void (*)(LPSRowSet rows);
using PFN_MAPIOpenFormMgr = HRESULT (*)(IMAPISession* session, void** formMgr);
using PFN_HrGetOneProp = HRESULT (*)(IMAPIProp* object, ULONG tag, LPSPropValue* value);
using PFN_PpropFindProp = LPSPropValue (*)(LPSPropValue values, ULONG count, ULONG tag);

// Extension of this platform's runtime: the last-error record of the latest
// failed MAPILogonEx or MAPIAdminProfiles of the process (which profiles file,
// what is wrong with it).  Free the record with MAPIFreeBuffer.
using PFN_MAPIGetLogonError = HRESULT (*)(ULONG flags, LPMAPIERROR* error);

}  // namespace mapi
