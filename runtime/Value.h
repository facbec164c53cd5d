// Property values as stores hold them, and their delivery to callers as
// SPropValue records in MAPI memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Allocator.h"
#include "mapi/MapiDefs.h"

namespace tarnwick_runtime {

// How a property type is held in a StoredValue.
enum class Storage { Unsupported, Number, Real, Bytes, Numbers, Reals, ByteStrings };
Storage StorageOf(mapi::ULONG type);
bool IsStringType(mapi::ULONG type);  // PT_STRING8, PT_UNICODE and their MV forms

// One property in its stored type.  Integers, booleans, currency (scaled),
// FILETIMEs and error codes are numbers; R4, double and app-time are reals;
// 8-bit strings (bytes of the store's code page), Unicode strings (UTF-8),
// binaries and GUIDs (16 bytes) are byte strings.
struct StoredValue {
  using Data = std::variant<int64_t, double, std::string, std::vector<int64_t>, std::vector<double>,
                            std::vector<std::string>>;
  mapi::ULONG tag = 0;
  Data data;

  mapi::ULONG Type() const { return mapi::PROP_TYPE(tag); }
  mapi::ULONG Id() const { return mapi::PROP_ID(tag); }
  int64_t Number() const { return std::get<int64_t>(data); }
  double Real() const { return std::get<double>(data); }
  const std::string& Bytes() const { return std::get<std::string>(data); }

  // Builds the value in place (T is one of the Data alternatives).
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Data>)
  static StoredValue Make(mapi::ULONG tag, T&& value) {
    StoredValue made;
    made.tag = tag;
    made.data.emplace<std::decay_t<T>>(std::forward<T>(value));
    return made;
  }
  static StoredValue Make(mapi::ULONG tag, Data data) {
    StoredValue made;
    made.tag = tag;
    made.data = std::move(data);
    return made;
  }
  static StoredValue Error(mapi::ULONG id, mapi::HRESULT code) {
    return Make(mapi::PROP_TAG(mapi::PT_ERROR, id), int64_t{code});
  }
};

// An object's properties, one per property ID, kept sorted by ID.
class PropertyBag {
 public:
  const StoredValue* Find(mapi::ULONG id) const;
  void Set(StoredValue value);                 // adds or replaces
  void Append(StoredValue value) { values_.push_back(std::move(value)); }
  // Sorts appended values; returns the ID given twice, or 0.
  mapi::ULONG SortAndCheck();
  const std::vector<StoredValue>& Values() const { return values_; }
  std::vector<StoredValue>& Values() { return values_; }

 private:
  std::vector<StoredValue> values_;
};

// What a delivered value depends on besides the value.
struct ValueContext {
  unsigned codePage = 1252;           // of 8-bit strings
  size_t largeValueThreshold = 8192;  // bytes; larger strings and binaries need a stream
};

// UTF-16 text of a string value (either width), decoding 8-bit strings with the code page.
std::u16string TextOf(mapi::ULONG type, const std::string& bytes, unsigned codePage);
// Size in bytes as stored (UTF-16 for Unicode strings), used for the large-value rule.
size_t StoredSize(mapi::ULONG type, const std::string& bytes);
// The value's bytes as a stream delivers them in the asked type: a Unicode string
// as UTF-16LE, an 8-bit string in the code page, binary as is.  False when the
// types do not convert.
bool StreamBytes(const StoredValue& value, mapi::ULONG askedType, unsigned codePage, std::string& out);

// Fills `out` with the value for the asked tag: PT_UNSPECIFIED gives the stored
// type, string widths convert through the code page, a missing value or one of
// another type gives PT_ERROR MAPI_E_NOT_FOUND, a large string or binary
// PT_ERROR MAPI_E_NOT_ENOUGH_MEMORY.  Returns false when `out` is an error.
bool WriteValue(const StoredValue* value, mapi::ULONG askedTag, const ValueContext& context,
                BlockWriter& block, mapi::SPropValue& out);

// The stored form of a caller's value (restriction operands).
bool FromPropValue(const mapi::SPropValue& value, StoredValue& out);

// The tag a value list reports for a stored value when no type is asked: its
// stored type, except that strings take the width the caller asked for.
mapi::ULONG ListedTag(const StoredValue& value, bool unicode);

}  // namespace tarnwick_runtime
