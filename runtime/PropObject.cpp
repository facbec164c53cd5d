/*
 * Implements the IMAPIProp read operations as free functions over a PropertyView and the
 * StoreModel it belongs to, so that every object class can forward to them. Each entry point
 * checks its output pointers, clears them, records any failure in the caller's LastError and
 * returns that code. Results are built in a BlockWriter and handed out as the single block it
 * releases. Reads refuse MAPI_UNICODE on 8-bit stores before touching any value, and a
 * std::bad_alloc while building becomes MAPI_E_NOT_ENOUGH_MEMORY with the outputs still cleared.
 */
#include "PropObject.h"

#include <cstring>

#include "Stream.h"
#include "platform/Charset.h"

namespace tarnwick_runtime {

using namespace mapi;

// Only the MAPI_UNICODE bit is looked at; a Unicode store accepts both widths.
HRESULT RefuseUnicode(const StoreModel& store, LastError& error, ULONG flags) {
  if ((flags & MAPI_UNICODE) && !store.unicode)
    return error.Set(MAPI_E_BAD_CHARWIDTH, "the store \"" + store.displayName + "\" holds 8-bit strings only");
  return S_OK;
}

namespace {

// Writes one SPropValue per tag. With `values` null, each tag's value is looked up in the view by
// property ID. Otherwise values[k] pairs with tags[k], so both vectors must have the same length.
// A value WriteValue cannot produce still keeps its slot, and the call then reports
// MAPI_W_ERRORS_RETURNED instead of failing.
HRESULT WriteValues(const PropertyView& view, const ValueContext& context, const std::vector<ULONG>& tags,
                    const std::vector<StoredValue>* values, LPSPropValue* out) {
  // At least one element is reserved, so an empty tag list still gives a block: zero tags means
  // room for one SPropValue and a count of 0.
  BlockWriter block(sizeof(SPropValue) * std::max<size_t>(tags.size(), 1));
  auto* written = block.RootAs<SPropValue>();
  bool errors = false;
  StoredValue scratch;
  for (size_t k = 0; k < tags.size(); ++k) {
    // The lookup uses only the ID, so WriteValue must reconcile the type asked for in the tag with
    // the stored type.
    const StoredValue* value = values ? &(*values)[k] : view.Find(PROP_ID(tags[k]), scratch);
    if (!WriteValue(value, tags[k], context, block, written[k])) errors = true;
  }
  *out = static_cast<LPSPropValue>(block.Release());
  return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
}

}  // namespace

// Values written for any object of a store use that store's code page and large-value threshold.
ValueContext ValuesOf(const StoreModel& store) { return ValueContext{store.codePage, store.largeValueThreshold}; }

HRESULT GetPropsOf(const PropertyView& view, const StoreModel& store, LastError& error, LPSPropTagArray tags,
                   ULONG flags, ULONG* count, LPSPropValue* values) {
  if (!count || !values) return error.Set(MAPI_E_INVALID_PARAMETER, "GetProps: no place for the values");
  *count = 0;
  *values = nullptr;
  // The outputs are already cleared here, so a refused width leaves a null array and a zero count.
  if (HRESULT hr = RefuseUnicode(store, error, flags); FAILED(hr)) return hr;
  // A null array asks for every property, but a present array with no tags is rejected.
  if (tags && tags->cValues == 0) return error.Set(MAPI_E_INVALID_PARAMETER, "GetProps: empty tag array");
  try {
    HRESULT hr;
    if (tags) {
      std::vector<ULONG> asked(tags->aulPropTag, tags->aulPropTag + tags->cValues);
      // *count is set only after WriteValues returns, so a bad_alloc thrown inside leaves it at 0.
      hr = WriteValues(view, ValuesOf(store), asked, nullptr, values);
      *count = tags->cValues;
    } else {
      // Every property; strings in the width the flags ask for.
      std::vector<StoredValue> all = view.All();
      std::vector<ULONG> listed;
      // ListedTag picks each tag's listed form from whether MAPI_UNICODE was set. Passing `all`
      // along lets WriteValues skip a second lookup per property.
      for (const StoredValue& value : all) listed.push_back(ListedTag(value, flags & MAPI_UNICODE));
      hr = WriteValues(view, ValuesOf(store), listed, &all, values);
      *count = static_cast<ULONG>(listed.size());
    }
    // MAPI_W_ERRORS_RETURNED is a success code; the caller gets the full array and must check each
    // entry.
    return hr;
  } catch (const std::bad_alloc&) {
    return error.Set(MAPI_E_NOT_ENOUGH_MEMORY, "GetProps: out of memory");
  }
}

HRESULT GetPropListOf(const PropertyView& view, const StoreModel& store, LastError& error, ULONG flags,
                      LPSPropTagArray* tags) {
  if (!tags) return error.Set(MAPI_E_INVALID_PARAMETER, "GetPropList: no place for the tags");
  *tags = nullptr;
  if (HRESULT hr = RefuseUnicode(store, error, flags); FAILED(hr)) return hr;
  try {
    std::vector<StoredValue> all = view.All();
    // CbNewSPropTagArray(n) sizes the count field plus n tags, so zero properties gives a valid
    // empty array.
    BlockWriter block(CbNewSPropTagArray(static_cast<ULONG>(all.size())));
    auto* array = block.RootAs<SPropTagArray>();
    array->cValues = static_cast<ULONG>(all.size());
    for (size_t k = 0; k < all.size(); ++k) array->aulPropTag[k] = ListedTag(all[k], flags & MAPI_UNICODE);
    *tags = static_cast<LPSPropTagArray>(block.Release());
    return S_OK;
  } catch (const std::bad_alloc&) {
    return error.Set(MAPI_E_NOT_ENOUGH_MEMORY, "GetPropList: out of memory");
  }
}

HRESULT OpenPropertyOf(const PropertyView& view, const StoreModel& store, LastError& error, ULONG tag, LPCIID iid,
                       ULONG flags, IUnknown** object) {
  // The interface is checked before the flags, so a write request for another interface reports
  // MAPI_E_INTERFACE_NOT_SUPPORTED.
  if (!object || !iid) return error.Set(MAPI_E_INVALID_PARAMETER, "OpenProperty: no interface or no result place");
  *object = nullptr;
  if (!(*iid == IID_IStream))
    return error.Set(MAPI_E_INTERFACE_NOT_SUPPORTED, "OpenProperty: only IStream is supported");
  if (flags & (MAPI_MODIFY | MAPI_CREATE)) return error.Set(MAPI_E_NO_ACCESS, "OpenProperty: the store is read-only");
  StoredValue scratch;
  const StoredValue* value = view.Find(PROP_ID(tag), scratch);
  std::string bytes;
  // A stored PT_ERROR counts as absent. StreamBytes gets the type asked for in the tag and the
  // store's code page; if it cannot produce bytes, that is also reported as not found.
  if (!value || value->Type() == PT_ERROR || !StreamBytes(*value, PROP_TYPE(tag), store.codePage, bytes)) {
    char text[64];
    std::snprintf(text, sizeof text, "OpenProperty: no property 0x%08X", tag);
    return error.Set(MAPI_E_NOT_FOUND, text);
  }
  *object = new MemoryStream(std::move(bytes));
  return S_OK;
}

// With *tags given, names are returned for those IDs in their order. With *tags null, every named
// ID of the store is used, filtered to `propSet` when one is given. A new tag array of those IDs
// is then returned through *tags alongside the names.
HRESULT GetNamesFromIDsOf(const StoreModel& store, LastError& error, LPSPropTagArray* tags, LPGUID propSet,
                          ULONG* count, LPMAPINAMEID** names) {
  if (!tags || !count || !names) return error.Set(MAPI_E_INVALID_PARAMETER, "GetNamesFromIDs: bad arguments");
  *count = 0;
  *names = nullptr;
  try {
    std::vector<ULONG> ids;
    if (*tags) {
      for (ULONG k = 0; k < (*tags)->cValues; ++k) ids.push_back(PROP_ID((*tags)->aulPropTag[k]));
    } else {
      for (ULONG id : store.names.Ids()) {
        auto name = store.names.NameOf(id);
        // Each ID from Ids() is dereferenced as having a name.
        if (!propSet || name->guid == *propSet) ids.push_back(id);
      }
      BlockWriter tagBlock(CbNewSPropTagArray(static_cast<ULONG>(ids.size())));
      auto* array = tagBlock.RootAs<SPropTagArray>();
      array->cValues = static_cast<ULONG>(ids.size());
      // Only IDs are known here, so each tag carries PT_UNSPECIFIED.
      for (size_t k = 0; k < ids.size(); ++k) array->aulPropTag[k] = PROP_TAG(PT_UNSPECIFIED, ids[k]);
      *tags = static_cast<LPSPropTagArray>(tagBlock.Release());
    }
    BlockWriter block(sizeof(LPMAPINAMEID) * std::max<size_t>(ids.size(), 1));
    auto* list = block.RootAs<LPMAPINAMEID>();
    bool missing = false;
    // An ID with no name sets the warning, and no entry is written at its position.
    for (size_t k = 0; k < ids.size(); ++k) {
      auto name = store.names.NameOf(ids[k]);
      if (!name) {
        missing = true;
        continue;
      }
      // The entry, its GUID and its string are taken from the same BlockWriter with More, so they
      // are handed out together with the list.
      auto* entry = static_cast<MAPINAMEID*>(block.More(sizeof(MAPINAMEID)));
      entry->lpguid = static_cast<GUID*>(block.More(sizeof(GUID)));
      *entry->lpguid = name->guid;
      entry->ulKind = name->kind;
      // MNID_ID names carry a number; every other kind carries a copied UTF-16 string.
      if (name->kind == MNID_ID) entry->Kind.lID = name->lid;
      else entry->Kind.lpwstrName = block.CopyString16(name->name);
      list[k] = entry;
    }
    *count = static_cast<ULONG>(ids.size());
    *names = static_cast<LPMAPINAMEID*>(block.Release());
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
  } catch (const std::bad_alloc&) {
    return error.Set(MAPI_E_NOT_ENOUGH_MEMORY, "GetNamesFromIDs: out of memory");
  }
}

// With no names (count 0 or null array), tags for every named ID are returned. Otherwise each name
// maps to a tag at its own position, and MAPI_CREATE lets FindOrCreate assign IDs to unknown
// names, which is why the store is not const.
HRESULT GetIDsFromNamesOf(StoreModel& store, LastError& error, ULONG count, LPMAPINAMEID* names, ULONG flags,
                          LPSPropTagArray* tags) {
  if (!tags) return error.Set(MAPI_E_INVALID_PARAMETER, "GetIDsFromNames: no place for the tags");
  *tags = nullptr;
  try {
    std::vector<ULONG> result;
    bool errors = false;
    if (count == 0 || !names) {
      for (ULONG id : store.names.Ids()) result.push_back(PROP_TAG(PT_UNSPECIFIED, id));
    } else {
      for (ULONG k = 0; k < count; ++k) {
        const MAPINAMEID* asked = names[k];
        std::optional<ULONG> id;
        // An entry needs a GUID and, unless it is MNID_ID, a name pointer; any other kind is read
        // as a string name.
        if (asked && asked->lpguid && (asked->ulKind == MNID_ID || asked->Kind.lpwstrName)) {
          PropertyName name;
          name.guid = *asked->lpguid;
          name.kind = asked->ulKind == MNID_ID ? MNID_ID : MNID_STRING;
          if (name.kind == MNID_ID) name.lid = asked->Kind.lID;
          else name.name = asked->Kind.lpwstrName;
          id = (flags & MAPI_CREATE) ? store.names.FindOrCreate(name) : store.names.Find(name);
        }
        if (!id) errors = true;
        // An unresolved name keeps its position as PROP_TAG(PT_ERROR, 0) and turns the result into
        // MAPI_W_ERRORS_RETURNED.
        result.push_back(id ? PROP_TAG(PT_UNSPECIFIED, *id) : PROP_TAG(PT_ERROR, 0));
      }
    }
    BlockWriter block(CbNewSPropTagArray(static_cast<ULONG>(result.size())));
    auto* array = block.RootAs<SPropTagArray>();
    array->cValues = static_cast<ULONG>(result.size());
    std::copy(result.begin(), result.end(), array->aulPropTag);
    *tags = static_cast<LPSPropTagArray>(block.Release());
    return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
  } catch (const std::bad_alloc&) {
    return error.Set(MAPI_E_NOT_ENOUGH_MEMORY, "GetIDsFromNames: out of memory");
  }
}

}  // namespace tarnwick_runtime
