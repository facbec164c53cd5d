// Generates stores of realistic contacts: names from several scripts, every
// field of the contact catalogue filled for some contacts, categories,
// birthdays, notes from a few bytes to 100 KB, and a user-defined fields
// definition message with fields of every type code.  The same seed gives
// the same store, whichever output it goes to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NamedProps.h"
#include "Value.h"
#include "pst/Messaging.h"

namespace pstwriter {

struct GeneratorOptions {
  uint64_t count = 0;
  uint64_t seed = 1;
  bool ansi = false;          // 8-bit strings in codePage
  unsigned codePage = 1252;
};

// One user-defined field of the generated folder.
struct UserFieldDefinition {
  uint32_t typeCode;
  std::string name;        // ASCII
  uint32_t flags;          // 0x100: a formula follows
  std::u16string formula;  // written when flags == 0x100
  uint16_t extraCount;     // the count written when there is no formula
  bool used;               // the folder's contacts use it (so the store knows the name)
};

class ContactGenerator {
 public:
  explicit ContactGenerator(const GeneratorOptions& options);

  const GeneratorOptions& Options() const { return options_; }
  const tarnwick_runtime::NamedPropertyMap& Names() const { return names_; }
  RecordKey StoreRecordKey() const;
  std::string StoreName() const { return "Generated Contacts"; }
  static constexpr uint32_t kContactsFolderId = 1;

  // Contact number index (0-based); each contact depends only on the seed and
  // its index.
  void MakeContact(uint64_t index, tarnwick_runtime::PropertyBag& out) const;
  // The hidden IPC.MS.REN.USERFIELDS message of the contacts folder.
  void MakeUserFieldsMessage(tarnwick_runtime::PropertyBag& out) const;

  static const std::vector<UserFieldDefinition>& UserFields();
  // The user-fields stream for a list of definitions.
  static std::string UserFieldsStream(const std::vector<UserFieldDefinition>& fields);

  // The fixture-store key of a plain tag the generator uses ("PR_GIVEN_NAME"),
  // empty for another tag.
  static std::string KeyOfTag(uint32_t tag);

 private:
  GeneratorOptions options_;
  tarnwick_runtime::NamedPropertyMap names_;
};

// Writes a generated store straight to a PST file, one contact at a time.
StoreSummary WriteGeneratedPst(const ContactGenerator& generator, const std::string& pstPath);

}  // namespace pstwriter
