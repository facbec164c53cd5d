// Published property tag names and property type names, as fixture stores
// write them.
#pragma once

#include <optional>
#include <string_view>

#include "mapi/MapiDefs.h"

namespace tarnwick_runtime {

// The tag of a published name: "PR_GIVEN_NAME_W", "PR_GIVEN_NAME_A", or the bare
// "PR_GIVEN_NAME" for the Unicode form.  nullopt for an unknown name.
std::optional<mapi::ULONG> TagForName(std::string_view name);

// "PT_UNICODE" -> 0x001F and so on; nullopt for an unknown name.
std::optional<mapi::ULONG> TypeForName(std::string_view name);

}  // namespace tarnwick_runtime
