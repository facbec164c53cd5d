// Reference counting and QueryInterface for the runtime's MAPI objects.
#pragma once

#include <atomic>
#include <initializer_list>

#include "mapi/MapiDefs.h"

namespace tarnwick_runtime {

// Implements IUnknown for an object whose most derived MAPI interface is
// Interface.  Derived lists the IIDs it answers with Implements(iid).
template <class Interface, class Derived>
class ComObject : public Interface {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  mapi::HRESULT QueryInterface(const mapi::IID& iid, void** object) override {
    if (!object) return mapi::E_POINTER;
    *object = nullptr;
    if (!static_cast<Derived*>(this)->Implements(iid)) return mapi::E_NOINTERFACE;
    AddRef();
    *object = static_cast<Interface*>(this);
    return mapi::S_OK;
  }
  mapi::ULONG AddRef() override { return ++references_; }
  mapi::ULONG Release() override {
    mapi::ULONG left = --references_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  static bool OneOf(const mapi::IID& iid, std::initializer_list<const mapi::IID*> iids) {
    for (const mapi::IID* known : iids)
      if (iid == *known) return true;
    return false;
  }

 private:
  std::atomic<mapi::ULONG> references_{1};
};

// Owns one reference to a COM object.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* object) : object_(object) {}  // adopts the reference
  Ref(const Ref& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  Ref& operator=(Ref other) {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_) object_->Release();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  T* Detach() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  T* object_ = nullptr;
};

}  // namespace tarnwick_runtime
