/*
 * Wraps common Extended MAPI work: logon and profile listing, finding and opening message stores,
 * opening root folders and entries, listing folder trees, and building an outline of every store.
 * Functions that use Check throw EMapiError carrying the failing object's last-error text. Others
 * return HRESULTs, and some of these also pass failures through ReportHResult. Table reads follow
 * one order: get the table (Unicode first, 8-bit on MAPI_E_BAD_CHARWIDTH), set the columns,
 * optionally sort, count the rows, then query that many rows into a RowSetPtr. BuildStoreOutline
 * chains these steps together: list the stores, open each one, pick its root folder, then walk the
 * subfolders recursively with an ancestor stack that stops cycles.
 */
#include "mapi/MapiUtils.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mapi/EventLogger.h"
#include "mapi/MapiException.h"
#include "mapi/PropAnswer.h"
#include "mapi/PropUtils.h"
#include "platform/Charset.h"

namespace mapi {
namespace {

// Fixed-size forms of the MAPI arrays, laid out like their one-element originals.
template <ULONG N>
struct TagArray {
  ULONG cValues = N;
  ULONG aulPropTag[N];
  // The reinterpret works because the layout matches SPropTagArray: a count followed by the tags.
  // Callers still pass N explicitly in their initializers.
  LPSPropTagArray get() { return reinterpret_cast<LPSPropTagArray>(this); }
};

// Same layout as SSortOrderSet with exactly one sort key and no categories.
struct OneSortOrder {
  ULONG cSorts = 1;
  ULONG cCategories = 0;
  ULONG cExpanded = 0;
  SSortOrder aSort[1];
  LPSSortOrderSet get() { return reinterpret_cast<LPSSortOrderSet>(this); }
};

// Sorting a boolean column in descending order puts TRUE rows first, so the default store or
// profile comes first.
OneSortOrder Descending(ULONG tag) { return OneSortOrder{1, 0, 0, {{tag, TABLE_SORT_DESCEND}}}; }

// Position matters: ListStores reads column 0 as the entry id, 1 as the name and 2 as the default
// flag.
TagArray<3> StoreColumns(bool unicode) {
  return {3, {PR_ENTRYID, unicode ? PR_DISPLAY_NAME_W : PR_DISPLAY_NAME_A, PR_DEFAULT_STORE}};
}

// FolderRowOf and ListSubfoldersInto read these columns by index 0 to 4, so the order must stay as
// it is.
TagArray<5> HierarchyColumns(bool unicode) {
  return {5,
          {PR_ENTRYID, unicode ? PR_DISPLAY_NAME_W : PR_DISPLAY_NAME_A,
           unicode ? PR_CONTAINER_CLASS_W : PR_CONTAINER_CLASS_A, PR_SUBFOLDERS, PR_LONGTERM_ENTRYID_FROM_TABLE}};
}

// The message is built from the given object's last-error record, so pass the object whose call
// produced hr.
void Check(const LastErrorSource& object, HRESULT hr) {
  if (FAILED(hr)) throw EMapiError::CreateMAPI(object, hr);
}

// Column i of a row; null when the row is shorter.
const SPropValue* Column(const SRow& row, ULONG i) {
  // Guards against a null property array and against rows with fewer columns than requested.
  return row.lpProps && i < row.cValues ? &row.lpProps[i] : nullptr;
}

// Column i when it carries `tag`; null otherwise (a missing value comes as PT_ERROR).
const SPropValue* ColumnWithTag(const SRow& row, ULONG i, ULONG tag) {
  const SPropValue* value = Column(row, i);
  return value && value->ulPropTag == tag ? value : nullptr;
}

// Returns false when the column is missing, has another tag (such as PT_ERROR) or holds zero.
bool BooleanColumn(const SRow& row, ULONG i, ULONG tag) {
  const SPropValue* value = ColumnWithTag(row, i, tag);
  return value && value->Value.b != 0;
}

Bytes ToBytes(EntryIdView view) { return Bytes(view.begin(), view.end()); }

// const_cast is needed because the MAPI open calls take non-const entry id pointers.
LPENTRYID EntryIdPointer(EntryIdView entryId) { return const_cast<LPENTRYID>(entryId.data()); }
ULONG EntryIdSize(EntryIdView entryId) { return static_cast<ULONG>(entryId.size()); }

// Tries MAPI_NO_CACHE first. A provider that rejects the flags or fails on one provider is asked
// again without it. On failure the object is cleared, so the caller never holds a partly opened
// object.
template <typename Container>
HRESULT OpenEntryWithRetry(Container* container, EntryIdView entryId, const IID* iid,
                           MapiPtr<IUnknown>& object) {
  object.reset();
  if (!container) return E_INVALIDARG;
  auto open = [&](ULONG flags) {
    ULONG type = 0;
    return container->OpenEntry(EntryIdSize(entryId), EntryIdPointer(entryId), iid, flags, &type, object.put());
  };
  HRESULT hr = open(MAPI_BEST_ACCESS | MAPI_NO_CACHE);
  if (hr == MAPI_E_UNKNOWN_FLAGS || hr == MAPI_E_FAILONEPROVIDER) hr = open(MAPI_BEST_ACCESS);
  if (FAILED(hr)) object.reset();
  return hr;
}

template <typename Container>
HRESULT OpenFolderInterface(Container* container, EntryIdView entryId, MapiPtr<IMAPIFolder>& folder) {
  folder.reset();
  MapiPtr<IUnknown> object;
  HRESULT hr = OpenEntryWithRetry(container, entryId, &IID_IMAPIFolder, object);
  if (FAILED(hr)) return hr;
  HRESULT qi = QueryInterfaceTo(object.get(), IID_IMAPIFolder, folder);
  // A failed QueryInterface wins. Otherwise OpenEntry's own result is returned, which may be a
  // success warning.
  return FAILED(qi) ? qi : hr;
}

enum class NoCacheRetry { Always, OnlyWhenAsked };

// Opens a root folder of the store; the flags drop MAPI_NO_CACHE once after
// MAPI_E_UNKNOWN_FLAGS or MAPI_E_FAILONEPROVIDER.  An object that is not a
// folder counts as MAPI_E_INTERFACE_NOT_SUPPORTED.  Reports failures.
HRESULT OpenRootFolder(IMsgStore* store, EntryIdView entryId, bool noCache, NoCacheRetry retry,
                       MapiPtr<IMAPIFolder>& folder) {
  // With noCache false and retry Always, the second attempt uses the same flags, because
  // MAPI_NO_CACHE was never set.
  ULONG flags = noCache ? MAPI_BEST_ACCESS | MAPI_NO_CACHE : MAPI_BEST_ACCESS;
  ULONG type = 0;
  MapiPtr<IUnknown> object;
  auto open = [&](ULONG withFlags) {
    return store->OpenEntry(EntryIdSize(entryId), EntryIdPointer(entryId), nullptr, withFlags, &type, object.put());
  };
  HRESULT hr = open(flags);
  bool retryable = hr == MAPI_E_UNKNOWN_FLAGS || hr == MAPI_E_FAILONEPROVIDER;
  if (retryable && (retry == NoCacheRetry::Always || noCache)) hr = open(flags & ~MAPI_NO_CACHE);
  // ReportHResult supplies the return value as well as reporting the code.
  if (FAILED(hr)) return ReportHResult(hr);
  // A non-folder object type and a failed QueryInterface both end as
  // MAPI_E_INTERFACE_NOT_SUPPORTED.
  if (type != MAPI_FOLDER || FAILED(QueryInterfaceTo(object.get(), IID_IMAPIFolder, folder)))
    return ReportHResult(MAPI_E_INTERFACE_NOT_SUPPORTED);
  return hr;
}

void ListSubfoldersInto(IMAPIFolder* folder, bool walk, std::vector<Bytes>& ancestors,
                        std::vector<FolderRow>& result);

// The subtree of one listed folder, opened again from its parent.  A folder
// that does not open, or that is its own ancestor, keeps an empty subtree.
void WalkInto(IMAPIFolder* parent, FolderRow& row, std::vector<Bytes>& ancestors) {
  // ancestors holds the entry ids on the current path, so a match means the folder contains itself
  // and the walk stops.
  if (std::find(ancestors.begin(), ancestors.end(), row.EntryId) != ancestors.end()) return;
  MapiPtr<IMAPIFolder> child;
  if (FAILED(OpenFolderByEntryId(parent, row.EntryId, child))) return;
  // The push and pop around the recursion keep ancestors equal to the path from the root to this
  // folder.
  ancestors.push_back(row.EntryId);
  ListSubfoldersInto(child.get(), true, ancestors, row.Subfolders);
  ancestors.pop_back();
}

FolderRow FolderRowOf(const SRow& row) {
  FolderRow folder;
  // The long-term id is preferred over PR_ENTRYID. When a row has neither, EntryId stays empty.
  const SPropValue* longTerm = ColumnWithTag(row, 4, PR_LONGTERM_ENTRYID_FROM_TABLE);
  const SPropValue* entryId = ColumnWithTag(row, 0, PR_ENTRYID);
  if (longTerm) folder.EntryId = ToBytes(BytesOf(longTerm->Value.bin));
  else if (entryId) folder.EntryId = ToBytes(BytesOf(entryId->Value.bin));
  // Name and class are converted from whatever property the column holds, with no tag check.
  folder.DisplayName = PropToString(Column(row, 1));
  folder.ContainerClass = PropToString(Column(row, 2));
  folder.HasSubfolders = BooleanColumn(row, 3, PR_SUBFOLDERS);
  return folder;
}

void ListSubfoldersInto(IMAPIFolder* folder, bool walk, std::vector<Bytes>& ancestors,
                        std::vector<FolderRow>& result) {
  // A null folder throws with no last-error source, so the text is only the name line.
  if (!folder) throw EMapiError::CreateMAPI(nullptr, E_INVALIDARG);
  MapiPtr<IMAPITable> table;
  bool unicode = true;
  // Whether Unicode succeeds decides whether HierarchyColumns asks for the _W or the _A string
  // properties.
  HRESULT hr = folder->GetHierarchyTable(MAPI_UNICODE, table.put());
  if (hr == MAPI_E_BAD_CHARWIDTH) {
    unicode = false;
    hr = folder->GetHierarchyTable(0, table.put());
  }
  Check(folder, hr);
  ULONG count = 0;
  Check(table, table->GetRowCount(0, &count));
  // An empty table returns before SetColumns and QueryRows are called.
  if (count == 0) return;
  TagArray<5> columns = HierarchyColumns(unicode);
  Check(table, table->SetColumns(columns.get(), TBL_BATCH));
  RowSetPtr rows;
  // QueryRows may return fewer rows than count, so the loop is bounded by rows.size().
  Check(table, table->QueryRows(static_cast<LONG>(count), 0, rows.put()));
  for (ULONG i = 0; i < rows.size(); ++i) {
    const SPropValue* entryId = ColumnWithTag(rows[i], 0, PR_ENTRYID);
    MapiPtr<IUnknown> opened;
    // Every listed folder must open by its PR_ENTRYID, otherwise Check throws and the whole
    // listing stops. A row without the id passes an empty view. The opened object is released at
    // once.
    Check(folder, OpenFolderByEntryId(folder, entryId ? BytesOf(entryId->Value.bin) : EntryIdView(), nullptr, opened));
    opened.reset();
    FolderRow row = FolderRowOf(rows[i]);
    // Recursion only happens when walking and PR_SUBFOLDERS is true for the row.
    if (walk && row.HasSubfolders) WalkInto(folder, row, ancestors);
    result.push_back(std::move(row));
  }
}

// Logs a store off and releases it when the scope ends.
class StoreInUse {
 public:
  // Holds a reference to the caller's pointer. On scope exit it logs the store off, then empties
  // that pointer, so it must not outlive the MapiPtr.
  explicit StoreInUse(MapiPtr<IMsgStore>& store) : FStore(store) {}
  ~StoreInUse() {
    StoreLogoffNoWait(FStore.get());
    FStore.reset();
  }
  StoreInUse(const StoreInUse&) = delete;
  StoreInUse& operator=(const StoreInUse&) = delete;

