/*
 * Implements the exported C entry points on top of the runtime. One process-wide Runtime holds the
 * initialisation count and the last logon failure, each read or written under its mutex. Logon and
 * profile administration refuse to run before MAPIInitialize, read the profiles file afresh on
 * every call, and record each failure so MAPIGetLogonError can hand it back as a MAPIERROR block.
 * The memory exports forward to the allocator, and the helpers drive IMAPITable and IMAPIProp
 * through their own methods.
 */
#include "Exports.h"

#include <mutex>

#include "Allocator.h"
#include "LastError.h"
#include "Session.h"
#include "Table.h"
#include "platform/Charset.h"

using namespace mapi;
using namespace tarnwick_runtime;

namespace {

// Process-wide state: the initialisation count and the last logon failure.
struct Runtime {
  std::mutex lock;
  int initialized = 0;
  ErrorInfo logonError;
};

Runtime& State() {
  // The function-local static is initialised once, even when the first calls race.
  static Runtime* runtime = new Runtime;  // used until the process ends
  return *runtime;
}

bool Initialized() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().initialized > 0;
}

// Overwrites any earlier failure and returns the code for use in a return statement; a later
// successful logon leaves the record in place.
HRESULT LogonFailure(HRESULT code, const std::string& text) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().logonError = ErrorInfo{code, kRuntimeComponent, text};
  return code;
}

// MAPI_UNICODE decides whether the name is read as UTF-16 or as an 8-bit string in the ANSI code
// page. A null name yields an empty string, which ChooseProfile treats as no name.
std::u16string ProfileName(void* name, ULONG flags) {
  if (!name) return {};
  if (flags & MAPI_UNICODE) return std::u16string(static_cast<const char16_t*>(name));
  return platform::AnsiToWide(static_cast<const char*>(name), platform::CP_ACP);
}

// A given name must match a profile exactly. Without a name, the default profile is used only
// under MAPI_USE_DEFAULT. On failure, problem receives the text that LogonFailure records.
const Profile* ChooseProfile(const ProfileFile& profiles, const std::u16string& name, ULONG flags,
                             std::string& problem) {
  if (!name.empty()) {
    const Profile* profile = profiles.Find(name);
    if (!profile) problem = profiles.path + ": no profile named \"" + platform::Utf16ToUtf8(name) + "\"";
    return profile;
  }
  if (!(flags & MAPI_USE_DEFAULT)) {
    problem = "no profile name given (and MAPI_USE_DEFAULT not set)";
    return nullptr;
  }
  const Profile* profile = profiles.Default();
  if (!profile) problem = profiles.path + ": no profile is marked \"Default = 1\"";
  return profile;
}

}  // namespace

extern "C" {

HRESULT MAPIInitialize(void*) {
  std::lock_guard<std::mutex> guard(State().lock);
  // A counter rather than a flag, so nested initialise and uninitialise pairs balance.
  ++State().initialized;
  return S_OK;
}

void MAPIUninitialize() {
  std::lock_guard<std::mutex> guard(State().lock);
  // Extra MAPIUninitialize calls stop at zero instead of going negative.
  if (State().initialized > 0) --State().initialized;
}

HRESULT MAPILogonEx(ULONG_PTR, void* profileName, void*, ULONG flags, IMAPISession** session) {
  if (!session) return MAPI_E_INVALID_PARAMETER;
  *session = nullptr;
  // The output was nulled above, so every failure path leaves it null.
  if (!Initialized()) return LogonFailure(MAPI_E_NOT_INITIALIZED, "MAPIInitialize has not been called");
  try {
    // A ProfileError from reading is recorded as MAPI_E_LOGON_FAILED with its message, and an
    // allocation failure is recorded as MAPI_E_NOT_ENOUGH_MEMORY.
    const ProfileFile profiles = ReadProfiles(ProfilesPath());
    std::string problem;
    const Profile* profile = ChooseProfile(profiles, ProfileName(profileName, flags), flags, problem);
    if (!profile) return LogonFailure(MAPI_E_LOGON_FAILED, problem);
    *session = new Session(*profile);
    return S_OK;
  } catch (const ProfileError& error) {
    return LogonFailure(MAPI_E_LOGON_FAILED, error.what());
  } catch (const std::bad_alloc&) {
    return LogonFailure(MAPI_E_NOT_ENOUGH_MEMORY, "out of memory");
  }
}

HRESULT MAPIAdminProfiles(ULONG, IProfAdmin** profAdmin) {
  if (!profAdmin) return MAPI_E_INVALID_PARAMETER;
  *profAdmin = nullptr;
  if (!Initialized()) return LogonFailure(MAPI_E_NOT_INITIALIZED, "MAPIInitialize has not been called");
  try {
    *profAdmin = new ProfAdmin(ReadProfiles(ProfilesPath()));
    return S_OK;
  } catch (const ProfileError& error) {
    return LogonFailure(MAPI_E_LOGON_FAILED, error.what());
  } catch (const std::bad_alloc&) {
    return LogonFailure(MAPI_E_NOT_ENOUGH_MEMORY, "out of memory");
  }
}

HRESULT MAPIGetLogonError(ULONG flags, LPMAPIERROR* error) {
  if (!error) return MAPI_E_INVALID_PARAMETER;
  *error = nullptr;
  // The record is copied under the lock, and the MAPIERROR block is built after the lock is
  // released.
  ErrorInfo info;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    info = State().logonError;
  }
  // When nothing has failed, this returns success with *error left null.
  if (info.code == S_OK) return S_OK;
  return MakeErrorRecord(info, flags, error);
}

