/*
 * Holds the fixed table of contact fields behind the wizard's field tree, built entirely at
 * compile time. Each row gives a caption, a tree level, a numeric ID, a field name, a type and
 * size pair, attribute flags, a property tag and a MAPI name. Heading rows carry only a caption
 * and group the rows below them; plain rows name a MAPI property by its full tag; named rows carry
 * a property set with a LID or a string, because the tag of a named property is assigned per
 * store. Catalogue returns the rows in order, and FindContactItem finds one by ID.
 */
#include "contact/Catalogue.h"

namespace contact {

using mapi::GUID;
using mapi::MAPINAMEID;
using mapi::ULONG;

// Property-set GUIDs for the named rows: IID_IPMContact serves most LID rows, IID_OLCommon those
// of Billing Information, Mileage, Private and Contacts, and PS_PUBLIC_STRINGS the single row
// named by string, Categories.
const GUID IID_IPMContact = {0x00062004, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID IID_OLCommon = {0x00062008, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID PS_PUBLIC_STRINGS = {0x00020329, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// Given to every plain and named row; headings get 0.
constexpr uint32_t kAttribUpdatableNullable = 36;  // adFldUpdatable | adFldIsNullable

// MAPINAMEID holds non-const pointers; nothing ever writes through them.
char16_t kKeywordsName[] = u"Keywords";

// Placeholder name for headings and plain rows: an ID-kind name with no property set and LID 0, so
// every row's name field holds a defined value in the constant table.
constexpr MAPINAMEID kNoName = {nullptr, mapi::MNID_ID, {.lID = 0}};

// Drops const because MAPINAMEID's GUID field is a non-const pointer; being constexpr, it can run
// in the constinit table, where the address of a namespace-scope object is a constant expression.
constexpr GUID* PropertySet(const GUID& set) { return const_cast<GUID*>(&set); }

// A group row such as "E-Mail": no field name, and zero type, size, attributes and tag, so
// FindContactItem can return a row whose field name is null.
constexpr TContactItem Heading(uint8_t level, int32_t id, const char* caption) {
  return {caption, level, id, nullptr, 0, 0, 0, 0, kNoName};
}

// A property known by its full tag, e.g. Display Name with 0x3001001F; its name field is the
// placeholder.
constexpr TContactItem Plain(uint8_t level, int32_t id, const char* caption, const char16_t* fieldName,
                             int32_t type, int32_t size, uint32_t tag) {
  return {caption, level, id, fieldName, type, size, kAttribUpdatableNullable, tag, kNoName};
}

// A named property by LID; PROP_TAG carries the LID and the expected type.
constexpr TContactItem Named(uint8_t level, int32_t id, const char* caption, const char16_t* fieldName,
                             int32_t type, int32_t size, const GUID& set, uint16_t lid, ULONG propType) {
  // uint32_t{lid} widens the LID before the shift, because a uint16_t would otherwise be promoted
  // to int and 0x8005 << 16 would not fit. File As, LID 0x8005 with PT_UNICODE, gets 0x80050000 |
  // PT_UNICODE, and the same LID goes into the MAPINAMEID as an ID-kind name.
  return {caption, level, id, fieldName, type, size, kAttribUpdatableNullable,
          uint32_t{lid} << 16 | propType, {PropertySet(set), mapi::MNID_ID, {.lID = lid}}};
}

// A named property by name; PROP_TAG carries the expected type alone.
constexpr TContactItem NamedByString(uint8_t level, int32_t id, const char* caption, const char16_t* fieldName,
                                     int32_t type, int32_t size, const GUID& set, char16_t* name,
                                     ULONG propType) {
  // The tag's upper half stays zero, so it carries only the type; the name points at a mutable
  // UTF-16 array, kKeywordsName for Categories, because lpwstrName is not const.
  return {caption, level, id, fieldName, type, size, kAttribUpdatableNullable,
          propType, {PropertySet(set), mapi::MNID_STRING, {.lpwstrName = name}}};
}

using mapi::PT_BOOLEAN;
using mapi::PT_MV_UNICODE;
using mapi::PT_UNICODE;

// Rows in table order; the row position is the place in the wizard's field tree.
// clang-format off
constinit const TContactItem kCatalogue[kCatalogueSize] = {
    Plain(0, 0, "Display Name", u"DisplayName", 202, 255, 0x3001001F),  // PR_DISPLAY_NAME_W
    Plain(1, 1, "Title", u"Title", 202, 255, 0x3A45001F),  // PR_DISPLAY_NAME_PREFIX_W
    Plain(1, 2, "First Name", u"FirstName", 202, 255, 0x3A06001F),  // PR_GIVEN_NAME_W
    Plain(1, 3, "Middle Name", u"MiddleName", 202, 255, 0x3A44001F),  // PR_MIDDLE_NAME_W
    Plain(1, 4, "Last Name", u"LastName", 202, 255, 0x3A11001F),  // PR_SURNAME_W
    Plain(1, 5, "Suffix", u"Suffix", 202, 255, 0x3A05001F),  // PR_GENERATION_W
    Plain(0, 6, "Job Title", u"JobTitle", 202, 255, 0x3A17001F),  // PR_TITLE_W
    Plain(0, 7, "Company", u"Company", 202, 255, 0x3A16001F),  // PR_COMPANY_NAME_W
    Plain(0, 8, "Department", u"Department", 202, 255, 0x3A18001F),  // PR_DEPARTMENT_NAME_W
    Named(0, 9, "File As", u"FileAs", 202, 255, IID_IPMContact, 0x8005, PT_UNICODE),
    Named(0, 91, "Business Address", u"BusinessAddress", 202, 255, IID_IPMContact, 0x801B, PT_UNICODE),
    Named(1, 10, "Business Street", u"BusinessStreet", 202, 255, IID_IPMContact, 0x8045, PT_UNICODE),
    Named(1, 11, "Business City", u"BusinessCity", 202, 255, IID_IPMContact, 0x8046, PT_UNICODE),
    Named(1, 12, "Business State", u"BusinessState", 202, 255, IID_IPMContact, 0x8047, PT_UNICODE),
    Named(1, 13, "Business Postal Code", u"BusinessPostalCode", 202, 255, IID_IPMContact, 0x8048, PT_UNICODE),
    Named(1, 14, "Business Country", u"BusinessCountry", 202, 255, IID_IPMContact, 0x8049, PT_UNICODE),
    Named(0, 15, "Home Address", u"HomeAddress", 202, 255, IID_IPMContact, 0x801A, PT_UNICODE),
    Plain(1, 16, "Home Street", u"HomeStreet", 202, 255, 0x3A5D001F),  // PR_HOME_ADDRESS_STREET_W
    Plain(1, 17, "Home City", u"HomeCity", 202, 255, 0x3A59001F),  // PR_HOME_ADDRESS_CITY_W
    Plain(1, 18, "Home State", u"HomeState", 202, 255, 0x3A5C001F),  // PR_HOME_ADDRESS_STATE_OR_PROVINCE_W
    Plain(1, 19, "Home Postal Code", u"HomePostalCode", 202, 255, 0x3A5B001F),  // PR_HOME_ADDRESS_POSTAL_CODE_W
    Plain(1, 20, "Home Country", u"HomeCountry", 202, 255, 0x3A5A001F),  // PR_HOME_ADDRESS_COUNTRY_W
    Named(0, 21, "Other Address", u"OtherAddress", 202, 255, IID_IPMContact, 0x801C, PT_UNICODE),
    Plain(1, 22, "Other Street", u"OtherStreet", 202, 255, 0x3A63001F),  // PR_OTHER_ADDRESS_STREET_W
    Plain(1, 23, "Other City", u"OtherCity", 202, 255, 0x3A5F001F),  // PR_OTHER_ADDRESS_CITY_W
    Plain(1, 24, "Other State", u"OtherState", 202, 255, 0x3A62001F),  // PR_OTHER_ADDRESS_STATE_OR_PROVINCE_W
    Plain(1, 25, "Other Postal Code", u"OtherPostalCode", 202, 255, 0x3A61001F),  // PR_OTHER_ADDRESS_POSTAL_CODE_W
    Plain(1, 26, "Other Country", u"OtherCountry", 202, 255, 0x3A60001F),  // PR_OTHER_ADDRESS_COUNTRY_W
    Plain(0, 92, "Postal (Mailing) Address", u"PostalMailingAddress", 202, 255, 0x3A15001F),  // PR_POSTAL_ADDRESS_W
    Plain(1, 93, "Postal (Mailing) Street", u"PostalMailingStreet", 202, 255, 0x3A29001F),  // PR_BUSINESS_ADDRESS_STREET_W
    Plain(1, 94, "Postal (Mailing) City", u"PostalMailingCity", 202, 255, 0x3A27001F),  // PR_BUSINESS_ADDRESS_CITY_W
    Plain(1, 95, "Postal (Mailing) State", u"PostalMailingState", 202, 255, 0x3A28001F),  // PR_BUSINESS_ADDRESS_STATE_OR_PROVINCE_W
    Plain(1, 96, "Postal (Mailing) Code", u"PostalMailingCode", 202, 255, 0x3A2A001F),  // PR_BUSINESS_ADDRESS_POSTAL_CODE_W
    Plain(1, 97, "Postal (Mailing) Country", u"PostalMailingCountry", 202, 255, 0x3A26001F),  // PR_BUSINESS_ADDRESS_COUNTRY_W
    Plain(0, 27, "Assistant Phone", u"AssistantPhone", 202, 255, 0x3A2E001F),  // PR_ASSISTANT_TELEPHONE_NUMBER_W
    Plain(0, 28, "Business Fax", u"BusinessFax", 202, 255, 0x3A24001F),  // PR_BUSINESS_FAX_NUMBER_W
    Plain(0, 29, "Business Phone", u"BusinessPhone", 202, 255, 0x3A08001F),  // PR_BUSINESS_TELEPHONE_NUMBER_W
    Plain(0, 30, "Business Phone 2", u"BusinessPhone2", 202, 255, 0x3A1B001F),  // PR_BUSINESS2_TELEPHONE_NUMBER_W
    Plain(0, 31, "Callback", u"Callback", 202, 255, 0x3A02001F),  // PR_CALLBACK_TELEPHONE_NUMBER_W
    Plain(0, 32, "Car Phone", u"CarPhone", 202, 255, 0x3A1E001F),  // PR_CAR_TELEPHONE_NUMBER_W
    Plain(0, 33, "Company Main Phone", u"CompanyMainPhone", 202, 255, 0x3A57001F),  // PR_COMPANY_MAIN_PHONE_NUMBER_W
    Plain(0, 34, "Home Fax", u"HomeFax", 202, 255, 0x3A25001F),  // PR_HOME_FAX_NUMBER_W
    Plain(0, 35, "Home Phone", u"HomePhone", 202, 255, 0x3A09001F),  // PR_HOME_TELEPHONE_NUMBER_W
    Plain(0, 36, "Home Phone 2", u"HomePhone2", 202, 255, 0x3A2F001F),  // PR_HOME2_TELEPHONE_NUMBER_W
    Plain(0, 37, "ISDN", u"ISDN", 202, 255, 0x3A2D001F),  // PR_ISDN_NUMBER_W
    Plain(0, 38, "Mobile Phone", u"MobilePhoneNumber", 202, 255, 0x3A1C001F),  // PR_CELLULAR_TELEPHONE_NUMBER_W
    Plain(0, 39, "Other Fax", u"OtherFaxNumber", 202, 255, 0x3A23001F),  // PR_PRIMARY_FAX_NUMBER_W
    Plain(0, 40, "Other Phone", u"OtherPhoneNumber", 202, 255, 0x3A1F001F),  // PR_OTHER_TELEPHONE_NUMBER_W
    Plain(0, 41, "Pager", u"PagerNumber", 202, 255, 0x3A21001F),  // PR_BEEPER_TELEPHONE_NUMBER_W
    Plain(0, 42, "Primary Phone", u"PrimaryPhoneNumber", 202, 255, 0x3A1A001F),  // PR_PRIMARY_TELEPHONE_NUMBER_W
    Plain(0, 43, "Radio Phone", u"RadioPhoneNumber", 202, 255, 0x3A1D001F),  // PR_RADIO_TELEPHONE_NUMBER_W
    Plain(0, 44, "TTY/TDD Phone", u"TTYTDDPhone", 202, 255, 0x3A4B001F),  // PR_TTYTDD_PHONE_NUMBER_W
    Plain(0, 45, "Telex", u"TelexNumber", 202, 255, 0x3A2C001F),  // PR_TELEX_NUMBER_W
    Plain(0, 46, "Account", u"Account", 202, 255, 0x3A00001F),  // PR_ACCOUNT_W
    Plain(0, 47, "Anniversary", u"Anniversary", 7, 0, 0x3A410040),  // PR_WEDDING_ANNIVERSARY
    Plain(0, 48, "Assistant's Name", u"AssistantsName", 202, 255, 0x3A30001F),  // PR_ASSISTANT_W
    Named(0, 49, "Billing Information", u"BillingInfo", 202, 255, IID_OLCommon, 0x8535, PT_UNICODE),
    Plain(0, 50, "Birthday", u"Birthday", 7, 0, 0x3A420040),  // PR_BIRTHDAY
    Named(0, 51, "Business Address POBox", u"BusinessPOBox", 202, 255, IID_IPMContact, 0x804A, PT_UNICODE),
    Plain(0, 52, "Children", u"Children", 202, 255, 0x3A58101F),  // PR_CHILDRENS_NAMES_W
    Heading(0, 53, "E-Mail"),
    Named(1, 54, "E-Mail Address", u"EMailAddress", 202, 255, IID_IPMContact, 0x8083, PT_UNICODE),
    Named(1, 55, "E-Mail Type", u"EMailAddressType", 202, 255, IID_IPMContact, 0x8082, PT_UNICODE),
    Named(1, 56, "E-Mail Display Name", u"EMailDisplayName", 202, 255, IID_IPMContact, 0x8084, PT_UNICODE),
    Heading(0, 57, "E-Mail 2"),
    Named(1, 58, "E-Mail 2 Address", u"EMail2Address", 202, 255, IID_IPMContact, 0x8093, PT_UNICODE),
    Named(1, 59, "E-Mail 2 Type", u"EMail2AddressType", 202, 255, IID_IPMContact, 0x8092, PT_UNICODE),
    Named(1, 60, "E-Mail 2 Display Name", u"EMail2DisplayName", 202, 255, IID_IPMContact, 0x8094, PT_UNICODE),
    Heading(0, 61, "E-Mail 3"),
    Named(1, 62, "E-Mail 3 Address", u"EMail3Address", 202, 255, IID_IPMContact, 0x80A3, PT_UNICODE),
    Named(1, 63, "E-Mail 3 Type", u"EMail3AddressType", 202, 255, IID_IPMContact, 0x80A2, PT_UNICODE),
    Named(1, 64, "E-Mail 3 Display Name", u"EMail3DisplayName", 202, 255, IID_IPMContact, 0x80A4, PT_UNICODE),
    Plain(0, 65, "Gender", u"Gender", 202, 255, 0x3A4D0002),  // PR_GENDER
    Plain(0, 66, "Government ID Number", u"GovernmentID", 202, 255, 0x3A07001F),  // PR_GOVERNMENT_ID_NUMBER_W
    Plain(0, 67, "Hobby", u"Hobby", 202, 255, 0x3A43001F),  // PR_HOBBIES_W
    Plain(0, 68, "Home Address POBox", u"HomePOBox", 202, 255, 0x3A5E001F),  // PR_HOME_ADDRESS_POST_OFFICE_BOX_W
    Plain(0, 69, "Initials", u"Initials", 202, 255, 0x3A0A001F),  // PR_INITIALS_W
    Named(0, 70, "Internet FreeBusy Address", u"InternetFreeBusy", 202, 255, IID_IPMContact, 0x80D8, PT_UNICODE),
    Plain(0, 71, "Keywords", u"Keywords", 202, 255, 0x3A0B001F),  // PR_KEYWORD_W
    Plain(0, 72, "Language", u"UserLanguage", 202, 255, 0x3A0C001F),  // PR_LANGUAGE_W
    Plain(0, 73, "Location", u"Location", 202, 255, 0x3A0D001F),  // PR_LOCATION_W
    Plain(0, 74, "Manager's Name", u"ManagersName", 202, 255, 0x3A4E001F),  // PR_MANAGER_NAME_W
    Named(0, 75, "Mileage", u"Mileage", 202, 255, IID_OLCommon, 0x8534, PT_UNICODE),
    Plain(0, 76, "Notes", u"Notes", 203, 0, 0x1000001F),  // PR_BODY_W
    Plain(0, 77, "Office Location", u"OfficeLocation", 202, 255, 0x3A19001F),  // PR_OFFICE_LOCATION_W
    Plain(0, 78, "Organizational ID Number", u"OrgIDNumber", 202, 255, 0x3A10001F),  // PR_ORGANIZATIONAL_ID_NUMBER_W
    Plain(0, 79, "Other Address POBox", u"OtherPOBox", 202, 255, 0x3A64001F),  // PR_OTHER_ADDRESS_POST_OFFICE_BOX_W
    Plain(0, 80, "Profession", u"Profession", 202, 255, 0x3A46001F),  // PR_PROFESSION_W
    Plain(0, 81, "Referred By", u"ReferredBy", 202, 255, 0x3A47001F),  // PR_PREFERRED_BY_NAME_W
    Plain(0, 82, "Spouse", u"SpouseName", 202, 255, 0x3A48001F),  // PR_SPOUSE_NAME_W
    Named(0, 83, "User 1", u"UserField1", 202, 255, IID_IPMContact, 0x804F, PT_UNICODE),
    Named(0, 84, "User 2", u"UserField2", 202, 255, IID_IPMContact, 0x8050, PT_UNICODE),
    Named(0, 85, "User 3", u"UserField3", 202, 255, IID_IPMContact, 0x8051, PT_UNICODE),
    Named(0, 86, "User 4", u"UserField4", 202, 255, IID_IPMContact, 0x8052, PT_UNICODE),
    Named(0, 87, "WebPage", u"WebPage", 202, 255, IID_IPMContact, 0x802B, PT_UNICODE),
    NamedByString(0, 88, "Categories", u"Categories", 202, 255, PS_PUBLIC_STRINGS, kKeywordsName, PT_MV_UNICODE),
    Named(0, 89, "Directory Server", u"DirectoryServer", 202, 255, IID_IPMContact, 0x8056, PT_MV_UNICODE),
    Named(0, 90, "Private", u"Private", 11, 2, IID_OLCommon, 0x8506, PT_BOOLEAN),
    Named(0, 98, "Contacts", u"Contacts", 202, 255, IID_OLCommon, 0x853A, PT_MV_UNICODE),
    Plain(0, 99, "Computer Network Name", u"ComputerNetworkName", 202, 255, 0x3A49001F),  // PR_COMPUTER_NETWORK_NAME_W
    Plain(0, 100, "Created", u"Created", 7, 0, 0x30070040),  // PR_CREATION_TIME
    Plain(0, 101, "Modified", u"Modified", 7, 0, 0x30080040),  // PR_LAST_MODIFICATION_TIME
};
// clang-format on

}  // namespace

// Returns every row of kCatalogue in table order, as a view of the static array with no copy.
// Levels and row order give the tree: Title to Suffix, at level 1, follow Display Name at level 0.
// Row order is not ID order, though: Business Address (91) sits between File As (9) and Business
// Street (10), and IDs 92 to 97 follow 26, so a caller wanting one field uses FindContactItem.
// kCatalogueSize from Catalogue.h fixes the array's length, and more initialisers than that fail
// to compile.
std::span<const TContactItem> Catalogue() { return kCatalogue; }

// Linear scan over the rows; IDs 0 to 101 each appear once, so the first match is the only one.
// Heading IDs 53, 57 and 61 also match and return rows with no field name, while any ID outside 0
// to 101, such as -1, gives nullptr. The pointer refers to static storage and stays valid for the
// life of the program.
PContactItem FindContactItem(int32_t id) {
  for (const TContactItem& item : kCatalogue)
    if (item.ID == id) return &item;
  return nullptr;
}

}  // namespace contact
