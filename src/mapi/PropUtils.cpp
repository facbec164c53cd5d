/*
 * Reads single MAPI properties into strings, flags and byte vectors, and reads text through an
 * IStream when GetProps cannot carry it. String reads pick a width with SupportsUnicode, ask
 * through GetOneProp, and retry once with the other width. They fall back to ReadPropertyStream
 * when the value came back as MAPI_E_NOT_ENOUGH_MEMORY. CopyStreamText gathers the stream's bytes
 * into a StreamTextBuffer, which decodes 8-bit text by code page or little-endian UTF-16.
 */
#include "mapi/PropUtils.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "mapi/EventLogger.h"
#include "mapi/MapiException.h"
#include "mapi/PropAnswer.h"

namespace mapi {
namespace {

constexpr ULONG kStreamChunk = 4095;

std::u16string AnsiText(const char* text, unsigned codePage) {
  return text ? platform::AnsiToWide(std::string_view(text, std::strlen(text)), codePage) : std::u16string();
}

// Reads the whole stream from its start to its size; false on any shortfall.
bool CopyWholeStream(IStream* stream, std::string& out) {
  // The size from Stat bounds the loop, so a stream whose reads come up short is rejected rather
  // than silently cut off; the caller then retries chunk by chunk.
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return false;
  if (FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr))) return false;
  char chunk[65536];
  for (uint64_t remaining = stat.cbSize; remaining > 0;) {
    ULONG want = static_cast<ULONG>(std::min<uint64_t>(remaining, sizeof chunk));
    ULONG got = 0;
    // A read that fails or returns fewer bytes than asked ends the copy with false, leaving what
    // was appended so far for the caller to drop.
    if (FAILED(stream->Read(chunk, want, &got)) || got != want) return false;
    out.append(chunk, got);
    remaining -= got;
  }
  return true;
}

void CopyStreamInChunks(IStream* stream, std::string& out) {
  // This loop trusts no size: it stops at the first read that yields 0 bytes, and a failed read
  // counts as 0, so an error ends the copy instead of looping forever.
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  char chunk[kStreamChunk + 1];
  for (;;) {
    std::memset(chunk, 0, sizeof chunk);
    ULONG got = 0;
    HRESULT hr = stream->Read(chunk, kStreamChunk, &got);
    if (FAILED(hr)) got = 0;
    // Clamps `got` to the chunk so a stream reporting more bytes than requested cannot make append
    // read past the buffer.
    got = std::min(got, kStreamChunk);
    out.append(chunk, got);
    if (got == 0) break;
  }
}

// The property `tag` of the object read through a stream; nullopt when it
// does not open.
std::optional<std::u16string> ReadPropertyStream(IMAPIProp* object, ULONG tag, unsigned codePage) {
  MapiPtr<IUnknown> opened;
  if (FAILED(object->OpenProperty(tag, &IID_IStream, 0, 0, opened.put()))) return std::nullopt;
  MapiPtr<IStream> stream;
  if (FAILED(QueryInterfaceTo(opened.get(), IID_IStream, stream))) return std::nullopt;
  StreamTextBuffer buffer;
  buffer.Kind = PROP_TYPE(tag) == PT_STRING8 ? StreamTextBuffer::Encoding::Ansi : StreamTextBuffer::Encoding::Utf16;
  buffer.CodePage = codePage;
  CopyStreamText(stream.get(), &buffer);
  return buffer.Text();
}

struct StringRequest {
  ULONG Type;
  ULONG Flags;
};
constexpr StringRequest kUnicodeRequest{PT_UNICODE, MAPI_UNICODE};
constexpr StringRequest kAnsiRequest{PT_STRING8, 0};

StringRequest OtherWidth(const StringRequest& request) {
  return request.Type == PT_UNICODE ? kAnsiRequest : kUnicodeRequest;
}

// Whether a GetStringProp answer asks for the other string width.
bool WantsOtherWidth(const PropAnswer& answer) {
  // With MAPI_W_ERRORS_RETURNED the call succeeded and only the value's own error tells whether
  // the width was refused; E_FAIL as the whole result is also taken as a width refusal.
  if (answer.Result == MAPI_W_ERRORS_RETURNED) return answer.ValueError() == MAPI_E_BAD_CHARWIDTH;
  return answer.Result == MAPI_E_BAD_CHARWIDTH || answer.Result == E_FAIL;
}

}  // namespace

std::u16string AnsiToWide(const char* text, unsigned codePage) {
  std::u16string wide = AnsiText(text, codePage);
  while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
  return wide;
}

std::u16string PropToString(const SPropValue* value, unsigned codePage) {
  if (!value) return {};
  switch (PROP_TYPE(value->ulPropTag)) {
    case PT_STRING8: return AnsiText(value->Value.lpszA, codePage);
    case PT_UNICODE: return value->Value.lpszW ? std::u16string(value->Value.lpszW) : std::u16string();
    default: return {};
  }
}