 private:
  MapiPtr<IMsgStore>& FStore;
};

}  // namespace

// ---------------------------------------------------------------- sessions and profiles

HRESULT LogonInteractive(const std::u16string& profileName, ULONG_PTR parentWindow,
                         MapiPtr<IMAPISession>& session) {
  // Copied because MAPILogonEx takes a non-const name pointer. The interactive form passes UTF-16,
  // while LogonUnattended converts the name to ANSI and passes no window.
  std::u16string name = profileName;
  return MAPILogonEx(parentWindow, name.data(), nullptr, kWizardLogonFlags, session.put());
}

HRESULT LogonUnattended(const std::u16string& profileName, MapiPtr<IMAPISession>& session) {
  std::string name = platform::WideToAnsi(profileName);
  return MAPILogonEx(0, name.data(), nullptr, kConsoleLogonFlags, session.put());
}

void LogoffSession(MapiPtr<IMAPISession>& session) {
  // Logoff comes before the release. A null session is only reset.
  if (session) session->Logoff(0, 0, 0);
  session.reset();
}

std::vector<std::u16string> ListProfiles() {
  MapiPtr<IProfAdmin> admin;
  HRESULT hr = MAPIAdminProfiles(0, admin.put());
  // There is no admin object yet, so the text comes from the runtime's logon error record.
  if (FAILED(hr)) throw EMapiError::CreateMAPI(LastErrorSource::LogonError(), hr);
  MapiPtr<IMAPITable> table;
  Check(admin, admin->GetProfileTable(0, table.put()));
  // Only ANSI names are read, so rows lacking PR_DISPLAY_NAME_A are skipped. The descending sort
  // puts the default profile first.
  TagArray<2> columns{2, {PR_DISPLAY_NAME_A, PR_DEFAULT_PROFILE}};
  OneSortOrder order = Descending(PR_DEFAULT_PROFILE);
  Check(table, table->SetColumns(columns.get(), 0));
  Check(table, table->SortTable(order.get(), 0));
  ULONG count = 0;
  Check(table, table->GetRowCount(0, &count));
  std::vector<std::u16string> names;
  // Unlike ListStores, an empty profile table is not an error and gives an empty list.
  if (count == 0) return names;
  RowSetPtr rows;
  Check(table, table->QueryRows(static_cast<LONG>(count), 0, rows.put()));
  for (ULONG i = 0; i < rows.size(); ++i)
    if (const SPropValue* name = ColumnWithTag(rows[i], 0, PR_DISPLAY_NAME_A)) names.push_back(PropToString(name));
  return names;
}

// ---------------------------------------------------------------- stores

std::vector<StoreRow> ListStores(IMAPISession* session) {
  if (!session) throw EMapiError::CreateMAPI(nullptr, E_INVALIDARG);
  MapiPtr<IMAPITable> table;
  bool unicode = true;
  HRESULT hr = session->GetMsgStoresTable(MAPI_UNICODE, table.put());
  if (hr == MAPI_E_BAD_CHARWIDTH) {
    unicode = false;
    hr = session->GetMsgStoresTable(0, table.put());
  }
  Check(session, hr);
  TagArray<3> columns = StoreColumns(unicode);
  OneSortOrder order = Descending(PR_DEFAULT_STORE);
  Check(table, table->SetColumns(columns.get(), TBL_BATCH));
  Check(table, table->SortTable(order.get(), TBL_BATCH));
  ULONG count = 0;
  Check(table, table->GetRowCount(0, &count));
  // A store table with no rows throws, and so does a QueryRows call that returns none.
  if (count == 0) throw EMapiError(u"This account has no valid Store.");
  RowSetPtr rows;
  Check(table, table->QueryRows(static_cast<LONG>(count), 0, rows.put()));
  if (rows.size() == 0) throw EMapiError(u"Here is not any Rows.");
  std::vector<StoreRow> stores;
  for (ULONG i = 0; i < rows.size(); ++i) {
    const SPropValue* entryId = ColumnWithTag(rows[i], 0, PR_ENTRYID);
    // Rows without an entry id are skipped. A missing default flag reads as false.
    if (!entryId) continue;
    stores.push_back({ToBytes(BytesOf(entryId->Value.bin)), PropToString(Column(rows[i], 1)),
                      BooleanColumn(rows[i], 2, PR_DEFAULT_STORE)});
  }
  return stores;
}

HRESULT FindDefaultStoreEntryId(IMAPISession* session, MapiBuffer<BYTE>& entryId, ULONG& size) {
  // The outputs are cleared first, so every failure leaves an empty buffer and size 0. Every
  // failure is reported.
  entryId.reset();
  size = 0;
  if (!session) return ReportHResult(E_INVALIDARG);
  MapiPtr<IMAPITable> table;
  HRESULT hr = session->GetMsgStoresTable(0, table.put());
  if (FAILED(hr)) return ReportHResult(hr);
  ULONG count = 0;
  if (FAILED(hr = table->GetRowCount(0, &count))) return ReportHResult(hr);
  if (count == 0) return ReportHResult(EDK_E_NOT_FOUND);
  TagArray<2> columns{2, {PR_DEFAULT_STORE, PR_ENTRYID}};
  if (FAILED(hr = table->SetColumns(columns.get(), 0))) return ReportHResult(hr);
  // Seeking to the first row makes QueryRows read the whole table from the start.
  if (FAILED(hr = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr))) return ReportHResult(hr);
  RowSetPtr rows;
  hr = table->QueryRows(static_cast<LONG>(count), 0, rows.put());
  if (SUCCEEDED(hr) && rows.size() == 0) hr = EDK_E_NOT_FOUND;
  // Any QueryRows failure other than not-found becomes E_FAIL.
  if (FAILED(hr)) return ReportHResult(hr == EDK_E_NOT_FOUND ? EDK_E_NOT_FOUND : E_FAIL);
  for (ULONG i = 0; i < rows.size(); ++i) {
    const SRow& row = rows[i];
    if (!BooleanColumn(row, 0, PR_DEFAULT_STORE)) continue;
    // The entry id is read from the last column: with columns {PR_DEFAULT_STORE, PR_ENTRYID} and
    // cValues 2, that is index 1.
    const SPropValue* id = row.cValues ? ColumnWithTag(row, row.cValues - 1, PR_ENTRYID) : nullptr;
    if (!id) continue;
    if (FAILED(CopyToMapiBuffer(id->Value.bin, entryId, size))) return ReportHResult(E_OUTOFMEMORY);
    return S_OK;
  }
  // Reached when no row is flagged as the default or the flagged rows carry no entry id.
  return ReportHResult(E_FAIL);
}

