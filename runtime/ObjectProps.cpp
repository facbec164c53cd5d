/*
 * Answers property reads for store, folder and message views by merging derived properties, one
 * table per kind of object, with the properties stored in the model's PropertyBag. Find looks in
 * the table first and falls back to the bag, so a derived property hides a stored one with the
 * same ID. All copies and sorts the bag, then adds each derived value that exists. Derived values
 * are rebuilt on each call from the store's record key, the folder and message IDs, and the
 * store's Unicode flag and code page.
 */
#include "ObjectProps.h"

#include "platform/Charset.h"

namespace tarnwick_runtime {

using namespace mapi;

namespace {

// The provider ID of private stores of this runtime.
constexpr uint8_t kPublicProvider[16] = {0x78, 0xB2, 0xFA, 0x70, 0xAF, 0xF7, 0x11, 0xCD,
                                         0x9B, 0xC8, 0x00, 0xAA, 0x00, 0x2F, 0xC4, 0x5A};

using Data = StoredValue::Data;

// The 16 key bytes as a binary value, used for the record-key and mapping-signature properties.
std::string KeyBytes(const RecordKey& key) {
  return std::string(reinterpret_cast<const char*>(key.data()), key.size());
}

// A property the runtime derives.  make() fills `out` (tag and value), or
// returns false when the object has no such property.
template <class View>
struct Derived {
  // A property ID without its type, so a lookup matches whatever type the caller asked for.
  ULONG id;
  bool (*make)(const View& view, StoredValue& out);
};

template <class T>
bool Put(StoredValue& out, ULONG tag, T&& value) {
  out = StoredValue::Make(tag, std::forward<T>(value));
  return true;
}

// The table is scanned linearly by ID. A matching entry decides alone: when make() returns false
// the result is nullptr and the bag is not consulted. The returned pointer can point at scratch,
// which must outlive it.
template <class View, size_t N>
const StoredValue* FindIn(const View& view, const Derived<View> (&table)[N], const PropertyBag& bag, ULONG id,
                          StoredValue& scratch) {
  for (const Derived<View>& entry : table)
    if (entry.id == id) return entry.make(view, scratch) ? &scratch : nullptr;
  return bag.Find(id);
}

// Stored values are copied into a new bag and sorted first. Then each derived value whose make()
// succeeds is passed to Set, and entries that produce nothing add nothing.
template <class View, size_t N>
std::vector<StoredValue> AllOf(const View& view, const Derived<View> (&table)[N], const PropertyBag& bag) {
  PropertyBag all;
  for (const StoredValue& value : bag.Values()) all.Append(value);
  all.SortAndCheck();
  for (const Derived<View>& entry : table) {
    StoredValue value;
    if (entry.make(view, value)) all.Set(std::move(value));
  }
  return std::move(all.Values());
}

// All tables are keyed by this type-free ID.
constexpr ULONG Id(ULONG tag) { return PROP_ID(tag); }

// ------------------------------------------------------------ stores
const Derived<StoreView> kStoreProps[] = {
    {Id(PR_ENTRYID), [](const StoreView& v, StoredValue& o) { return Put(o, PR_ENTRYID, StoreEntryId(v.store.recordKey)); }},
    {Id(PR_STORE_ENTRYID), [](const StoreView& v, StoredValue& o) { return Put(o, PR_STORE_ENTRYID, StoreEntryId(v.store.recordKey)); }},
    {Id(PR_RECORD_KEY), [](const StoreView& v, StoredValue& o) { return Put(o, PR_RECORD_KEY, KeyBytes(v.store.recordKey)); }},
    {Id(PR_STORE_RECORD_KEY), [](const StoreView& v, StoredValue& o) { return Put(o, PR_STORE_RECORD_KEY, KeyBytes(v.store.recordKey)); }},
    {Id(PR_MAPPING_SIGNATURE), [](const StoreView& v, StoredValue& o) { return Put(o, PR_MAPPING_SIGNATURE, KeyBytes(v.store.recordKey)); }},
    {Id(PR_DISPLAY_NAME_W), [](const StoreView& v, StoredValue& o) {
       // NameValue picks PT_UNICODE or PT_STRING8 from the store's Unicode flag.
       o = NameValue(v.store, Id(PR_DISPLAY_NAME_W), v.store.displayName);
       return true;
     }},
    {Id(PR_OBJECT_TYPE), [](const StoreView&, StoredValue& o) { return Put(o, PR_OBJECT_TYPE, int64_t{MAPI_STORE}); }},
    {Id(PR_STORE_SUPPORT_MASK), [](const StoreView& v, StoredValue& o) {
       return Put(o, PR_STORE_SUPPORT_MASK, int64_t{StoreSupportMask(v.store)});
     }},
    {Id(PR_MDB_PROVIDER), [](const StoreView& v, StoredValue& o) {
       // A back end that names its provider (PST files) says so in the store's properties.
       const StoredValue* own = v.store.props.Find(Id(PR_MDB_PROVIDER));
       // A stored binary value wins. Otherwise the 16-byte kPublicProvider is used for public
       // stores and kPrivateStoreProvider for the rest.
       if (own && own->Type() == PT_BINARY) return Put(o, PR_MDB_PROVIDER, own->Bytes());
       return Put(o, PR_MDB_PROVIDER, v.store.isPublic ? std::string(reinterpret_cast<const char*>(kPublicProvider), 16)
                                                       : std::string(kPrivateStoreProvider, 16));
     }},
    {Id(PR_IPM_SUBTREE_ENTRYID), [](const StoreView& v, StoredValue& o) {
       // The model's IPM subtree when it has one, otherwise the fixed runtime ID.
       const ULONG subtree = v.store.ipmSubtree ? v.store.ipmSubtree->id : kIpmSubtreeId;
       // The short-circuit makes this absent for public stores, and the next entry is present only
       // for them.
       return !v.store.isPublic && Put(o, PR_IPM_SUBTREE_ENTRYID, FolderEntryId(v.store.recordKey, subtree));
     }},
    {Id(PR_IPM_PUBLIC_FOLDERS_ENTRYID), [](const StoreView& v, StoredValue& o) {
       const ULONG subtree = v.store.ipmSubtree ? v.store.ipmSubtree->id : kIpmSubtreeId;
       return v.store.isPublic && Put(o, PR_IPM_PUBLIC_FOLDERS_ENTRYID, FolderEntryId(v.store.recordKey, subtree));
     }},
};

// ------------------------------------------------------------ folders
ULONG ParentId(const FolderModel& folder) { return folder.parent ? folder.parent->id : folder.id; }

// A folder's record key equals its short-term entry ID.
const Derived<FolderView> kFolderProps[] = {
    {Id(PR_ENTRYID), [](const FolderView& v, StoredValue& o) { return Put(o, PR_ENTRYID, FolderEntryId(v.store.recordKey, v.folder.id)); }},
    {Id(PR_RECORD_KEY), [](const FolderView& v, StoredValue& o) { return Put(o, PR_RECORD_KEY, FolderEntryId(v.store.recordKey, v.folder.id)); }},
    {Id(PR_PARENT_ENTRYID), [](const FolderView& v, StoredValue& o) {
       // A folder without a parent reports its own ID as parent, so the root's parent entry ID is
       // its own entry ID.
       return Put(o, PR_PARENT_ENTRYID, FolderEntryId(v.store.recordKey, ParentId(v.folder)));
     }},
    {Id(PR_STORE_ENTRYID), [](const FolderView& v, StoredValue& o) { return Put(o, PR_STORE_ENTRYID, StoreEntryId(v.store.recordKey)); }},
    {Id(PR_STORE_RECORD_KEY), [](const FolderView& v, StoredValue& o) { return Put(o, PR_STORE_RECORD_KEY, KeyBytes(v.store.recordKey)); }},
    {Id(PR_MAPPING_SIGNATURE), [](const FolderView& v, StoredValue& o) { return Put(o, PR_MAPPING_SIGNATURE, KeyBytes(v.store.recordKey)); }},
    {Id(PR_STORE_SUPPORT_MASK), [](const FolderView& v, StoredValue& o) {
       return Put(o, PR_STORE_SUPPORT_MASK, int64_t{StoreSupportMask(v.store)});
     }},
    {Id(PR_OBJECT_TYPE), [](const FolderView&, StoredValue& o) { return Put(o, PR_OBJECT_TYPE, int64_t{MAPI_FOLDER}); }},
    {Id(PR_FOLDER_TYPE), [](const FolderView& v, StoredValue& o) { return Put(o, PR_FOLDER_TYPE, int64_t{v.folder.folderType}); }},
    {Id(PR_DISPLAY_NAME_W), [](const FolderView& v, StoredValue& o) {
       o = NameValue(v.store, Id(PR_DISPLAY_NAME_W), v.folder.name);
       return true;
     }},
    {Id(PR_CONTAINER_CLASS_W), [](const FolderView& v, StoredValue& o) {
       // An empty container class makes the property absent, and a stored one is hidden too, since
       // Find does not fall back.
       if (v.folder.containerClass.empty()) return false;
       o = NameValue(v.store, Id(PR_CONTAINER_CLASS_W), v.folder.containerClass);
       return true;
     }},
    {Id(PR_SUBFOLDERS), [](const FolderView& v, StoredValue& o) { return Put(o, PR_SUBFOLDERS, int64_t{!v.folder.folders.empty()}); }},
    {Id(PR_CONTENT_COUNT), [](const FolderView& v, StoredValue& o) {
       // Counts come from the lengths of the model's normal and associated message lists.
       return Put(o, PR_CONTENT_COUNT, static_cast<int64_t>(v.folder.contents.size()));
     }},
    {Id(PR_ASSOC_CONTENT_COUNT), [](const FolderView& v, StoredValue& o) {
       return Put(o, PR_ASSOC_CONTENT_COUNT, static_cast<int64_t>(v.folder.associated.size()));
     }},
};

// ------------------------------------------------------------ messages
const Derived<MessageView> kMessageProps[] = {
    {Id(PR_ENTRYID), [](const MessageView& v, StoredValue& o) {
       // The parent folder comes from the view, and the record key below is the same entry ID.
       return Put(o, PR_ENTRYID, MessageEntryId(v.store.recordKey, v.folder.id, v.message.id));
     }},
    {Id(PR_RECORD_KEY), [](const MessageView& v, StoredValue& o) {
       return Put(o, PR_RECORD_KEY, MessageEntryId(v.store.recordKey, v.folder.id, v.message.id));
     }},
    {Id(PR_PARENT_ENTRYID), [](const MessageView& v, StoredValue& o) { return Put(o, PR_PARENT_ENTRYID, FolderEntryId(v.store.recordKey, v.folder.id)); }},
    {Id(PR_STORE_ENTRYID), [](const MessageView& v, StoredValue& o) { return Put(o, PR_STORE_ENTRYID, StoreEntryId(v.store.recordKey)); }},
    {Id(PR_STORE_RECORD_KEY), [](const MessageView& v, StoredValue& o) { return Put(o, PR_STORE_RECORD_KEY, KeyBytes(v.store.recordKey)); }},
    {Id(PR_MAPPING_SIGNATURE), [](const MessageView& v, StoredValue& o) { return Put(o, PR_MAPPING_SIGNATURE, KeyBytes(v.store.recordKey)); }},
    {Id(PR_STORE_SUPPORT_MASK), [](const MessageView& v, StoredValue& o) {
       return Put(o, PR_STORE_SUPPORT_MASK, int64_t{StoreSupportMask(v.store)});
     }},
    {Id(PR_OBJECT_TYPE), [](const MessageView&, StoredValue& o) { return Put(o, PR_OBJECT_TYPE, int64_t{MAPI_MESSAGE}); }},
};

}  // namespace

// Every store is marked read-only with restriction, sort and ANSI support; the Unicode and
// public-folder bits depend on the model.
ULONG StoreSupportMask(const StoreModel& store) {
  ULONG mask = STORE_ENTRYID_UNIQUE | STORE_READONLY | STORE_MV_PROPS_OK | STORE_RESTRICTION_OK | STORE_SORT_OK |
               STORE_ANSI_OK;
  if (store.unicode) mask |= STORE_UNICODE_OK;
  if (store.isPublic) mask |= STORE_PUBLIC_FOLDERS;
  return mask;
}

StoredValue NameValue(const StoreModel& store, ULONG id, const std::string& utf8) {
  // A Unicode store passes the UTF-8 text to Make unchanged. Otherwise the text goes through
  // UTF-16 into the store's code page.
  if (store.unicode) return StoredValue::Make(PROP_TAG(PT_UNICODE, id), utf8);
  return StoredValue::Make(PROP_TAG(PT_STRING8, id),
                           platform::WideToAnsi(platform::Utf8ToUtf16(utf8), store.codePage));
}

// The three views share FindIn and AllOf and differ only in their table and their bag.
const StoredValue* StoreView::Find(ULONG id, StoredValue& scratch) const {
  return FindIn(*this, kStoreProps, store.props, id, scratch);
}
std::vector<StoredValue> StoreView::All() const { return AllOf(*this, kStoreProps, store.props); }

const StoredValue* FolderView::Find(ULONG id, StoredValue& scratch) const {
  return FindIn(*this, kFolderProps, folder.props, id, scratch);
}
std::vector<StoredValue> FolderView::All() const { return AllOf(*this, kFolderProps, folder.props); }

const StoredValue* MessageView::Find(ULONG id, StoredValue& scratch) const {
  return FindIn(*this, kMessageProps, message.props, id, scratch);
}
std::vector<StoredValue> MessageView::All() const { return AllOf(*this, kMessageProps, message.props); }

}  // namespace tarnwick_runtime
