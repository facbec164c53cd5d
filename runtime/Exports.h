// The entry points of libtarnwick-mapi.so, exported under their plain names.
#pragma once

#include "mapi/MapiDefs.h"

// Flag of MAPILogonEx: log on to the default profile when no name is given.
namespace tarnwick_runtime {
// Tested only by ChooseProfile, and only when the profile name is null or empty.
constexpr mapi::ULONG MAPI_USE_DEFAULT = 0x00000040;
// Returned by HrQueryAllRows when maxRows is positive and the table holds more rows than that.
constexpr mapi::HRESULT MAPI_E_TABLE_TOO_BIG = mapi::H(0x80040403);
}  // namespace tarnwick_runtime

extern "C" {
// The argument is ignored; each call raises the count that MAPILogonEx and MAPIAdminProfiles
// require.
mapi::HRESULT MAPIInitialize(void* mapiInit);
void MAPIUninitialize();
// uiParam and password are ignored. profileName is read as UTF-16 under MAPI_UNICODE and otherwise
// as an ANSI string.
mapi::HRESULT MAPILogonEx(mapi::ULONG_PTR uiParam, void* profileName, void* password, mapi::ULONG flags,
                          mapi::IMAPISession** session);
mapi::HRESULT MAPIAdminProfiles(mapi::ULONG flags, mapi::IProfAdmin** profAdmin);
mapi::SCODE MAPIAllocateBuffer(mapi::ULONG cb, void** buffer);
mapi::SCODE MAPIAllocateMore(mapi::ULONG cb, void* parent, void** buffer);
mapi::ULONG MAPIFreeBuffer(void* buffer);
mapi::HRESULT HrQueryAllRows(mapi::IMAPITable* table, mapi::LPSPropTagArray columns, mapi::LPSRestriction restriction,
                             mapi::LPSSortOrderSet sortOrder, mapi::LONG maxRows, mapi::LPSRowSet* rows);
void FreeProws(mapi::LPSRowSet rows);
mapi::HRESULT HrGetOneProp(mapi::IMAPIProp* object, mapi::ULONG tag, mapi::LPSPropValue* value);
mapi::LPSPropValue PpropFindProp(mapi::LPSPropValue values, mapi::ULONG count, mapi::ULONG tag);
mapi::HRESULT MAPIOpenFormMgr(mapi::IMAPISession* session, void** formMgr);
// Reports the last failure recorded by MAPILogonEx or MAPIAdminProfiles, or succeeds with no
// record.
mapi::HRESULT MAPIGetLogonError(mapi::ULONG flags, mapi::LPMAPIERROR* error);
}
