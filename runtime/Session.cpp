/*
 * Serves a profile's message stores through a Session that holds one StoreSlot per store. A slot
 * loads its store lazily on first need, remembers a failed load and caches its entry ID. Session
 * methods take lock_, build the stores table from the slots, route entry IDs to the slot whose
 * store entry ID matches, and open stores or entries from the loaded model. ProfAdmin lists
 * profiles as a table. Failures are recorded in each object's LastError.
 */
#include "Session.h"

#include "EntryIds.h"
#include "ObjectProps.h"
#include "Objects.h"
#include "Table.h"
#include "platform/Charset.h"
#include "stores/FixtureStore.h"
#include "stores/PstStore.h"

namespace tarnwick_runtime {

using namespace mapi;

namespace {

constexpr ULONG STATUS_DEFAULT_STORE = 0x00000001;

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ------------------------------------------------------------ StoreSlot
void StoreSlot::Load() {
  // Load runs at most once; a failed load is remembered and never retried.
  if (tried_) return;
  tried_ = true;
  try {
    model_ = IsPstFile(store_.path) ? LoadPstStore(store_.path, store_.codePage)
                                    : LoadFixtureStore(store_.path, store_.codePage);
  } catch (const StoreLoadError& error) {
    // Only these two exceptions are caught; model_ stays null and failure_ explains why.
    failure_ = ErrorInfo{error.code, kRuntimeComponent, error.what()};
  } catch (const std::bad_alloc&) {
    failure_ = ErrorInfo{MAPI_E_NOT_ENOUGH_MEMORY, kRuntimeComponent, store_.path + ": out of memory"};
  }
}

std::shared_ptr<StoreModel> StoreSlot::Model(ErrorInfo& error) {
  Load();
  // `error` is written only on failure.
  if (!model_) error = failure_;
  return model_;
}

std::string StoreSlot::EntryId() {
  if (!entryId_.empty()) return entryId_;
  Load();
  // Without a model, the record key is peeked from the file and, failing that, derived from the
  // path, so a store that fails to load still gets an entry ID. The result is cached.
  entryId_ = StoreEntryId(model_ ? model_->recordKey
                                 : (IsPstFile(store_.path) ? PeekPstRecordKey(store_.path) : PeekRecordKey(store_.path))
                                       .value_or(RecordKeyFromPath(store_.path)));
  return entryId_;
}

std::string StoreSlot::DisplayName() {
  Load();
  // A store that failed to load is shown under its file name: "/data/a.pst" gives "a.pst".
  return model_ ? model_->displayName : BaseName(store_.path);
}

// ------------------------------------------------------------ Session
Session::Session(const Profile& profile) : profileName_(profile.name), unicode_(profile.unicode) {
  // The profile's first store is the default one.
  for (size_t k = 0; k < profile.stores.size(); ++k) slots_.emplace_back(profile.stores[k], k == 0);
}

HRESULT Session::GetLastError(HRESULT hr, ULONG flags, LPMAPIERROR* error) {
  return error_.Describe(hr, flags, unicode_, error);
}

HRESULT Session::GetMsgStoresTable(ULONG flags, IMAPITable** table) {
  if (!table) return error_.Set(MAPI_E_INVALID_PARAMETER, "GetMsgStoresTable: no place for the table");
  *table = nullptr;
  if ((flags & MAPI_UNICODE) && !unicode_)
    return error_.Set(MAPI_E_BAD_CHARWIDTH, "the profile \"" + profileName_ + "\" has Unicode = 0");
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<PropertyBag> rows;
  for (StoreSlot& slot : slots_) {
    // A store that fails to load still gets a row; its failure is not reported here.
    ErrorInfo ignored;
    auto model = slot.Model(ignored);
    const std::string entryId = slot.EntryId();
    PropertyBag row;
    row.Append(StoredValue::Make(PR_ENTRYID, entryId));
    // The record key is the entry ID without its leading four bytes, the flags field of a MAPI
    // entry ID.
    row.Append(StoredValue::Make(PR_RECORD_KEY, entryId.substr(4)));
    row.Append(StoredValue::Make(PR_DISPLAY_NAME_W, slot.DisplayName()));
    row.Append(StoredValue::Make(PR_DEFAULT_STORE, int64_t{slot.IsDefault()}));
    row.Append(StoredValue::Make(PR_RESOURCE_FLAGS, int64_t{slot.IsDefault() ? STATUS_DEFAULT_STORE : 0}));
    row.Append(StoredValue::Make(PR_OBJECT_TYPE, int64_t{MAPI_STORE}));
    StoredValue scratch;
    const StoredValue* provider = model ? StoreView(*model).Find(PROP_ID(PR_MDB_PROVIDER), scratch) : nullptr;
    // The store's own provider UID is used when it has one, otherwise a fixed 16-byte default.
    row.Append(provider ? *provider : StoredValue::Make(PR_MDB_PROVIDER, std::string(kPrivateStoreProvider, 16)));
    row.SortAndCheck();
    rows.push_back(std::move(row));
  }
  // The name column is listed in the width the caller asked for.
  const ULONG nameTag = (flags & MAPI_UNICODE) ? PR_DISPLAY_NAME_W : PR_DISPLAY_NAME_A;
  TableSettings settings{ValueContext{platform::CP_ACP, SIZE_MAX}, unicode_,
                         {PR_ENTRYID, nameTag, PR_DEFAULT_STORE, PR_MDB_PROVIDER, PR_RECORD_KEY}};
  *table = new Table(std::make_shared<BagRows>(std::move(rows)), std::move(settings));
  return S_OK;
}

// Returns the first slot whose entry ID SameEntry accepts. Asking each slot for its entry ID may
// load stores; the caller holds lock_.
StoreSlot* Session::FindSlot(const uint8_t* entryId, size_t count) {
  for (StoreSlot& slot : slots_) {
    const std::string id = slot.EntryId();
    if (SameEntry(entryId, count, reinterpret_cast<const uint8_t*>(id.data()), id.size())) return &slot;
  }
  return nullptr;
}

HRESULT Session::OpenMsgStore(ULONG_PTR, ULONG cbEntryId, LPENTRYID entryId, LPCIID iid, ULONG flags,
                              IMsgStore** store) {
  if (!store) return error_.Set(MAPI_E_INVALID_PARAMETER, "OpenMsgStore: no place for the store");
  *store = nullptr;
  auto ref = ParseEntryId(entryId, cbEntryId);
  // The entry ID is parsed before the lock is taken, and only store entry IDs are accepted.
  if (!ref || ref->kind != EntryKind::Store)
    return error_.Set(MAPI_E_INVALID_ENTRYID, "OpenMsgStore: not a store entry ID");
  // A null interface is accepted like IID_IMsgStore.
  if (iid && !(*iid == IID_IMsgStore || *iid == IID_IMAPIProp || *iid == IID_IUnknown))
    return error_.Set(MAPI_E_INTERFACE_NOT_SUPPORTED, "OpenMsgStore: a store has no such interface");
  std::lock_guard<std::mutex> guard(lock_);
  StoreSlot* slot = FindSlot(entryId, cbEntryId);
  if (!slot)
    return error_.Set(MAPI_E_NOT_FOUND, "OpenMsgStore: the profile \"" + profileName_ + "\" has no such store");
  ErrorInfo failure;
  auto model = slot->Model(failure);
  if (!model) return error_.Set(failure);
  // CheckOpen may refuse the open from the store's behaviour and the flags.
  if (FAILED(CheckOpen(*model, model->behaviour, flags, failure))) return error_.Set(failure);
  *store = new MsgStore(model);
  return S_OK;
}

HRESULT Session::OpenEntry(ULONG cbEntryId, LPENTRYID entryId, LPCIID iid, ULONG flags, ULONG* objectType,
                           IUnknown** object) {
  if (!objectType || !object) return error_.Set(MAPI_E_INVALID_PARAMETER, "OpenEntry: no place for the object");
  *object = nullptr;
  auto ref = ParseEntryId(entryId, cbEntryId);
  if (!ref) return error_.Set(MAPI_E_INVALID_ENTRYID, "OpenEntry: not an entry ID of this runtime");
  std::lock_guard<std::mutex> guard(lock_);
  // The containing store's entry ID is rebuilt from the record key, so any entry routes to its
  // store's slot.
  const std::string storeId = StoreEntryId(ref->recordKey);
  StoreSlot* slot = FindSlot(reinterpret_cast<const uint8_t*>(storeId.data()), storeId.size());
  if (!slot) return error_.Set(MAPI_E_NOT_FOUND, "OpenEntry: no store of this session holds the entry");
  ErrorInfo failure;
  auto model = slot->Model(failure);
  if (!model) return error_.Set(failure);
  return OpenEntryIn(model, error_, cbEntryId, entryId, iid, flags, objectType, object);
}

HRESULT Session::CompareEntryIDs(ULONG cb1, LPENTRYID id1, ULONG cb2, LPENTRYID id2, ULONG, ULONG* result) {
  if (!result) return error_.Set(MAPI_E_INVALID_PARAMETER, "CompareEntryIDs: no place for the result");
  *result = SameEntry(id1, cb1, id2, cb2) ? 1 : 0;
  return S_OK;
}

// Nothing to release; the session keeps no logon state.
HRESULT Session::Logoff(ULONG_PTR, ULONG, ULONG) { return S_OK; }

HRESULT Session::PrepareForm(LPCIID, IMessage*, ULONG*) {
  return error_.Set(MAPI_E_NO_SUPPORT, "this runtime has no forms");
}

HRESULT Session::ShowForm(ULONG_PTR, IMsgStore*, IMAPIFolder*, LPCIID, ULONG, IMessage*, ULONG, ULONG, ULONG, ULONG,
                          LPSTR) {
  return error_.Set(MAPI_E_NO_SUPPORT, "this runtime has no forms");
}

// ------------------------------------------------------------ ProfAdmin
HRESULT ProfAdmin::GetLastError(HRESULT hr, ULONG flags, LPMAPIERROR* error) {
  // Profile administration always reports errors as Unicode-capable.
  return error_.Describe(hr, flags, true, error);
}

HRESULT ProfAdmin::GetProfileTable(ULONG flags, IMAPITable** table) {
  if (!table) return error_.Set(MAPI_E_INVALID_PARAMETER, "GetProfileTable: no place for the table");
  std::vector<PropertyBag> rows;
  for (const Profile& profile : profiles_.profiles) {
    PropertyBag row;
    row.Append(StoredValue::Make(PR_DEFAULT_PROFILE, int64_t{profile.isDefault}));
    row.Append(StoredValue::Make(PR_DISPLAY_NAME_W, profile.name));
    row.SortAndCheck();
    rows.push_back(std::move(row));
  }
  const ULONG nameTag = (flags & MAPI_UNICODE) ? PR_DISPLAY_NAME_W : PR_DISPLAY_NAME_A;
  // The profile table allows both widths, with names for 8-bit requests converted using the system
  // code page.
  TableSettings settings{ValueContext{platform::CP_ACP, SIZE_MAX}, true, {nameTag, PR_DEFAULT_PROFILE}};
  *table = new Table(std::make_shared<BagRows>(std::move(rows)), std::move(settings));
  return S_OK;
}

}  // namespace tarnwick_runtime
