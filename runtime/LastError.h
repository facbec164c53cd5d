// The last-error record that every runtime object keeps for GetLastError.
#pragma once

#include <mutex>
#include <string>

#include "mapi/MapiDefs.h"

namespace tarnwick_runtime {

inline constexpr char kRuntimeComponent[] = "Tarnwick MAPI runtime";

struct ErrorInfo {
  mapi::HRESULT code = mapi::S_OK;
  std::string component;  // UTF-8
  std::string text;       // UTF-8
};

class LastError {
 public:
  // Records the failure and returns its code, so that callers can write
  // `return error_.Set(MAPI_E_NOT_FOUND, "...")`.
  mapi::HRESULT Set(mapi::HRESULT code, std::string text, std::string component = kRuntimeComponent);
  mapi::HRESULT Set(const ErrorInfo& info) { return Set(info.code, info.text, info.component); }
  ErrorInfo Get() const;

  // GetLastError: a MAPIERROR block for the recorded failure when it has the
  // asked code (or the asked code is 0), otherwise no record.
  mapi::HRESULT Describe(mapi::HRESULT code, mapi::ULONG flags, bool unicodeOk,
                         mapi::LPMAPIERROR* error) const;

 private:
  mutable std::mutex lock_;
  ErrorInfo info_;
};

// A MAPIERROR block with UTF-16 strings (MAPI_UNICODE) or 8-bit ones in the
// system code page.
mapi::HRESULT MakeErrorRecord(const ErrorInfo& info, mapi::ULONG flags, mapi::LPMAPIERROR* error);

}  // namespace tarnwick_runtime
