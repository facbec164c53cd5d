// The fixed catalogue of exportable contact fields: 102 constant rows, IDs 0 to
// 101, in the order of the wizard's field tree.
#pragma once

#include <cstdint>
#include <span>

#include "contact/ContactItem.h"
#include "mapi/MapiDefs.h"

namespace contact {

// Property sets of the catalogue's named properties.
extern const mapi::GUID IID_IPMContact;     // {00062004-0000-0000-C000-000000000046}
extern const mapi::GUID IID_OLCommon;       // {00062008-0000-0000-C000-000000000046}
extern const mapi::GUID PS_PUBLIC_STRINGS;  // {00020329-0000-0000-C000-000000000046}

constexpr int32_t kCatalogueSize = 102;
constexpr int32_t kLastCatalogueId = 101;  // user-defined fields take IDs above this

constexpr bool IsCatalogueId(int32_t id) { return id >= 0 && id <= kLastCatalogueId; }

// All rows in table order; the rows live for the whole program.
std::span<const TContactItem> Catalogue();

// The first row in table order whose ID is `id`; nullptr when there is none.
PContactItem FindContactItem(int32_t id);

// A row that only heads others (no FieldName) and is never a column.
inline bool IsHeading(const TContactItem& item) { return item.FieldName == nullptr; }

}  // namespace contact
