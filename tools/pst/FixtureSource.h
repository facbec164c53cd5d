// Writing a fixture store (the runtime's store model) as a PST file.
#pragma once

#include <optional>
#include <string>

#include "pst/Messaging.h"
#include "stores/StoreModel.h"

namespace pstwriter {

struct OutputChoice {
  std::optional<Format> format;       // default: the store's (unicode or not)
  std::optional<unsigned> codePage;   // default: the store's
};

// Settings for a store: the file format, code page, record key and name.
StoreSettings SettingsFor(const tarnwick_runtime::StoreModel& store, const OutputChoice& choice);

// Writes every folder under the store's IPM subtree with its messages.
StoreSummary WriteStoreModel(const tarnwick_runtime::StoreModel& store, const std::string& pstPath,
                             const OutputChoice& choice);

}  // namespace pstwriter
