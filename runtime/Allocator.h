// MAPI memory: blocks handed out by MAPIAllocateBuffer, children chained to
// them with MAPIAllocateMore, all freed together by one MAPIFreeBuffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mapi/MapiDefs.h"

namespace tarnwick_runtime {

mapi::SCODE AllocateBuffer(mapi::ULONG size, void** buffer);
mapi::SCODE AllocateMore(mapi::ULONG size, void* parent, void** buffer);
// Null is fine; a pointer that is not a live root block is ignored.
mapi::ULONG FreeBuffer(void* buffer);

// Number of live root blocks (tests check that everything handed out is freed).
size_t LiveBlockCount();

// Fills one root block and its children.  Throws std::bad_alloc when the
// allocator fails; the root is freed unless Release() handed it out.
class BlockWriter {
 public:
  explicit BlockWriter(size_t rootSize);
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  void* Root() const { return root_; }
  template <class T>
  T* RootAs() const { return static_cast<T*>(root_); }
  // Hands the root out; the writer no longer frees it.
  void* Release();

  void* More(size_t size);
  template <class T>
  T* MoreArray(size_t count) { return static_cast<T*>(More(sizeof(T) * (count ? count : 1))); }
  char* CopyString8(std::string_view text);
  char16_t* CopyString16(std::u16string_view text);
  mapi::BYTE* CopyBytes(std::string_view bytes);

 private:
  void* root_ = nullptr;
};

}  // namespace tarnwick_runtime
