/*
 * Implements the runtime's message store, folder and message objects over a shared StoreModel, and
 * the tables a folder hands out. OpenEntryIn resolves an entry ID to the store, a folder or a
 * message, picks the OpenBehaviour that governs that open, and lets CheckOpen accept or refuse the
 * flags. Hand then wraps the new object and checks the asked interface. Folder tables get a row
 * source, MessageRows or FolderRows, that answers each row through the same MessageView and
 * FolderView the opened objects use, so a property reads alike in a table row and on the object.
 * Each object and row source holds the store's shared pointer, which its views and references rely
 * on.
 */
#include "Objects.h"

#include <cstdio>

#include "Table.h"

namespace tarnwick_runtime {

using namespace mapi;

namespace {

// Formats flags as eight hex digits, e.g. 0x200 gives "0x00000200"; those ten characters and the
// terminator fit the 16-byte buffer.
std::string Hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Contents and associated contents of a folder.
class MessageRows final : public RowSource {
 public:
  // associated picks folder.associated (the MAPI_ASSOCIATED contents) over folder.contents; the
  // list is held by reference, so the rows read the folder's own vector.
  MessageRows(std::shared_ptr<const StoreModel> store, const FolderModel& folder, bool associated)
      : store_(std::move(store)), folder_(folder), list_(associated ? folder.associated : folder.contents) {}
  size_t Count() const override { return list_.size(); }
  // Each call builds a short-lived MessageView for that row; row must be below Count().
  const StoredValue* Find(size_t row, ULONG id, StoredValue& scratch) const override {
    return MessageView(*store_, folder_, list_[row]).Find(id, scratch);
  }
  std::vector<StoredValue> All(size_t row) const override { return MessageView(*store_, folder_, list_[row]).All(); }

 private:
  std::shared_ptr<const StoreModel> store_;
  const FolderModel& folder_;
  const std::vector<MessageModel>& list_;
};

// Subfolders of a folder, or its whole subtree depth first (CONVENIENT_DEPTH).
class FolderRows final : public RowSource {
 public:
  // Rows are collected once, here, starting at depth 0 for the folder's direct children.
  FolderRows(std::shared_ptr<const StoreModel> store, const FolderModel& folder, bool wholeTree)
      : store_(std::move(store)) {
    Add(folder, 0, wholeTree);
  }
  size_t Count() const override { return rows_.size(); }
  const StoredValue* Find(size_t row, ULONG id, StoredValue& scratch) const override {
    const Row& entry = rows_[row];
    // PR_DEPTH and the long-term entry ID exist only in table rows, so they are answered here
    // before the FolderView; matching is by property ID, so any type asked for these IDs gets this
    // value.
    if (id == PROP_ID(PR_DEPTH)) {
      scratch = StoredValue::Make(PR_DEPTH, int64_t{entry.depth});
      return &scratch;
    }
    if (id == PROP_ID(PR_LONGTERM_ENTRYID_FROM_TABLE)) {
      // When neither the parent folder nor the store has long-term entry IDs, the row lacks this
      // property.
      if (!entry.longTerm) return nullptr;
      scratch = StoredValue::Make(PR_LONGTERM_ENTRYID_FROM_TABLE,
                                  FolderEntryId(store_->recordKey, entry.folder->id, true));
      return &scratch;
    }
    return FolderView(*store_, *entry.folder).Find(id, scratch);
  }
  // All gives the folder's own properties only, without the row's depth or long-term entry ID.
  std::vector<StoredValue> All(size_t row) const override { return FolderView(*store_, *rows_[row].folder).All(); }

 private:
  struct Row {
    const FolderModel* folder;
    ULONG depth;
    bool longTerm;
  };
  // Depth-first preorder: with wholeTree each child is followed by its own subtree. For root
  // children A (holding B) and C the rows are A at depth 0, B at 1, C at 0. The long-term flag
  // comes from the parent, so siblings share it.
  void Add(const FolderModel& parent, ULONG depth, bool wholeTree) {
    const bool longTerm = parent.longTermEntryIds || store_->longTermEntryIds;
    for (const auto& child : parent.folders) {
      rows_.push_back(Row{child.get(), depth, longTerm});
      if (wholeTree) Add(*child, depth + 1, true);
    }
  }