std::u16string GetStringProp(IMAPIProp* object, ULONG tag) {
  if (!object) throw EMapiError::CreateMAPI(nullptr, E_INVALIDARG);
  // Example: a store without STORE_UNICODE_OK is first asked for the PT_STRING8 tag with flags 0;
  // if that answer wants the other width, the PT_UNICODE tag is asked with MAPI_UNICODE, and only
  // that second answer is kept.
  StringRequest request = SupportsUnicode(object) ? kUnicodeRequest : kAnsiRequest;
  PropAnswer answer = GetOneProp(object, CHANGE_PROP_TYPE(tag, request.Type), request.Flags);
  if (WantsOtherWidth(answer)) {
    answer.Values.reset();
    request = OtherWidth(request);
    answer = GetOneProp(object, CHANGE_PROP_TYPE(tag, request.Type), request.Flags);
  }
  // Only a failing call throws; warnings such as MAPI_W_ERRORS_RETURNED fall through to the
  // per-value checks below.
  if (FAILED(answer.Result)) throw EMapiError::CreateMAPI(object, answer.Result);
  // A value too large for GetProps comes as an error and is read as a stream.
  if (answer.ValueError() == MAPI_E_NOT_ENOUGH_MEMORY)
    return ReadPropertyStream(object, CHANGE_PROP_TYPE(tag, request.Type), platform::CP_ACP)
        .value_or(std::u16string());
  // A missing property, an error value or another type all give empty text.
  return PropToString(answer.Value());
}

bool GetBooleanProp(IMAPIProp* object, ULONG tag) {
  if (!object || PROP_TYPE(tag) != PT_BOOLEAN) throw EMapiError::CreateMAPI(nullptr, E_INVALIDARG);
  PropAnswer answer = GetOneProp(object, tag, 0);
  // The failing code from GetProps is not passed on; E_FAIL is reported and thrown instead.
  if (FAILED(answer.Result)) throw EMapiError::CreateMAPI(object, ReportHResult(E_FAIL));
  if (answer.Type() == PT_BOOLEAN) return answer.Value()->Value.b != 0;
  // A value in error, or a warning without a value.
  SCODE error = answer.ValueError();
  if (error == MAPI_E_NOT_FOUND) return false;
  // Any other value error is thrown with its own code, and a warning with no value error at all
  // becomes E_FAIL.
  throw EMapiError::CreateMAPI(object, ReportHResult(error != S_OK ? error : E_FAIL));
}

HRESULT ReadBinaryProp(IMAPIProp* object, ULONG tag, ULONG& count, MapiBuffer<BYTE>& block) {
  // Outputs are cleared first, so every failure path returns with no block and a count of 0.
  count = 0;
  block.reset();
  if (!object) return ReportHResult(E_INVALIDARG);
  PropAnswer answer = GetOneProp(object, tag, 0);
  if (answer.Result == MAPI_W_ERRORS_RETURNED)
    return ReportHResult(answer.ValueError() == MAPI_E_NOT_FOUND ? MAPI_E_NOT_FOUND : E_FAIL);
  if (FAILED(answer.Result)) return ReportHResult(answer.Result);
  if (answer.Type() != PT_BINARY) return ReportHResult(E_FAIL);
  return ReportHResult(CopyToMapiBuffer(answer.Value()->Value.bin, block, count));
}

Bytes GetBinaryProp(IMAPIProp* object, ULONG tag) {
  if (!object || PROP_TYPE(tag) != PT_BINARY) throw EMapiError::CreateMAPI(nullptr, E_INVALIDARG);
  ULONG count = 0;
  MapiBuffer<BYTE> block;
  HRESULT hr = ReadBinaryProp(object, tag, count, block);
  // A missing property is still reported by ReadBinaryProp but ends here as empty bytes, not an
  // exception.
  if (hr == MAPI_E_NOT_FOUND) return {};
  if (FAILED(hr)) throw EMapiError::CreateMAPI(object, hr);
  return count ? Bytes(block.get(), block.get() + count) : Bytes();
}

bool SupportsUnicode(IMAPIProp* object) {
  if (!object) return false;
  struct UnicodeFlag {
    ULONG Tag;
    ULONG Bit;
  };
  constexpr UnicodeFlag kFlags[] = {{PR_STORE_SUPPORT_MASK, STORE_UNICODE_OK}, {PR_CONTAINER_FLAGS, AB_UNICODE_OK}};
  for (const UnicodeFlag& flag : kFlags) {
    MapiBuffer<SPropValue> value;
    HRESULT hr = HrGetOneProp(object, flag.Tag, value.put());
    // The first tag that reads back with its own tag decides, even when its bit is clear; a value
    // returned as PT_ERROR carries another tag and moves on to the next flag, and none readable
    // gives false.
    if (SUCCEEDED(hr) && value && value->ulPropTag == flag.Tag) return (value->Value.ul & flag.Bit) != 0;
  }
  return false;
}

std::u16string StreamTextBuffer::Text() const {
  std::u16string text;
  if (Kind == Encoding::Ansi) {
    text = platform::AnsiToWide(Bytes, CodePage);
  } else {
    text.reserve(Bytes.size() / 2);
    // Pairs bytes as little-endian UTF-16: bytes 0x41, 0x00 give u'A'; an odd last byte is
    // ignored.
    for (size_t i = 0; i + 1 < Bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<uint8_t>(Bytes[i]) | (static_cast<uint8_t>(Bytes[i + 1]) << 8)));
  }
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

void CopyStreamText(IStream* stream, StreamTextBuffer* buffer) {
  if (!stream || !buffer) return;
  // Bytes already in the buffer before this call are kept; `start` marks where this stream's bytes
  // begin.
  size_t start = buffer->Bytes.size();
  if (CopyWholeStream(stream, buffer->Bytes)) return;
  // Start again from the stream's beginning without the part read so far, so
  // that nothing is doubled.
  buffer->Bytes.resize(start);
  CopyStreamInChunks(stream, buffer->Bytes);
}

std::u16string ReadBodyText(IMAPIProp* message, unsigned codePage) {
  if (!message) return {};
  ULONG tag = SupportsUnicode(message) ? PR_BODY_W : PR_BODY_A;
  return ReadPropertyStream(message, tag, codePage).value_or(std::u16string());
}

}  // namespace mapi