HRESULT OpenStoreByEntryId(IMAPISession* session, ULONG_PTR window, EntryIdView entryId,
                           bool retryOnProviderFailure, MapiPtr<IMsgStore>& store) {
  store.reset();
  if (!session) return E_INVALIDARG;
  auto open = [&](ULONG flags) {
    return session->OpenMsgStore(window, EntryIdSize(entryId), EntryIdPointer(entryId), &IID_IMsgStore, flags,
                                 store.put());
  };
  // The first try uses MDB_ONLINE. Unknown flags always trigger a retry without it;
  // MAPI_E_FAILONEPROVIDER triggers one only when retryOnProviderFailure is set.
  HRESULT hr = open(MDB_ONLINE | MAPI_BEST_ACCESS);
  if (hr == MAPI_E_UNKNOWN_FLAGS || (retryOnProviderFailure && hr == MAPI_E_FAILONEPROVIDER))
    hr = open(MAPI_BEST_ACCESS);
  if (FAILED(hr)) store.reset();
  return hr;
}

HRESULT OpenDefaultStore(IMAPISession* session, ULONG_PTR window, MapiPtr<IMsgStore>& store) {
  store.reset();
  MapiBuffer<BYTE> entryId;
  ULONG size = 0;
  HRESULT hr = FindDefaultStoreEntryId(session, entryId, size);
  if (FAILED(hr)) return hr;
  // No retry on a provider failure here. The entry id buffer lives until return, which outlasts
  // the OpenMsgStore call.
  return OpenStoreByEntryId(session, window, EntryIdView(entryId.get(), size), false, store);
}