  std::shared_ptr<const StoreModel> store_;
  std::vector<Row> rows_;
};

// With MAPI_UNICODE the wide tag stands; otherwise the same property ID with PT_STRING8, so
// default columns match the string width the caller asked for.
ULONG StringTag(ULONG unicodeTag, ULONG flags) {
  return (flags & MAPI_UNICODE) ? unicodeTag : CHANGE_PROP_TYPE(unicodeTag, PT_STRING8);
}

// Ref owns the new object from the start, so a refused interface releases it; only on success are
// the outputs set and the reference detached to the caller. A null iid skips the interface check.
template <class Object>
HRESULT Hand(Object* created, LPCIID iid, ULONG type, LastError& error, ULONG* objectType, IUnknown** object) {
  Ref<Object> owner(created);
  if (iid && !created->Implements(*iid))
    return error.Set(MAPI_E_INTERFACE_NOT_SUPPORTED, "OpenEntry: the object does not have the interface asked");
  *objectType = type;
  *object = owner.Detach();
  return S_OK;
}

// Default behaviour for the store itself and for messages without their own, so neither takes on a
// folder's openError or failOnProvider.
const OpenBehaviour kNoBehaviour;

}  // namespace

// The checks run in this order, so a rejected flag is reported before a provider failure or a
// configured error.
HRESULT CheckOpen(const StoreModel& store, const OpenBehaviour& behaviour, ULONG flags, ErrorInfo& error) {
  if (ULONG rejected = flags & store.rejectFlags) {
    error = ErrorInfo{MAPI_E_UNKNOWN_FLAGS, kRuntimeComponent,
                      "the store \"" + store.displayName + "\" does not accept the flags " + Hex(rejected)};
    return error.code;
  }
  // failOnProvider fails the open only when MDB_ONLINE or MAPI_NO_CACHE is among the flags.
  if (behaviour.failOnProvider && (flags & (MDB_ONLINE | MAPI_NO_CACHE))) {
    error = ErrorInfo{MAPI_E_FAILONEPROVIDER, kRuntimeComponent,
                      "the provider of \"" + store.displayName + "\" failed with the flags " + Hex(flags)};
    return error.code;
  }
  // The configured lastError supplies component and text; openError always sets the code, and
  // empty parts get runtime defaults.
  if (FAILED(behaviour.openError)) {
    error = behaviour.lastError;
    error.code = behaviour.openError;
    if (error.component.empty()) error.component = kRuntimeComponent;
    if (error.text.empty()) error.text = "the object cannot be opened";
    return error.code;
  }
  return S_OK;
}

HRESULT OpenEntryIn(const std::shared_ptr<StoreModel>& store, LastError& error, ULONG cbEntryId, LPENTRYID entryId,
                    LPCIID iid, ULONG flags, ULONG* objectType, IUnknown** object) {
  // Outputs are cleared only after both pointers are checked, and stay cleared on every later
  // failure, since Hand sets them last.
  if (!objectType || !object) return error.Set(MAPI_E_INVALID_PARAMETER, "OpenEntry: no place for the object");
  *object = nullptr;
  *objectType = 0;
  ErrorInfo failure;
  const FolderModel* folder = &store->root;
  const MessageModel* message = nullptr;
  const OpenBehaviour* behaviour = &store->root.behaviour;
  bool wholeStore = false;
  // With no entry ID the root folder opens under the root's behaviour.
  if (cbEntryId > 0) {
    auto ref = ParseEntryId(entryId, cbEntryId);
    if (!ref) return error.Set(MAPI_E_INVALID_ENTRYID, "OpenEntry: not an entry ID of this runtime");
    if (ref->recordKey != store->recordKey)
      return error.Set(MAPI_E_UNKNOWN_ENTRYID, "OpenEntry: the entry belongs to another store");
    // A store entry leaves folder at the root and skips the folder lookup.
    wholeStore = ref->kind == EntryKind::Store;
    if (!wholeStore) {
      folder = store->FindFolder(ref->folderId);
      if (!folder) return error.Set(MAPI_E_NOT_FOUND, "OpenEntry: no folder " + std::to_string(ref->folderId));
      behaviour = &folder->behaviour;
    }
    // A message is looked up in the folder its entry ID names; its own behaviour, or the default
    // one, replaces the folder's.
    if (ref->kind == EntryKind::Message) {
      message = folder->FindMessage(ref->messageId);
      if (!message)
        return error.Set(MAPI_E_NOT_FOUND, "OpenEntry: no message " + std::to_string(ref->messageId) + " in folder " +
                                               std::to_string(ref->folderId));
      behaviour = message->behaviour ? message->behaviour.get() : &kNoBehaviour;
    }
  }
  // The store open ignores the root folder's behaviour set above.
  if (wholeStore) behaviour = &kNoBehaviour;
  if (HRESULT hr = CheckOpen(*store, *behaviour, flags, failure); FAILED(hr)) return error.Set(failure);
  if (wholeStore) return Hand(new MsgStore(store), iid, MAPI_STORE, error, objectType, object);
  if (message) return Hand(new Message(store, *folder, *message), iid, MAPI_MESSAGE, error, objectType, object);
  return Hand(new Folder(store, *folder), iid, MAPI_FOLDER, error, objectType, object);
}

// ------------------------------------------------------------ MsgStore
HRESULT MsgStore::OpenEntry(ULONG cbEntryId, LPENTRYID entryId, LPCIID iid, ULONG flags, ULONG* objectType,
                            IUnknown** object) {
  return OpenEntryIn(store_, error_, cbEntryId, entryId, iid, flags, objectType, object);
}

// The flags are not read; result is 1 when SameEntry holds, else 0.
HRESULT MsgStore::CompareEntryIDs(ULONG cb1, LPENTRYID id1, ULONG cb2, LPENTRYID id2, ULONG, ULONG* result) {
  if (!result) return error_.Set(MAPI_E_INVALID_PARAMETER, "CompareEntryIDs: no place for the result");
  *result = SameEntry(id1, cb1, id2, cb2) ? 1 : 0;
  return S_OK;
}

// Nothing is released and the flags out-parameter is left untouched.
HRESULT MsgStore::StoreLogoff(ULONG*) { return S_OK; }

// ------------------------------------------------------------ Folder
HRESULT Folder::GetContentsTable(ULONG flags, IMAPITable** table) {
  if (!table) return error_.Set(MAPI_E_INVALID_PARAMETER, "GetContentsTable: no place for the table");
  *table = nullptr;
  // Checked before anything is built, so a refusal leaves *table null.
  if (HRESULT hr = RefuseUnicode(*store_, error_, flags); FAILED(hr)) return hr;
  // Default columns are entry ID, display name and message class in the width chosen by flags;
  // MAPI_ASSOCIATED selects the associated list.
  TableSettings settings{ValuesOf(*store_), store_->unicode,
                         {PR_ENTRYID, StringTag(PR_DISPLAY_NAME_W, flags), StringTag(PR_MESSAGE_CLASS_W, flags)}};
  *table = new Table(std::make_shared<MessageRows>(store_, folder_, flags & MAPI_ASSOCIATED), std::move(settings));
  return S_OK;
}

HRESULT Folder::GetHierarchyTable(ULONG flags, IMAPITable** table) {
  if (!table) return error_.Set(MAPI_E_INVALID_PARAMETER, "GetHierarchyTable: no place for the table");
  *table = nullptr;
  if (HRESULT hr = RefuseUnicode(*store_, error_, flags); FAILED(hr)) return hr;
  // CONVENIENT_DEPTH lists the whole subtree; the PR_DEPTH column is answered by FolderRows.
  TableSettings settings{ValuesOf(*store_), store_->unicode,
                         {PR_ENTRYID, StringTag(PR_DISPLAY_NAME_W, flags), StringTag(PR_CONTAINER_CLASS_W, flags),
                          PR_SUBFOLDERS, PR_CONTENT_COUNT, PR_DEPTH}};
  *table = new Table(std::make_shared<FolderRows>(store_, folder_, flags & CONVENIENT_DEPTH), std::move(settings));
  return S_OK;
}

HRESULT Folder::OpenEntry(ULONG cbEntryId, LPENTRYID entryId, LPCIID iid, ULONG flags, ULONG* objectType,
                          IUnknown** object) {
  return OpenEntryIn(store_, error_, cbEntryId, entryId, iid, flags, objectType, object);
}

// Status is 0 for a found message; an entry that fails to parse, is not a message, or belongs to
// another store or folder gives MAPI_E_NOT_FOUND. Flags are not read.
HRESULT Folder::GetMessageStatus(ULONG cbEntryId, LPENTRYID entryId, ULONG, ULONG* status) {
  if (!status) return error_.Set(MAPI_E_INVALID_PARAMETER, "GetMessageStatus: no place for the status");
  *status = 0;
  auto ref = ParseEntryId(entryId, cbEntryId);
  if (!ref || ref->kind != EntryKind::Message || ref->recordKey != store_->recordKey ||
      ref->folderId != folder_.id || !folder_.FindMessage(ref->messageId))
    return error_.Set(MAPI_E_NOT_FOUND, "GetMessageStatus: no such message in this folder");
  return S_OK;
}

}  // namespace tarnwick_runtime
