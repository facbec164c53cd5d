// PST and OST stores, read through libpff.  The file is walked once when the
// store is opened: folders, messages (contents and associated contents) and
// their properties, and the file's name-to-id map, all go into the store
// model.  Memory grows with the file (every value of every message is held).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "stores/FixtureStore.h"  // StoreLoadError
#include "stores/StoreModel.h"

namespace tarnwick_runtime {

// Whether the file starts with the PST signature "!BDN".
bool IsPstFile(const std::string& path);

// Loads a PST or OST file.  codePage, when given, is the code page of the
// 8-bit strings of an ANSI file (default 1252) whose messages do not name
// their own.  Throws StoreLoadError: MAPI_E_NOT_FOUND for a file that cannot
// be read, MAPI_E_CORRUPT_STORE for a damaged one; what() names the file.
std::shared_ptr<StoreModel> LoadPstStore(const std::string& path, std::optional<unsigned> codePage = std::nullopt);

// The record key of a PST file that does not load as a whole, when its
// message store can still be read.
std::optional<RecordKey> PeekPstRecordKey(const std::string& path);

}  // namespace tarnwick_runtime
