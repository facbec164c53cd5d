// A read-only IStream over a property value (OpenProperty).
#pragma once

#include <string>

#include "ComObject.h"

namespace tarnwick_runtime {

constexpr mapi::HRESULT STG_E_INVALIDFUNCTION = mapi::H(0x80030001);
constexpr mapi::HRESULT STG_E_INVALIDPOINTER = mapi::H(0x80030009);
constexpr mapi::DWORD STGTY_STREAM = 2;

// Owns its own copy of the bytes passed at construction, so later changes to the caller's string
// do not reach the stream. It answers only IUnknown and IStream.
class MemoryStream final : public ComObject<mapi::IStream, MemoryStream> {
 public:
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

  bool Implements(const mapi::IID& iid) const { return OneOf(iid, {&mapi::IID_IUnknown, &mapi::IID_IStream}); }

  mapi::HRESULT Read(void* buffer, mapi::ULONG cb, mapi::ULONG* cbRead) override;
  mapi::HRESULT Seek(int64_t move, mapi::DWORD origin, uint64_t* newPosition) override;
  mapi::HRESULT Stat(mapi::STATSTG* stat, mapi::DWORD statFlags) override;

 private:
  std::string bytes_;
  // Byte offset of the next Read. After a Seek it may lie beyond bytes_.size().
  uint64_t position_ = 0;
};

}  // namespace tarnwick_runtime