SCODE MAPIAllocateBuffer(ULONG cb, void** buffer) { return AllocateBuffer(cb, buffer); }
SCODE MAPIAllocateMore(ULONG cb, void* parent, void** buffer) { return AllocateMore(cb, parent, buffer); }
ULONG MAPIFreeBuffer(void* buffer) { return FreeBuffer(buffer); }

HRESULT HrQueryAllRows(IMAPITable* table, LPSPropTagArray columns, LPSRestriction restriction,
                       LPSSortOrderSet sortOrder, LONG maxRows, LPSRowSet* rows) {
  if (!table || !rows) return MAPI_E_INVALID_PARAMETER;
  *rows = nullptr;
  HRESULT hr = S_OK;
  // Each optional step runs only when its argument is non-null, and the first failing call's code
  // is returned unchanged.
  if (columns && FAILED(hr = table->SetColumns(columns, TBL_BATCH))) return hr;
  if (restriction && FAILED(hr = table->Restrict(restriction, TBL_BATCH))) return hr;
  if (sortOrder && FAILED(hr = table->SortTable(sortOrder, TBL_BATCH))) return hr;
  // Rewinds to the first row so that QueryRows reads the whole table whatever the cursor's earlier
  // position.
  if (FAILED(hr = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr))) return hr;
  ULONG count = 0;
  if (FAILED(hr = table->GetRowCount(0, &count))) return hr;
  // A maxRows of 0 or less means no limit. With maxRows 10 and 12 rows, the call fails before any
  // row is fetched.
  if (maxRows > 0 && count > static_cast<ULONG>(maxRows)) return MAPI_E_TABLE_TOO_BIG;
  // QueryRows takes a signed count, so the count is clamped to the largest LONG.
  return table->QueryRows(static_cast<LONG>(std::min<ULONG>(count, 0x7FFFFFFF)), 0, rows);
}

void FreeProws(LPSRowSet rows) { FreeRowSet(rows); }

HRESULT HrGetOneProp(IMAPIProp* object, ULONG tag, LPSPropValue* value) {
  if (!object || !value) return MAPI_E_INVALID_PARAMETER;
  *value = nullptr;
  // One tag, allocated on the stack in the MAPI layout.
  struct {
    ULONG cValues;
    ULONG aulPropTag[1];
  } tags = {1, {tag}};
  ULONG count = 0;
  LPSPropValue values = nullptr;
  // The stack struct has the same layout as a one-entry SPropTagArray.
  HRESULT hr = object->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values);
  if (FAILED(hr)) return hr;
  // FreeBuffer accepts null, so this path covers both a missing block and a wrong count.
  if (!values || count != 1) {
    FreeBuffer(values);
    return MAPI_E_NOT_FOUND;
  }
  // A PT_ERROR value carries its failure code in Value.err. The block is freed, so the caller gets
  // the code and no value.
  if (PROP_TYPE(values->ulPropTag) == PT_ERROR) {
    hr = values->Value.err;
    FreeBuffer(values);
    return hr;
  }
  *value = values;
  return S_OK;
}

LPSPropValue PpropFindProp(LPSPropValue values, ULONG count, ULONG tag) {
  if (!values) return nullptr;
  // A PT_UNSPECIFIED tag matches by property ID alone, so it finds the value whatever type it is
  // stored with; the first match in array order wins.
  const bool anyType = PROP_TYPE(tag) == PT_UNSPECIFIED;
  for (ULONG k = 0; k < count; ++k)
    if (values[k].ulPropTag == tag || (anyType && PROP_ID(values[k].ulPropTag) == PROP_ID(tag))) return &values[k];
  return nullptr;
}

HRESULT MAPIOpenFormMgr(IMAPISession*, void** formMgr) {
  // Always unsupported; the output is nulled only when a pointer was passed.
  if (formMgr) *formMgr = nullptr;
  return MAPI_E_NO_SUPPORT;
}

}  // extern "C"
