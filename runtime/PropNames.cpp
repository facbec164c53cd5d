/*
 * Maps the text names of MAPI property tags and property types to their numeric values. kTags
 * holds one entry per tag name, with string properties in their wide form, and FindTag turns it
 * into a hash map on first use. TagForName tries the name as written, then treats a name ending in
 * _W or _A as its base string property in the wide or 8-bit width. TypeForName scans kTypes, where
 * several names such as PT_I4 and PT_LONG give one type.
 */
#include "PropNames.h"

#include <unordered_map>

namespace tarnwick_runtime {
namespace {

using namespace mapi;

// One row of kTags, looked up by name.
struct NamedTag {
  std::string_view name;  // without the _W/_A suffix of string properties
  ULONG tag;              // string properties carry PT_UNICODE (or PT_MV_UNICODE)
};

// Several names share one tag, e.g. PR_BUSINESS_TELEPHONE_NUMBER and PR_OFFICE_TELEPHONE_NUMBER,
// so lookups go from name to tag only; names match exactly, case included, and a bare string name
// gives the wide tag.
constexpr NamedTag kTags[] = {
    // Objects, stores, folders, tables.
    {"PR_ENTRYID", 0x0FFF0102},
    {"PR_OBJECT_TYPE", 0x0FFE0003},
    {"PR_STORE_ENTRYID", 0x0FFB0102},
    {"PR_STORE_RECORD_KEY", 0x0FFA0102},
    {"PR_RECORD_KEY", 0x0FF90102},
    {"PR_MAPPING_SIGNATURE", 0x0FF80102},
    {"PR_ACCESS_LEVEL", 0x0FF70003},
    {"PR_INSTANCE_KEY", 0x0FF60102},
    {"PR_ACCESS", 0x0FF40003},
    {"PR_PARENT_ENTRYID", 0x0E090102},
    {"PR_DEFAULT_STORE", 0x3400000B},
    {"PR_STORE_SUPPORT_MASK", 0x340D0003},
    {"PR_MDB_PROVIDER", 0x34140102},
    {"PR_IPM_SUBTREE_ENTRYID", 0x35E00102},
    {"PR_IPM_PUBLIC_FOLDERS_ENTRYID", 0x66310102},
    {"PR_LONGTERM_ENTRYID_FROM_TABLE", 0x66700102},
    {"PR_CONTAINER_FLAGS", 0x36000003},
    {"PR_FOLDER_TYPE", 0x36010003},
    {"PR_CONTENT_COUNT", 0x36020003},
    {"PR_CONTENT_UNREAD", 0x36030003},
    {"PR_SUBFOLDERS", 0x360A000B},
    {"PR_CONTAINER_CLASS", 0x3613001F},
    {"PR_ASSOC_CONTENT_COUNT", 0x36170003},
    {"PR_USER_FIELDS", 0x36E30102},
    {"PR_DEFAULT_PROFILE", 0x3D04000B},
    {"PR_RESOURCE_FLAGS", 0x30090003},
    {"PR_PROVIDER_DISPLAY", 0x3006001F},
    {"PR_DEPTH", 0x30050003},
    {"PR_DISPLAY_TYPE", 0x39000003},
    // Messages.
    {"PR_MESSAGE_CLASS", 0x001A001F},
    {"PR_SUBJECT", 0x0037001F},
    {"PR_NORMALIZED_SUBJECT", 0x0E1D001F},
    {"PR_CONVERSATION_TOPIC", 0x0070001F},
    {"PR_IMPORTANCE", 0x00170003},
    {"PR_SENSITIVITY", 0x00360003},
    {"PR_CLIENT_SUBMIT_TIME", 0x00390040},
    {"PR_SENDER_NAME", 0x0C1A001F},
    {"PR_DISPLAY_BCC", 0x0E02001F},
    {"PR_DISPLAY_CC", 0x0E03001F},
    {"PR_DISPLAY_TO", 0x0E04001F},
    {"PR_MESSAGE_DELIVERY_TIME", 0x0E060040},
    {"PR_MESSAGE_FLAGS", 0x0E070003},
    {"PR_MESSAGE_SIZE", 0x0E080003},
    {"PR_BODY", 0x1000001F},
    {"PR_RTF_COMPRESSED", 0x10090102},
    {"PR_HTML", 0x10130102},
    {"PR_ICON_INDEX", 0x10800003},
    {"PR_ATTR_HIDDEN", 0x10F4000B},
    {"PR_DISPLAY_NAME", 0x3001001F},
    {"PR_ADDRTYPE", 0x3002001F},
    {"PR_EMAIL_ADDRESS", 0x3003001F},
    {"PR_COMMENT", 0x3004001F},
    {"PR_CREATION_TIME", 0x30070040},
    {"PR_LAST_MODIFICATION_TIME", 0x30080040},
    {"PR_SEARCH_KEY", 0x300B0102},
    // Contacts.
    {"PR_ACCOUNT", 0x3A00001F},
    {"PR_CALLBACK_TELEPHONE_NUMBER", 0x3A02001F},
    {"PR_GENERATION", 0x3A05001F},
    {"PR_GIVEN_NAME", 0x3A06001F},
    {"PR_GOVERNMENT_ID_NUMBER", 0x3A07001F},
    {"PR_BUSINESS_TELEPHONE_NUMBER", 0x3A08001F},
    {"PR_OFFICE_TELEPHONE_NUMBER", 0x3A08001F},
    {"PR_HOME_TELEPHONE_NUMBER", 0x3A09001F},
    {"PR_INITIALS", 0x3A0A001F},
    {"PR_KEYWORD", 0x3A0B001F},
    {"PR_LANGUAGE", 0x3A0C001F},
    {"PR_LOCATION", 0x3A0D001F},
    {"PR_SURNAME", 0x3A11001F},
    {"PR_ORGANIZATIONAL_ID_NUMBER", 0x3A10001F},
    {"PR_POSTAL_ADDRESS", 0x3A15001F},
    {"PR_COMPANY_NAME", 0x3A16001F},
    {"PR_TITLE", 0x3A17001F},
    {"PR_DEPARTMENT_NAME", 0x3A18001F},
    {"PR_OFFICE_LOCATION", 0x3A19001F},
    {"PR_PRIMARY_TELEPHONE_NUMBER", 0x3A1A001F},
    {"PR_BUSINESS2_TELEPHONE_NUMBER", 0x3A1B001F},
    {"PR_CELLULAR_TELEPHONE_NUMBER", 0x3A1C001F},
    {"PR_MOBILE_TELEPHONE_NUMBER", 0x3A1C001F},
    {"PR_RADIO_TELEPHONE_NUMBER", 0x3A1D001F},
    {"PR_CAR_TELEPHONE_NUMBER", 0x3A1E001F},
    {"PR_OTHER_TELEPHONE_NUMBER", 0x3A1F001F},
    {"PR_BEEPER_TELEPHONE_NUMBER", 0x3A21001F},
    {"PR_PAGER_TELEPHONE_NUMBER", 0x3A21001F},
    {"PR_PRIMARY_FAX_NUMBER", 0x3A23001F},
    {"PR_BUSINESS_FAX_NUMBER", 0x3A24001F},
    {"PR_HOME_FAX_NUMBER", 0x3A25001F},
    {"PR_BUSINESS_ADDRESS_COUNTRY", 0x3A26001F},
    {"PR_COUNTRY", 0x3A26001F},
    {"PR_BUSINESS_ADDRESS_CITY", 0x3A27001F},
    {"PR_LOCALITY", 0x3A27001F},
    {"PR_BUSINESS_ADDRESS_STATE_OR_PROVINCE", 0x3A28001F},
    {"PR_STATE_OR_PROVINCE", 0x3A28001F},
    {"PR_BUSINESS_ADDRESS_STREET", 0x3A29001F},
    {"PR_STREET_ADDRESS", 0x3A29001F},
    {"PR_BUSINESS_ADDRESS_POSTAL_CODE", 0x3A2A001F},
    {"PR_POSTAL_CODE", 0x3A2A001F},
    {"PR_BUSINESS_ADDRESS_POST_OFFICE_BOX", 0x3A2B001F},
    {"PR_POST_OFFICE_BOX", 0x3A2B001F},
    {"PR_TELEX_NUMBER", 0x3A2C001F},
    {"PR_ISDN_NUMBER", 0x3A2D001F},
    {"PR_ASSISTANT_TELEPHONE_NUMBER", 0x3A2E001F},
    {"PR_HOME2_TELEPHONE_NUMBER", 0x3A2F001F},
    {"PR_ASSISTANT", 0x3A30001F},
    {"PR_WEDDING_ANNIVERSARY", 0x3A410040},
    {"PR_BIRTHDAY", 0x3A420040},
    {"PR_HOBBIES", 0x3A43001F},
    {"PR_MIDDLE_NAME", 0x3A44001F},
    {"PR_DISPLAY_NAME_PREFIX", 0x3A45001F},
    {"PR_PROFESSION", 0x3A46001F},
    {"PR_PREFERRED_BY_NAME", 0x3A47001F},
    {"PR_REFERRED_BY_NAME", 0x3A47001F},
    {"PR_SPOUSE_NAME", 0x3A48001F},
    {"PR_COMPUTER_NETWORK_NAME", 0x3A49001F},
    {"PR_TTYTDD_PHONE_NUMBER", 0x3A4B001F},
    {"PR_GENDER", 0x3A4D0002},
    {"PR_MANAGER_NAME", 0x3A4E001F},
    {"PR_NICKNAME", 0x3A4F001F},
    {"PR_PERSONAL_HOME_PAGE", 0x3A50001F},
    {"PR_BUSINESS_HOME_PAGE", 0x3A51001F},
    {"PR_CONTACT_EMAIL_ADDRESSES", 0x3A56101F},
    {"PR_COMPANY_MAIN_PHONE_NUMBER", 0x3A57001F},
    {"PR_CHILDRENS_NAMES", 0x3A58101F},
    {"PR_HOME_ADDRESS_CITY", 0x3A59001F},
    {"PR_HOME_ADDRESS_COUNTRY", 0x3A5A001F},
    {"PR_HOME_ADDRESS_POSTAL_CODE", 0x3A5B001F},
    {"PR_HOME_ADDRESS_STATE_OR_PROVINCE", 0x3A5C001F},
    {"PR_HOME_ADDRESS_STREET", 0x3A5D001F},
    {"PR_HOME_ADDRESS_POST_OFFICE_BOX", 0x3A5E001F},
    {"PR_OTHER_ADDRESS_CITY", 0x3A5F001F},
    {"PR_OTHER_ADDRESS_COUNTRY", 0x3A60001F},
    {"PR_OTHER_ADDRESS_POSTAL_CODE", 0x3A61001F},
    {"PR_OTHER_ADDRESS_STATE_OR_PROVINCE", 0x3A62001F},
    {"PR_OTHER_ADDRESS_STREET", 0x3A63001F},
    {"PR_OTHER_ADDRESS_POST_OFFICE_BOX", 0x3A64001F},
};

// A type name and its PT_ value, matched by TypeForName.
struct NamedType {
  std::string_view name;
  ULONG type;
};

// Aliases listed side by side give the same value, e.g. PT_SHORT and PT_I2, PT_R8 and PT_DOUBLE;
// type names take no _W or _A forms.
constexpr NamedType kTypes[] = {
    {"PT_UNSPECIFIED", PT_UNSPECIFIED}, {"PT_NULL", PT_NULL},         {"PT_I2", PT_I2},
    {"PT_SHORT", PT_I2},                {"PT_LONG", PT_LONG},         {"PT_I4", PT_LONG},
    {"PT_R4", PT_R4},                   {"PT_FLOAT", PT_R4},          {"PT_DOUBLE", PT_DOUBLE},
    {"PT_R8", PT_DOUBLE},               {"PT_CURRENCY", PT_CURRENCY}, {"PT_APPTIME", PT_APPTIME},
    {"PT_ERROR", PT_ERROR},             {"PT_BOOLEAN", PT_BOOLEAN},   {"PT_OBJECT", PT_OBJECT},
    {"PT_I8", PT_I8},                   {"PT_LONGLONG", PT_I8},       {"PT_STRING8", PT_STRING8},
    {"PT_UNICODE", PT_UNICODE},         {"PT_SYSTIME", PT_SYSTIME},   {"PT_CLSID", PT_CLSID},
    {"PT_BINARY", PT_BINARY},           {"PT_MV_I2", PT_MV_I2},       {"PT_MV_SHORT", PT_MV_I2},
    {"PT_MV_LONG", PT_MV_LONG},         {"PT_MV_I4", PT_MV_LONG},     {"PT_MV_R4", PT_MV_R4},
    {"PT_MV_FLOAT", PT_MV_R4},          {"PT_MV_DOUBLE", PT_MV_DOUBLE}, {"PT_MV_R8", PT_MV_DOUBLE},
    {"PT_MV_CURRENCY", PT_MV_CURRENCY}, {"PT_MV_APPTIME", PT_MV_APPTIME}, {"PT_MV_I8", PT_MV_I8},
    {"PT_MV_LONGLONG", PT_MV_I8},       {"PT_MV_STRING8", PT_MV_STRING8}, {"PT_MV_UNICODE", PT_MV_UNICODE},
    {"PT_MV_SYSTIME", PT_MV_SYSTIME},   {"PT_MV_CLSID", PT_MV_CLSID}, {"PT_MV_BINARY", PT_MV_BINARY},
};

// The lambda builds the map once, on the first call, and C++11 makes that static initialisation
// thread-safe; the string_view keys point at kTags' literals, which last for the whole program.
// emplace keeps the first entry for any name.
std::optional<ULONG> FindTag(std::string_view name) {
  static const std::unordered_map<std::string_view, ULONG> tags = [] {
    std::unordered_map<std::string_view, ULONG> map;
    for (const NamedTag& entry : kTags) map.emplace(entry.name, entry.tag);
    return map;
  }();
  auto it = tags.find(name);
  if (it == tags.end()) return std::nullopt;
  return it->second;
}

// The text must be strictly longer than the tail, so a bare "_W" does not count and the base
// stripped below is never empty.
bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() > tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

// The exact name is tried first. Then "PR_SUBJECT_W" finds PR_SUBJECT and returns its wide tag,
// while "PR_SUBJECT_A" returns the same ID with PT_STRING8; "PR_CONTACT_EMAIL_ADDRESSES_A" keeps
// the multi-value bit and gets PT_MV_STRING8.
std::optional<ULONG> TagForName(std::string_view name) {
  if (auto tag = FindTag(name)) return tag;
  // The _W and _A forms exist only for string properties.
  const bool wide = EndsWith(name, "_W");
  if (!wide && !EndsWith(name, "_A")) return std::nullopt;
  auto tag = FindTag(name.substr(0, name.size() - 2));
  // Masking MV_FLAG_BIT lets both PT_UNICODE and PT_MV_UNICODE through; "PR_ENTRYID_W" gives
  // nothing because PR_ENTRYID is binary.
  if (!tag || (PROP_TYPE(*tag) & ~MV_FLAG_BIT) != PT_UNICODE) return std::nullopt;
  if (wide) return tag;
  return CHANGE_PROP_TYPE(*tag, IsMultiValued(*tag) ? PT_MV_STRING8 : PT_STRING8);
}

// A linear, case-sensitive scan; the first matching name wins.
std::optional<ULONG> TypeForName(std::string_view name) {
  for (const NamedType& entry : kTypes)
    if (entry.name == name) return entry.type;
  return std::nullopt;
}

}  // namespace tarnwick_runtime
