// IMAPIProp for the runtime's stores, folders and messages: property reads in
// both string widths, streams, named properties and the last error.
#pragma once

#include <memory>

#include "ComObject.h"
#include "ObjectProps.h"

namespace tarnwick_runtime {

// The IMAPIProp methods over a property view of an object of `store`.
mapi::HRESULT GetPropsOf(const PropertyView& view, const StoreModel& store, LastError& error,
                         mapi::LPSPropTagArray tags, mapi::ULONG flags, mapi::ULONG* count,
                         mapi::LPSPropValue* values);
mapi::HRESULT GetPropListOf(const PropertyView& view, const StoreModel& store, LastError& error,
                            mapi::ULONG flags, mapi::LPSPropTagArray* tags);
mapi::HRESULT OpenPropertyOf(const PropertyView& view, const StoreModel& store, LastError& error,
                             mapi::ULONG tag, mapi::LPCIID iid, mapi::ULONG flags, mapi::IUnknown** object);
mapi::HRESULT GetNamesFromIDsOf(const StoreModel& store, LastError& error, mapi::LPSPropTagArray* tags,
                                mapi::LPGUID propSet, mapi::ULONG* count, mapi::LPMAPINAMEID** names);
mapi::HRESULT GetIDsFromNamesOf(StoreModel& store, LastError& error, mapi::ULONG count,
                                mapi::LPMAPINAMEID* names, mapi::ULONG flags, mapi::LPSPropTagArray* tags);

ValueContext ValuesOf(const StoreModel& store);

// MAPI_E_BAD_CHARWIDTH (recorded as the last error) when MAPI_UNICODE is asked
// of a store that holds 8-bit strings only; S_OK otherwise.
mapi::HRESULT RefuseUnicode(const StoreModel& store, LastError& error, mapi::ULONG flags);

// Gives a COM object the IMAPIProp methods. Each method forwards to the free function with View(),
// the shared store and this object's LastError, so the failure recorded by any of them is what
// GetLastError describes afterwards.
template <class Interface, class Derived>
class PropObject : public ComObject<Interface, Derived> {
 public:
  // Each object shares ownership of the store model, so the model stays alive as long as any
  // object opened from it.
  explicit PropObject(std::shared_ptr<StoreModel> store) : store_(std::move(store)) {}

  mapi::HRESULT GetLastError(mapi::HRESULT hr, mapi::ULONG flags, mapi::LPMAPIERROR* error) override {
    // Error text is returned in a width the store supports, as given by store_->unicode.
    return error_.Describe(hr, flags, store_->unicode, error);
  }
  mapi::HRESULT GetProps(mapi::LPSPropTagArray tags, mapi::ULONG flags, mapi::ULONG* count,
                         mapi::LPSPropValue* values) override {
    return GetPropsOf(View(), *store_, error_, tags, flags, count, values);
  }
  mapi::HRESULT GetPropList(mapi::ULONG flags, mapi::LPSPropTagArray* tags) override {
    return GetPropListOf(View(), *store_, error_, flags, tags);
  }
  // The interface-options argument is ignored.
  mapi::HRESULT OpenProperty(mapi::ULONG tag, mapi::LPCIID iid, mapi::ULONG, mapi::ULONG flags,
                             mapi::IUnknown** object) override {
    return OpenPropertyOf(View(), *store_, error_, tag, iid, flags, object);
  }
  // The flags argument is ignored.
  mapi::HRESULT GetNamesFromIDs(mapi::LPSPropTagArray* tags, mapi::LPGUID propSet, mapi::ULONG,
                                mapi::ULONG* count, mapi::LPMAPINAMEID** names) override {
    return GetNamesFromIDsOf(*store_, error_, tags, propSet, count, names);
  }
  mapi::HRESULT GetIDsFromNames(mapi::ULONG count, mapi::LPMAPINAMEID* names, mapi::ULONG flags,
                                mapi::LPSPropTagArray* tags) override {
    return GetIDsFromNamesOf(*store_, error_, count, names, flags, tags);
  }

 protected:
  // Supplies the properties every read method works on; each call asks for it again.
  virtual const PropertyView& View() const = 0;

  std::shared_ptr<StoreModel> store_;
  // The error record that each of this object's failing calls writes to and GetLastError reads.
  LastError error_;
};

}  // namespace tarnwick_runtime