bool IsSameStore(IMAPISession* session, IMsgStore* store, EntryIdView entryId) {
  ULONG count = 0;
  MapiBuffer<BYTE> own;
  if (FAILED(ReadBinaryProp(store, PR_ENTRYID, count, own)) || !session) return false;
  ULONG equal = 0;
  // The comparison goes through the session because two different byte strings can name the same
  // store. Any failure or a null session gives false.
  HRESULT hr = session->CompareEntryIDs(EntryIdSize(entryId), EntryIdPointer(entryId), count, own.get(), 0, &equal);
  return SUCCEEDED(hr) && equal != 0;
}

bool IsPublicStore(IMsgStore* store) {
  if (!store) {
    ReportHResult(E_FAIL);
    return false;
  }
  PropAnswer answer = GetOneProp(store, PR_MDB_PROVIDER, 0);
  // Only an exact S_OK counts; a warning such as MAPI_W_ERRORS_RETURNED is reported and gives
  // false.
  if (answer.Result != S_OK || answer.Tag() != PR_MDB_PROVIDER) {
    ReportHResult(E_FAIL);
    return false;
  }
  const SBinary& bin = answer.Value()->Value.bin;
  // The length is checked before memcmp, so the comparison never reads past either buffer.
  return bin.lpb && bin.cb == sizeof kPublicStoreProvider &&
         std::memcmp(bin.lpb, kPublicStoreProvider, sizeof kPublicStoreProvider) == 0;
}

