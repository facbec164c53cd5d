// Inside the MAPI layer: the answer of GetProps for one tag, owned and freed.
#pragma once

#include <cstring>

#include "mapi/MapiDefs.h"
#include "mapi/MapiPtr.h"

namespace mapi {

struct PropAnswer {
  HRESULT Result = S_OK;
  ULONG Count = 0;
  MapiBuffer<SPropValue> Values;

  // The one value, or null when none came back.
  const SPropValue* Value() const { return Count && Values ? Values.get() : nullptr; }
  ULONG Tag() const { return Value() ? Value()->ulPropTag : PROP_TAG(PT_UNSPECIFIED, 0); }
  ULONG Type() const { return PROP_TYPE(Tag()); }
  // The error code of a value that came back as an error; S_OK otherwise.
  SCODE ValueError() const { return Type() == PT_ERROR ? Value()->Value.err : S_OK; }
};

inline PropAnswer GetOneProp(IMAPIProp* object, ULONG tag, ULONG flags) {
  SPropTagArray tags{1, {tag}};
  PropAnswer answer;
  answer.Result = object->GetProps(&tags, flags, &answer.Count, answer.Values.put());
  if (FAILED(answer.Result)) answer.Values.reset();
  return answer;
}

// The bytes of a binary value copied into a MAPIAllocateBuffer block.
inline HRESULT CopyToMapiBuffer(const SBinary& bin, MapiBuffer<BYTE>& block, ULONG& count) {
  count = 0;
  ULONG size = bin.lpb ? bin.cb : 0;
  SCODE sc = AllocateMapiBuffer(size, block);
  if (FAILED(sc)) return sc;
  if (size) std::memcpy(block.get(), bin.lpb, size);
  count = size;
  return S_OK;
}

}  // namespace mapi
