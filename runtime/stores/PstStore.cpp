/*
 * Loads a PST file into a StoreModel through libpff. It first checks the header against
 * truncation, then reads the name-to-ID map, the message store's properties, and the folder tree
 * with each folder's messages and associated contents. Small RAII wrappers own libpff handles and
 * errors, and ConvertValue turns each raw record entry into a StoredValue, re-encoding 8-bit
 * strings from the message's own code page into the store's. PstLoader::Load runs its steps in a
 * fixed order: the Unicode flag and code page are set before any strings are converted, and the
 * IPM subtree NID is read from the store before the root's folders are searched for it. IsPstFile
 * and PeekPstRecordKey answer quick questions without a full load.
 */
#include "stores/PstStore.h"

#include <iconv.h>
#include <libpff.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_set>

#include "platform/Charset.h"
#include "stores/PstNameMap.h"

namespace tarnwick_runtime {

using namespace mapi;

namespace {

// PR_MDB_PROVIDER of PST stores: {4E495441-F9BF-B801-00AA-0037D96E0000}.
constexpr uint8_t kPstProvider[16] = {0x4E, 0x49, 0x54, 0x41, 0xF9, 0xBF, 0xB8, 0x01,
                                      0x00, 0xAA, 0x00, 0x37, 0xD9, 0x6E, 0x00, 0x00};

// Used only when libpff_file_get_name_to_id_map fails; the map node is then fetched by this NID.
constexpr ULONG kNameMapNid = 0x61;
constexpr ULONG kNidTypeSearchFolder = 0x03;
constexpr ULONG kNidTypeNormalMessage = 0x04;
constexpr ULONG kNidTypeAssociatedMessage = 0x08;
// The low five bits of a NID give its type; ReadFolder and ReadMessages compare them with the
// three constants above.
constexpr ULONG kNidTypeMask = 0x1F;
// Bounds the recursion of ReadFolder; a folder this deep that still has sub-folders fails the
// read.
constexpr int kMaxFolderDepth = 64;

constexpr ULONG kTagMessageCodePage = 0x3FFD0003;  // PR_MESSAGE_CODEPAGE
constexpr ULONG kTagInternetCpid = 0x3FDE0003;     // PR_INTERNET_CPID
constexpr ULONG kIdDisplayName = 0x3001;
constexpr ULONG kIdContainerClass = 0x3613;
constexpr ULONG kIdRecordKey = 0x0FF9;
constexpr ULONG kIdIpmSubtreeEntryId = 0x35E0;
constexpr ULONG kIdNameMapEntries = 0x0003;  // binary streams of the map node
constexpr ULONG kIdNameMapGuids = 0x0002;
constexpr ULONG kIdNameMapStrings = 0x0004;

// The value libpff_file_get_type gives for 8-bit files; any other value marks the store Unicode.
constexpr uint16_t kFileTypeAnsi = 32;

// Formats an ID for error text, for example 0x1234A2 as "0x1234A2". Sixteen bytes hold "0x", eight
// digits and the NUL.
std::string Hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// ------------------------------------------------------------ libpff handles
struct Error {
  libpff_error_t* error = nullptr;
  ~Error() { Clear(); }
  // Lets the wrapper be passed where libpff expects a libpff_error_t**, so `&error` fills it.
  libpff_error_t** operator&() { return &error; }
  void Clear() {
    if (error) libpff_error_free(&error);
  }
  // Consumes the error: it is freed once printed, so a second call gives the generic text.
  std::string Text() {
    if (!error) return "unknown libpff error";
    char text[1024] = {};
    libpff_error_sprint(error, text, sizeof text);
    Clear();
    std::string result(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '.')) result.pop_back();
    // libpff reports a chain, outermost call first; its last line is the cause.
    const size_t newline = result.rfind('\n');
    // For example, "open failed\nread failed\ninvalid offset.\n" is trimmed to "invalid offset".
    return newline == std::string::npos ? result : result.substr(newline + 1);
  }
};

// Owns one libpff item; copying is deleted so the handle is freed once.
struct Item {
  libpff_item_t* item = nullptr;
  Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  ~Item() {
    if (item) libpff_item_free(&item, nullptr);
  }
  libpff_item_t** operator&() { return &item; }
  explicit operator bool() const { return item != nullptr; }
};

struct RecordSet {
  libpff_record_set_t* set = nullptr;
  ~RecordSet() {
    if (set) libpff_record_set_free(&set, nullptr);
  }
};

struct RecordEntry {
  libpff_record_entry_t* entry = nullptr;
  ~RecordEntry() {
    if (entry) libpff_record_entry_free(&entry, nullptr);
  }
};

// `open` is set only after libpff_file_open succeeds, so a handle whose open failed is freed but
// not closed.
struct File {
  libpff_file_t* file = nullptr;
  bool open = false;
  ~File() {
    if (open) libpff_file_close(file, nullptr);
    if (file) libpff_file_free(&file, nullptr);
  }
};

// One property as the file holds it.
struct RawProperty {
  ULONG id;
  ULONG type;
  std::string bytes;
};

// ------------------------------------------------------------ values
template <class T>
T Read(const std::string& bytes, size_t at = 0) {
  // No bounds check; callers check the size first, for example ConvertValue's fixed(n) and the
  // length tests in EightBitOf and ReadMessageStore.
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

// An odd trailing byte is dropped by the halving, and trailing NUL units are cut before the
// conversion.
std::string Utf16BytesToUtf8(std::string_view bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return platform::Utf16ToUtf8(text);
}

void TrimNuls(std::string& text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
}

// The code pages 8-bit strings of a message can be in.  PR_INTERNET_CPID often
// names a MIME charset (50220, ISO-2022-JP, for Shift-JIS text): not one of these.
bool IsAnsiCodePage(unsigned codePage) {
  return codePage == 874 || (codePage >= 932 && codePage <= 950 && codePage != 933) ||
         (codePage >= 1250 && codePage <= 1258);
}

// Whether strings can be converted from and to the code page here.
bool CodePageUsable(unsigned codePage) {
  // Besides the listed values, a code page is usable only when iconv can open a converter to
  // UTF-16LE from its charset name. The converter is closed at once, since only its availability
  // matters.
  if (codePage == 0 || codePage == 1200 || codePage == 1201 || codePage == 65000 || codePage == 65001) return false;
  iconv_t cd = iconv_open("UTF-16LE", platform::CharsetNameForCodePage(codePage).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// How 8-bit strings of one message are read and held.
struct EightBit {
  unsigned fileCodePage;   // the code page the message's bytes are in
  unsigned storeCodePage;  // the code page the model holds them in
  // Bytes stay as they are when both code pages match; otherwise they pass through UTF-16 from the
  // file's code page into the store's.
  std::string Convert(std::string bytes) const {
    TrimNuls(bytes);
    if (fileCodePage == storeCodePage) return bytes;
    return platform::WideToAnsi(platform::AnsiToWide(bytes, fileCodePage), storeCodePage);
  }
  // Used for text the model keeps as UTF-8, such as folder names, rather than in the store code
  // page.
  std::string ToUtf8(std::string bytes) const {
    TrimNuls(bytes);
    return platform::Utf16ToUtf8(platform::AnsiToWide(bytes, fileCodePage));
  }
};

// The parts of a variable-size multi-valued property: a count, one offset
// per value, then the values.
bool SplitMultiValue(const std::string& bytes, std::vector<std::string>& parts) {
  // Fewer than 4 bytes: an empty value is a valid empty list (parts stays as passed), while 1 to 3
  // bytes are malformed.
  if (bytes.size() < 4) return bytes.empty();
  const uint32_t count = Read<uint32_t>(bytes);
  // The division avoids overflow: the offsets must fit after the count field, so 12 bytes allow at
  // most 2 values.
  if (count > (bytes.size() - 4) / 4) return false;
  const size_t dataStart = 4 + static_cast<size_t>(count) * 4;
  parts.clear();
  parts.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t begin = Read<uint32_t>(bytes, 4 + k * 4);
    // Each value ends where the next begins, and the last runs to the end. For example, count 2
    // with offsets 12 and 15 in 20 bytes gives the parts [12,15) and [15,20).
    const uint32_t end = k + 1 < count ? Read<uint32_t>(bytes, 8 + k * 4) : static_cast<uint32_t>(bytes.size());
    if (begin < dataStart || end < begin || end > bytes.size()) return false;
    parts.push_back(bytes.substr(begin, end - begin));
  }
  return true;
}

template <class Element, class Stored>
bool FixedArray(const std::string& bytes, std::vector<Stored>& out) {
  // A length that is not a multiple of the element size is rejected; an empty value gives an empty
  // list.
  if (bytes.size() % sizeof(Element)) return false;
  out.clear();
  for (size_t at = 0; at < bytes.size(); at += sizeof(Element)) out.push_back(static_cast<Stored>(Read<Element>(bytes, at)));
  return true;
}

// The stored form of one property; false when the type is not kept or the
// bytes do not fit it.
bool ConvertValue(const RawProperty& raw, const EightBit& eightBit, StoredValue& out) {
  const ULONG tag = PROP_TAG(raw.type, raw.id);
  const std::string& b = raw.bytes;
  // A fixed-size type needs at least its size; only the leading bytes are read, and any extra
  // bytes are ignored.
  auto fixed = [&](size_t size) { return b.size() >= size; };
  switch (raw.type) {
    case PT_I2:
      if (!fixed(2)) return false;
      out = StoredValue::Make(tag, int64_t{Read<int16_t>(b)});
      return true;
    case PT_LONG:
      if (!fixed(4)) return false;
      out = StoredValue::Make(tag, int64_t{Read<int32_t>(b)});
      return true;
    case PT_ERROR:
      if (!fixed(4)) return false;
      // An error code is kept as an error value for the ID, not as a tagged value.
      out = StoredValue::Error(raw.id, static_cast<HRESULT>(Read<uint32_t>(b)));
      return true;
    case PT_BOOLEAN:
      if (b.empty()) return false;
      // Any nonzero first byte counts as true.
      out = StoredValue::Make(tag, int64_t{b[0] != 0});
      return true;
    case PT_R4:
      if (!fixed(4)) return false;
      out = StoredValue::Make(tag, double{Read<float>(b)});
      return true;
    case PT_DOUBLE:
    case PT_APPTIME:
      if (!fixed(8)) return false;
      out = StoredValue::Make(tag, Read<double>(b));
      return true;
    case PT_CURRENCY:
    case PT_I8:
    case PT_SYSTIME:
      if (!fixed(8)) return false;
      out = StoredValue::Make(tag, Read<int64_t>(b));
      return true;
    // Strings get no size check: Unicode drops an odd trailing byte and trailing NULs, and 8-bit
    // strings are trimmed and re-encoded through eightBit.
    case PT_UNICODE: out = StoredValue::Make(tag, Utf16BytesToUtf8(b)); return true;
    case PT_STRING8: out = StoredValue::Make(tag, eightBit.Convert(b)); return true;
    case PT_CLSID:
      // A CLSID must be exactly 16 bytes, not merely at least 16.
      if (b.size() != 16) return false;
      out = StoredValue::Make(tag, b);
      return true;
    case PT_BINARY: out = StoredValue::Make(tag, b); return true;
    case PT_MV_I2: {
      std::vector<int64_t> v;
      if (!FixedArray<int16_t>(b, v)) return false;
      out = StoredValue::Make(tag, std::move(v));
      return true;
    }
    case PT_MV_LONG: {
      std::vector<int64_t> v;
      if (!FixedArray<int32_t>(b, v)) return false;
      out = StoredValue::Make(tag, std::move(v));
      return true;
    }
    case PT_MV_CURRENCY:
    case PT_MV_I8:
    case PT_MV_SYSTIME: {
      std::vector<int64_t> v;
      if (!FixedArray<int64_t>(b, v)) return false;
      out = StoredValue::Make(tag, std::move(v));
      return true;
    }
    case PT_MV_R4: {
      std::vector<double> v;
      if (!FixedArray<float>(b, v)) return false;
      out = StoredValue::Make(tag, std::move(v));
      return true;
    }
    case PT_MV_DOUBLE:
    case PT_MV_APPTIME: {
      std::vector<double> v;
      if (!FixedArray<double>(b, v)) return false;
      out = StoredValue::Make(tag, std::move(v));
      return true;
    }
    case PT_MV_CLSID: {
      if (b.size() % 16) return false;
      std::vector<std::string> v;
      for (size_t at = 0; at < b.size(); at += 16) v.push_back(b.substr(at, 16));
      out = StoredValue::Make(tag, std::move(v));
      return true;
    }
    case PT_MV_UNICODE:
    case PT_MV_STRING8:
    case PT_MV_BINARY: {
      std::vector<std::string> v;
      if (!SplitMultiValue(b, v)) return false;
      for (std::string& item : v) {
        // Each part is converted like the single-valued string types; binary parts stay as they
        // are.
        if (raw.type == PT_MV_UNICODE) item = Utf16BytesToUtf8(item);
        else if (raw.type == PT_MV_STRING8) item = eightBit.Convert(std::move(item));
      }
      out = StoredValue::Make(tag, std::move(v));
      return true;
    }
    default: return false;  // PT_OBJECT (attachments, recipients) and types we do not hold
  }
}

// ------------------------------------------------------------ the loader
class PstLoader {
 public:
  PstLoader(std::string path, std::optional<unsigned> codePage)
      : path_(std::move(path)), codePageOverride_(codePage), model_(std::make_shared<StoreModel>()) {}

  std::shared_ptr<StoreModel> Load() {
    CheckHeader();
    Open();
    StoreModel& store = *model_;
    store.path = path_;
    // Without an override the store is held in code page 1252. An unusable code page fails the
    // load before any property is read.
    store.codePage = codePageOverride_.value_or(1252);
    if (!CodePageUsable(store.codePage)) Fail("code page " + std::to_string(store.codePage) + " is not available");

    uint8_t type = 0;
    Error error;
    if (libpff_file_get_type(file_.file, &type, &error) != 1) Fail("cannot read the file type: " + error.Text());
    // Must be set before ReadNameMap and the rest, because EightBitOf returns early for Unicode
    // stores.
    store.unicode = type != kFileTypeAnsi;

    // ReadFolders needs ipmSubtreeNid_, which ReadMessageStore sets. store.Index() runs only once
    // the whole model is built.
    ReadNameMap();
    ReadMessageStore();
    ReadFolders();
    store.Index();
    return model_;
  }

 private:
  // Every failure raised through Fail carries MAPI_E_CORRUPT_STORE, including an unusable code
  // page.
  [[noreturn]] void Fail(const std::string& problem) const {
    throw StoreLoadError(MAPI_E_CORRUPT_STORE, path_ + ": " + problem);
  }

  // The header names the file's size: a shorter file has lost its end.
  void CheckHeader() {
    // Opening at the end makes tellg give the file's real size.
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    if (!in) throw StoreLoadError(MAPI_E_NOT_FOUND, path_ + ": cannot open the store file: " + std::strerror(errno));
    const uint64_t realSize = static_cast<uint64_t>(in.tellg());
    in.seekg(0);
    std::string header(0x200, '\0');
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    // At least 0xC0 bytes are needed so that the 64-bit size at 0xB8 lies inside what was read;
    // bytes past gcount stay zero.
    if (static_cast<size_t>(in.gcount()) < 0xC0) Fail("not a PST file: the file is too short for a header");
    if (header.compare(0, 4, "!BDN") != 0) Fail("not a PST file");
    const uint16_t version = Read<uint16_t>(header, 10);
    uint64_t declared = 0;
    // For example, a header declaring 1,048,576 bytes for a file of 1,000,000 bytes fails as
    // truncated. A file larger than declared passes.
    if (version == 14 || version == 15) declared = Read<uint32_t>(header, 0xAC);
    else if (version >= 23) declared = Read<uint64_t>(header, 0xB8);
    else Fail("unknown PST format version " + std::to_string(version));
    if (declared > realSize)
      Fail("the file is damaged: it holds " + std::to_string(realSize) + " bytes, its header says " +
           std::to_string(declared) + " (truncated?)");
  }

  void Open() {
    Error error;
    if (libpff_file_initialize(&file_.file, &error) != 1) Fail("cannot read the file: " + error.Text());
    if (libpff_file_open(file_.file, path_.c_str(), LIBPFF_OPEN_READ, &error) != 1)
      Fail("cannot read the file: " + error.Text());
    file_.open = true;
  }

  // All properties of an item's first record set (a message or folder has one).
  bool ReadProperties(libpff_item_t* item, std::vector<RawProperty>& out, std::string& problem) {
    out.clear();
    Error error;
    int sets = 0;
    if (libpff_item_get_number_of_record_sets(item, &sets, &error) != 1) {
      problem = error.Text();
      return false;
    }
    if (sets < 1) return true;
    RecordSet set;
    if (libpff_item_get_record_set_by_index(item, 0, &set.set, &error) != 1) {
      problem = error.Text();
      return false;
    }
    int entries = 0;
    if (libpff_record_set_get_number_of_entries(set.set, &entries, &error) != 1) {
      problem = error.Text();
      return false;
    }
    out.reserve(static_cast<size_t>(entries));
    for (int k = 0; k < entries; ++k) {
      RecordEntry entry;
      uint32_t entryType = 0, valueType = 0;
      size_t size = 0;
      if (libpff_record_set_get_entry_by_index(set.set, k, &entry.entry, &error) != 1 ||
          libpff_record_entry_get_entry_type(entry.entry, &entryType, &error) != 1 ||
          libpff_record_entry_get_value_type(entry.entry, &valueType, &error) != 1 ||
          libpff_record_entry_get_data_size(entry.entry, &size, &error) != 1) {
        problem = error.Text();
        return false;
      }
      // Only the low 16 bits of the entry type and of the value type are kept; entry type
      // 0x00013001, for example, gives ID 0x3001.
      RawProperty raw{entryType & 0xFFFF, valueType & 0xFFFF, std::string(size, '\0')};
      // A zero-size entry skips the data call and keeps an empty string.
      if (size && libpff_record_entry_get_data(entry.entry, reinterpret_cast<uint8_t*>(raw.bytes.data()), size, &error) != 1) {
        problem = error.Text();
        return false;
      }
      out.push_back(std::move(raw));
    }
    return true;
  }

  // The code page of a message's 8-bit strings: its own when it names one.
  EightBit EightBitOf(const std::vector<RawProperty>& raw) const {
    const unsigned storeCodePage = model_->codePage;
    EightBit result{storeCodePage, storeCodePage};
    if (model_->unicode) return result;
    for (ULONG tag : {kTagMessageCodePage, kTagInternetCpid})
      for (const RawProperty& p : raw)
        if (PROP_TAG(p.type, p.id) == tag && p.bytes.size() >= 4) {
          const unsigned codePage = Read<uint32_t>(p.bytes);
          if (IsAnsiCodePage(codePage)) {
            result.fileCodePage = codePage;
            return result;
          }
        }
    return result;
  }

  void Convert(const std::vector<RawProperty>& raw, const EightBit& eightBit, PropertyBag& bag) {
    // Only the first property with a given ID counts: the ID is marked seen before ConvertValue
    // runs, so a rejected first value also hides any later one with that ID.
    std::unordered_set<ULONG> seen;
    for (const RawProperty& p : raw) {
      StoredValue value;
      if (!seen.insert(p.id).second || !ConvertValue(p, eightBit, value)) continue;
      bag.Append(std::move(value));
    }
    bag.SortAndCheck();
  }

  // A string property of an item in UTF-8, or "".
  std::string TextOf(const std::vector<RawProperty>& raw, ULONG id, const EightBit& eightBit) const {
    // Returns the first Unicode or 8-bit string with the ID and passes over other types with that
    // ID.
    for (const RawProperty& p : raw)
      if (p.id == id) {
        if (p.type == PT_UNICODE) return Utf16BytesToUtf8(p.bytes);
        if (p.type == PT_STRING8) return eightBit.ToUtf8(p.bytes);
      }
    return {};
  }

  // Drops every value with one of the IDs, whatever its type, so fields the model holds separately
  // are not also kept in the bag.
  static void Remove(PropertyBag& bag, std::initializer_list<ULONG> ids) {
    auto& values = bag.Values();
    std::erase_if(values, [&](const StoredValue& v) {
      for (ULONG id : ids)
        if (v.Id() == id) return true;
      return false;
    });
  }

  // ---------------------------------------------------------- name-to-id map
  void ReadNameMap() {
    Item map;
    Error error;
    // libpff's own lookup is tried first. Its error is cleared before the lookup by NID, so the
    // second call starts from an empty error.
    int found = libpff_file_get_name_to_id_map(file_.file, &map.item, &error);
    if (found != 1) {
      error.Clear();
      found = libpff_file_get_item_by_identifier(file_.file, kNameMapNid, &map.item, &error);
    }
    if (found != 1 || !map) return;  // a store without named properties
    std::vector<RawProperty> raw;
    std::string problem;
    if (!ReadProperties(map.item, raw, problem)) Fail("cannot read the name-to-id map: " + problem);
    // A missing stream is parsed as empty, so with no entry stream the map stays empty. If a
    // stream appears twice, the later one wins.
    const std::string* streams[3] = {nullptr, nullptr, nullptr};
    for (const RawProperty& p : raw) {
      if (p.type != PT_BINARY) continue;
      if (p.id == kIdNameMapEntries) streams[0] = &p.bytes;
      if (p.id == kIdNameMapGuids) streams[1] = &p.bytes;
      if (p.id == kIdNameMapStrings) streams[2] = &p.bytes;
    }
    static const std::string none;
    size_t skipped = 0;
    const auto entries =
        ParsePstNameMap(streams[0] ? *streams[0] : none, streams[1] ? *streams[1] : none, streams[2] ? *streams[2] : none, skipped);
    FillNamedPropertyMap(entries, model_->names);
  }

  // ---------------------------------------------------------- store
  void ReadMessageStore() {
    StoreModel& store = *model_;
    Item item;
    Error error;
    if (libpff_file_get_message_store(file_.file, &item.item, &error) != 1 || !item)
      Fail("cannot read the message store: " + error.Text());
    std::vector<RawProperty> raw;
    std::string problem;
    if (!ReadProperties(item.item, raw, problem)) Fail("cannot read the message store: " + problem);
    const EightBit eightBit = EightBitOf(raw);
    store.displayName = TextOf(raw, kIdDisplayName, eightBit);
    if (store.displayName.empty()) {
      // For example, "/data/mail/archive.pst" gives "archive.pst"; a path with no slash is used
      // whole.
      const size_t slash = path_.rfind('/');
      store.displayName = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    }
    // The key derived from the path stays unless the store holds a 16-byte PR_RECORD_KEY.
    store.recordKey = RecordKeyFromPath(path_);
    for (const RawProperty& p : raw) {
      if (p.id == kIdRecordKey && p.type == PT_BINARY && p.bytes.size() == 16)
        std::memcpy(store.recordKey.data(), p.bytes.data(), 16);
      // The subtree's NID is taken from the last four bytes of its entry ID, which must be at
      // least 24 bytes long.
      if (p.id == kIdIpmSubtreeEntryId && p.type == PT_BINARY && p.bytes.size() >= 24)
        ipmSubtreeNid_ = Read<uint32_t>(p.bytes, p.bytes.size() - 4);
    }
    Convert(raw, eightBit, store.props);
    // What the runtime derives from the model is not kept twice.
    Remove(store.props, {kIdDisplayName, kIdRecordKey, kIdIpmSubtreeEntryId, PROP_ID(PR_MDB_PROVIDER)});
    // The provider is removed and set again, so the store reports the PST provider whatever the
    // file held.
    store.props.Set(StoredValue::Make(PR_MDB_PROVIDER, std::string(reinterpret_cast<const char*>(kPstProvider), 16)));
  }

  // ---------------------------------------------------------- folders
  void ReadFolders() {
    StoreModel& store = *model_;
    Item root;
    Error error;
    if (libpff_file_get_root_folder(file_.file, &root.item, &error) != 1 || !root)
      Fail("cannot read the root folder: " + error.Text());
    std::string problem;
    if (!ReadFolder(root.item, store.root, 0, problem)) Fail("cannot read the root folder: " + problem);
    store.root.folderType = 0;  // FOLDER_ROOT
    // A child whose NID matches the store's IPM subtree entry ID is preferred. Only when none
    // matches is a child taken by one of the two display names, with the last match winning.
    for (auto& child : store.root.folders)
      if (child->id == ipmSubtreeNid_) store.ipmSubtree = child.get();
    if (!store.ipmSubtree)
      for (auto& child : store.root.folders)
        if (child->name == "Top of Personal Folders" || child->name == "Top of Outlook data file")
          store.ipmSubtree = child.get();
    if (!store.ipmSubtree) Fail("the file has no top of personal folders (IPM subtree)");
  }

  bool ReadFolder(libpff_item_t* item, FolderModel& folder, int depth, std::string& problem) {
    Error error;
    uint32_t nid = 0;
    if (libpff_item_get_identifier(item, &nid, &error) != 1) {
      problem = error.Text();
      return false;
    }
    // A NID met twice means the hierarchy repeats or loops; failing here keeps the recursion from
    // running forever.
    if (!foldersSeen_.insert(nid).second) {
      problem = "folder " + Hex(nid) + " appears twice in the hierarchy";
      return false;
    }
    folder.id = nid;
    std::vector<RawProperty> raw;
    if (!ReadProperties(item, raw, problem)) {
      problem = "folder " + Hex(nid) + ": " + problem;
      return false;
    }
    const EightBit eightBit = EightBitOf(raw);
    folder.name = TextOf(raw, kIdDisplayName, eightBit);
    folder.containerClass = TextOf(raw, kIdContainerClass, eightBit);
    Convert(raw, eightBit, folder.props);
    Remove(folder.props, {kIdDisplayName, kIdContainerClass});

    if ((nid & kNidTypeMask) == kNidTypeSearchFolder) {
      folder.folderType = 2;  // FOLDER_SEARCH: its tables are not kept in the file
      return true;
    }

    // Messages are read before sub-folders, and they never fail the folder: an unreadable message
    // becomes an error placeholder.
    ReadMessages(item, folder);

    int count = 0;
    // A count libpff cannot give is treated as no sub-folders.
    if (libpff_folder_get_number_of_sub_folders(item, &count, &error) != 1) {
      error.Clear();
      count = 0;
    }
    // The check applies only to folders with children, so a leaf at depth 64 is still kept.
    if (count > 0 && depth >= kMaxFolderDepth) {
      problem = "folder " + Hex(nid) + ": the hierarchy is nested too deeply";
      return false;
    }
    for (int k = 0; k < count; ++k) {
      Item sub;
      if (libpff_folder_get_sub_folder(item, k, &sub.item, &error) != 1 || !sub) {
        problem = "folder " + Hex(nid) + ": cannot read sub-folder " + std::to_string(k) + ": " + error.Text();
        return false;
      }
      auto child = std::make_unique<FolderModel>();
      if (!ReadFolder(sub.item, *child, depth + 1, problem)) {
        // At depth 0 one bad sub-folder fails the whole load through ReadFolders.
        if (depth == 0) return false;
        // Below the top, a folder that cannot be read is left out.
        problem.clear();
        continue;
      }
      folder.folders.push_back(std::move(child));
    }
    return true;
  }

  // The messages and associated contents of a folder, each read once.  The
  // folder's item tree lists both in one pass (told apart by NID type); where
  // it disagrees with the folder's tables, as in some damaged files, the
  // tables are read instead (libpff scans the folder again for each of them).
  void ReadMessages(libpff_item_t* folderItem, FolderModel& folder) {
    Error error;
    // Index 0 holds normal messages and index 1 associated contents. A count libpff cannot give
    // counts as zero, and when both are zero nothing is read.
    int tableCounts[2] = {0, 0};
    if (libpff_folder_get_number_of_sub_messages(folderItem, &tableCounts[0], &error) != 1) {
      error.Clear();
      tableCounts[0] = 0;
    }
    if (libpff_folder_get_number_of_sub_associated_contents(folderItem, &tableCounts[1], &error) != 1) {
      error.Clear();
      tableCounts[1] = 0;
    }
    if (tableCounts[0] <= 0 && tableCounts[1] <= 0) return;

    std::vector<int> treeIndexes[2];
    int children = 0;
    // Sub-items are sorted by NID type into the two index lists. Any failed read empties both
    // lists, so each kind with messages falls back to its table.
    if (libpff_item_get_number_of_sub_items(folderItem, &children, &error) == 1) {
      for (int k = 0; k < children; ++k) {
        Item child;
        uint32_t nid = 0;
        if (libpff_item_get_sub_item(folderItem, k, &child.item, &error) != 1 ||
            libpff_item_get_identifier(child.item, &nid, &error) != 1) {
          error.Clear();
          treeIndexes[0].clear();
          treeIndexes[1].clear();
          break;
        }
        if ((nid & kNidTypeMask) == kNidTypeNormalMessage) treeIndexes[0].push_back(k);
        if ((nid & kNidTypeMask) == kNidTypeAssociatedMessage) treeIndexes[1].push_back(k);
      }
    }
    error.Clear();
    for (int kind = 0; kind < 2; ++kind) {
      const bool associated = kind == 1;
      // The tree is used only when it lists exactly as many items as the table count. For example,
      // 5 messages in the table but 4 in the tree means all 5 are fetched through
      // libpff_folder_get_sub_message.
      const bool fromTree = static_cast<int>(treeIndexes[kind].size()) == tableCounts[kind];
      auto& messages = associated ? folder.associated : folder.contents;
      messages.reserve(static_cast<size_t>(std::max(tableCounts[kind], 0)));
      for (int k = 0; k < tableCounts[kind]; ++k) {
        Item item;
        int got;
        if (fromTree) got = libpff_item_get_sub_item(folderItem, treeIndexes[kind][k], &item.item, &error);
        else if (associated) got = libpff_folder_get_sub_associated_content(folderItem, k, &item.item, &error);
        else got = libpff_folder_get_sub_message(folderItem, k, &item.item, &error);
        // A failed fetch passes null, so ReadMessage records a placeholder and the list keeps the
        // table's length.
        messages.push_back(ReadMessage(got == 1 ? item.item : nullptr, error, folder, k));
      }
    }
  }

  // One message; a message libpff cannot read stays in the table and answers
  // every open with an error.
  MessageModel ReadMessage(libpff_item_t* item, Error& error, const FolderModel& folder, int index) {
    MessageModel message;
    std::string problem;
    uint32_t nid = 0;
    // With no item, or no identifier, the problem text comes from the libpff error.
    if (!item || libpff_item_get_identifier(item, &nid, &error) != 1) {
      problem = error.Text();
    } else if (message.id = nid; ReadProperties(item, raw_, problem)) {
      Convert(raw_, EightBitOf(raw_), message.props);
    }
    if (!problem.empty()) {
      // Give it an ID no NID has when it has none.
      if (message.id == 0) message.id = 0x80000100u + static_cast<ULONG>(index);
      // The bag is reset so that a placeholder holds no properties.
      message.props = PropertyBag();
      message.behaviour = std::make_unique<OpenBehaviour>();
      message.behaviour->openError = MAPI_E_CORRUPT_STORE;
      // The message number in the text counts from 1, unlike index.
      message.behaviour->lastError =
          ErrorInfo{MAPI_E_CORRUPT_STORE, kRuntimeComponent,
                    path_ + ": folder \"" + folder.name + "\": message " + std::to_string(index + 1) +
                        " cannot be read: " + problem};
    }
    return message;
  }

  std::string path_;
  std::optional<unsigned> codePageOverride_;
  std::shared_ptr<StoreModel> model_;
  File file_;
  ULONG ipmSubtreeNid_ = 0;
  std::unordered_set<uint32_t> foldersSeen_;
  std::vector<RawProperty> raw_;  // of the message being read
};

}  // namespace

// Only the first four bytes are compared; a file that is shorter or cannot be opened gives false.
bool IsPstFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char signature[4] = {};
  return in.read(signature, 4) && std::memcmp(signature, "!BDN", 4) == 0;
}

// Opens the file only to fetch the store's record key from record set 0, bypassing the name-to-ID
// map. Any failure, or a key of another size, gives nullopt, and libpff errors are not collected.
std::optional<RecordKey> PeekPstRecordKey(const std::string& path) {
  File file;
  Item store;
  if (libpff_file_initialize(&file.file, nullptr) != 1 ||
      libpff_file_open(file.file, path.c_str(), LIBPFF_OPEN_READ, nullptr) != 1)
    return std::nullopt;
  file.open = true;
  if (libpff_file_get_message_store(file.file, &store.item, nullptr) != 1 || !store) return std::nullopt;
  libpff_record_set_t* set = nullptr;
  if (libpff_item_get_record_set_by_index(store.item, 0, &set, nullptr) != 1) return std::nullopt;
  RecordSet owned{set};
  libpff_record_entry_t* found = nullptr;
  if (libpff_record_set_get_entry_by_type(set, kIdRecordKey, PT_BINARY, &found, LIBPFF_ENTRY_VALUE_FLAG_IGNORE_NAME_TO_ID_MAP,
                                          nullptr) != 1)
    return std::nullopt;
  RecordEntry entry{found};
  size_t size = 0;
  RecordKey key{};
  if (libpff_record_entry_get_data_size(entry.entry, &size, nullptr) != 1 || size != key.size() ||
      libpff_record_entry_get_data(entry.entry, key.data(), key.size(), nullptr) != 1)
    return std::nullopt;
  return key;
}

std::shared_ptr<StoreModel> LoadPstStore(const std::string& path, std::optional<unsigned> codePage) {
  // StoreLoadError and bad_alloc pass through unchanged. Any other std::exception, such as
  // length_error from a string sized by a damaged count, becomes MAPI_E_CORRUPT_STORE.
  try {
    return PstLoader(path, codePage).Load();
  } catch (const StoreLoadError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    // Sizes or counts from a damaged file that the standard library refuses.
    throw StoreLoadError(MAPI_E_CORRUPT_STORE, path + ": the file is damaged: " + error.what());
  }
}

}  // namespace tarnwick_runtime
