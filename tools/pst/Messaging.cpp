/*
 * Writes a PST message store on top of the node database writer: each added message is encoded,
 * given its default properties and written as a node at once, while its folder's contents or
 * associated-contents table builder gathers one row for it. Folders are kept in a vector whose
 * indexes serve as handles; handles 0, 1 and 2 are the root, the IPM subtree and the search root
 * made by the constructor. Finish adds a "Deleted Items" folder if none was added under the IPM
 * subtree, then writes every folder's tables and property context, the message store, the
 * name-to-ID map and the empty table templates, and hands the next-NID counters to the NDB writer.
 * Property lists are kept sorted by property ID, so the SetIfAbsent, SetOrReplace and FindProp
 * helpers can binary-search them. No folder or message may be added after Finish, and Finish runs
 * once.
 */
#include "pst/Messaging.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/Charset.h"
#include "pst/Bytes.h"
#include "stores/FixtureValues.h"

namespace pstwriter {

using tarnwick_runtime::NamedPropertyMap;
using tarnwick_runtime::PropertyBag;
using tarnwick_runtime::PropertyName;
using tarnwick_runtime::StoredValue;

namespace {

// Fixed NIDs of the store's own nodes.
constexpr Nid kNidMessageStore = 0x21;
constexpr Nid kNidNameToIdMap = 0x61;
constexpr Nid kNidRootFolder = 0x122;
constexpr Nid kNidSearchManagementQueue = 0x1E1;
constexpr Nid kNidSearchActivityList = 0x201;
constexpr Nid kNidSearchDomainObject = 0x261;
constexpr Nid kNidHierarchyTableTemplate = 0x60D;
constexpr Nid kNidContentsTableTemplate = 0x60E;
constexpr Nid kNidAssocContentsTableTemplate = 0x60F;
constexpr Nid kNidSearchContentsTableTemplate = 0x610;
constexpr Nid kNidAttachmentTable = 0x671;
constexpr Nid kNidRecipientTable = 0x692;
// Folders Outlook places at fixed NIDs.
constexpr uint32_t kIpmSubtreeIndex = 0x401;    // NID 0x8022
constexpr uint32_t kSearchRootIndex = 0x402;    // NID 0x8042
// These three indexes are never handed out by AddFolder's automatic choice, which starts at
// nextFolderIndex_ (0x404). The wastebasket index is also refused as a wanted NID, so Finish can
// always place the default Deleted Items folder there.
constexpr uint32_t kWastebasketIndex = 0x403;   // NID 0x8062

// Property IDs the writer sets itself.
enum : uint16_t {
  kIdMessageClass = 0x001A,
  kIdMessageFlags = 0x0E07,
  kIdMessageSize = 0x0E08,
  kIdMessageStatus = 0x0E17,
  kIdRecordKey = 0x0FF9,
  kIdDisplayName = 0x3001,
  kIdCreationTime = 0x3007,
  kIdLastModificationTime = 0x3008,
  kIdSearchKey = 0x300B,
  kIdValidFolderMask = 0x35DF,
  kIdIpmSubtreeEntryId = 0x35E0,
  kIdWastebasketEntryId = 0x35E3,
  kIdFinderEntryId = 0x35E7,
  kIdContentCount = 0x3602,
  kIdContentUnreadCount = 0x3603,
  kIdSubfolders = 0x360A,
  kIdContainerClass = 0x3613,
  kIdAssocContentCount = 0x3617,
  kIdInternetCodepage = 0x3FDE,
  kIdMessageCodepage = 0x3FFD,
  kIdPstHiddenCount = 0x6635,
  kIdPstHiddenUnread = 0x6636,
  kIdPstPassword = 0x67FF,
};

// kMsgFlagRead is set by default on every new message, and AddMessage counts a normal message as
// unread only when this bit is clear in its flags.
constexpr uint32_t kMsgFlagRead = 0x01;
constexpr uint32_t kMsgFlagAssociated = 0x40;

// The name map numbers these two GUIDs 1 and 2 without storing them. Every other GUID is written
// to the GUID stream and numbered from 3 in the order it is first met.
const mapi::GUID kPsMapi = {0x00020328, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const mapi::GUID kPsPublicStrings = {0x00020329, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Named properties are hashed into this many buckets. The count is stored as property 0x0001 of
// the name map, and bucket k is stored as property 0x1000 + k.
constexpr uint32_t kNameIdBuckets = 251;

// Each helper returns the value as a fixed-width byte string, laid out by ByteWriter.
std::string U16(uint16_t v) { std::string s; ByteWriter(s).U16(v); return s; }
std::string U32(uint32_t v) { std::string s; ByteWriter(s).U32(v); return s; }
std::string U64(uint64_t v) { std::string s; ByteWriter(s).U64(v); return s; }
std::string Bool(bool v) { return std::string(1, v ? '\1' : '\0'); }

// Emits each UTF-16 code unit low byte first, so u'A' (0x0041) becomes the two bytes 0x41 0x00. A
// surrogate pair passes through as two units.
std::string Utf16Bytes(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

bool SameGuid(const mapi::GUID& a, const mapi::GUID& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A stored string value (UTF-8 for PT_UNICODE, code-page bytes for PT_STRING8)
// in the width the file keeps: UTF-16LE in Unicode files, 8-bit in ANSI files.
std::string FileText(uint16_t storedType, const std::string& value, bool unicodeFile, unsigned codePage) {
  // UTF-8 input goes through UTF-16 in both cases: it is written out as UTF-16LE, or narrowed to
  // the code page. A PT_STRING8 value is widened from the code page for a Unicode file and copied
  // unchanged into an ANSI file.
  if (storedType == kPtUnicode)
    return unicodeFile ? Utf16Bytes(platform::Utf8ToUtf16(value))
                       : platform::WideToAnsi(platform::Utf8ToUtf16(value), codePage);
  return unicodeFile ? Utf16Bytes(platform::AnsiToWide(value, codePage)) : value;
}

// Lays out a multi-valued variable-size property: a 32-bit count, one 32-bit offset per item
// measured from the start of the buffer, then the items back to back. For the items "ab" and "c"
// that is count 2, offsets 12 and 14, then "abc", 15 bytes in all.
std::string MultipleVariable(const std::vector<std::string>& items) {
  std::string out;
  ByteWriter w(out);
  w.U32(static_cast<uint32_t>(items.size()));
  uint32_t offset = static_cast<uint32_t>(4 + 4 * items.size());
  for (const std::string& item : items) {
    w.U32(offset);
    offset += static_cast<uint32_t>(item.size());
  }
  for (const std::string& item : items) w.Bytes(item);
  return out;
}

// The width follows the property type: PT_I2 keeps the low 16 bits (0x12345 becomes 0x2345) and a
// boolean becomes one byte, 0 or 1. PT_LONG and PT_ERROR take 32 bits, and every other type takes
// 64.
std::string FixedNumber(uint16_t type, int64_t n) {
  switch (type) {
    case kPtI2: return U16(static_cast<uint16_t>(n));
    case kPtBoolean: return Bool(n != 0);
    case kPtLong:
    case kPtError: return U32(static_cast<uint32_t>(n));
    default: return U64(static_cast<uint64_t>(n));  // currency, I8, FILETIME
  }
}

// PT_R4 values are narrowed to float and stored by their 4-byte bit pattern, and all others by the
// 8-byte double pattern. memcpy copies the bits without breaking aliasing rules.
std::string FixedReal(uint16_t type, double d) {
  if (type == kPtR4) {
    const float f = static_cast<float>(d);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
  }
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return U64(bits);
}

// The value as the file stores it; false for a type the file cannot hold.
bool Encode(const StoredValue& value, bool unicodeFile, unsigned codePage, PstProperty& out) {
  const uint16_t type = static_cast<uint16_t>(value.Type());
  const uint16_t single = type & ~kPtMvFlag;
  const bool text = single == kPtUnicode || single == kPtString8;
  // Text types take the file's string type while keeping the multi-value flag, so a multi-valued
  // PT_STRING8 in a Unicode file is tagged as a multi-valued PT_UNICODE. The conversion in
  // FileText matches this tag.
  const uint16_t fileType = text ? static_cast<uint16_t>((unicodeFile ? kPtUnicode : kPtString8) | (type & kPtMvFlag))
                                 : type;
  out.tag = Tag(static_cast<uint16_t>(value.Id()), fileType);
  // PT_ERROR is answered before the storage switch and always becomes a 32-bit code.
  if (type == kPtError) {
    out.bytes = U32(static_cast<uint32_t>(value.Number()));
    return true;
  }
  switch (tarnwick_runtime::StorageOf(type)) {
    case tarnwick_runtime::Storage::Number: out.bytes = FixedNumber(type, value.Number()); return true;
    case tarnwick_runtime::Storage::Real: out.bytes = FixedReal(type, value.Real()); return true;
    case tarnwick_runtime::Storage::Bytes:
      out.bytes = text ? FileText(type, value.Bytes(), unicodeFile, codePage) : value.Bytes();
      return true;
    case tarnwick_runtime::Storage::Numbers:
      out.bytes.clear();
      // Multi-valued fixed-width values are concatenated with no count or offsets; the
      // single-value type sets the width of each element.
      for (int64_t n : std::get<std::vector<int64_t>>(value.data)) out.bytes += FixedNumber(single, n);
      return true;
    case tarnwick_runtime::Storage::Reals:
      out.bytes.clear();
      for (double d : std::get<std::vector<double>>(value.data)) out.bytes += FixedReal(single, d);
      return true;
    case tarnwick_runtime::Storage::ByteStrings: {
      const auto& items = std::get<std::vector<std::string>>(value.data);
      // Multi-valued CLSIDs are fixed-size items and are simply concatenated. Other multi-valued
      // byte strings and strings use the counted, offset layout of MultipleVariable.
      if (single == kPtClsid) {
        out.bytes.clear();
        for (const std::string& item : items) out.bytes += item;
        return true;
      }
      std::vector<std::string> stored;
      for (const std::string& item : items) stored.push_back(text ? FileText(single, item, unicodeFile, codePage) : item);
      out.bytes = MultipleVariable(stored);
      return true;
    }
    // A storage class not listed here makes the value unencodable, and EncodeBag drops it.
    default: return false;
  }
}

// Requires props to be sorted by property ID. The match compares only the ID, so a value from the
// bag with the same ID but another type is kept and the default is not added.
void SetIfAbsent(std::vector<PstProperty>& props, PstProperty prop) {
  auto it = std::lower_bound(props.begin(), props.end(), TagId(prop.tag),
                             [](const PstProperty& p, uint16_t id) { return TagId(p.tag) < id; });
  if (it != props.end() && TagId(it->tag) == TagId(prop.tag)) return;
  props.insert(it, std::move(prop));
}

// Same search as SetIfAbsent; an entry with the same ID is overwritten whatever its type, which is
// how computed values win over the bag's.
void SetOrReplace(std::vector<PstProperty>& props, PstProperty prop) {
  auto it = std::lower_bound(props.begin(), props.end(), TagId(prop.tag),
                             [](const PstProperty& p, uint16_t id) { return TagId(p.tag) < id; });
  if (it != props.end() && TagId(it->tag) == TagId(prop.tag)) *it = std::move(prop);
  else props.insert(it, std::move(prop));
}

// Binary search by property ID over a list sorted by ID; returns null when the ID is absent.
const PstProperty* FindProp(const std::vector<PstProperty>& props, uint16_t id) {
  auto it = std::lower_bound(props.begin(), props.end(), id,
                             [](const PstProperty& p, uint16_t key) { return TagId(p.tag) < key; });
  return it != props.end() && TagId(it->tag) == id ? &*it : nullptr;
}

// The timestamp is parsed once, on first use, by the function-local static. It fills in the
// creation and last-modification times of messages whose bag lacks them.
int64_t DefaultTime() {
  static const int64_t time = tarnwick_runtime::ParseFileTime("2024-01-01T00:00:00Z");
  return time;
}

// Only columns of type PT_UNICODE are retagged to the file's string type, and all other tags are
// kept. The live tables and the templates both pass through here, so their columns agree.
std::vector<uint32_t> WithStringType(std::vector<uint32_t> tags, uint16_t stringType) {
  for (uint32_t& tag : tags)
    if (TagType(tag) == kPtUnicode) tag = Tag(TagId(tag), stringType);
  return tags;
}

const std::vector<uint32_t> kHierarchyColumns = {0x0E300003, 0x0E330014, 0x0E340102, 0x0E380003, 0x3001001F,
                                                 0x36020003, 0x36030003, 0x360A000B, 0x3613001F, 0x66350003,
                                                 0x66360003};
const std::vector<uint32_t> kContentsColumns = {
    0x00170003, 0x001A001F, 0x00360003, 0x0037001F, 0x00390040, 0x0042001F, 0x0057000B, 0x0058000B, 0x0070001F,
    0x00710102, 0x0E03001F, 0x0E04001F, 0x0E060040, 0x0E070003, 0x0E080003, 0x0E170003, 0x0E300003, 0x0E330014,
    0x0E340102, 0x0E380003, 0x0E3C0102, 0x0E3D0102, 0x10970003, 0x3001001F, 0x30080040, 0x65C60003};
const std::vector<uint32_t> kAssocContentsColumns = {0x001A001F, 0x0E070003, 0x0E170003, 0x3001001F, 0x30080040};
const std::vector<uint32_t> kRecipientColumns = {0x0C150003, 0x0E0F000B, 0x0FF90102, 0x0FFE0003, 0x0FFF0102,
                                                 0x3001001F, 0x3002001F, 0x3003001F, 0x300B0102, 0x39000003,
                                                 0x39FF001F, 0x3A40000B};
const std::vector<uint32_t> kAttachmentColumns = {0x0E200003, 0x3704001F, 0x37050003, 0x370B0003};

}  // namespace

// Builds 4 zero flag bytes, the 16-byte record key and the NID as 32 bits: a 24-byte entry ID.
std::string PstEntryId(const RecordKey& key, Nid nid) {
  std::string id(4, '\0');
  id.append(reinterpret_cast<const char*>(key.data()), key.size());
  id += U32(nid);
  return id;
}

struct PstStoreWriter::Folder {
  Nid nid = 0;
  FolderHandle parent = 0;
  std::string name;
  std::string containerClass;
  // Not owned: the bag from the FolderSpec is read only in WriteFolder during Finish, so it must
  // stay alive until then.
  const PropertyBag* props = nullptr;
  uint32_t wantedNid = 0;
  // Slash-joined names below the IPM subtree. It is empty for the three built-in folders, and
  // Finish leaves folders with an empty path out of the summary.
  std::string path;
  std::vector<FolderHandle> children;
  // Both builders are created on the folder's first message of that kind, or empty in WriteFolder.
  // They are released once their table is written.
  std::unique_ptr<TableBuilder> contents;
  std::unique_ptr<TableBuilder> assoc;
  // These counts feed the parent's hierarchy row and the folder's own properties. They are final
  // only once all messages are added, which Finish relies on by writing folders after every
  // AddMessage.
  size_t messages = 0, unread = 0, associated = 0;
};

PstStoreWriter::PstStoreWriter(const std::string& path, const StoreSettings& settings) : settings_(settings) {
  ndb_ = std::make_unique<NdbWriter>(path, settings.format);
  // The root is made with parent 0, its own handle. The check keeps it from listing itself as its
  // own child, while every other folder joins its parent's children.
  auto make = [&](Nid nid, FolderHandle parent, const char* name) {
    auto folder = std::make_unique<Folder>();
    folder->nid = nid;
    folder->parent = parent;
    folder->name = name;
    folders_.push_back(std::move(folder));
    if (parent != folders_.size() - 1) folders_[parent]->children.push_back(folders_.size() - 1);
    return folders_.size() - 1;
  };
  root_ = make(kNidRootFolder, 0, "");
  ipmSubtree_ = make(MakeNid(kNidTypeNormalFolder, kIpmSubtreeIndex), root_, "Top of Personal Folders");
  searchRoot_ = make(MakeNid(kNidTypeNormalFolder, kSearchRootIndex), root_, "Search Root");
}

PstStoreWriter::~PstStoreWriter() = default;

uint32_t PstStoreWriter::StringType() const { return ndb_->unicode() ? kPtUnicode : kPtString8; }

PstProperty PstStoreWriter::Text(uint16_t id, const std::string& utf8) const {
  return PstProperty{Tag(id, static_cast<uint16_t>(StringType())),
                     FileText(kPtUnicode, utf8, ndb_->unicode(), settings_.codePage)};
}

// at() throws std::out_of_range for a handle that was never returned.
Nid PstStoreWriter::FolderNid(FolderHandle folder) const { return folders_.at(folder)->nid; }

// The NID is chosen before the parent is checked. Taken indexes are those of all existing folders
// plus the wastebasket's. A wanted NID is kept only if it is a normal-folder NID with index 0x400
// or more that is still free, so index 0x403 is always refused. Otherwise the next free index from
// nextFolderIndex_ is used.
PstStoreWriter::FolderHandle PstStoreWriter::AddFolder(FolderHandle parent, const FolderSpec& spec) {
  if (finished_) throw PstError("internal error: folder added after Finish");
  std::set<uint32_t> used;
  for (const auto& folder : folders_) used.insert(NidIndex(folder->nid));
  used.insert(kWastebasketIndex);
  auto folder = std::make_unique<Folder>();
  const uint32_t wanted = spec.wantedNid;
  if (NidTypeOf(wanted) == kNidTypeNormalFolder && NidIndex(wanted) >= 0x400 && !used.count(NidIndex(wanted))) {
    folder->nid = wanted;
  } else {
    while (used.count(nextFolderIndex_)) ++nextFolderIndex_;
    // A NID index stops short of 2^27; the counter is checked after skipping the taken indexes.
    if (nextFolderIndex_ >= (1u << 27)) throw PstError("too many folders");
    folder->nid = MakeNid(kNidTypeNormalFolder, nextFolderIndex_++);
  }
  folder->parent = parent;
  folder->name = spec.name;
  folder->containerClass = spec.containerClass;
  folder->props = spec.props;
  folder->wantedNid = spec.wantedNid;
  const Folder& up = *folders_.at(parent);
  folder->path = up.path.empty() ? spec.name : up.path + "/" + spec.name;
  // The first "Deleted Items" folder placed directly under the IPM subtree becomes the
  // wastebasket, and Finish then does not create one. Its handle is taken as folders_.size() just
  // before the push.
  if (parent == ipmSubtree_ && spec.name == "Deleted Items" && !wastebasketFromFixture_) {
    wastebasketFromFixture_ = true;
    wastebasket_ = folders_.size();
  }
  folders_.push_back(std::move(folder));
  folders_[parent]->children.push_back(folders_.size() - 1);
  return folders_.size() - 1;
}

// Values the file cannot hold are dropped. Sorting by full tag also orders by property ID, because
// the ID is the tag's upper 16 bits, and the ID-based helpers need that order. The extra reserve
// leaves room for the defaults added afterwards.
std::vector<PstProperty> PstStoreWriter::EncodeBag(const PropertyBag& bag) const {
  std::vector<PstProperty> props;
  props.reserve(bag.Values().size() + 12);
  for (const StoredValue& value : bag.Values()) {
    PstProperty prop;
    if (Encode(value, ndb_->unicode(), settings_.codePage, prop)) props.push_back(std::move(prop));
  }
  std::sort(props.begin(), props.end(), [](const PstProperty& a, const PstProperty& b) { return a.tag < b.tag; });
  return props;
}

std::vector<uint32_t> PstStoreWriter::ContentsColumns() const {
  return WithStringType(kContentsColumns, static_cast<uint16_t>(StringType()));
}

void PstStoreWriter::AddMessage(FolderHandle handle, const PropertyBag& bag, bool associated) {
  if (finished_) throw PstError("internal error: message added after Finish");
  Folder& folder = *folders_.at(handle);
  NdbWriter& ndb = *ndb_;
  // Normal and associated messages draw indexes from separate counters; Finish reports both
  // counters to the NDB as the next free indexes.
  uint32_t& index = associated ? nextAssocIndex_ : nextMessageIndex_;
  if (index >= (1u << 27)) throw PstError("too many messages");
  const Nid nid = MakeNid(associated ? kNidTypeAssocMessage : kNidTypeNormalMessage, index++);

  std::vector<PstProperty> props = EncodeBag(bag);
  // rfind at position 0 tests for a prefix, so "IPF.Contact" and any class that extends it count
  // as contact folders. Their normal messages default to IPM.Contact, and every other message
  // defaults to IPM.Note.
  const bool contactFolder = folder.containerClass.rfind("IPF.Contact", 0) == 0;
  SetIfAbsent(props, Text(kIdMessageClass, contactFolder && !associated ? "IPM.Contact" : "IPM.Note"));
  SetIfAbsent(props, PstProperty{Tag(kIdMessageFlags, kPtLong),
                                 U32(kMsgFlagRead | (associated ? kMsgFlagAssociated : 0))});
  SetIfAbsent(props, PstProperty{Tag(kIdMessageStatus, kPtLong), U32(0)});
  SetIfAbsent(props, PstProperty{Tag(kIdCreationTime, kPtSysTime), U64(static_cast<uint64_t>(DefaultTime()))});
  SetIfAbsent(props, PstProperty{Tag(kIdLastModificationTime, kPtSysTime), U64(static_cast<uint64_t>(DefaultTime()))});
  // The search key is the store's record key with the message NID written over bytes 12 to 15, so
  // each message gets its own key.
  std::string searchKey(settings_.recordKey.begin(), settings_.recordKey.end());
  PutU32(searchKey, 12, nid);
  SetIfAbsent(props, PstProperty{Tag(kIdSearchKey, kPtBinary), searchKey});
  // Only ANSI files get the code page properties, and only when the bag lacks them.
  if (!ndb.unicode()) {
    SetIfAbsent(props, PstProperty{Tag(kIdMessageCodepage, kPtLong), U32(settings_.codePage)});
    SetIfAbsent(props, PstProperty{Tag(kIdInternetCodepage, kPtLong), U32(settings_.codePage)});
  }
  size_t size = 0;
  // Each property counts its value bytes plus 8, and 8 more are added for the size property. Two
  // properties of 4 and 10 bytes give 12 + 18 + 8 = 38. The result replaces any size the bag
  // carried.
  for (const PstProperty& prop : props) size += prop.bytes.size() + 8;
  SetOrReplace(props, PstProperty{Tag(kIdMessageSize, kPtLong), U32(static_cast<uint32_t>(size + 8))});

  // Every message carries a recipient table; contacts have no recipients.
  Subnodes subnodes;
  {
    // The recipient table is written empty under a fixed subnode NID of the message.
    TableBuilder recipients(ndb, WithStringType(kRecipientColumns, static_cast<uint16_t>(StringType())));
    const NodeBlocks table = recipients.Write();
    subnodes.Add(SubnodeEntry{kNidRecipientTable, table.data, table.sub});
  }
  const NodeBlocks node = WritePropertyContext(ndb, props, std::move(subnodes));
  // The message node is written now, with the folder as parent, so messages reach the file in the
  // order they are added.
  ndb.AddNode(nid, node.data, node.sub, folder.nid);

  auto& table = associated ? folder.assoc : folder.contents;
  if (!table)
    table = std::make_unique<TableBuilder>(
        ndb, associated ? WithStringType(kAssocContentsColumns, static_cast<uint16_t>(StringType())) : ContentsColumns());
  // The row is built from the final sorted property list, including the defaults.
  table->AddRow(nid, props);
  if (associated) {
    ++folder.associated;
  } else {
    ++folder.messages;
    const PstProperty* flags = FindProp(props, kIdMessageFlags);
    // A normal message counts as unread only if its flags are a 4-byte PT_LONG whose first byte
    // lacks the read bit. Flags of any other shape count as read.
    if (flags && TagType(flags->tag) == kPtLong && flags->bytes.size() == 4 && !(flags->bytes[0] & kMsgFlagRead))
      ++folder.unread;
  }
  ++messageCount_;
}

// The folder's hierarchy, contents and associated-contents tables share its NID index, each under
// its own NID type. Each child's hierarchy row uses that child's counts, so this must run after
// every message has been added. A folder with no messages still gets empty tables.
void PstStoreWriter::WriteFolder(Folder& folder) {
  NdbWriter& ndb = *ndb_;
  const uint32_t index = NidIndex(folder.nid);
  const uint16_t stringType = static_cast<uint16_t>(StringType());

  TableBuilder hierarchy(ndb, WithStringType(kHierarchyColumns, stringType));
  for (FolderHandle child : folder.children) {
    const Folder& sub = *folders_[child];
    std::vector<PstProperty> row;
    row.push_back(Text(kIdDisplayName, sub.name));
    row.push_back(PstProperty{Tag(kIdContentCount, kPtLong), U32(static_cast<uint32_t>(sub.messages))});
    row.push_back(PstProperty{Tag(kIdContentUnreadCount, kPtLong), U32(static_cast<uint32_t>(sub.unread))});
    row.push_back(PstProperty{Tag(kIdSubfolders, kPtBoolean), Bool(!sub.children.empty())});
    if (!sub.containerClass.empty()) row.push_back(Text(kIdContainerClass, sub.containerClass));
    row.push_back(PstProperty{Tag(kIdPstHiddenCount, kPtLong), U32(static_cast<uint32_t>(sub.associated))});
    row.push_back(PstProperty{Tag(kIdPstHiddenUnread, kPtLong), U32(0)});
    std::sort(row.begin(), row.end(), [](const PstProperty& a, const PstProperty& b) { return a.tag < b.tag; });
    hierarchy.AddRow(sub.nid, row);
  }
  const NodeBlocks hierarchyNode = hierarchy.Write();
  ndb.AddNode(MakeNid(kNidTypeHierarchyTable, index), hierarchyNode.data, hierarchyNode.sub, 0);

  if (!folder.contents) folder.contents = std::make_unique<TableBuilder>(ndb, ContentsColumns());
  const NodeBlocks contentsNode = folder.contents->Write();
  // The builder is released once its table is written, freeing the rows it held.
  folder.contents.reset();
  ndb.AddNode(MakeNid(kNidTypeContentsTable, index), contentsNode.data, contentsNode.sub, 0);

  if (!folder.assoc) folder.assoc = std::make_unique<TableBuilder>(ndb, WithStringType(kAssocContentsColumns, stringType));
  const NodeBlocks assocNode = folder.assoc->Write();
  folder.assoc.reset();
  ndb.AddNode(MakeNid(kNidTypeAssocContentsTable, index), assocNode.data, assocNode.sub, 0);

  std::vector<PstProperty> props;
  // The folder's own bag is encoded first. Display name, counts, subfolder flag and container
  // class then replace any values it carries.
  if (folder.props) props = EncodeBag(*folder.props);
  SetOrReplace(props, Text(kIdDisplayName, folder.name));
  SetOrReplace(props, PstProperty{Tag(kIdContentCount, kPtLong), U32(static_cast<uint32_t>(folder.messages))});
  SetOrReplace(props, PstProperty{Tag(kIdContentUnreadCount, kPtLong), U32(static_cast<uint32_t>(folder.unread))});
  SetOrReplace(props, PstProperty{Tag(kIdSubfolders, kPtBoolean), Bool(!folder.children.empty())});
  SetOrReplace(props, PstProperty{Tag(kIdAssocContentCount, kPtLong), U32(static_cast<uint32_t>(folder.associated))});
  if (!folder.containerClass.empty()) SetOrReplace(props, Text(kIdContainerClass, folder.containerClass));
  const NodeBlocks node = WritePropertyContext(ndb, props);
  // The root names itself as its parent; every other folder names its parent's NID.
  const Nid parent = folder.nid == kNidRootFolder ? kNidRootFolder : folders_[folder.parent]->nid;
  ndb.AddNode(folder.nid, node.data, node.sub, parent);
}

// wastebasket_ must already be set, which Finish ensures before calling this. The bag's values are
// overridden by the record key, display name and the entry IDs built from the record key and the
// folder NIDs.
void PstStoreWriter::WriteStore() {
  std::vector<PstProperty> props;
  if (settings_.storeProps) props = EncodeBag(*settings_.storeProps);
  const RecordKey& key = settings_.recordKey;
  SetOrReplace(props, PstProperty{Tag(kIdRecordKey, kPtBinary), std::string(key.begin(), key.end())});
  SetOrReplace(props, Text(kIdDisplayName, settings_.displayName));
  SetOrReplace(props, PstProperty{Tag(kIdIpmSubtreeEntryId, kPtBinary), PstEntryId(key, folders_[ipmSubtree_]->nid)});
  SetOrReplace(props, PstProperty{Tag(kIdWastebasketEntryId, kPtBinary), PstEntryId(key, folders_[wastebasket_]->nid)});
  SetOrReplace(props, PstProperty{Tag(kIdFinderEntryId, kPtBinary), PstEntryId(key, folders_[searchRoot_]->nid)});
  // IPM subtree, wastebasket and finder folders are valid.
  SetOrReplace(props, PstProperty{Tag(kIdValidFolderMask, kPtLong), U32(0x01 | 0x08 | 0x80)});
  SetOrReplace(props, PstProperty{Tag(kIdPstPassword, kPtLong), U32(0)});
  const NodeBlocks node = WritePropertyContext(*ndb_, props);
  ndb_->AddNode(kNidMessageStore, node.data, node.sub, 0);
}

// Builds the name map. Each entry records a key, the GUID index shifted left one bit with bit 0
// set for string names, and the ID minus kFirstId. For a numeric name, the key and the hash are
// its LID. For a string name, the key is the name's offset in the string stream and the hash is
// the CRC of its UTF-16LE bytes. IDs without a name are skipped.
void PstStoreWriter::WriteNameMap() {
  std::string guids, entries, strings;
  std::vector<std::string> buckets(kNameIdBuckets);
  std::vector<mapi::GUID> guidList;
  if (settings_.names) {
    for (uint32_t id : settings_.names->Ids()) {
      const std::optional<PropertyName> name = settings_.names->NameOf(id);
      if (!name) continue;
      uint16_t guidIndex;
      if (SameGuid(name->guid, kPsMapi)) {
        guidIndex = 1;
      } else if (SameGuid(name->guid, kPsPublicStrings)) {
        guidIndex = 2;
      } else {
        auto it = std::find_if(guidList.begin(), guidList.end(),
                               [&](const mapi::GUID& g) { return SameGuid(g, name->guid); });
        if (it == guidList.end()) {
          guidList.push_back(name->guid);
          guids.append(reinterpret_cast<const char*>(&name->guid), sizeof name->guid);
          it = guidList.end() - 1;
        }
        guidIndex = static_cast<uint16_t>(3 + (it - guidList.begin()));
      }
      const bool isString = name->kind == mapi::MNID_STRING;
      uint32_t key, hashBase;
      if (isString) {
        const std::string utf16 = Utf16Bytes(name->name);
        // The key is taken before writing, so it points at the 32-bit length that precedes the
        // UTF-16 text. The text is then padded to a multiple of 4 bytes.
        key = static_cast<uint32_t>(strings.size());
        ByteWriter w(strings);
        w.U32(static_cast<uint32_t>(utf16.size()));
        w.Bytes(utf16);
        while (strings.size() % 4) strings += '\0';
        hashBase = ComputeCrc(utf16.data(), utf16.size());
      } else {
        key = static_cast<uint32_t>(name->lid);
        hashBase = key;
      }
      const uint16_t guidAndKind = static_cast<uint16_t>(guidIndex << 1 | (isString ? 1 : 0));
      const uint16_t propIndex = static_cast<uint16_t>(id - NamedPropertyMap::kFirstId);
      ByteWriter e(entries);
      e.U32(key);
      e.U16(guidAndKind);
      e.U16(propIndex);
      // The bucket is (hash XOR guidAndKind) mod 251. A numeric name with LID 10 under the second
      // fixed GUID has guidAndKind 4 and lands in bucket 14, stored as property 0x100E.
      ByteWriter b(buckets[(hashBase ^ guidAndKind) % kNameIdBuckets]);
      b.U32(hashBase);
      b.U16(guidAndKind);
      b.U16(propIndex);
    }
  }
  std::vector<PstProperty> props;
  props.push_back(PstProperty{Tag(0x0001, kPtLong), U32(kNameIdBuckets)});
  props.push_back(PstProperty{Tag(0x0002, kPtBinary), guids});
  props.push_back(PstProperty{Tag(0x0003, kPtBinary), entries});
  props.push_back(PstProperty{Tag(0x0004, kPtBinary), strings});
  // Buckets that received no entry are not written.
  for (uint16_t k = 0; k < kNameIdBuckets; ++k)
    if (!buckets[k].empty()) props.push_back(PstProperty{Tag(static_cast<uint16_t>(0x1000 + k), kPtBinary), buckets[k]});
  const NodeBlocks node = WritePropertyContext(*ndb_, props);
  ndb_->AddNode(kNidNameToIdMap, node.data, node.sub, 0);
}

// Each template is an empty table at its fixed NID, with the same column lists as the live tables.
// The search contents template reuses the contents columns.
void PstStoreWriter::WriteTemplates() {
  const uint16_t stringType = static_cast<uint16_t>(StringType());
  const std::pair<Nid, const std::vector<uint32_t>*> templates[] = {
      {kNidHierarchyTableTemplate, &kHierarchyColumns},    {kNidContentsTableTemplate, &kContentsColumns},
      {kNidAssocContentsTableTemplate, &kAssocContentsColumns}, {kNidSearchContentsTableTemplate, &kContentsColumns},
      {kNidAttachmentTable, &kAttachmentColumns},           {kNidRecipientTable, &kRecipientColumns}};
  for (const auto& [nid, columns] : templates) {
    TableBuilder table(*ndb_, WithStringType(*columns, stringType));
    const NodeBlocks node = table.Write();
    ndb_->AddNode(nid, node.data, node.sub, 0);
  }
  // Search bookkeeping that Outlook expects to exist, empty.
  for (Nid nid : {kNidSearchManagementQueue, kNidSearchActivityList, kNidSearchDomainObject}) ndb_->AddNode(nid, 0, 0, 0);
}

// The default wastebasket is created before any folder is written, because WriteFolder and
// WriteStore both need its NID and handle. It is placed first among the IPM subtree's children.
StoreSummary PstStoreWriter::Finish() {
  if (finished_) throw PstError("internal error: Finish called twice");
  if (!wastebasketFromFixture_) {
    auto folder = std::make_unique<Folder>();
    folder->nid = MakeNid(kNidTypeNormalFolder, kWastebasketIndex);
    folder->parent = ipmSubtree_;
    folder->name = "Deleted Items";
    folder->path = folder->name;
    folders_.push_back(std::move(folder));
    wastebasket_ = folders_.size() - 1;
    auto& siblings = folders_[ipmSubtree_]->children;
    siblings.insert(siblings.begin(), wastebasket_);
  }
  for (auto& folder : folders_) WriteFolder(*folder);
  WriteStore();
  WriteNameMap();
  WriteTemplates();

  // The array is indexed by NID type, with every unused type starting at 0x400. The four
  // folder-based types share one value, one past the highest folder index, because a folder's
  // tables reuse its index. Folders up to index 0x404 give 0x405.
  uint32_t next[32];
  std::fill(std::begin(next), std::end(next), 0x400u);
  uint32_t folderNext = 0x400;
  for (const auto& folder : folders_) folderNext = std::max(folderNext, NidIndex(folder->nid) + 1);
  for (uint32_t type : {kNidTypeNormalFolder, kNidTypeHierarchyTable, kNidTypeContentsTable, kNidTypeAssocContentsTable})
    next[type] = folderNext;
  next[kNidTypeNormalMessage] = nextMessageIndex_;
  next[kNidTypeAssocMessage] = nextAssocIndex_;
  // finished_ is set only after the NDB has finished without throwing.
  ndb_->Finish(next);
  finished_ = true;

  StoreSummary summary;
  for (size_t k = 0; k < folders_.size(); ++k) {
    const Folder& folder = *folders_[k];
    // The summary leaves out the three built-in folders and any folder with an empty path, and it
    // includes the default Deleted Items folder.
    if (k == root_ || k == ipmSubtree_ || k == searchRoot_ || folder.path.empty()) continue;
    summary.folders.push_back(FolderResult{folder.path, folder.nid, folder.wantedNid, folder.messages, folder.associated});
  }
  summary.messages = messageCount_;
  summary.ndb = ndb_->Stats();
  return summary;
}

}  // namespace pstwriter
