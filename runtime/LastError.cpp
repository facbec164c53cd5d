/*
 * Keeps one ErrorInfo per LastError behind a mutex and turns it into a MAPIERROR block. The record
 * is the root block and its two strings are children chained to it, so a single MAPIFreeBuffer
 * releases all of it. Describe filters by the asked code before building.
 */
#include "LastError.h"

#include <new>

#include "Allocator.h"
#include "platform/Charset.h"

namespace tarnwick_runtime {

using namespace mapi;

HRESULT LastError::Set(HRESULT code, std::string text, std::string component) {
  std::lock_guard<std::mutex> guard(lock_);
  info_ = ErrorInfo{code, std::move(component), std::move(text)};
  return code;
}

ErrorInfo LastError::Get() const {
  std::lock_guard<std::mutex> guard(lock_);
  return info_;
}

HRESULT LastError::Describe(HRESULT code, ULONG flags, bool unicodeOk, LPMAPIERROR* error) const {
  if (!error) return MAPI_E_INVALID_PARAMETER;
  *error = nullptr;
  // This check comes before the record is read, so a rejected width fails even when nothing is
  // recorded.
  if ((flags & MAPI_UNICODE) && !unicodeOk) return MAPI_E_BAD_CHARWIDTH;
  ErrorInfo info = Get();
  // When nothing is recorded, or a nonzero asked code differs from the recorded one, the call
  // succeeds with *error null. For example, a record of MAPI_E_NOT_FOUND is described for code 0
  // and for MAPI_E_NOT_FOUND only.
  if (info.code == S_OK || (code != S_OK && code != info.code)) return S_OK;
  return MakeErrorRecord(info, flags, error);
}

HRESULT MakeErrorRecord(const ErrorInfo& info, ULONG flags, LPMAPIERROR* error) {
  if (!error) return MAPI_E_INVALID_PARAMETER;
  *error = nullptr;
  try {
    // If any string copy throws bad_alloc, the writer frees the root and *error stays null.
    BlockWriter block(sizeof(MAPIERROR));
    auto* record = block.RootAs<MAPIERROR>();
    auto copy = [&](const std::string& text) -> void* {
      if (flags & MAPI_UNICODE) return block.CopyString16(platform::Utf8ToUtf16(text));
      return block.CopyString8(platform::WideToAnsi(platform::Utf8ToUtf16(text), platform::CP_ACP));
    };
    record->ulVersion = 0;
    record->lpszError = copy(info.text);
    record->lpszComponent = copy(info.component);
    record->ulLowLevelError = 0;
    record->ulContext = 0;
    *error = static_cast<LPMAPIERROR>(block.Release());
    return S_OK;
  } catch (const std::bad_alloc&) {
    return MAPI_E_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace tarnwick_runtime
