// EMapiError, the one exception type for MAPI failures, and the texts built
// for failed results: the runtime's own last-error text, the code's name and
// the code in hexadecimal.
#pragma once

#include <string>

#include "mapi/MapiDefs.h"
#include "mapi/MapiPtr.h"
#include "platform/Exception.h"

namespace mapi {

// Any MAPI object with GetLastError (IMAPIProp and what derives from it,
// IMAPITable, IMAPISession, IProfAdmin), the runtime's logon error, or none.
class LastErrorSource {
 public:
  LastErrorSource() = default;
  LastErrorSource(std::nullptr_t) {}
  template <typename T>
    requires requires(T* object, LPMAPIERROR* error) { object->GetLastError(HRESULT{}, ULONG{}, error); }
  LastErrorSource(T* object)
      : FObject(object), FCall(object ? &CallGetLastError<T> : nullptr) {}
  template <typename T>
  LastErrorSource(const MapiPtr<T>& object) : LastErrorSource(object.get()) {}

  // The record of MAPIGetLogonError: what went wrong in the latest failed
  // MAPILogonEx or MAPIAdminProfiles.
  static LastErrorSource LogonError();

  bool IsNone() const { return FCall == nullptr; }
  // The object's GetLastError; exceptions pass through.
  HRESULT GetLastError(HRESULT hr, ULONG flags, LPMAPIERROR* error) const {
    return FCall(FObject, hr, flags, error);
  }

 private:
  using Call = HRESULT (*)(void* object, HRESULT hr, ULONG flags, LPMAPIERROR* error);
  template <typename T>
  static HRESULT CallGetLastError(void* object, HRESULT hr, ULONG flags, LPMAPIERROR* error) {
    return static_cast<T*>(object)->GetLastError(hr, flags, error);
  }
  void* FObject = nullptr;
  Call FCall = nullptr;
};

class EMapiError : public platform::Exception {
 public:
  // From a plain message: ErrorCode 0.
  explicit EMapiError(std::u16string message, HRESULT errorCode = 0)
      : Exception(std::move(message)), FErrorCode(errorCode) {}

  // Message = GetMapiErrorText(object, hr).
  static EMapiError CreateMAPI(const LastErrorSource& object, HRESULT hr);
  // Message = the system's text for hr.
  static EMapiError CreateSys(HRESULT hr);

  HRESULT ErrorCode() const { return FErrorCode; }
  std::u16string ClassName() const override { return u"EMapiError"; }

 private:
  HRESULT FErrorCode;
};

// The text for a failed result:
//   [Component: <component>\r\n][<error text>\r\n]\r\n<name>\r\nError ID: $<HEX>
// where the first part comes from the object's last-error record (when there
// is one) and <name> is MapiCodeName("MAPIErrors", hr).  Never throws.
std::u16string GetMapiErrorText(const LastErrorSource& object, HRESULT hr);

// The name line alone: "<name>\r\nError ID: $<HEX>" (hex without leading zeros).
std::u16string MapiErrorNameLine(HRESULT hr);

// The system's description of an HRESULT (the text CreateSys uses).
std::u16string SystemErrorText(HRESULT hr);

// The console's texts for a failed MAPIInitialize and a failed logon.
std::u16string DescribeInitializeError(HRESULT hr);
std::u16string DescribeLogonError(HRESULT hr);

}  // namespace mapi
