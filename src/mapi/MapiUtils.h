// Sessions, profiles, message stores, folders and tables: the fixed call
// sequences (flags, column sets, retries) the programs use on the runtime.
//
// Operations that throw raise EMapiError built from the failing object, so the
// message carries the runtime's own explanation.  Operations that return an
// HRESULT report every failure code to the system log (ReportHResult) and throw
// nothing.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mapi/EntryId.h"
#include "mapi/MapiDefs.h"
#include "mapi/MapiPtr.h"

namespace mapi {

constexpr ULONG kWizardLogonFlags = 0x8000803B;   // MAPI_UNICODE | NO_MAIL | EXTENDED | EXPLICIT_PROFILE | ALLOW_OTHERS | NEW_SESSION | LOGON_UI
constexpr ULONG kConsoleLogonFlags = 0x0000802A;  // NO_MAIL | EXTENDED | ALLOW_OTHERS | NEW_SESSION

// Identifier of the public-folders store provider (PR_MDB_PROVIDER).
inline constexpr BYTE kPublicStoreProvider[16] = {0x78, 0xB2, 0xFA, 0x70, 0xAF, 0xF7, 0x11, 0xCD,
                                                  0x9B, 0xC8, 0x00, 0xAA, 0x00, 0x2F, 0xC4, 0x5A};

using EntryIdView = std::span<const BYTE>;
inline EntryIdView BytesOf(const SBinary& bin) { return {bin.lpb, bin.lpb ? bin.cb : 0}; }

// ---------------------------------------------------------------- sessions and profiles
// MAPILogonEx with the profile name as UTF-16 and the wizard's flags.
HRESULT LogonInteractive(const std::u16string& profileName, ULONG_PTR parentWindow,
                         MapiPtr<IMAPISession>& session);
// MAPILogonEx without a window, the profile name in the system 8-bit charset and
// the console's flags.
HRESULT LogonUnattended(const std::u16string& profileName, MapiPtr<IMAPISession>& session);
// Logoff (result ignored), then release.
void LogoffSession(MapiPtr<IMAPISession>& session);

// Profile names, default profile first.  Throws.
std::vector<std::u16string> ListProfiles();

// ---------------------------------------------------------------- stores
struct StoreRow {
  Bytes EntryId;
  std::u16string DisplayName;
  bool IsDefault = false;
};

// The stores of the session, default store first.  Throws; "This account has
// no valid Store." for an empty store table, "Here is not any Rows." when no
// rows come back.
std::vector<StoreRow> ListStores(IMAPISession* session);

// The entry ID of the store flagged PR_DEFAULT_STORE.  Reports.
HRESULT FindDefaultStoreEntryId(IMAPISession* session, MapiBuffer<BYTE>& entryId, ULONG& size);

// OpenMsgStore with MDB_ONLINE | MAPI_BEST_ACCESS, repeated once with
// MAPI_BEST_ACCESS alone after MAPI_E_UNKNOWN_FLAGS (and after
// MAPI_E_FAILONEPROVIDER when `retryOnProviderFailure`).  The result of the
// last call is returned (not reported).
HRESULT OpenStoreByEntryId(IMAPISession* session, ULONG_PTR window, EntryIdView entryId,
                           bool retryOnProviderFailure, MapiPtr<IMsgStore>& store);
// FindDefaultStoreEntryId, then OpenStoreByEntryId without the provider retry.
HRESULT OpenDefaultStore(IMAPISession* session, ULONG_PTR window, MapiPtr<IMsgStore>& store);

// Whether the store's PR_ENTRYID and `entryId` name the same store.
bool IsSameStore(IMAPISession* session, IMsgStore* store, EntryIdView entryId);
// Whether PR_MDB_PROVIDER names the public-folders provider.  Reports E_FAIL
// when it cannot be read.
bool IsPublicStore(IMsgStore* store);
// StoreLogoff with LOGOFF_NO_WAIT, result ignored; release the store after.
void StoreLogoffNoWait(IMsgStore* store);

// ---------------------------------------------------------------- folders
// PR_IPM_SUBTREE_ENTRYID of the store in a MAPIAllocateBuffer block.  Reports.
HRESULT GetIpmSubtreeEntryId(IMsgStore* store, MapiBuffer<BYTE>& entryId, ULONG& size);
// The IPM subtree folder (MAPI_NO_CACHE too when `noCache`).  An entry that is
// not a folder gives MAPI_E_INTERFACE_NOT_SUPPORTED.  Reports.
HRESULT OpenIpmSubtree(IMsgStore* store, bool noCache, MapiPtr<IMAPIFolder>& folder);
// The root of the public folders (MAPI_NO_CACHE too when `noCache`).  Reports.
HRESULT OpenPublicFoldersRoot(IMsgStore* store, bool noCache, MapiPtr<IMAPIFolder>& folder);

// OpenEntry of a store or folder with MAPI_BEST_ACCESS | MAPI_NO_CACHE,
// repeated once with MAPI_BEST_ACCESS alone after MAPI_E_UNKNOWN_FLAGS or
// MAPI_E_FAILONEPROVIDER.  `iid` may be null (the object's own interface).
HRESULT OpenFolderByEntryId(IMsgStore* container, EntryIdView entryId, const IID* iid,
                            MapiPtr<IUnknown>& object);
HRESULT OpenFolderByEntryId(IMAPIContainer* container, EntryIdView entryId, const IID* iid,
                            MapiPtr<IUnknown>& object);
// The same with IID_IMAPIFolder, giving the folder interface.
HRESULT OpenFolderByEntryId(IMsgStore* container, EntryIdView entryId, MapiPtr<IMAPIFolder>& folder);
HRESULT OpenFolderByEntryId(IMAPIContainer* container, EntryIdView entryId,
                            MapiPtr<IMAPIFolder>& folder);

struct FolderRow {
  Bytes EntryId;  // PR_LONGTERM_ENTRYID_FROM_TABLE when the row has it, else PR_ENTRYID
  std::u16string DisplayName;
  std::u16string ContainerClass;
  bool HasSubfolders = false;
  std::vector<FolderRow> Subfolders;  // filled when walking
};

// The subfolders of a folder in table order; with `walk`, each one's own
// subfolders too, depth first (a subfolder that cannot be opened for the walk
// keeps an empty subtree).  Throws.
std::vector<FolderRow> ListSubfolders(IMAPIFolder* folder, bool walk);

// ---------------------------------------------------------------- tables and memory
// GetContentsTable with MAPI_UNICODE, or with 0 after MAPI_E_BAD_CHARWIDTH
// (then `isUnicode` is false and the caller asks for PT_STRING8 columns).
HRESULT OpenContentsTable(IMAPIContainer* folder, MapiPtr<IMAPITable>& table, bool& isUnicode);

// FreeProws when set, then clears the reference.
void FreeRows(LPSRowSet& rows);
// MAPIFreeBuffer when set (its result, else 0), then clears the reference.
ULONG FreeMapiBuffer(void*& buffer);

// One MAPIAllocateBuffer block with the count and the tags (4 bytes of slack);
// MAPI_E_BAD_VALUE for an empty list.
HRESULT BuildPropTagArray(std::span<const ULONG> tags, MapiBuffer<SPropTagArray>& result);

// A heap copy of an entry ID, owned by the caller; null for 0 bytes or when
// memory runs out.
struct EntryIdRecordDeleter {
  void operator()(SBinary* record) const;
};
using EntryIdRecord = std::unique_ptr<SBinary, EntryIdRecordDeleter>;
EntryIdRecord CopyEntryId(const SBinary& entryId);
// Frees the copy and clears the reference; a null one is accepted.
void FreeEntryId(EntryIdRecord& record);

// ---------------------------------------------------------------- outline of stores and folders
struct StoreOutline {
  StoreRow Store;
  bool IsPublic = false;
  std::vector<FolderRow> Folders;  // the walked tree under the store's root folder
};

// Shows one message to the user (the wizard: a message box).
using OutlineMessage = std::function<void(const std::u16string& message)>;

// Every store of the session with its folder tree.  A store that does not
// open, or whose root folder does not, is dropped after a message; a walk that
// fails leaves the store without folders after a message.  Each store is
// logged off and released before the next is opened.  Throws when the store
// list cannot be read.
std::vector<StoreOutline> BuildStoreOutline(IMAPISession* session, ULONG_PTR window,
                                            const OutlineMessage& showMessage);

}  // namespace mapi
