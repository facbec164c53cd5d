// Owners for what the MAPI runtime hands out: objects (released), blocks of
// MAPIAllocateBuffer (freed with MAPIFreeBuffer) and row sets (FreeProws).
// Each frees on every way out, exceptions included.
#pragma once

#include <utility>

#include "mapi/ExtendedMapi.h"
#include "mapi/MapiDefs.h"

namespace mapi {

// An owned reference to a MAPI object: Release on destruction and reset.
template <typename T>
class MapiPtr {
 public:
  MapiPtr() = default;
  explicit MapiPtr(T* object) : FObject(object) {}  // adopts the reference
  ~MapiPtr() { reset(); }
  MapiPtr(MapiPtr&& other) noexcept : FObject(other.release()) {}
  MapiPtr& operator=(MapiPtr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  MapiPtr(const MapiPtr&) = delete;
  MapiPtr& operator=(const MapiPtr&) = delete;

  T* get() const { return FObject; }
  T* operator->() const { return FObject; }
  explicit operator bool() const { return FObject != nullptr; }

  void reset(T* object = nullptr) {
    T* old = std::exchange(FObject, object);
    if (old) old->Release();
  }
  T* release() { return std::exchange(FObject, nullptr); }
  // For an out-parameter: releases what is held and gives the place to fill.
  T** put() {
    reset();
    return &FObject;
  }

 private:
  T* FObject = nullptr;
};

// Asks `object` for interface `iid`; an empty pointer when it has none.
template <typename I>
HRESULT QueryInterfaceTo(IUnknown* object, const IID& iid, MapiPtr<I>& result) {
  result.reset();
  if (!object) return E_POINTER;
  void* raw = nullptr;
  HRESULT hr = object->QueryInterface(iid, &raw);
  if (FAILED(hr)) return hr;
  result.reset(static_cast<I*>(raw));
  return result ? hr : E_NOINTERFACE;
}

// A block of MAPIAllocateBuffer memory (with whatever MAPIAllocateMore hung on it).
template <typename T>
class MapiBuffer {
 public:
  MapiBuffer() = default;
  explicit MapiBuffer(T* block) : FBlock(block) {}
  ~MapiBuffer() { reset(); }
  MapiBuffer(MapiBuffer&& other) noexcept : FBlock(other.release()) {}
  MapiBuffer& operator=(MapiBuffer&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  MapiBuffer(const MapiBuffer&) = delete;
  MapiBuffer& operator=(const MapiBuffer&) = delete;

  T* get() const { return FBlock; }
  T* operator->() const { return FBlock; }
  explicit operator bool() const { return FBlock != nullptr; }

  // Frees the block; the result of MAPIFreeBuffer (0 when nothing was held).
  ULONG reset(T* block = nullptr) {
    T* old = std::exchange(FBlock, block);
    return old ? MAPIFreeBuffer(old) : 0;
  }
  T* release() { return std::exchange(FBlock, nullptr); }
  T** put() {
    reset();
    return &FBlock;
  }

 private:
  T* FBlock = nullptr;
};

// MAPIAllocateBuffer of `cb` bytes into `block`.
template <typename T>
SCODE AllocateMapiBuffer(ULONG cb, MapiBuffer<T>& block) {
  void* raw = nullptr;
  SCODE sc = MAPIAllocateBuffer(cb, &raw);
  block.reset(SUCCEEDED(sc) ? static_cast<T*>(raw) : nullptr);
  if (SUCCEEDED(sc) && !raw && cb) return E_OUTOFMEMORY;
  return sc;
}

// A row set of QueryRows or HrQueryAllRows, freed with FreeProws.
class RowSetPtr {
 public:
  RowSetPtr() = default;
  explicit RowSetPtr(LPSRowSet rows) : FRows(rows) {}
  ~RowSetPtr() { reset(); }
  RowSetPtr(RowSetPtr&& other) noexcept : FRows(other.release()) {}
  RowSetPtr& operator=(RowSetPtr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  RowSetPtr(const RowSetPtr&) = delete;
  RowSetPtr& operator=(const RowSetPtr&) = delete;

  LPSRowSet get() const { return FRows; }
  LPSRowSet operator->() const { return FRows; }
  explicit operator bool() const { return FRows != nullptr; }
  ULONG size() const { return FRows ? FRows->cRows : 0; }
  const SRow& operator[](ULONG i) const { return FRows->aRow[i]; }

  void reset(LPSRowSet rows = nullptr) {
    LPSRowSet old = std::exchange(FRows, rows);
    if (old) FreeProws(old);
  }
  LPSRowSet release() { return std::exchange(FRows, nullptr); }
  LPSRowSet* put() {
    reset();
    return &FRows;
  }

 private:
  LPSRowSet FRows = nullptr;
};

}  // namespace mapi
