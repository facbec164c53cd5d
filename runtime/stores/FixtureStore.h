// Fixture stores: one JSON file describes one store, its folders, messages
// and properties with exact MAPI tags and types.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "stores/StoreModel.h"

namespace tarnwick_runtime {

// A store file that cannot be used.  code is MAPI_E_NOT_FOUND for a file that
// cannot be read and MAPI_E_CORRUPT_STORE for one that is malformed; what()
// names the file, the line where known, the JSON path and the problem.
class StoreLoadError : public std::runtime_error {
 public:
  StoreLoadError(mapi::HRESULT code, const std::string& message) : std::runtime_error(message), code(code) {}
  mapi::HRESULT code;
};

// Loads a fixture store.  codePage, when given, replaces the file's code page
// for the store's 8-bit strings.  Throws StoreLoadError.
std::shared_ptr<StoreModel> LoadFixtureStore(const std::string& path,
                                             std::optional<unsigned> codePage = std::nullopt);

// The record key of a store file that does not load as a whole, when its
// top level can still be read.
std::optional<RecordKey> PeekRecordKey(const std::string& path);

// A record key derived from a path, for stores whose file gives none.
RecordKey RecordKeyFromPath(const std::string& path);

}  // namespace tarnwick_runtime
