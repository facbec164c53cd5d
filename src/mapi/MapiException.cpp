/*
 * Turns failed HRESULTs into readable text and builds the EMapiError exceptions that carry it.
 * GetMapiErrorText asks a LastErrorSource for its MAPIERROR record: it tries Unicode first and
 * falls back to 8-bit strings on MAPI_E_BAD_CHARWIDTH. It then puts the record's component and
 * error lines in front of a name line made from MapiCodeName and the code in hex. SystemErrorText
 * and the two Describe functions look codes up in fixed tables and fall back to generic text.
 * LastErrorSource::LogonError routes MAPIGetLogonError through the same call pointer that object
 * sources use.
 */
#include "mapi/MapiException.h"

#include <cstdio>
#include <optional>

#include "mapi/MapiCodeNames.h"
#include "platform/Charset.h"

namespace mapi {
namespace {

// One row of a lookup table. Find compares Code against hr cast to uint32_t, so codes with the
// high bit set, negative as HRESULTs, still match.
struct CodeText {
  uint32_t Code;
  const char16_t* Text;
};

// Read only by DescribeInitializeError; any code not listed gets the generic "The MAPI Error!"
// text.
constexpr CodeText kInitializeErrors[] = {
    {0x80004005, u"Either there is no default mail client or the current mail client cannot fulfill the messaging request."},
    {0x80040108, u"May fail if system resources are exhausted."},
    {0x8004010E, u"Not enough system resources were available to complete the operation."},
    {0x80040110, u"The version of OLE installed on the workstation is not compatible with this version of MAPI."},
    {0x80040112, u"MAPI sets up context specific to the current process.\rFailures may occur on Win16 if the number of processes exceeds a certain number,\ror on any system if available memory is exhausted."},
    {0x80040117, u"The keys required by MAPI could not be initialized."},
    {0x80040605, u"The MAPI profile provider has encountered an error."},
    {0x80070057, u"Invalid parameter or flag!"},
};

// Read only by DescribeLogonError; a code not listed falls back to the runtime's own logon error
// record.
constexpr CodeText kLogonErrors[] = {
    {0x00000008, u"The user had too many sessions open simultaneously. No session handle was returned."},
    {0x80040111, u"The logon did not succeed, either because one or more of the parameters to Profile were invalid or because there were too many sessions open already."},
    {0x80040113, u"The user canceled the operation, typically by choosing the Cancel button in a dialog box."},
    {0x8004011C, u"A service provider has not been configured, and therefore the operation did not complete."},
    {0x80040401, u"MAPI serializes all logons through a mutex. This is returned if the another thread held the mutex."},
};

// The system's own descriptions of the common results.
constexpr CodeText kSystemErrors[] = {
    {0x00000000, u"The operation completed successfully."},
    {0x80004001, u"Not implemented"},
    {0x80004002, u"No such interface supported"},
    {0x80004003, u"Invalid pointer"},
    {0x80004004, u"Operation aborted"},
    {0x80004005, u"Unspecified error"},
    {0x8000FFFF, u"Catastrophic failure"},
    {0x80070002, u"The system cannot find the file specified."},
    {0x80070003, u"The system cannot find the path specified."},
    {0x80070005, u"Access is denied."},
    {0x80070006, u"The handle is invalid."},
    {0x8007000E, u"Not enough memory resources are available to complete this operation."},
    {0x80070057, u"The parameter is incorrect."},
};

// Linear scan where the first match wins, giving nullptr when the code is absent. A code can
// appear in several tables without conflict because each call searches one table.
const char16_t* Find(std::span<const CodeText> table, HRESULT hr) {
  for (const CodeText& entry : table)
    if (entry.Code == static_cast<uint32_t>(hr)) return entry.Text;
  return nullptr;
}

// Widens each byte to one char16_t, so it only suits ASCII text such as the snprintf output built
// in this file.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// A null pointer gives an empty string, which makes LastErrorLines drop that line. Wide text is
// read as UTF-16; narrow text is converted from the active code page.
std::u16string RecordText(const void* text, bool wide) {
  if (!text) return {};
  if (wide) return static_cast<const char16_t*>(text);
  return platform::AnsiToWide(static_cast<const char*>(text), platform::CP_ACP);
}

// An exception out of GetLastError counts as MAPI_E_NO_SUPPORT.
HRESULT AskLastError(const LastErrorSource& object, HRESULT hr, ULONG flags,
                     MapiBuffer<MAPIERROR>& record) {
  // Exceptions from the source are caught here. MAPI_E_NO_SUPPORT is a failure code, so
  // LastErrorLines then returns nullopt instead of throwing.
  try {
    return object.GetLastError(hr, flags, record.put());
  } catch (...) {
    return MAPI_E_NO_SUPPORT;
  }
}

// "Component: ...\r\n<error>\r\n\r\n" from the object's record; nullopt when
// there is no object, the call fails or no record comes back.
std::optional<std::u16string> LastErrorLines(const LastErrorSource& object, HRESULT hr) {
  if (object.IsNone()) return std::nullopt;
  MapiBuffer<MAPIERROR> record;
  bool wide = true;
  HRESULT result = AskLastError(object, hr, MAPI_UNICODE, record);
  // A source that only handles 8-bit strings answers the Unicode request with
  // MAPI_E_BAD_CHARWIDTH. It is asked again with flags 0, and wide=false makes RecordText convert
  // the text. put() frees any block left by the first call.
  if (result == MAPI_E_BAD_CHARWIDTH) {
    wide = false;
    result = AskLastError(object, hr, 0, record);
  }
  // A successful call that hands back no record is treated the same as a failed call.
  if (FAILED(result) || !record) return std::nullopt;
  std::u16string lines;
  std::u16string component = RecordText(record->lpszComponent, wide);
  std::u16string error = RecordText(record->lpszError, wide);
  if (!component.empty()) lines += u"Component: " + component + u"\r\n";
  if (!error.empty()) lines += error + u"\r\n";
  // Component "X" with error "Y" gives "Component: X\r\nY\r\n\r\n". When both are empty the result
  // is just "\r\n", a blank line before the name line.
  return lines + u"\r\n";
}

// Matches the Call signature but ignores the object and hr, because MAPIGetLogonError takes only
// the flags and the out pointer.
HRESULT CallLogonError(void*, HRESULT, ULONG flags, LPMAPIERROR* error) {
  return MAPIGetLogonError(flags, error);
}

}  // namespace

// FObject stays null. Setting FCall is what makes IsNone false for this source.
LastErrorSource LastErrorSource::LogonError() {
  LastErrorSource source;
  source.FCall = &CallLogonError;
  return source;
}

EMapiError EMapiError::CreateMAPI(const LastErrorSource& object, HRESULT hr) {
  return EMapiError(GetMapiErrorText(object, hr), hr);
}

EMapiError EMapiError::CreateSys(HRESULT hr) { return EMapiError(SystemErrorText(hr), hr); }

// %X prints no leading zeros: hr 0x0000ABCD gives "<name>\r\nError ID: $ABCD".
std::u16string MapiErrorNameLine(HRESULT hr) {
  char id[32];
  std::snprintf(id, sizeof id, "\r\nError ID: $%X", static_cast<uint32_t>(hr));
  return MapiCodeName(u"MAPIErrors", static_cast<uint32_t>(hr)) + Ascii(id);
}

// Two try levels: a failure while building the name line yields an empty string, and a failure
// while reading the record still yields the name line. That is how this function never throws.
std::u16string GetMapiErrorText(const LastErrorSource& object, HRESULT hr) {
  try {
    std::u16string nameLine = MapiErrorNameLine(hr);
    try {
      if (auto lines = LastErrorLines(object, hr)) return *lines + nameLine;
    } catch (...) {
    }
    return nameLine;
  } catch (...) {
    return {};
  }
}

std::u16string SystemErrorText(HRESULT hr) {
  if (const char16_t* text = Find(kSystemErrors, hr)) return text;
  char text[48];
  // %08X pads to eight digits: 0x1234 gives "Unknown error $00001234".
  std::snprintf(text, sizeof text, "Unknown error $%08X", static_cast<uint32_t>(hr));
  return Ascii(text);
}

std::u16string DescribeInitializeError(HRESULT hr) {
  const char16_t* text = Find(kInitializeErrors, hr);
  return text ? text : u"The MAPI Error!";
}

std::u16string DescribeLogonError(HRESULT hr) {
  if (const char16_t* text = Find(kLogonErrors, hr)) return text;
  // nullptr builds a LastErrorSource with no call, so LastErrorLines yields nothing and only the
  // name line follows the first sentence.
  return u"The logon did not succeed.\r\n" + GetMapiErrorText(nullptr, hr);
}

}  // namespace mapi
