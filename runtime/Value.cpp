/*
 * Converts property values between the runtime's StoredValue form and MAPI SPropValue structures,
 * and keeps PropertyBag sorted by property id. Each property type maps to a Storage class (number,
 * real, bytes, or a multi-valued list of one of these), which picks both the StoredValue::Data
 * alternative read and the writer that fills the SPropValue. WriteValue converts a stored value to
 * the asked type, where only string types convert between the code page and Unicode, and allocates
 * any pointed-to data from the caller's BlockWriter. Its failures become PT_ERROR values.
 * FromPropValue goes the other way, copying the caller's data into a StoredValue.
 */
#include "Value.h"

#include <algorithm>
#include <cstring>

#include "platform/Charset.h"

namespace tarnwick_runtime {

using namespace mapi;

namespace {

struct TypeStorage {
  ULONG type;
  Storage storage;
};

// Storage class of each single-valued type; any type not listed is Unsupported. PT_STRING8 and
// PT_UNICODE both store bytes, with Unicode held as UTF-8, as ConvertString and WriteBytes show.
constexpr TypeStorage kSingleStorage[] = {
    {PT_NULL, Storage::Number},      {PT_I2, Storage::Number},       {PT_LONG, Storage::Number},
    {PT_R4, Storage::Real},          {PT_DOUBLE, Storage::Real},     {PT_CURRENCY, Storage::Number},
    {PT_APPTIME, Storage::Real},     {PT_ERROR, Storage::Number},    {PT_BOOLEAN, Storage::Number},
    {PT_I8, Storage::Number},        {PT_STRING8, Storage::Bytes},   {PT_UNICODE, Storage::Bytes},
    {PT_SYSTIME, Storage::Number},   {PT_CLSID, Storage::Bytes},     {PT_BINARY, Storage::Bytes},
};

Storage SingleStorage(ULONG type) {
  for (const TypeStorage& entry : kSingleStorage)
    if (entry.type == type) return entry.storage;
  return Storage::Unsupported;
}

// Types that have a single-valued storage class but no multi-valued form. StorageOf reports them
// as Unsupported when the MV flag is set.
constexpr ULONG kNotMultiValued[] = {PT_NULL, PT_ERROR, PT_BOOLEAN};

// Counts UTF-16 units from UTF-8 bytes. Each non-continuation byte starts a character, and a
// 4-byte lead byte (0xF0 and up) adds a second unit. For example, an ASCII letter followed by one
// 4-byte character gives 1 + 2 = 3.
size_t Utf16Length(const std::string& utf8) {
  size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++units;
    if (c >= 0xF0) ++units;  // a supplementary character takes a surrogate pair
  }
  return units;
}

// Converts only between PT_STRING8 in the given code page and PT_UNICODE held as UTF-8, going
// through UTF-16. The same type passes through unchanged.
std::string ConvertString(ULONG storedType, const std::string& bytes, ULONG askedType, unsigned codePage) {
  if (storedType == askedType) return bytes;
  if (askedType == PT_UNICODE) return platform::Utf16ToUtf8(platform::AnsiToWide(bytes, codePage));
  return platform::WideToAnsi(platform::Utf8ToUtf16(bytes), codePage);
}

// FILETIME is stored as one 64-bit number, with the low 32 bits in dwLowDateTime and the high 32
// in dwHighDateTime. JoinFileTime reverses this bit for bit.
FILETIME SplitFileTime(int64_t value) {
  auto bits = static_cast<uint64_t>(value);
  return FILETIME{static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
}

int64_t JoinFileTime(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// Replaces the asked type with PT_ERROR but keeps the property id, so callers see which property
// failed.
void SetError(ULONG id, HRESULT code, SPropValue& out) {
  out.ulPropTag = PROP_TAG(PT_ERROR, id);
  out.Value.err = code;
}

// Reached only with a stored number type equal to the asked one, since ConvertTo converts string
// types only. PT_BOOLEAN writes 1 for any nonzero number.
void WriteNumber(ULONG type, int64_t n, SPropValue& out) {
  switch (type) {
    case PT_I2: out.Value.i = static_cast<int16_t>(n); break;
    case PT_LONG: out.Value.l = static_cast<LONG>(n); break;
    case PT_BOOLEAN: out.Value.b = n != 0 ? 1 : 0; break;
    case PT_ERROR: out.Value.err = static_cast<SCODE>(n); break;
    case PT_CURRENCY: out.Value.cur.int64 = n; break;
    case PT_SYSTIME: out.Value.ft = SplitFileTime(n); break;
    case PT_I8: out.Value.li = n; break;
    default: out.Value.x = static_cast<LONG>(n); break;  // PT_NULL
  }
}

void WriteReal(ULONG type, double d, SPropValue& out) {
  if (type == PT_R4) out.Value.flt = static_cast<float>(d);
  else out.Value.dbl = d;  // PT_DOUBLE, PT_APPTIME share the slot
}

// Every pointer written here is allocated from block. PT_CLSID copies at most sizeof(GUID) bytes.
void WriteBytes(ULONG type, const std::string& bytes, BlockWriter& block, SPropValue& out) {
  switch (type) {
    case PT_STRING8: out.Value.lpszA = block.CopyString8(bytes); break;
    case PT_UNICODE: out.Value.lpszW = block.CopyString16(platform::Utf8ToUtf16(bytes)); break;
    case PT_CLSID: {
      auto* guid = static_cast<GUID*>(block.More(sizeof(GUID)));
      std::memcpy(guid, bytes.data(), std::min(bytes.size(), sizeof(GUID)));
      out.Value.lpguid = guid;
      break;
    }
    default:
      // PT_BINARY: cb is the stored byte count.
      out.Value.bin.cb = static_cast<ULONG>(bytes.size());
      out.Value.bin.lpb = block.CopyBytes(bytes);
      break;
  }
}

// StorageOf sends only PT_MV_I2, PT_MV_LONG, PT_MV_CURRENCY, PT_MV_SYSTIME and PT_MV_I8 here, so
// the default branch serves PT_MV_I8.
void WriteNumbers(ULONG type, const std::vector<int64_t>& values, BlockWriter& block, SPropValue& out) {
  const ULONG count = static_cast<ULONG>(values.size());
  switch (type) {
    case PT_MV_I2: {
      auto* items = block.MoreArray<int16_t>(count);
      for (ULONG k = 0; k < count; ++k) items[k] = static_cast<int16_t>(values[k]);
      out.Value.MVi = {count, items};
      break;
    }
    case PT_MV_LONG: {
      auto* items = block.MoreArray<LONG>(count);
      for (ULONG k = 0; k < count; ++k) items[k] = static_cast<LONG>(values[k]);
      out.Value.MVl = {count, items};
      break;
    }
    case PT_MV_CURRENCY: {
      auto* items = block.MoreArray<CURRENCY>(count);
      for (ULONG k = 0; k < count; ++k) items[k].int64 = values[k];
      out.Value.MVcur = {count, items};
      break;
    }
    case PT_MV_SYSTIME: {
      auto* items = block.MoreArray<FILETIME>(count);
      for (ULONG k = 0; k < count; ++k) items[k] = SplitFileTime(values[k]);
      out.Value.MVft = {count, items};
      break;
    }
    default: {  // PT_MV_I8
      auto* items = block.MoreArray<int64_t>(count);
      for (ULONG k = 0; k < count; ++k) items[k] = values[k];
      out.Value.MVli = {count, items};
      break;
    }
  }
}

void WriteReals(ULONG type, const std::vector<double>& values, BlockWriter& block, SPropValue& out) {
  const ULONG count = static_cast<ULONG>(values.size());
  if (type == PT_MV_R4) {
    auto* items = block.MoreArray<float>(count);
    for (ULONG k = 0; k < count; ++k) items[k] = static_cast<float>(values[k]);
    out.Value.MVflt = {count, items};
    return;
  }
  auto* items = block.MoreArray<double>(count);
  std::copy(values.begin(), values.end(), items);
  out.Value.MVdbl = {count, items};  // also PT_MV_APPTIME
}

// Both the item array and each item's data come from block. PT_MV_UNICODE items are converted from
// UTF-8 to UTF-16.
void WriteByteStrings(ULONG type, const std::vector<std::string>& values, BlockWriter& block,
                      SPropValue& out) {
  const ULONG count = static_cast<ULONG>(values.size());
  switch (type) {
    case PT_MV_STRING8: {
      auto* items = block.MoreArray<LPSTR>(count);
      for (ULONG k = 0; k < count; ++k) items[k] = block.CopyString8(values[k]);
      out.Value.MVszA = {count, items};
      break;
    }
    case PT_MV_UNICODE: {
      auto* items = block.MoreArray<LPWSTR>(count);
      for (ULONG k = 0; k < count; ++k) items[k] = block.CopyString16(platform::Utf8ToUtf16(values[k]));
      out.Value.MVszW = {count, items};
      break;
    }
    case PT_MV_CLSID: {
      auto* items = block.MoreArray<GUID>(count);
      for (ULONG k = 0; k < count; ++k)
        std::memcpy(&items[k], values[k].data(), std::min(values[k].size(), sizeof(GUID)));
      out.Value.MVguid = {count, items};
      break;
    }
    default: {  // PT_MV_BINARY
      auto* items = block.MoreArray<SBinary>(count);
      for (ULONG k = 0; k < count; ++k)
        items[k] = SBinary{static_cast<ULONG>(values[k].size()), block.CopyBytes(values[k])};
      out.Value.MVbin = {count, items};
      break;
    }
  }
}

// The stored value converted to the asked type, or false when it does not convert.
bool ConvertTo(const StoredValue& value, ULONG askedType, unsigned codePage, StoredValue::Data& out) {
  // Only string types convert, and only single to single or multi-valued to multi-valued. A stored
  // PT_LONG asked for as PT_STRING8 fails, while a PT_MV_STRING8 asked for as PT_MV_UNICODE
  // converts item by item.
  const ULONG stored = value.Type();
  if (stored == askedType) {
    out = value.data;
    return true;
  }
  if (!IsStringType(stored) || !IsStringType(askedType) ||
      IsMultiValued(stored) != IsMultiValued(askedType))
    return false;
  const ULONG storedSingle = stored & ~MV_FLAG_BIT;
  const ULONG askedSingle = askedType & ~MV_FLAG_BIT;
  if (!IsMultiValued(stored)) {
    out = ConvertString(storedSingle, value.Bytes(), askedSingle, codePage);
    return true;
  }
  std::vector<std::string> items;
  for (const std::string& item : std::get<std::vector<std::string>>(value.data))
    items.push_back(ConvertString(storedSingle, item, askedSingle, codePage));
  out = std::move(items);
  return true;
}

}  // namespace

Storage StorageOf(ULONG type) {
  // MV_INSTANCE is cleared first, so an instance tag resolves like its plain multi-valued type.
  type &= ~MV_INSTANCE;
  if (!IsMultiValued(type)) return SingleStorage(type);
  const ULONG single = type & ~MV_FLAG_BIT;
  if (std::find(std::begin(kNotMultiValued), std::end(kNotMultiValued), single) != std::end(kNotMultiValued))
    return Storage::Unsupported;
  switch (SingleStorage(single)) {
    case Storage::Number: return Storage::Numbers;
    case Storage::Real: return Storage::Reals;
    case Storage::Bytes: return Storage::ByteStrings;
    default: return Storage::Unsupported;
  }
}

bool IsStringType(ULONG type) {
  // True for single and multi-valued string types alike.
  const ULONG single = type & ~(MV_FLAG_BIT | MV_INSTANCE);
  return single == PT_STRING8 || single == PT_UNICODE;
}

// values_ is kept sorted by id, so lookup is a binary search.
const StoredValue* PropertyBag::Find(ULONG id) const {
  auto it = std::lower_bound(values_.begin(), values_.end(), id,
                             [](const StoredValue& v, ULONG key) { return v.Id() < key; });
  return it != values_.end() && it->Id() == id ? &*it : nullptr;
}

// An existing id is overwritten in place. Otherwise the value is inserted at its sorted place,
// which keeps values_ ordered and ids unique.
void PropertyBag::Set(StoredValue value) {
  auto it = std::lower_bound(values_.begin(), values_.end(), value.Id(),
                             [](const StoredValue& v, ULONG key) { return v.Id() < key; });
  if (it != values_.end() && it->Id() == value.Id()) *it = std::move(value);
  else values_.insert(it, std::move(value));
}

// For bags filled without Set: sorts by id, stably so duplicates keep their order, and returns the
// first duplicated id, or 0 when there is none.
ULONG PropertyBag::SortAndCheck() {
  std::stable_sort(values_.begin(), values_.end(),
                   [](const StoredValue& a, const StoredValue& b) { return a.Id() < b.Id(); });
  values_.shrink_to_fit();  // bags are filled once and kept: no room to spare
  for (size_t k = 1; k < values_.size(); ++k)
    if (values_[k].Id() == values_[k - 1].Id()) return values_[k].Id();
  return 0;
}

std::u16string TextOf(ULONG type, const std::string& bytes, unsigned codePage) {
  if ((type & ~MV_FLAG_BIT) == PT_STRING8) return platform::AnsiToWide(bytes, codePage);
  return platform::Utf8ToUtf16(bytes);
}

// Size as the client would see it. PT_UNICODE counts 2 bytes per UTF-16 unit, so one 3-byte UTF-8
// character counts 2; other types count stored bytes.
size_t StoredSize(ULONG type, const std::string& bytes) {
  return type == PT_UNICODE ? 2 * Utf16Length(bytes) : bytes.size();
}

// PT_UNSPECIFIED takes the stored type. Only single-valued byte types other than PT_CLSID can be
// streamed.
bool StreamBytes(const StoredValue& value, ULONG askedType, unsigned codePage, std::string& out) {
  if (askedType == PT_UNSPECIFIED) askedType = value.Type();
  if (StorageOf(askedType) != Storage::Bytes || askedType == PT_CLSID) return false;
  StoredValue::Data converted;
  if (!ConvertTo(value, askedType, codePage, converted)) return false;
  const std::string& bytes = std::get<std::string>(converted);
  if (askedType != PT_UNICODE) {
    out = bytes;
    return true;
  }
  std::u16string text = platform::Utf8ToUtf16(bytes);
  out.clear();
  out.reserve(text.size() * 2);
  // Unicode text is streamed as UTF-16 little-endian, low byte first, with no terminator.
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return true;
}

bool WriteValue(const StoredValue* value, ULONG askedTag, const ValueContext& context, BlockWriter& block,
                SPropValue& out) {
  const ULONG id = PROP_ID(askedTag);
  ULONG type = PROP_TYPE(askedTag) & ~MV_INSTANCE;
  out.dwAlignPad = 0;
  // A stored error is passed through with its own code, whatever type was asked for.
  if (value && value->Type() == PT_ERROR) {
    SetError(id, static_cast<HRESULT>(value->Number()), out);
    return false;
  }
  // A missing value, or a tag that asks for PT_ERROR itself, reads as MAPI_E_NOT_FOUND.
  if (!value || type == PT_ERROR) {
    SetError(id, MAPI_E_NOT_FOUND, out);
    return false;
  }
  if (type == PT_UNSPECIFIED) type = value->Type();
  StoredValue::Data data;
  if (!ConvertTo(*value, type, context.codePage, data)) {
    SetError(id, MAPI_E_NOT_FOUND, out);
    return false;
  }
  // Strings and binaries are measured on the stored value, with Unicode counted in UTF-16 bytes.
  // Any over context.largeValueThreshold are refused with MAPI_E_NOT_ENOUGH_MEMORY.
  if (StorageOf(type) == Storage::Bytes && type != PT_CLSID &&
      StoredSize(value->Type(), value->Bytes()) > context.largeValueThreshold) {
    SetError(id, MAPI_E_NOT_ENOUGH_MEMORY, out);
    return false;
  }
  out.ulPropTag = PROP_TAG(type, id);
  switch (StorageOf(type)) {
    case Storage::Number: WriteNumber(type, std::get<int64_t>(data), out); break;
    case Storage::Real: WriteReal(type, std::get<double>(data), out); break;
    case Storage::Bytes: WriteBytes(type, std::get<std::string>(data), block, out); break;
    case Storage::Numbers: WriteNumbers(type, std::get<std::vector<int64_t>>(data), block, out); break;
    case Storage::Reals: WriteReals(type, std::get<std::vector<double>>(data), block, out); break;
    case Storage::ByteStrings:
      WriteByteStrings(type, std::get<std::vector<std::string>>(data), block, out);
      break;
    // Reached when the asked type has no storage class but equals the stored type, so ConvertTo
    // let it through.
    case Storage::Unsupported: SetError(id, MAPI_E_NOT_FOUND, out); return false;
  }
  return true;
}

bool FromPropValue(const SPropValue& value, StoredValue& out) {
  // MV_INSTANCE is dropped from the stored tag. Multi-valued input falls to the default and
  // returns false, as does a null string or GUID pointer, or a null binary pointer with a nonzero
  // count.
  const ULONG type = PROP_TYPE(value.ulPropTag) & ~MV_INSTANCE;
  out.tag = PROP_TAG(type, PROP_ID(value.ulPropTag));
  const PV& v = value.Value;
  switch (type) {
    case PT_I2: out.data = int64_t{v.i}; return true;
    case PT_LONG: out.data = int64_t{v.l}; return true;
    // Booleans are stored as 0 or 1.
    case PT_BOOLEAN: out.data = int64_t{v.b != 0}; return true;
    case PT_ERROR: out.data = int64_t{v.err}; return true;
    case PT_CURRENCY: out.data = v.cur.int64; return true;
    case PT_SYSTIME: out.data = JoinFileTime(v.ft); return true;
    case PT_I8: out.data = v.li; return true;
    case PT_R4: out.data = double{v.flt}; return true;
    case PT_DOUBLE:
    case PT_APPTIME: out.data = v.dbl; return true;
    case PT_STRING8:
      if (!v.lpszA) return false;
      out.data = std::string(v.lpszA);
      return true;
    case PT_UNICODE:
      if (!v.lpszW) return false;
      out.data = platform::Utf16ToUtf8(std::u16string_view(v.lpszW));
      return true;
    case PT_BINARY:
      if (!v.bin.lpb && v.bin.cb) return false;
      out.data = std::string(reinterpret_cast<const char*>(v.bin.lpb), v.bin.cb);
      return true;
    case PT_CLSID:
      if (!v.lpguid) return false;
      out.data = std::string(reinterpret_cast<const char*>(v.lpguid), sizeof(GUID));
      return true;
    default: return false;
  }
}

// String tags are listed with the type the caller will read: PT_UNICODE when unicode is set, else
// PT_STRING8, keeping the multi-valued flag. A stored PT_STRING8 listed for a Unicode caller shows
// PT_UNICODE.
ULONG ListedTag(const StoredValue& value, bool unicode) {
  if (!IsStringType(value.Type())) return value.tag;
  const ULONG single = unicode ? PT_UNICODE : PT_STRING8;
  return CHANGE_PROP_TYPE(value.tag, IsMultiValued(value.Type()) ? MV_FLAG(single) : single);
}

}  // namespace tarnwick_runtime