void StoreLogoffNoWait(IMsgStore* store) {
  if (!store) return;
  // Passed by pointer because StoreLogoff takes its flags as an in/out value.
  ULONG flags = LOGOFF_NO_WAIT;
  store->StoreLogoff(&flags);
}

// ---------------------------------------------------------------- folders

HRESULT GetIpmSubtreeEntryId(IMsgStore* store, MapiBuffer<BYTE>& entryId, ULONG& size) {
  entryId.reset();
  size = 0;
  if (!store) return ReportHResult(E_INVALIDARG);
  PropAnswer answer = GetOneProp(store, PR_IPM_SUBTREE_ENTRYID, 0);
  // A warning means the property came back as an error value. MAPI_E_NOT_FOUND is kept as it is;
  // any other error becomes E_FAIL.
  if (answer.Result == MAPI_W_ERRORS_RETURNED)
    return ReportHResult(answer.ValueError() == MAPI_E_NOT_FOUND ? MAPI_E_NOT_FOUND : E_FAIL);
  if (FAILED(answer.Result) || answer.Tag() != PR_IPM_SUBTREE_ENTRYID) return ReportHResult(E_FAIL);
  // Copied into a MAPI buffer so the id outlives the PropAnswer.
  if (FAILED(CopyToMapiBuffer(answer.Value()->Value.bin, entryId, size))) return ReportHResult(E_OUTOFMEMORY);
  return S_OK;
}

