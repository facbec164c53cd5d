// The named-property map of a store: (property set, LID or name) <-> property ID.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mapi/MapiDefs.h"

namespace tarnwick_runtime {

struct PropertyName {
  mapi::GUID guid{};
  mapi::ULONG kind = mapi::MNID_ID;
  mapi::LONG lid = 0;     // MNID_ID
  std::u16string name;    // MNID_STRING
};

class NamedPropertyMap {
 public:
  static constexpr mapi::ULONG kFirstId = 0x8000;
  static constexpr mapi::ULONG kLastId = 0xFFFE;

  NamedPropertyMap() = default;
  NamedPropertyMap(const NamedPropertyMap& other);

  std::optional<mapi::ULONG> Find(const PropertyName& name) const;
  // The name's ID, given the next free ID when it is new; nullopt when full.
  std::optional<mapi::ULONG> FindOrCreate(const PropertyName& name);
  std::optional<PropertyName> NameOf(mapi::ULONG id) const;
  std::vector<mapi::ULONG> Ids() const;

 private:
  static std::string Key(const PropertyName& name);

  mutable std::mutex lock_;
  std::map<std::string, mapi::ULONG> ids_;
  std::vector<PropertyName> names_;  // index = id - kFirstId
};

// Reads "{00062004-0000-0000-C000-000000000046}" (braces optional) into a GUID.
bool ParseGuid(std::string_view text, mapi::GUID& guid);

}  // namespace tarnwick_runtime
