// Writing fixture-store JSON (the runtime's fixture format) for generated stores.
#pragma once

#include <string>

#include "NamedProps.h"
#include "Value.h"
#include "pst/ContactGenerator.h"

namespace pstwriter {

// The fixture key of a property: a published name, a hex tag, or a named
// property "{GUID}:0xLID:PT_TYPE" / "{GUID}:\"name\":PT_TYPE".
std::string FixtureKey(const tarnwick_runtime::StoredValue& value, const tarnwick_runtime::NamedPropertyMap& names);
// The JSON text of a value; 8-bit strings are decoded with the code page.
std::string FixtureValue(const tarnwick_runtime::StoredValue& value, unsigned codePage);

// Writes the generated store as one fixture JSON file, contact by contact.
void WriteGeneratedJson(const ContactGenerator& generator, const std::string& jsonPath);

}  // namespace pstwriter