HRESULT OpenIpmSubtree(IMsgStore* store, bool noCache, MapiPtr<IMAPIFolder>& folder) {
  folder.reset();
  if (!store) return ReportHResult(E_INVALIDARG);
  MapiBuffer<BYTE> entryId;
  ULONG size = 0;
  HRESULT hr = GetIpmSubtreeEntryId(store, entryId, size);  // reports its own failure
  if (FAILED(hr)) return hr;
  return OpenRootFolder(store, EntryIdView(entryId.get(), size), noCache, NoCacheRetry::Always, folder);
}

HRESULT OpenPublicFoldersRoot(IMsgStore* store, bool noCache, MapiPtr<IMAPIFolder>& folder) {
  folder.reset();
  if (!store) return ReportHResult(E_INVALIDARG);
  PropAnswer answer = GetOneProp(store, PR_IPM_PUBLIC_FOLDERS_ENTRYID, 0);
  if (answer.Result == MAPI_W_ERRORS_RETURNED)
    return ReportHResult(answer.ValueError() == MAPI_E_NOT_FOUND ? MAPI_E_NOT_FOUND : E_FAIL);
  // Unlike GetIpmSubtreeEntryId, a failed result is passed through unchanged.
  if (FAILED(answer.Result)) return ReportHResult(answer.Result);
  if (answer.Tag() != PR_IPM_PUBLIC_FOLDERS_ENTRYID) return ReportHResult(E_FAIL);
  // The id is viewed inside answer, which lives until OpenRootFolder returns, so no copy is
  // needed.
  return OpenRootFolder(store, BytesOf(answer.Value()->Value.bin), noCache, NoCacheRetry::OnlyWhenAsked, folder);
}

