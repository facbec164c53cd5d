/*
 * Builds deterministic sample contacts from a seed and writes them, with a user-field definitions
 * message, into a Contacts folder of a new PST store. The constructor registers every named
 * property in names_ first, because MakeContact later looks those IDs up and dereferences the
 * result. MakeContact seeds a splitmix64 stream from the seed and the contact index, picks a
 * culture and names, then walks the Fields table in order. Each entry is either forced or kept by
 * its percentage, and its Make value chooses how the value is built. WriteGeneratedPst passes the
 * options, record key and names to PstStoreWriter, adds count contacts in index order, then
 * appends the MakeUserFieldsMessage bag.
 */
#include "pst/ContactGenerator.h"

#include <cstdio>
#include <cstring>

#include "PropNames.h"
#include "platform/Charset.h"
#include "pst/Bytes.h"
#include "stores/FixtureValues.h"

namespace pstwriter {

using namespace tarnwick_runtime;
using namespace mapi;


namespace {

// ---------------------------------------------------------------- randomness

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  // The seed is used unchanged, so two generators with equal seeds return equal sequences; only
  // state_ carries over between calls.
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    // Each call advances the state by a fixed odd constant, then scrambles a copy of it with two
    // xor-shift-multiply rounds and a final xor-shift.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Below(0) returns 0 instead of dividing by zero. Otherwise the result is Next() modulo n, in
  // 0..n-1, with a bias too small to matter for the ranges used here.
  uint64_t Below(uint64_t n) { return n ? Next() % n : 0; }
  // Both ends are inclusive and high must not be below low: Between(1, 3) calls Below(3), which
  // gives 0, 1 or 2, so the result is 1, 2 or 3.
  int Between(int low, int high) { return low + static_cast<int>(Below(static_cast<uint64_t>(high - low + 1))); }
  // True when a draw from 0..99 falls below percent, so Chance(30) holds on 30 of 100 values,
  // Chance(100) always holds and Chance(0) never does.
  bool Chance(unsigned percent) { return Below(100) < percent; }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(N)]; }
  // The vector must not be empty. Every pool in Cultures() has at least one entry.
  template <class T>
  const T& Pick(const std::vector<T>& items) { return items[Below(items.size())]; }

 private:
  uint64_t state_;
};

// ---------------------------------------------------------------- name pools

struct Culture {
  // Used only as a tag for the table. No code reads it.
  const char* name;
  unsigned codePage;  // the ANSI code page its texts fit; 0: Latin only (any)
  bool familyFirst;   // display names "surname given" without a comma
  // Each pool is picked from independently for every contact. The entries are UTF-8 text, which
  // the Utf8ToUtf16 conversions below rely on.
  std::vector<const char*> given, surnames, cities, streets, countries, states;
};

