// Reading single properties of MAPI objects, and the plain-text body through a
// stream.
#pragma once

#include <string>
#include <string_view>

#include "mapi/EntryId.h"
#include "mapi/MapiDefs.h"
#include "mapi/MapiPtr.h"
#include "platform/Charset.h"

namespace mapi {

// The text of a PT_STRING8 (widened with `codePage`) or PT_UNICODE value;
// empty text for other types and for none.
std::u16string PropToString(const SPropValue* value, unsigned codePage = platform::CP_ACP);

// 8-bit text of a code page to UTF-16; null or empty gives empty text, and
// trailing NUL characters are dropped.
std::u16string AnsiToWide(const char* text, unsigned codePage);

// One string property, in whichever string type the object supports; empty
// text when the property is missing.  A value too large for GetProps is read
// through a stream.  Throws EMapiError on failure.
std::u16string GetStringProp(IMAPIProp* object, ULONG tag);

// One PT_BOOLEAN property; false when missing.  Throws EMapiError (E_INVALIDARG
// for no object or a tag of another type; the failing code otherwise, reported).
bool GetBooleanProp(IMAPIProp* object, ULONG tag);

// One PT_BINARY property; empty when missing.  Throws EMapiError (E_INVALIDARG
// for no object or a tag of another type, before any call).
Bytes GetBinaryProp(IMAPIProp* object, ULONG tag);

// The reporting binary read: the bytes of one PT_BINARY property in a
// MAPIAllocateBuffer block.  Every failure code is reported (ReportHResult) and
// returned: MAPI_E_NOT_FOUND for a missing property, E_FAIL for another value
// error, the call's own code when GetProps fails.
HRESULT ReadBinaryProp(IMAPIProp* object, ULONG tag, ULONG& count, MapiBuffer<BYTE>& block);

// Whether the object (a store, folder or message, or an address-book
// container) takes Unicode property requests.
bool SupportsUnicode(IMAPIProp* object);

// Bytes of a stream with the charset to decode them by.
struct StreamTextBuffer {
  enum class Encoding { Utf16, Ansi };
  Encoding Kind = Encoding::Utf16;
  unsigned CodePage = platform::CP_ACP;  // for Ansi
  std::string Bytes;

  // The text, without trailing NUL characters.
  std::u16string Text() const;
};

// Appends the whole stream to the buffer: from its start to its size, or,
// when that fails, in chunks of 4095 bytes from the start until a read gives 0
// bytes (what the failed attempt had appended is dropped first).
void CopyStreamText(IStream* stream, StreamTextBuffer* buffer);

// The plain-text body (PR_BODY_W, or PR_BODY_A when the message does not take
// Unicode requests); empty text when it cannot be opened.
std::u16string ReadBodyText(IMAPIProp* message, unsigned codePage = platform::CP_ACP);

}  // namespace mapi