// The four overloads take a store or a container and return either a plain object or a folder; all
// share the MAPI_NO_CACHE retry.
HRESULT OpenFolderByEntryId(IMsgStore* container, EntryIdView entryId, const IID* iid, MapiPtr<IUnknown>& object) {
  return OpenEntryWithRetry(container, entryId, iid, object);
}

HRESULT OpenFolderByEntryId(IMAPIContainer* container, EntryIdView entryId, const IID* iid,
                            MapiPtr<IUnknown>& object) {
  return OpenEntryWithRetry(container, entryId, iid, object);
}

HRESULT OpenFolderByEntryId(IMsgStore* container, EntryIdView entryId, MapiPtr<IMAPIFolder>& folder) {
  return OpenFolderInterface(container, entryId, folder);
}

HRESULT OpenFolderByEntryId(IMAPIContainer* container, EntryIdView entryId, MapiPtr<IMAPIFolder>& folder) {
  return OpenFolderInterface(container, entryId, folder);
}

std::vector<FolderRow> ListSubfolders(IMAPIFolder* folder, bool walk) {
  // A fresh ancestor stack for each call starts the cycle check from this folder.
  std::vector<Bytes> ancestors;
  std::vector<FolderRow> result;
  ListSubfoldersInto(folder, walk, ancestors, result);
  return result;
}

// ---------------------------------------------------------------- tables and memory

HRESULT OpenContentsTable(IMAPIContainer* folder, MapiPtr<IMAPITable>& table, bool& isUnicode) {
  // isUnicode tells the caller whether the table's string properties are _W or _A.
  table.reset();
  isUnicode = true;
  if (!folder) return E_INVALIDARG;
  HRESULT hr = folder->GetContentsTable(MAPI_UNICODE, table.put());
  if (hr == MAPI_E_BAD_CHARWIDTH) {
    isUnicode = false;
    hr = folder->GetContentsTable(0, table.put());
  }
  if (FAILED(hr)) table.reset();
  return hr;
}

void FreeRows(LPSRowSet& rows) {
  // The caller's pointer is set to null afterwards so it cannot be freed twice.
  if (rows) FreeProws(rows);
  rows = nullptr;
}