// Built once on the first call as a function-local static, then shared by all generators.
const std::vector<Culture>& Cultures() {
  static const std::vector<Culture> cultures = {
      {"en", 0, false,
       {"James", "Mary", "Robert", "Patricia", "Michael", "Jennifer", "David", "Linda", "Ann", "Thomas", "Sarah", "Kevin"},
       {"Smith", "O'Brien", "Johnson", "Williams", "Brown", "Taylor", "Wilson", "Evans", "McCarthy", "Walsh"},
       {"London", "Dublin", "Manchester", "Boston", "Toronto", "Sydney", "Galway"},
       {"High Street", "Quay Street", "Maple Avenue", "Church Road", "King's Parade"},
       {"United Kingdom", "Ireland", "United States", "Canada", "Australia"},
       {"MA", "NY", "Ontario", "NSW", "Co. Galway"}},
      {"west", 1252, false,
       {"J\u00fcrgen", "Ren\u00e9e", "Jos\u00e9", "Fran\u00e7oise", "S\u00f8ren", "\u00c5sa", "Zo\u00eb", "In\u00e9s", "Bj\u00f6rn"},
       {"Wei\u00df", "M\u00fcller", "Gon\u00e7alves", "Lef\u00e8vre", "N\u00fa\u00f1ez", "\u00c5ngstr\u00f6m", "D\u00fcrr"},
       {"M\u00fcnchen", "K\u00f6ln", "Z\u00fcrich", "M\u00e1laga", "Besan\u00e7on", "G\u00f6teborg"},
       {"Leopoldstra\u00dfe", "Rue de la Paix", "Calle Mayor", "Stortorget"},
       {"Deutschland", "\u00d6sterreich", "Espa\u00f1a", "France", "Sverige"},
       {"Bayern", "NRW", "Andaluc\u00eda", "\u00cele-de-France"}},
      {"central", 1250, false,
       {"\u0141ukasz", "Ma\u0142gorzata", "Ji\u0159\u00ed", "Kate\u0159ina", "Zs\u00f3fia", "Tom\u00e1\u0161"},
       {"Wi\u015bniewski", "Dvo\u0159\u00e1k", "Nagy", "Kova\u010di\u0107", "\u015awi\u0105tek", "Horv\u00e1th"},
       {"Krak\u00f3w", "Brno", "Gy\u0151r", "\u0141\u00f3d\u017a", "Bratislava"},
       {"ul. D\u0142uga", "N\u00e1m\u011bst\u00ed M\u00edru", "F\u0151 utca"},
       {"Polska", "\u010cesko", "Magyarorsz\u00e1g", "Slovensko"},
       {"Ma\u0142opolskie", "Jihomoravsk\u00fd kraj"}},
      {"cyrillic", 1251, false,
       {"\u0410\u043b\u0435\u043a\u0441\u0435\u0439", "\u041c\u0430\u0440\u0438\u044f", "\u0414\u043c\u0438\u0442\u0440\u0438\u0439",
        "\u041e\u043b\u044c\u0433\u0430", "\u0418\u0432\u0430\u043d", "\u041d\u0430\u0442\u0430\u043b\u044c\u044f"},
       {"\u0418\u0432\u0430\u043d\u043e\u0432", "\u0421\u043c\u0438\u0440\u043d\u043e\u0432\u0430", "\u041a\u0443\u0437\u043d\u0435\u0446\u043e\u0432",
        "\u041f\u043e\u043f\u043e\u0432\u0430", "\u0428\u0435\u0432\u0447\u0435\u043d\u043a\u043e"},
       {"\u041c\u043e\u0441\u043a\u0432\u0430", "\u0421\u0430\u043d\u043a\u0442-\u041f\u0435\u0442\u0435\u0440\u0431\u0443\u0440\u0433",
        "\u041a\u0438\u0435\u0432", "\u041d\u043e\u0432\u043e\u0441\u0438\u0431\u0438\u0440\u0441\u043a"},
       {"\u0443\u043b. \u041b\u0435\u043d\u0438\u043d\u0430", "\u041d\u0435\u0432\u0441\u043a\u0438\u0439 \u043f\u0440\u043e\u0441\u043f\u0435\u043a\u0442"},
       {"\u0420\u043e\u0441\u0441\u0438\u044f", "\u0423\u043a\u0440\u0430\u0457\u043d\u0430"},
       {"\u041c\u043e\u0441\u043a\u043e\u0432\u0441\u043a\u0430\u044f \u043e\u0431\u043b."}},
      {"greek", 1253, false,
       {"\u0393\u03b9\u03ce\u03c1\u03b3\u03bf\u03c2", "\u039c\u03b1\u03c1\u03af\u03b1", "\u039d\u03af\u03ba\u03bf\u03c2", "\u0395\u03bb\u03ad\u03bd\u03b7"},
       {"\u03a0\u03b1\u03c0\u03b1\u03b4\u03cc\u03c0\u03bf\u03c5\u03bb\u03bf\u03c2", "\u039a\u03c9\u03bd\u03c3\u03c4\u03b1\u03bd\u03c4\u03af\u03bd\u03bf\u03c5",
        "\u039f\u03b9\u03ba\u03bf\u03bd\u03cc\u03bc\u03bf\u03c5"},
       {"\u0391\u03b8\u03ae\u03bd\u03b1", "\u0398\u03b5\u03c3\u03c3\u03b1\u03bb\u03bf\u03bd\u03af\u03ba\u03b7"},
       {"\u039f\u03b4\u03cc\u03c2 \u0395\u03c1\u03bc\u03bf\u03cd"},
       {"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1"},
       {"\u0391\u03c4\u03c4\u03b9\u03ba\u03ae"}},
      {"japanese", 932, true,
       {"\u592a\u90ce", "\u82b1\u5b50", "\u5065\u4e00", "\u7f8e\u54b2", "\u7fd4", "\u3055\u304f\u3089"},
       {"\u5c71\u7530", "\u4f50\u85e4", "\u9234\u6728", "\u9ad8\u6a4b", "\u6e21\u8fba"},
       {"\u6771\u4eac", "\u5927\u962a", "\u4eac\u90fd", "\u672d\u5e4c"},
       {"\u9280\u5ea7\u4e00\u4e01\u76ee", "\u6885\u7530\u4e09\u4e01\u76ee"},
       {"\u65e5\u672c"},
       {"\u6771\u4eac\u90fd", "\u5927\u962a\u5e9c"}},
      {"chinese", 936, true,
       {"\u4f1f", "\u82b3", "\u5a1c", "\u79c0\u82f1", "\u654f"},
       {"\u738b", "\u674e", "\u5f20", "\u5218", "\u9648"},
       {"\u5317\u4eac", "\u4e0a\u6d77", "\u5e7f\u5dde"},
       {"\u957f\u5b89\u8857", "\u5357\u4eac\u8def"},
       {"\u4e2d\u56fd"},
       {"\u5e7f\u4e1c\u7701"}},
      {"korean", 949, true,
       {"\ubbfc\uc900", "\uc11c\uc5f0", "\uc9c0\ud638", "\ud558\uc740"},
       {"\uae40", "\uc774", "\ubc15", "\ucd5c"},
       {"\uc11c\uc6b8", "\ubd80\uc0b0"},
       {"\uc138\uc885\ub300\ub85c"},
       {"\ub300\ud55c\ubbfc\uad6d"},
       {"\uacbd\uae30\ub3c4"}},
      {"hebrew", 1255, false,
       {"\u05d3\u05d5\u05d3", "\u05e9\u05e8\u05d4", "\u05de\u05e9\u05d4", "\u05e8\u05d7\u05dc"},
       {"\u05db\u05d4\u05df", "\u05dc\u05d5\u05d9", "\u05de\u05d6\u05e8\u05d7\u05d9"},
       {"\u05ea\u05dc \u05d0\u05d1\u05d9\u05d1", "\u05d9\u05e8\u05d5\u05e9\u05dc\u05d9\u05dd"},
       {"\u05e8\u05d7\u05d5\u05d1 \u05d4\u05e8\u05e6\u05dc"},
       {"\u05d9\u05e9\u05e8\u05d0\u05dc"},
       {"\u05de\u05d7\u05d5\u05d6 \u05d4\u05de\u05e8\u05db\u05d6"}},
      {"arabic", 1256, false,
       {"\u0645\u062d\u0645\u062f", "\u0641\u0627\u0637\u0645\u0629", "\u0623\u062d\u0645\u062f", "\u0644\u064a\u0644\u0649"},
       {"\u0627\u0644\u0639\u0644\u064a", "\u062d\u0633\u0646", "\u0627\u0644\u062e\u0637\u064a\u0628"},
       {"\u0627\u0644\u0642\u0627\u0647\u0631\u0629", "\u062f\u0628\u064a"},
       {"\u0634\u0627\u0631\u0639 \u0627\u0644\u0646\u064a\u0644"},
       {"\u0645\u0635\u0631"},
       {"\u0627\u0644\u062c\u064a\u0632\u0629"}},
  };
  return cultures;
}

// The cultures whose texts an ANSI store of the code page can hold.
std::vector<const Culture*> CulturesFor(const GeneratorOptions& options) {
  std::vector<const Culture*> chosen;
  for (const Culture& culture : Cultures())
    if (!options.ansi || culture.codePage == 0 || culture.codePage == options.codePage) chosen.push_back(&culture);
  return chosen;
}

// These names are ASCII, which matters because MakeContact derives e-mail and web domains from
// them through AsciiOnly.
const char* const kCompanies[] = {"Harbour Lights Ltd", "Northwind Traders", "Contoso Pharmaceuticals", "Fabrikam Inc.",
                                  "Blue Yonder Airlines", "Litware & Sons", "Adventure Works", "Tailspin Toys"};
