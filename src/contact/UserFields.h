// A contacts folder's user-defined fields: the definitions kept in the
// folder's hidden "IPC.MS.REN.USERFIELDS" message, turned into field rows that
// can be chosen and exported like catalogue fields.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "contact/ContactItem.h"
#include "mapi/MapiDefs.h"

namespace contact {

constexpr int32_t kUserFieldHeadingId = 102;

// One user-defined field row with the texts and GUID it points to.
struct UserField {
  std::string displayName;   // the name as stored, 8-bit
  std::u16string fieldName;  // the name in UTF-16
  mapi::GUID propertySet{};
  TContactItem item{};       // points into the members above
};

// A definition record read from the stream, and the record's length.
struct ParsedUserFieldRecord {
  std::unique_ptr<UserField> field;  // item.ID not yet set
  size_t length = 0;
};

// Reads the definition record at `position`; nullopt when the record does not
// fit in the stream (nothing past the end is read).
std::optional<ParsedUserFieldRecord> ParseUserFieldRecord(std::span<const uint8_t> stream, size_t position);

// The user-defined fields of the folder last chosen.  Element 0 of Items() is
// the heading "Extra Custom Properties"; the fields follow in record order.
class UserFieldList {
 public:
  const std::vector<PContactItem>& Items() const { return FItems; }
  // True when the list holds fields beside its heading.
  bool HasFields() const { return FItems.size() > 1; }
  void Clear();

  void StartWithHeading();
  void Append(std::unique_ptr<UserField> field);

 private:
  std::vector<std::unique_ptr<UserField>> FFields;
  std::vector<PContactItem> FItems;
};

// The heading row of the user-defined fields; never a column itself.
const TContactItem& UserFieldHeading();

// Rebuilds `list` for the folder.  Any step that fails leaves the list with
// what was built so far (often nothing); nothing is reported.
void LoadUserFields(mapi::IMAPIFolder* folder, UserFieldList& list);

}  // namespace contact
