// Reading property keys and values of fixture stores.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "NamedProps.h"
#include "Value.h"

namespace tarnwick_runtime {

using Json = nlohmann::ordered_json;

// A problem with one key or value; the loader adds where it is.
class ValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A property key of a fixture: a plain tag, or a named property whose ID the
// store's name map gives.
struct PropertyKey {
  mapi::ULONG tag = 0;  // for a named property: PT type only, ID 0
  bool named = false;
  PropertyName name;
};

PropertyKey ParsePropertyKey(const std::string& key);

// The stored form of a JSON value for a property type.  8-bit strings are
// returned as UTF-8; the loader converts them once the store's code page is known.
StoredValue::Data ParsePropertyValue(const Json& value, mapi::ULONG type);

// {"error": "0x8004010F"} -> true and the code.
bool IsErrorValue(const Json& value, mapi::HRESULT& code);
mapi::HRESULT ParseHResult(const Json& value);

int64_t ParseFileTime(const std::string& text);   // ISO-8601 UTC
bool DecodeBase64(std::string_view text, std::string& out);

}  // namespace tarnwick_runtime
