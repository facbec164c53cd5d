/*
 * Serves an in-memory byte string through the IStream Read, Seek and Stat calls. Read and Seek
 * share one position_, and Seek may move it past the end, where Read then returns zero bytes.
 */
#include "Stream.h"

#include <algorithm>
#include <cstring>

namespace tarnwick_runtime {

using namespace mapi;

HRESULT MemoryStream::Read(void* buffer, ULONG cb, ULONG* cbRead) {
  if (cbRead) *cbRead = 0;
  if (!buffer && cb > 0) return STG_E_INVALIDPOINTER;
  // A position past the end, which Seek allows, leaves nothing to read instead of a negative
  // count.
  const uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
  const ULONG count = static_cast<ULONG>(std::min<uint64_t>(cb, available));
  if (count) std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  if (cbRead) *cbRead = count;
  return S_OK;
}

HRESULT MemoryStream::Seek(int64_t move, DWORD origin, uint64_t* newPosition) {
  int64_t base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
    case STREAM_SEEK_END: base = static_cast<int64_t>(bytes_.size()); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  // Rejects a target below zero or one that would overflow int64. For example, base 10 with move
  // -11 fails.
  if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move)) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<uint64_t>(base + move);
  if (newPosition) *newPosition = position_;
  return S_OK;
}

HRESULT MemoryStream::Stat(STATSTG* stat, DWORD) {
  if (!stat) return STG_E_INVALIDPOINTER;
  std::memset(stat, 0, sizeof *stat);
  stat->type = STGTY_STREAM;
  stat->cbSize = bytes_.size();
  return S_OK;  // no name is ever given, whatever the flags
}

}  // namespace tarnwick_runtime