ULONG FreeMapiBuffer(void*& buffer) {
  // Returns MAPIFreeBuffer's result, or 0 when nothing was held, and nulls the caller's pointer.
  ULONG result = buffer ? MAPIFreeBuffer(buffer) : 0;
  buffer = nullptr;
  return result;
}

HRESULT BuildPropTagArray(std::span<const ULONG> tags, MapiBuffer<SPropTagArray>& result) {
  result.reset();
  if (tags.empty()) return MAPI_E_BAD_VALUE;
  // Keeps count * sizeof(ULONG) + 8 within 32 bits: 3 tags ask for 3 * 4 + 8 = 20 bytes. An empty
  // span gives MAPI_E_BAD_VALUE.
  if (tags.size() > (0xFFFFFFFFu - 8) / sizeof(ULONG)) return MAPI_E_NOT_ENOUGH_MEMORY;
  ULONG count = static_cast<ULONG>(tags.size());
  SCODE sc = AllocateMapiBuffer(count * sizeof(ULONG) + 8, result);
  if (FAILED(sc)) return sc;
  result->cValues = count;
  std::copy(tags.begin(), tags.end(), result->aulPropTag);
  return S_OK;
}

// Matches CopyEntryId's allocations: array delete for the bytes, scalar delete for the record.
void EntryIdRecordDeleter::operator()(SBinary* record) const {
  if (!record) return;
  delete[] record->lpb;
  delete record;
}

EntryIdRecord CopyEntryId(const SBinary& entryId) {
  // Empty or null input gives null. If the byte allocation fails, the owner frees the record, and
  // its lpb is still null.
  if (entryId.cb == 0 || !entryId.lpb) return nullptr;
  EntryIdRecord record(new (std::nothrow) SBinary{0, nullptr});
  if (!record) return nullptr;
  record->lpb = new (std::nothrow) BYTE[entryId.cb];
  if (!record->lpb) return nullptr;
  std::memcpy(record->lpb, entryId.lpb, entryId.cb);
  record->cb = entryId.cb;
  return record;
}

void FreeEntryId(EntryIdRecord& record) { record.reset(); }

// ---------------------------------------------------------------- outline of stores and folders

std::vector<StoreOutline> BuildStoreOutline(IMAPISession* session, ULONG_PTR window,
                                            const OutlineMessage& showMessage) {
  // An empty callback is allowed, and then messages are dropped.
  auto show = [&](const std::u16string& text) {
    if (showMessage) showMessage(text);
  };
  std::vector<StoreOutline> outline;
  for (StoreRow& row : ListStores(session)) {
    MapiPtr<IMsgStore> store;
    // Each store that fails to open is shown and skipped; the loop goes on with the next store.
    HRESULT hr = OpenStoreByEntryId(session, window, row.EntryId, true, store);
    if (FAILED(hr)) {
      show(GetMapiErrorText(session, hr));
      continue;
    }
    // Declared after store, so every exit from this iteration, continue included, logs the store
    // off and releases it.
    StoreInUse inUse(store);
    StoreOutline entry;
    entry.Store = std::move(row);
    MapiPtr<IMAPIFolder> root;
    try {
      entry.IsPublic = IsPublicStore(store.get());
      // Public stores open the public folders root with noCache; other stores open the IPM subtree
      // without it.
      hr = entry.IsPublic ? OpenPublicFoldersRoot(store.get(), true, root) : OpenIpmSubtree(store.get(), false, root);
    } catch (const platform::Exception& e) {
      show(e.Message());
      continue;
    }
    if (FAILED(hr)) {
      show(GetMapiErrorText(store, hr));
      continue;
    }
    try {
      // If listing throws, the message is shown and the store is still added, with Folders left
      // empty.
      entry.Folders = ListSubfolders(root.get(), true);
    } catch (const platform::Exception& e) {
      show(e.Message());
    }
    // root is released before inUse's destructor logs the store off.
    root.reset();
    outline.push_back(std::move(entry));
  }
  return outline;
}

}  // namespace mapi