const char* const kJobTitles[] = {"Head of Sales", "Account Manager", "Engineer", "Buyer", "Chief Executive",
                                  "Office Manager", "Consultant", "Accountant"};
const char* const kDepartments[] = {"Sales", "Purchasing", "Research", "Finance", "Operations", "Support"};
const char* const kCategories[] = {"Customers", "Friends", "Family", "Suppliers", "VIP", "Holiday Cards", "Work",
                                   "Press"};
const char* const kHobbies[] = {"Sailing", "Chess", "Photography", "Hiking", "Cooking", "Cycling"};
const char* const kLanguages[] = {"English", "Deutsch", "Fran\u00e7ais", "Espa\u00f1ol", "Polski"};
const char* const kProfessions[] = {"Architect", "Lawyer", "Physician", "Teacher", "Pilot"};
const char* const kPrefixes[] = {"Mr.", "Ms.", "Dr.", "Prof."};
const char* const kSuffixes[] = {"Jr.", "Sr.", "III", "PhD"};
// Includes a quote, a backslash, tabs and a semicolon, so note bodies carry characters that need
// escaping in text formats.
const char* const kSentences[] = {
    "Met at the trade fair.", "Prefers calls after 10:00.", "Send the catalogue every spring.",
    "Allergic to peanuts; remember at the dinner.", "Invoices go to the head office, not the branch.",
    "Contract renewal due in March.", "Speaks three languages.", "Call before visiting the warehouse.",
    "Quote: \"the sooner, the better\" \\ keep it short.", "Tab\tseparated\tnote."};

// ---------------------------------------------------------------- fields

const GUID kIpmContact = {0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Property-set GUIDs for the named entries in Fields(). kPublicStrings also holds the string-named
// "Keywords" and every user-defined field.
const GUID kOlCommon = {0x00062008, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID kPublicStrings = {0x00020329, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Chooses the branch in MakeContact's switch that builds a value. Several table entries share one
// Make, for example every telephone number uses Phone.
enum class Make {
  DisplayName, Prefix, Given, Middle, Surname, Suffix, JobTitle, Company, Department, FileAs,
  Street, City, State, PostalCode, Country, FullAddress, PoBox, Phone, Account, Date, Person, Billing,
  Children, Email, EmailType, EmailDisplay, Gender, Number, Hobby, Initials, FreeBusy, Keyword, Language,
  Location, Mileage, Body, Profession, UserText, WebPage, Categories, Directory, Private, Contacts, Computer
};

// A row of the generated property table. A plain row sets key and leaves guid null. A named row
// sets guid plus either lid (numeric) or name (string).
struct Field {
  const char* key;  // plain: published name; named: empty
  const GUID* guid;
  LONG lid;
  const char* name;  // string-named
  ULONG type;
  Make make;
  // Passed to Random::Chance, so 100 puts the field on every contact that isn't already forced.
  unsigned percent;  // how many contacts have it
};

// The order is significant. MakeContact draws random values while walking this table, so inserting
// or moving a row changes every later value for the same seed and shifts which rows early contacts
// are forced to have. Each row must resolve to a distinct tag, or MakeContact throws.
const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      {"PR_DISPLAY_NAME", nullptr, 0, nullptr, PT_UNICODE, Make::DisplayName, 100},
      {"PR_DISPLAY_NAME_PREFIX", nullptr, 0, nullptr, PT_UNICODE, Make::Prefix, 15},
      {"PR_GIVEN_NAME", nullptr, 0, nullptr, PT_UNICODE, Make::Given, 98},
      {"PR_MIDDLE_NAME", nullptr, 0, nullptr, PT_UNICODE, Make::Middle, 15},
      {"PR_SURNAME", nullptr, 0, nullptr, PT_UNICODE, Make::Surname, 98},
      {"PR_GENERATION", nullptr, 0, nullptr, PT_UNICODE, Make::Suffix, 5},
      {"PR_TITLE", nullptr, 0, nullptr, PT_UNICODE, Make::JobTitle, 60},
      {"PR_COMPANY_NAME", nullptr, 0, nullptr, PT_UNICODE, Make::Company, 70},
      {"PR_DEPARTMENT_NAME", nullptr, 0, nullptr, PT_UNICODE, Make::Department, 40},
      {nullptr, &kIpmContact, 0x8005, nullptr, PT_UNICODE, Make::FileAs, 90},
      {nullptr, &kIpmContact, 0x801B, nullptr, PT_UNICODE, Make::FullAddress, 30},
      {nullptr, &kIpmContact, 0x8045, nullptr, PT_UNICODE, Make::Street, 45},
      {nullptr, &kIpmContact, 0x8046, nullptr, PT_UNICODE, Make::City, 50},
      {nullptr, &kIpmContact, 0x8047, nullptr, PT_UNICODE, Make::State, 30},
      {nullptr, &kIpmContact, 0x8048, nullptr, PT_UNICODE, Make::PostalCode, 45},
      {nullptr, &kIpmContact, 0x8049, nullptr, PT_UNICODE, Make::Country, 45},
      {nullptr, &kIpmContact, 0x801A, nullptr, PT_UNICODE, Make::FullAddress, 20},
      {"PR_HOME_ADDRESS_STREET", nullptr, 0, nullptr, PT_UNICODE, Make::Street, 30},
      {"PR_HOME_ADDRESS_CITY", nullptr, 0, nullptr, PT_UNICODE, Make::City, 30},
      {"PR_HOME_ADDRESS_STATE_OR_PROVINCE", nullptr, 0, nullptr, PT_UNICODE, Make::State, 15},
      {"PR_HOME_ADDRESS_POSTAL_CODE", nullptr, 0, nullptr, PT_UNICODE, Make::PostalCode, 30},
      {"PR_HOME_ADDRESS_COUNTRY", nullptr, 0, nullptr, PT_UNICODE, Make::Country, 30},
      {nullptr, &kIpmContact, 0x801C, nullptr, PT_UNICODE, Make::FullAddress, 5},
      {"PR_OTHER_ADDRESS_STREET", nullptr, 0, nullptr, PT_UNICODE, Make::Street, 8},
      {"PR_OTHER_ADDRESS_CITY", nullptr, 0, nullptr, PT_UNICODE, Make::City, 8},
      {"PR_OTHER_ADDRESS_STATE_OR_PROVINCE", nullptr, 0, nullptr, PT_UNICODE, Make::State, 5},
      {"PR_OTHER_ADDRESS_POSTAL_CODE", nullptr, 0, nullptr, PT_UNICODE, Make::PostalCode, 8},
      {"PR_OTHER_ADDRESS_COUNTRY", nullptr, 0, nullptr, PT_UNICODE, Make::Country, 8},
      {"PR_POSTAL_ADDRESS", nullptr, 0, nullptr, PT_UNICODE, Make::FullAddress, 20},
      {"PR_BUSINESS_ADDRESS_STREET", nullptr, 0, nullptr, PT_UNICODE, Make::Street, 20},
      {"PR_BUSINESS_ADDRESS_CITY", nullptr, 0, nullptr, PT_UNICODE, Make::City, 20},
      {"PR_BUSINESS_ADDRESS_STATE_OR_PROVINCE", nullptr, 0, nullptr, PT_UNICODE, Make::State, 10},
      {"PR_BUSINESS_ADDRESS_POSTAL_CODE", nullptr, 0, nullptr, PT_UNICODE, Make::PostalCode, 20},
      {"PR_BUSINESS_ADDRESS_COUNTRY", nullptr, 0, nullptr, PT_UNICODE, Make::Country, 20},
      {"PR_ASSISTANT_TELEPHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 5},
      {"PR_BUSINESS_FAX_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 20},
      {"PR_BUSINESS_TELEPHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 60},
      {"PR_BUSINESS2_TELEPHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 10},
      {"PR_CALLBACK_TELEPHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 3},
      {"PR_CAR_TELEPHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 3},
      {"PR_COMPANY_MAIN_PHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 10},
      {"PR_HOME_FAX_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 3},
      {"PR_HOME_TELEPHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 35},
      {"PR_HOME2_TELEPHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 5},
      {"PR_ISDN_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 2},
      {"PR_CELLULAR_TELEPHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 70},
      {"PR_PRIMARY_FAX_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 3},
      {"PR_OTHER_TELEPHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 5},
      {"PR_BEEPER_TELEPHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 2},
      {"PR_PRIMARY_TELEPHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 5},
      {"PR_RADIO_TELEPHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 2},
      {"PR_TTYTDD_PHONE_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 2},
      {"PR_TELEX_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Phone, 2},
      {"PR_ACCOUNT", nullptr, 0, nullptr, PT_UNICODE, Make::Account, 10},
      {"PR_WEDDING_ANNIVERSARY", nullptr, 0, nullptr, PT_SYSTIME, Make::Date, 10},
      {"PR_ASSISTANT", nullptr, 0, nullptr, PT_UNICODE, Make::Person, 5},
      {nullptr, &kOlCommon, 0x8535, nullptr, PT_UNICODE, Make::Billing, 5},
      {"PR_BIRTHDAY", nullptr, 0, nullptr, PT_SYSTIME, Make::Date, 35},
      {nullptr, &kIpmContact, 0x804A, nullptr, PT_UNICODE, Make::PoBox, 5},
      {"PR_CHILDRENS_NAMES", nullptr, 0, nullptr, PT_MV_UNICODE, Make::Children, 10},
      {nullptr, &kIpmContact, 0x8083, nullptr, PT_UNICODE, Make::Email, 85},
      {nullptr, &kIpmContact, 0x8082, nullptr, PT_UNICODE, Make::EmailType, 85},
      {nullptr, &kIpmContact, 0x8084, nullptr, PT_UNICODE, Make::EmailDisplay, 85},
      {nullptr, &kIpmContact, 0x8093, nullptr, PT_UNICODE, Make::Email, 25},
      {nullptr, &kIpmContact, 0x8092, nullptr, PT_UNICODE, Make::EmailType, 25},
      {nullptr, &kIpmContact, 0x8094, nullptr, PT_UNICODE, Make::EmailDisplay, 25},
      {nullptr, &kIpmContact, 0x80A3, nullptr, PT_UNICODE, Make::Email, 8},
      {nullptr, &kIpmContact, 0x80A2, nullptr, PT_UNICODE, Make::EmailType, 8},
      {nullptr, &kIpmContact, 0x80A4, nullptr, PT_UNICODE, Make::EmailDisplay, 8},
      {"PR_GENDER", nullptr, 0, nullptr, PT_I2, Make::Gender, 40},
      {"PR_GOVERNMENT_ID_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Number, 5},
      {"PR_HOBBIES", nullptr, 0, nullptr, PT_UNICODE, Make::Hobby, 10},
      {"PR_HOME_ADDRESS_POST_OFFICE_BOX", nullptr, 0, nullptr, PT_UNICODE, Make::PoBox, 3},
      {"PR_INITIALS", nullptr, 0, nullptr, PT_UNICODE, Make::Initials, 40},
      {nullptr, &kIpmContact, 0x80D8, nullptr, PT_UNICODE, Make::FreeBusy, 5},
      {"PR_KEYWORD", nullptr, 0, nullptr, PT_UNICODE, Make::Keyword, 5},
      {"PR_LANGUAGE", nullptr, 0, nullptr, PT_UNICODE, Make::Language, 10},
      {"PR_LOCATION", nullptr, 0, nullptr, PT_UNICODE, Make::Location, 5},
      {"PR_MANAGER_NAME", nullptr, 0, nullptr, PT_UNICODE, Make::Person, 10},
      {nullptr, &kOlCommon, 0x8534, nullptr, PT_UNICODE, Make::Mileage, 3},
      {"PR_BODY", nullptr, 0, nullptr, PT_UNICODE, Make::Body, 60},
      {"PR_OFFICE_LOCATION", nullptr, 0, nullptr, PT_UNICODE, Make::Location, 15},
      {"PR_ORGANIZATIONAL_ID_NUMBER", nullptr, 0, nullptr, PT_UNICODE, Make::Number, 5},
      {"PR_OTHER_ADDRESS_POST_OFFICE_BOX", nullptr, 0, nullptr, PT_UNICODE, Make::PoBox, 2},
      {"PR_PROFESSION", nullptr, 0, nullptr, PT_UNICODE, Make::Profession, 8},
      {"PR_PREFERRED_BY_NAME", nullptr, 0, nullptr, PT_UNICODE, Make::Person, 5},
      {"PR_SPOUSE_NAME", nullptr, 0, nullptr, PT_UNICODE, Make::Person, 10},
      {nullptr, &kIpmContact, 0x804F, nullptr, PT_UNICODE, Make::UserText, 5},
      {nullptr, &kIpmContact, 0x8050, nullptr, PT_UNICODE, Make::UserText, 4},
      {nullptr, &kIpmContact, 0x8051, nullptr, PT_UNICODE, Make::UserText, 3},
      {nullptr, &kIpmContact, 0x8052, nullptr, PT_UNICODE, Make::UserText, 2},
      {nullptr, &kIpmContact, 0x802B, nullptr, PT_UNICODE, Make::WebPage, 20},
      {nullptr, &kPublicStrings, 0, "Keywords", PT_MV_UNICODE, Make::Categories, 50},
      {nullptr, &kIpmContact, 0x8056, nullptr, PT_MV_UNICODE, Make::Directory, 3},
      {nullptr, &kOlCommon, 0x8506, nullptr, PT_BOOLEAN, Make::Private, 30},
      {nullptr, &kOlCommon, 0x853A, nullptr, PT_MV_UNICODE, Make::Contacts, 5},
      {"PR_COMPUTER_NETWORK_NAME", nullptr, 0, nullptr, PT_UNICODE, Make::Computer, 3},
  };
  return fields;
}

// Needs a non-null guid. The constructor and MakeContact only call it for rows whose key is null,
// and every such row has a guid.
PropertyName NameOf(const Field& field) {
  PropertyName name;
  name.guid = *field.guid;
  if (field.name) {
    name.kind = MNID_STRING;
    // A string name is stored as UTF-16, so the same ASCII name always maps to the same
    // PropertyName.
    name.name = platform::Utf8ToUtf16(field.name);
  } else {
    name.kind = MNID_ID;
    name.lid = field.lid;
  }
  return name;
}

// User fields are always string-named in the public-strings set, so two definitions with the same
// name share one property.
PropertyName UserFieldName(const UserFieldDefinition& field) {
  PropertyName name;
  name.guid = kPublicStrings;
  name.kind = MNID_STRING;
  name.name = platform::Utf8ToUtf16(field.name);
  return name;
}

// The property type the exporter reads a user field as, from its type code.
ULONG UserFieldType(uint32_t typeCode) {
  // For example "Order Count" (3) and "Call Minutes" (7) become PT_LONG, and "Interests" (11)
  // becomes PT_MV_UNICODE. Codes 1, 18, 19 and 20 reach the default and become PT_UNICODE.
  switch (typeCode) {
    case 3:
    case 7: return PT_LONG;
    case 5: return PT_SYSTIME;
    case 6: return PT_BOOLEAN;
    case 11: return PT_MV_UNICODE;
    case 12:
    case 13: return PT_DOUBLE;
    case 14: return PT_CURRENCY;
    default: return PT_UNICODE;
  }
}

// Formats an ISO-8601 UTC timestamp and parses it with ParseFileTime. Callers pick days from 1 to
// 28, so every month gives a valid date.
int64_t Date(int year, int month, int day, int hour = 0, int minute = 0) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00Z", year, month, day, hour, minute);
  return ParseFileTime(text);
}

// Keeps ASCII digits and letters and lowercases the letters. Spaces, punctuation and every byte of
// a multi-byte UTF-8 character are dropped, so "Northwind Traders" gives "northwindtraders" and a
// Cyrillic name gives "".
std::string AsciiOnly(const std::string& text) {
  std::string out;
  for (unsigned char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
    else if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
  return out;
}

// A note of about `size` bytes: sentences, the contact's own words, line breaks.
std::string Note(Random& random, size_t size, const std::string& who, const std::string& city, bool unicode) {
  // Whole pieces are appended until the text reaches size, so it usually overshoots and is trimmed
  // afterwards.
  std::string text;
  while (text.size() < size) {
    // No separator goes before the first piece. Later pieces are joined by CRLF a quarter of the
    // time and by a space otherwise.
    if (!text.empty()) text += random.Chance(25) ? "\r\n" : " ";
    switch (random.Below(6)) {
      case 0: text += "Call " + who + " about the order."; break;
      case 1: text += "Visited the office in " + city + "."; break;
      case 2:
        if (unicode) {
          text += "Party \xF0\x9F\x8E\x89 on Friday.";  // a character beyond the BMP
          break;
        }
        // ANSI stores skip the emoji sentence and take a stock sentence instead, so their notes
        // stay within the code page.
        [[fallthrough]];
      default: text += random.Pick(kSentences);
    }
  }
  // Cut at a character boundary.
  size_t cut = std::min(text.size(), size);
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // The loop above backs up over UTF-8 continuation bytes (10xxxxxx). If size lands on the second
  // byte of a two-byte character, cut moves back one and the whole character is dropped.
  text.resize(cut);
  // Returns "-" when nothing survives, so a body that is written is never empty.
  return text.empty() ? std::string("-") : text;
}

// Without the index-2 case, sizes split as follows: 55% between 3 and 200 bytes, 35% between 200
// and 4000, 9% between 4000 and 30000, and 1% up to 102400.
size_t NoteSize(Random& random, uint64_t index) {
  if (index == 2) return 100 * 1024;  // the largest, early so small stores have it
  const uint64_t roll = random.Below(100);
  if (roll < 55) return static_cast<size_t>(random.Between(3, 200));
  if (roll < 90) return static_cast<size_t>(random.Between(200, 4000));
  if (roll < 99) return static_cast<size_t>(random.Between(4000, 30000));
  return static_cast<size_t>(random.Between(30000, 100 * 1024));
}

// Produces text such as "+44 20 007 0421". The last two groups are zero-padded to 3 and 4 digits,
// and the buffer fits the longest case.
std::string PhoneNumber(Random& random) {
  char text[40];
  std::snprintf(text, sizeof text, "+%d %d %03d %04d", random.Between(1, 99), random.Between(10, 999),
                random.Between(0, 999), random.Between(0, 9999));
  return text;
}

}  // namespace

// ---------------------------------------------------------------- user fields

const std::vector<UserFieldDefinition>& ContactGenerator::UserFields() {
  // Each entry lists a type code, name, flags, formula, extra count and used flag, in the order
  // UserFieldsStream and the constructor read them. Unused entries appear in the stream but get no
  // named property and no values.
  static const std::vector<UserFieldDefinition> fields = {
      {1, "Customer Code", 0, u"", 0, true},
      {3, "Order Count", 0, u"", 0, true},
      {5, "Last Visit", 0, u"", 0, true},
      {6, "Newsletter", 0, u"", 0, true},
      {7, "Call Minutes", 0, u"", 0, true},
      {11, "Interests", 0, u"", 0, true},
      {12, "Discount Rate", 0, u"", 0, true},
      {13, "Credit Score", 0, u"", 0, true},
      {14, "Credit Limit", 0, u"", 0, true},
      {18, "Full Label", 0x100, u"[FirstName] & \" \" & [LastName]", 0, true},
      {19, "Region Tag", 0, u"", 3, true},   // a count without characters
      {20, "Visit Number", 0, u"", 0, true},
      {1, "Retired Field", 0, u"", 0, false},  // defined, but no contact ever had it
  };
  return fields;
}

// Writes a 4-byte header, then one record per definition: type code, name length and name bytes,
// the public-strings GUID, flags, 16 zero bytes, and finally either the formula or the extra
// count.
std::string ContactGenerator::UserFieldsStream(const std::vector<UserFieldDefinition>& fields) {
  std::string stream;
  ByteWriter w(stream);
  // The header count is one more than the number of definitions, so 13 definitions give 14. The
  // count fits a byte only up to 254 definitions.
  w.U8(static_cast<uint8_t>(fields.size() + 1));
  w.U8(0);
  w.U16(0);
  for (const UserFieldDefinition& field : fields) {
    w.U32(field.typeCode);
    // The length is the UTF-8 byte count of the name, not its character count.
    w.U16(static_cast<uint16_t>(field.name.size()));
    w.Bytes(field.name);
    // Copies the GUID struct's bytes as they are laid out in memory.
    w.Bytes(&kPublicStrings, sizeof kPublicStrings);
    w.U32(field.flags);
    w.Bytes(std::string(16, '\0'));
    // Only flags equal to 0x100 take the formula branch. Any other value, including 0x100 combined
    // with other bits, writes extraCount.
    if (field.flags == 0x100) {
      w.U16(static_cast<uint16_t>(field.formula.size()));
      // The formula is written as a count of UTF-16 code units followed by the units themselves.
      for (char16_t c : field.formula) w.U16(c);
    } else {
      w.U16(field.extraCount);
    }
  }
  return stream;
}

// ---------------------------------------------------------------- generator

ContactGenerator::ContactGenerator(const GeneratorOptions& options) : options_(options) {
  // Registers every named row and every used user field before any contact is made, since
  // MakeContact dereferences names_.Find results. Rows that share a name get the same entry
  // through FindOrCreate.
  for (const Field& field : Fields())
    if (field.guid) names_.FindOrCreate(NameOf(field));
  // The used flag must agree with the skip in MakeContact's user-field loop, or the lookup there
  // finds no ID.
  for (const UserFieldDefinition& field : UserFields())
    if (field.used) names_.FindOrCreate(UserFieldName(field));
}

// XOR-ing the seed with a constant gives a stream apart from the contact streams. The key is
// filled 8 bytes at a time, so its size must be a multiple of 8. The bytes are in host order.
RecordKey ContactGenerator::StoreRecordKey() const {
  RecordKey key{};
  Random random(options_.seed ^ 0x5EED5EED5EED5EEDULL);
  for (size_t k = 0; k < key.size(); k += 8) {
    const uint64_t v = random.Next();
    std::memcpy(key.data() + k, &v, 8);
  }
  return key;
}

// A reverse lookup by linear scan over plain rows and the four fixed properties. Named rows never
// match because their key is null, and an unknown tag gives an empty string.
std::string ContactGenerator::KeyOfTag(uint32_t tag) {
  for (const Field& field : Fields())
    if (field.key && TagForName(field.key) == tag) return field.key;
  for (const char* key : {"PR_MESSAGE_CLASS", "PR_CREATION_TIME", "PR_LAST_MODIFICATION_TIME", "PR_SUBJECT"})
    if (TagForName(key) == tag) return key;
  return {};
}

// Each call builds its own Random from the seed and index, so a contact's content depends only on
// those two values and not on which contacts were built before it.
void ContactGenerator::MakeContact(uint64_t index, PropertyBag& out) const {
  Random random(options_.seed * 0x100000001B3ULL + index * 0x9E3779B97F4A7C15ULL + 1);
  const std::vector<const Culture*> cultures = CulturesFor(options_);
  // CulturesFor never returns an empty list, so indexing is always valid.
  const Culture& culture = *cultures[random.Below(cultures.size())];
  const std::string given = random.Pick(culture.given);
  const std::string surname = random.Pick(culture.surnames);
  // Family-first cultures get no middle name and skip this draw, so later values in their stream
  // are shifted; the Middle field then falls back to "A.".
  const std::string middle = culture.familyFirst ? "" : random.Pick(culture.given);
  const std::string city = random.Pick(culture.cities);
  const std::string country = random.Pick(culture.countries);
  const std::string company = random.Pick(kCompanies);
  // Western names become "Mary Smith" and file as "Smith, Mary". Family-first cultures put the
  // surname straight before the given name with no separator, in both values.
  const std::string display = culture.familyFirst ? surname + given : given + " " + surname;
  const std::string fileAs = culture.familyFirst ? surname + given : surname + ", " + given;
  // "James" gives "james". A given name with no ASCII letters falls back to "contact".
  const std::string local = AsciiOnly(given).empty() ? "contact" : AsciiOnly(given);
  // At most 12 characters are kept, so "Northwind Traders" gives "northwindtra.example" and
  // "Litware & Sons" gives "litwaresons.example".
  const std::string domain = AsciiOnly(company).substr(0, 12) + ".example";
  // Counts the Email rows actually written for this contact. lastEmail keeps the latest address
  // for the EmailDisplay rows that follow.
  int emailNumber = 0;
  std::string lastEmail;

  // Resets the bag, so callers can reuse one bag across contacts.
  out = PropertyBag();
  auto put = [&](ULONG tag, StoredValue::Data data) { out.Append(StoredValue::Make(tag, std::move(data))); };
  const std::vector<Field>& fields = Fields();
  for (size_t f = 0; f < fields.size(); ++f) {
    const Field& field = fields[f];
    // The first contacts together have every field; later ones by chance.
    const bool forced = (index < fields.size() && (index == f || index + 1 == f || index == 0)) ||
                        (index == 2 && field.make == Make::Body);
    // For indexes below the table size, contact 0 gets every row and contact i is forced to have
    // rows i and i+1. Contact 2 also always gets a body. Forced rows skip the Chance draw, so they
    // shift every later random value.
    if (!forced && !random.Chance(field.percent)) continue;
    // A plain row's ID comes from its published name, and that name must be known to TagForName. A
    // named row's ID comes from names_, filled in the constructor.
    const ULONG id = field.key ? PROP_ID(*TagForName(field.key)) : *names_.Find(NameOf(field));
    // The type always comes from the table, not from the tag that TagForName returned.
    const ULONG tag = PROP_TAG(field.type, id);
    switch (field.make) {
      case Make::DisplayName: put(tag, display); break;
      case Make::Prefix: put(tag, std::string(random.Pick(kPrefixes))); break;
      case Make::Given: put(tag, given); break;
      case Make::Middle: put(tag, middle.empty() ? std::string("A.") : middle); break;
      case Make::Surname: put(tag, surname); break;
      case Make::Suffix: put(tag, std::string(random.Pick(kSuffixes))); break;
      case Make::JobTitle: put(tag, std::string(random.Pick(kJobTitles))); break;
      case Make::Company: put(tag, company); break;
      case Make::Department: put(tag, std::string(random.Pick(kDepartments))); break;
      case Make::FileAs: put(tag, fileAs); break;
      case Make::Street: put(tag, std::to_string(random.Between(1, 250)) + " " + random.Pick(culture.streets)); break;
      case Make::City: put(tag, city); break;
      case Make::State: put(tag, std::string(random.Pick(culture.states))); break;
      case Make::PostalCode: put(tag, std::to_string(random.Between(10000, 99999))); break;
      case Make::Country: put(tag, country); break;
      case Make::FullAddress:
        // Draws its own street number and street, independent of any Street row, but reuses the
        // contact's single city and country.
        put(tag, std::to_string(random.Between(1, 250)) + " " + random.Pick(culture.streets) + "\r\n" + city + "\r\n" +
                     country);
        break;
      case Make::PoBox: put(tag, "PO Box " + std::to_string(random.Between(1, 9999))); break;
      case Make::Phone: put(tag, PhoneNumber(random)); break;
      case Make::Account: put(tag, "ACC-" + std::to_string(random.Between(100000, 999999))); break;
      case Make::Date:
        // Years from 1940 to 2005, used for both birthday and anniversary, with a midnight UTC
        // time.
        put(tag, Date(random.Between(1940, 2005), random.Between(1, 12), random.Between(1, 28)));
        break;
      case Make::Person: put(tag, random.Pick(culture.given) + std::string(" ") + random.Pick(culture.surnames)); break;
      case Make::Billing: put(tag, "Bill to " + company); break;
      case Make::Children: {
        std::vector<std::string> names;
        // One to three names. Duplicates are kept, unlike in Categories.
        for (int k = random.Between(1, 3); k > 0; --k) names.push_back(random.Pick(culture.given));
        put(tag, names);
        break;
      }
      case Make::Email:
        ++emailNumber;
        lastEmail = local + (emailNumber > 1 ? std::to_string(emailNumber) : "") + "." + std::to_string(index) + "@" + domain;
        put(tag, lastEmail);
        break;
      case Make::EmailType: put(tag, std::string("SMTP")); break;
      case Make::EmailDisplay:
        // If this slot's Email row was skipped by chance, the display shows the previous slot's
        // address, or local@domain when no address has been written yet.
        put(tag, display + " (" + (lastEmail.empty() ? local + "@" + domain : lastEmail) + ")");
        break;
      // A value of 0, 1 or 2, carried as int64_t for the PT_I2 tag.
      case Make::Gender: put(tag, int64_t{random.Between(0, 2)}); break;
      case Make::Number: put(tag, std::to_string(random.Between(100000000, 999999999))); break;
      case Make::Hobby: put(tag, std::string(random.Pick(kHobbies))); break;
      case Make::Initials:
        // Takes the first UTF-16 unit of each name, so "Łukasz Wiśniewski" gives "Ł.W.".
        put(tag, platform::Utf16ToUtf8(platform::Utf8ToUtf16(given).substr(0, 1)) + "." +
                     platform::Utf16ToUtf8(platform::Utf8ToUtf16(surname).substr(0, 1)) + ".");
        break;
      case Make::FreeBusy: put(tag, "https://freebusy.example/" + local + std::to_string(index)); break;
      case Make::Keyword: put(tag, std::string(random.Pick(kCategories))); break;
      case Make::Language: put(tag, std::string(random.Pick(kLanguages))); break;
      case Make::Location: put(tag, "Building " + std::to_string(random.Between(1, 9))); break;
      case Make::Mileage: put(tag, std::to_string(random.Between(10, 5000)) + " km"); break;
      // The unicode flag lets the note include the emoji only when the store is not ANSI.
      case Make::Body: put(tag, Note(random, NoteSize(random, index), display, city, !options_.ansi)); break;
      case Make::Profession: put(tag, std::string(random.Pick(kProfessions))); break;
      case Make::UserText: put(tag, "User value " + std::to_string(random.Below(1000))); break;
      case Make::WebPage: put(tag, "https://www." + domain + "/"); break;
      case Make::Categories: {
        std::vector<std::string> categories;
        for (int k = random.Between(1, 3); k > 0; --k) {
          // Up to three draws, and repeats are dropped, so the list holds one to three distinct
          // categories.
          std::string category = random.Pick(kCategories);
          if (std::find(categories.begin(), categories.end(), category) == categories.end())
            categories.push_back(std::move(category));
        }
        put(tag, categories);
        break;
      }
      case Make::Directory: put(tag, std::vector<std::string>{"ldap.example.com", "dir.example.org"}); break;
      // When the row is present, it is true for 20% of contacts, stored as 0 or 1.
      case Make::Private: put(tag, int64_t{random.Chance(20)}); break;
      case Make::Contacts: put(tag, std::vector<std::string>{random.Pick(culture.given) + std::string(" ") + surname}); break;
      case Make::Computer: put(tag, "PC-" + std::to_string(random.Between(1000, 9999))); break;
    }
  }
  // Values of the folder's user-defined fields.
  for (const UserFieldDefinition& field : UserFields()) {
    if (!field.used) continue;
    // Contacts 0 and 1 get every used user field. Later contacts get each one with a 30% chance.
    if (!(index < 2 || random.Chance(30))) continue;
    const ULONG type = UserFieldType(field.typeCode);
    // The type must match the one UserFieldType gives the exporter, because the tag combines it
    // with the registered name's ID.
    const ULONG tag = PROP_TAG(type, *names_.Find(UserFieldName(field)));
    switch (type) {
      case PT_LONG: put(tag, int64_t{random.Between(0, 5000)}); break;
      case PT_SYSTIME: put(tag, Date(random.Between(2018, 2025), random.Between(1, 12), random.Between(1, 28), 12)); break;
      case PT_BOOLEAN: put(tag, int64_t{random.Chance(50)}); break;
      case PT_MV_UNICODE: put(tag, std::vector<std::string>{"Golf", random.Pick(kHobbies)}); break;
      // Gives values from 0.00 to 100.00 in steps of 0.01.
      case PT_DOUBLE: put(tag, static_cast<double>(random.Between(0, 10000)) / 100.0); break;
      case PT_CURRENCY: put(tag, int64_t{random.Between(0, 100000000)}); break;  // scaled by 10,000
      default: put(tag, "Value " + std::to_string(random.Below(100000)) + " " + random.Pick(culture.cities)); break;
    }
  }
  // Written as PT_UNICODE like every other string, and converted below for ANSI stores.
  put(PROP_TAG(PT_UNICODE, PROP_ID(*TagForName("PR_MESSAGE_CLASS"))), std::string("IPM.Contact"));
  const int64_t created = Date(random.Between(2010, 2023), random.Between(1, 12), random.Between(1, 28),
                               random.Between(0, 23), random.Between(0, 59));
  put(*TagForName("PR_CREATION_TIME"), created);
  // 864000000000 is 86,400 seconds times 10,000,000, which is one day in the 100-nanosecond ticks
  // FILETIME uses. The modification time is therefore 0 to 399 whole days after creation.
  put(*TagForName("PR_LAST_MODIFICATION_TIME"), created + static_cast<int64_t>(random.Below(400)) * 864000000000LL);

  // A duplicate means two rows resolved to the same tag. The check runs for every contact, so such
  // a table error fails on the first generated contact that has both rows.
  if (out.SortAndCheck() != 0) throw PstError("internal error: generated contact has a property twice");
  // Each string is converted from UTF-8 through UTF-16 into the store's code page. The tag keeps
  // its ID and only changes type.
  if (options_.ansi) {  // an ANSI store keeps its strings in the code page
    for (StoredValue& value : out.Values()) {
      if (value.Type() == PT_UNICODE) {
        value.tag = PROP_TAG(PT_STRING8, value.Id());
        value.data = platform::WideToAnsi(platform::Utf8ToUtf16(value.Bytes()), options_.codePage);
      } else if (value.Type() == PT_MV_UNICODE) {
        value.tag = PROP_TAG(PT_MV_STRING8, value.Id());
        // Every item of a multi-valued string is converted the same way as single values.
        for (std::string& item : std::get<std::vector<std::string>>(value.data))
          item = platform::WideToAnsi(platform::Utf8ToUtf16(item), options_.codePage);
      }
    }
  }
}

// Builds a fixed message from the class, subject, the UserFieldsStream bytes under tag 0x36E30102,
// and creation and modification times pinned to 2020-01-01. Its content is therefore the same for
// every seed and count.
void ContactGenerator::MakeUserFieldsMessage(PropertyBag& out) const {
  out = PropertyBag();
  // Picks the string type directly. The values are ASCII, so no code-page conversion is needed.
  const ULONG stringType = options_.ansi ? PT_STRING8 : PT_UNICODE;
  out.Append(StoredValue::Make(PROP_TAG(stringType, PROP_ID(*TagForName("PR_MESSAGE_CLASS"))),
                               std::string("IPC.MS.REN.USERFIELDS")));
  out.Append(StoredValue::Make(PROP_TAG(stringType, PROP_ID(*TagForName("PR_SUBJECT"))), std::string("User Fields")));
  out.Append(StoredValue::Make(0x36E30102, UserFieldsStream(UserFields())));
  out.Append(StoredValue::Make(*TagForName("PR_CREATION_TIME"), Date(2020, 1, 1)));
  out.Append(StoredValue::Make(*TagForName("PR_LAST_MODIFICATION_TIME"), Date(2020, 1, 1)));
  out.SortAndCheck();
}

// The store format and code page come straight from the options, so an ANSI store's contact
// strings match the code page they were converted to.
StoreSummary WriteGeneratedPst(const ContactGenerator& generator, const std::string& pstPath) {
  StoreSettings settings;
  settings.format = generator.Options().ansi ? Format::Ansi : Format::Unicode;
  settings.codePage = generator.Options().codePage;
  settings.recordKey = generator.StoreRecordKey();
  settings.displayName = generator.StoreName();
  // The writer keeps a pointer to the generator's name map. The generator, held by reference for
  // the whole call, outlives Finish.
  settings.names = &generator.Names();
  PstStoreWriter writer(pstPath, settings);
  FolderSpec spec;
  spec.name = "Contacts";
  spec.containerClass = "IPF.Contact";
  spec.wantedNid = ContactGenerator::kContactsFolderId;
  const auto folder = writer.AddFolder(writer.IpmSubtree(), spec);
  PropertyBag bag;
  // A count of 0 leaves the folder with only the user-fields message. Contacts are added in index
  // order.
  for (uint64_t k = 0; k < generator.Options().count; ++k) {
    generator.MakeContact(k, bag);
    // One bag is reused for every message, since MakeContact and MakeUserFieldsMessage each reset
    // it first.
    writer.AddMessage(folder, bag, false);
  }
  generator.MakeUserFieldsMessage(bag);
  // The user-fields message is added last and is the only one passed true.
  writer.AddMessage(folder, bag, true);
  return writer.Finish();
}

}  // namespace pstwriter
