/*
 * Generates a JSON fixture for a message store with one contacts folder. WriteContactStore writes
 * the store header, then a ContactWriter emits each contact's property object through JsonWriter,
 * and last a hidden message carrying the base64-encoded user-field definitions. Every random value
 * comes from one mt19937 seeded from the options and drawn in a fixed order. Names, cities and
 * country come from a single NamePool chosen by weight, so a contact's fields share one script.
 * Property keys are either tag names, suffixed "_A" for an ANSI store, or named-property keys
 * built by Named and NamedString.
 */
#include "ContactStoreGenerator.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace benchdata {
namespace {

// Property-set identifiers that form the first part of named-property keys; Named and NamedString
// copy them in verbatim.
constexpr const char* kContactSet = "{00062004-0000-0000-C000-000000000046}";
constexpr const char* kCommonSet = "{00062008-0000-0000-C000-000000000046}";
constexpr const char* kPublicStrings = "{00020329-0000-0000-C000-000000000046}";

// Supplies a contact's given name, surname, mail domain, country and city. Every list must be
// non-empty, because Pick draws an index below its size.
struct NamePool {
  std::vector<const char*> given;
  std::vector<const char*> surnames;
  const char* domain;
  const char* country;
  std::vector<const char*> cities;
};

// Weighted towards Latin scripts, as real address books are.
const std::vector<NamePool>& Pools() {
  // Built once on first call. The order of the pools must match kPoolWeights entry for entry.
  static const std::vector<NamePool> pools = {
      {{"James", "Mary", "Robert", "Patricia", "John", "Jennifer", "Michael", "Linda", "David", "Elizabeth", "William",
        "Barbara", "Richard", "Susan", "Joseph", "Jessica", "Thomas", "Sarah", "Charles", "Karen"},
       {"Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez", "Martinez",
        "Hernandez", "Lopez", "Wilson", "Anderson", "Thomas", "Taylor", "Moore", "Jackson", "Martin", "O'Brien"},
       "example.com", "United States", {"Seattle", "Boston", "Denver", "Austin", "Chicago"}},
      {{"Émile", "Élodie", "François", "Hélène", "Jérôme", "Céline", "Loïc", "Maëlle", "Gaëtan", "Zoé"},
       {"Lefèvre", "Dupré", "Béranger", "Château", "Gauthier", "Moreau", "Fontaine", "Rousseau", "Lemaître", "Noël"},
       "exemple.fr", "France", {"Paris", "Lyon", "Marseille", "Nantes", "Besançon"}},
      {{"Jürgen", "Käthe", "Björn", "Małgorzata", "Łukasz", "Zoë", "Søren", "Åsa", "Ørjan", "Dvořák"},
       {"Müller", "Schäfer", "Großmann", "Nowak", "Wiśniewski", "Kowalczyk", "Sørensen", "Ångström", "Öztürk", "Nyström"},
       "beispiel.de", "Deutschland", {"München", "Köln", "Düsseldorf", "Kraków", "Göteborg"}},
      {{"Αλέξανδρος", "Ελένη", "Γιώργος", "Μαρία", "Νίκος"}, {"Παπαδόπουλος", "Οικονόμου", "Γεωργίου", "Νικολάου"},
       "example.gr", "Ελλάδα", {"Αθήνα", "Θεσσαλονίκη"}},
      {{"Иван", "Ольга", "Дмитрий", "Наталья", "Сергей"}, {"Иванов", "Смирнова", "Кузнецов", "Попова", "Соколов"},
       "example.ru", "Россия", {"Москва", "Казань", "Новосибирск"}},
      {{"太郎", "花子", "健太", "さくら", "翔"}, {"山田", "佐藤", "鈴木", "高橋", "田中"}, "example.jp", "日本",
       {"東京", "大阪", "京都"}},
      {{"伟", "芳", "娜", "强", "敏"}, {"王", "李", "张", "刘", "陈"}, "example.cn", "中国", {"北京", "上海"}},
  };
  return pools;
}
// Relative weights for PickPool, aligned by index with Pools(). They sum to 100, so the first pool
// is chosen for about 40 of every 100 contacts and the fourth for about 5.
constexpr int kPoolWeights[] = {40, 15, 15, 5, 10, 8, 7};

// Companies, titles, categories and streets are shared by every pool, so they repeat across
// scripts.
const std::vector<const char*> kCompanies = {"Contoso Ltd", "Fabrikam, Inc.", "Northwind Traders", "Adventure Works",
                                             "Tailspin Toys", "Wide World Importers", "Litware", "Proseware",
                                             "Société Générale d'Études", "Müller & Söhne GmbH"};
const std::vector<const char*> kTitles = {"Sales Manager", "Engineer", "Director", "Accountant", "Consultant",
                                          "Product Owner", "Chef de projet", "Geschäftsführer"};
const std::vector<const char*> kCategories = {"Business", "Personal", "VIP", "Suppliers", "Golf", "Holiday Cards",
                                              "Key Customer", "Competition"};
const std::vector<const char*> kStreets = {"Main Street", "Rue de la Paix", "Königsallee", "High Street",
                                           "Avenida Paulista", "Elm Road"};

// Writes the "key": value pairs of one props object and tracks whether a comma is needed. Begin
// must be called before the first Prop of each object.
class JsonWriter {
 public:
  explicit JsonWriter(std::ofstream& out) : out_(out) {}
  static std::string Quote(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
      switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            // Six characters plus the terminator fit in eight bytes.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", c);
            quoted += escape;
          } else {
            quoted += c;
          }
      }
    }
    return quoted + "\"";
  }
  // One "key": value pair of the current props object.
  void Prop(const std::string& key, const std::string& jsonValue) {
    // jsonValue is written as is, so callers pass already-quoted strings, numbers, booleans or
    // arrays. Only the key is quoted here.
    out_ << (first_ ? "\n" : ",\n") << "            " << Quote(key) << ": " << jsonValue;
    first_ = false;
  }
  // Resets the separator state so the next Prop starts without a leading comma.
  void Begin() { first_ = true; }

 private:
  std::ofstream& out_;
  bool first_ = true;
};

// Joins pieces of text (clearer than chains of operator+ on temporaries).
std::string Concat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

// The first character of UTF-8 text, all of its bytes.
std::string_view FirstCharacter(std::string_view text) {
  // The length starts at one byte and grows over UTF-8 continuation bytes (10xxxxxx). For "Émile"
  // it returns both bytes of É; for empty text it returns an empty view.
  size_t length = text.empty() ? 0 : 1;
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
  return text.substr(0, length);
}

// Builds a numeric named-property key "set:0xID:type". For example, kContactSet with 0x8005 and
// PT_UNICODE gives the set string followed by ":0x8005:PT_UNICODE". The 96-byte buffer holds the
// 38-character set plus the rest.
std::string Named(const char* set, unsigned lid, const char* type) {
  char key[96];
  std::snprintf(key, sizeof key, "%s:0x%04X:%s", set, lid, type);
  return key;
}

// A string-named key puts the name in double quotes between set and type. JsonWriter::Quote
// escapes those quotes when the key is written.
std::string NamedString(const char* set, const char* name, const char* type) {
  return std::string(set) + ":\"" + name + "\":" + type;
}

// Returns the timestamp already wrapped in JSON quotes, ready for Prop. Seconds are always zero,
// and callers keep the day within 1 to 28 so every month gives a valid date.
std::string Date(int year, int month, int day, int hour = 0, int minute = 0) {
  char text[32];
  std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:00Z\"", year, month, day, hour, minute);
  return text;
}

// Standard padded base64. Each full group of three bytes becomes four digits. One leftover byte
// gives two digits and "==", and two leftover bytes give three digits and "=". A five-byte input
// therefore encodes to eight characters.
std::string Base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t k = 0;
  for (; k + 2 < bytes.size(); k += 3) {
    const uint32_t n = uint32_t(uint8_t(bytes[k])) << 16 | uint32_t(uint8_t(bytes[k + 1])) << 8 | uint8_t(bytes[k + 2]);
    for (int s = 18; s >= 0; s -= 6) out += digits[(n >> s) & 63];
  }
  if (k + 1 == bytes.size()) {
    const uint32_t n = uint32_t(uint8_t(bytes[k])) << 16;
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += "==";
  } else if (k + 2 == bytes.size()) {
    const uint32_t n = uint32_t(uint8_t(bytes[k])) << 16 | uint32_t(uint8_t(bytes[k + 1])) << 8;
    for (int s = 18; s >= 6; s -= 6) out += digits[(n >> s) & 63];
    out += "=";
  }
  return out;
}

// The user-field definitions stream of a contacts folder: a count byte, 3
// unused bytes, then records of type, name, property set, flags and padding.
std::string UserFieldStream() {
  struct Field {
    uint32_t type;
    const char* name;
  };
  // These four names match the fields WriteUserFields gives values to, so the definitions and the
  // contacts' user fields agree.
  const Field fields[] = {{1, "Customer ID"}, {3, "Score"}, {5, "Member Since"}, {6, "Newsletter"}};
  const uint8_t guid[16] = {0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};  // PS_PUBLIC_STRINGS
  // Starts with four zero bytes. Only the first is then set, to 5 for these four fields.
  std::string stream(4, '\0');
  stream[0] = static_cast<char>(std::size(fields) + 1);
  // Appends the low `bytes` bytes of value, least significant first, so put(3, 4) appends 03 00 00
  // 00.
  auto put = [&](uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) stream += static_cast<char>((value >> (8 * k)) & 0xFF);
  };
  // Each record is 44 bytes plus the name's length. "Score" takes 49: type 4, length 2, name 5,
  // set 16, flags 4, padding 16, trailing count 2.
  for (const Field& field : fields) {
    put(field.type, 4);
    const std::string_view name = field.name;
    put(static_cast<uint32_t>(name.size()), 2);
    // The name is copied as raw 8-bit bytes, and the length field above holds its byte count.
    stream += name;
    stream.append(reinterpret_cast<const char*>(guid), 16);
    put(0, 4);                // flags
    stream.append(16, '\0');  // not read
    put(0, 2);                // no 16-bit characters follow
  }
  return stream;
}

// Emits one contact object per Write call into the contents array. It shares the output stream
// with a JsonWriter and draws all values from its own generator.
class ContactWriter {
 public:
  // options is held by reference, so it must outlive the writer. The generator is seeded from
  // options.seed.
  ContactWriter(std::ofstream& out, const ContactStoreOptions& options)
      : out_(out), json_(out), options_(options), random_(options.seed) {}

  // index sets the separator before the object (none for 0), the mail address, the user-field
  // Customer ID and whether large notes apply.
  void Write(size_t index) {
    const NamePool& pool = Pools()[PickPool()];
    const std::string given = Pick(pool.given);
    const std::string surname = Pick(pool.surnames);
    const std::string company = Pick(kCompanies);
    const std::string city = Pick(pool.cities);
    // Computed once so the same business street appears in its own field and inside the combined
    // address.
    const std::string street = Concat({std::to_string(1 + Number(200)), " ", Pick(kStreets)});
    const std::string mail = Concat({"user", std::to_string(index), "@", pool.domain});
    // An ANSI store gives plain tags the "_A" suffix and named properties 8-bit string types. A
    // Unicode store uses bare tags and PT_UNICODE.
    const std::string s = options_.unicode ? "" : "_A";  // 8-bit tags in an ANSI store
    const char* stringType = options_.unicode ? "PT_UNICODE" : "PT_STRING8";
    const char* multiType = options_.unicode ? "PT_MV_UNICODE" : "PT_MV_STRING8";

    // A leading "\n" for the first contact and ",\n" for later ones keep the array valid without a
    // trailing comma.
    out_ << (index == 0 ? "\n" : ",\n") << "        { \"props\": {";
    json_.Begin();
    json_.Prop("PR_MESSAGE_CLASS" + s, Quote("IPM.Contact"));
    json_.Prop("PR_DISPLAY_NAME" + s, Quote(Concat({given, " ", surname})));
    json_.Prop("PR_GIVEN_NAME" + s, Quote(given));
    json_.Prop("PR_SURNAME" + s, Quote(surname));
    json_.Prop(Named(kContactSet, 0x8005, stringType), Quote(Concat({surname, ", ", given})));
    json_.Prop(Named(kContactSet, 0x8083, stringType), Quote(mail));
    json_.Prop(Named(kContactSet, 0x8082, stringType), Quote("SMTP"));
    json_.Prop(Named(kContactSet, 0x8084, stringType), Quote(Concat({given, " ", surname, " (", mail, ")"})));
    json_.Prop("PR_COMPANY_NAME" + s, Quote(company));
    json_.Prop("PR_TITLE" + s, Quote(Pick(kTitles)));
    json_.Prop("PR_BUSINESS_TELEPHONE_NUMBER" + s, Quote(Phone()));
    json_.Prop("PR_CELLULAR_TELEPHONE_NUMBER" + s, Quote(Phone()));
    json_.Prop(Named(kContactSet, 0x8045, stringType), Quote(street));
    json_.Prop(Named(kContactSet, 0x8046, stringType), Quote(city));
    json_.Prop(Named(kContactSet, 0x8048, stringType), Quote(std::to_string(10000 + Number(89999))));
    json_.Prop(Named(kContactSet, 0x8049, stringType), Quote(pool.country));
    // Street, city and country are joined with CRLF; Quote turns these into \r\n escapes.
    json_.Prop(Named(kContactSet, 0x801B, stringType), Quote(Concat({street, "\r\n", city, "\r\n", pool.country})));
    json_.Prop(NamedString(kPublicStrings, "Keywords", multiType), Categories());
    // True for about one contact in ten.
    json_.Prop(Named(kCommonSet, 0x8506, "PT_BOOLEAN"), Number(10) == 0 ? "true" : "false");
    // Creation years fall in 2005 to 2019 and modification years in 2021 to 2023, so every
    // modification follows creation.
    json_.Prop("PR_CREATION_TIME", Date(2005 + Number(15), 1 + Number(12), 1 + Number(28), Number(24), Number(60)));
    json_.Prop("PR_LAST_MODIFICATION_TIME", Date(2021 + Number(3), 1 + Number(12), 1 + Number(28), Number(24)));
    // Each optional group's condition is drawn every time. The chances are: birthday 2 in 3,
    // anniversary 1 in 6, gender (1 or 2) 1 in 2, home fields 1 in 2, secondary fields 1 in 4,
    // notes 1 in 3, user fields 1 in 8.
    if (Number(3) != 0) json_.Prop("PR_BIRTHDAY", Date(1890 + Number(115), 1 + Number(12), 1 + Number(28)));
    if (Number(6) == 0) json_.Prop("PR_WEDDING_ANNIVERSARY", Date(1960 + Number(60), 1 + Number(12), 1 + Number(28)));
    if (Number(2) == 0) json_.Prop("PR_GENDER", std::to_string(1 + Number(2)));
    if (Number(2) == 0) WriteHome(s, pool);
    if (Number(4) == 0) WriteSecondaryFields(s, stringType, multiType, given);
    // Notes runs only after this 1-in-3 draw. Long notes therefore go only to contacts whose index
    // is a multiple of largeNotesEvery and that also win the draw.
    if (Number(3) == 0) json_.Prop("PR_BODY" + s, Quote(Notes(index)));
    if (Number(8) == 0) WriteUserFields(index);
    out_ << "\n          } }";
  }

 private:
  static std::string Quote(const std::string& text) { return JsonWriter::Quote(text); }
  // Returns a uniform value from 0 to below-1; below must be at least 1, or the upper bound wraps.
  // Every call advances random_, so adding, removing or reordering a draw changes every later
  // value for the same seed.
  unsigned Number(unsigned below) { return std::uniform_int_distribution<unsigned>(0, below - 1)(random_); }
  template <class List>
  std::string Pick(const List& list) { return list[Number(static_cast<unsigned>(list.size()))]; }
  // Rebuilds the weighted distribution from kPoolWeights on each call and returns an index from 0
  // to 6.
  size_t PickPool() {
    std::discrete_distribution<size_t> pick(std::begin(kPoolWeights), std::end(kPoolWeights));
    return pick(random_);
  }
  std::string Phone() {
    char text[32];
    // Draws a country code from 1 to 98, an area from 100 to 998 and a seven-digit line from
    // 1000000 to 8999999, e.g. "+44 212 3456789".
    const unsigned country = 1 + Number(98), area = 100 + Number(899), line = 1000000 + Number(8999999);
    std::snprintf(text, sizeof text, "+%u %u %u", country, area, line);
    return text;
  }
  // Returns a JSON array of zero to three categories. They are drawn with replacement, so a name
  // may repeat; zero entries give "[]".
  std::string Categories() {
    std::string list = "[";
    const unsigned count = Number(4);
    for (unsigned k = 0; k < count; ++k) list += (k ? ", " : "") + Quote(Pick(kCategories));
    return list + "]";
  }
  std::string Notes(size_t index) {
    std::string notes = "Met at the trade fair.\r\nPrefers e-mail; call only in urgent cases.\r\n";
    // The zero check comes first because index % 0 is undefined. The loop appends whole lines
    // until the text reaches at least 12000 bytes; index 0 always qualifies.
    if (options_.largeNotesEvery && index % options_.largeNotesEvery == 0)
      while (notes.size() < 12000) notes += "Meeting notes: quarterly review, budget and the next steps.\r\n";
    return notes;
  }
  // Home fields draw their own street number (1 to 99) and may pick a different city from the same
  // pool than the business address.
  void WriteHome(const std::string& s, const NamePool& pool) {
    json_.Prop("PR_HOME_ADDRESS_STREET" + s, Quote(Concat({std::to_string(1 + Number(99)), " ", Pick(kStreets)})));
    json_.Prop("PR_HOME_ADDRESS_CITY" + s, Quote(Pick(pool.cities)));
    json_.Prop("PR_HOME_ADDRESS_POSTAL_CODE" + s, Quote(std::to_string(10000 + Number(89999))));
    json_.Prop("PR_HOME_ADDRESS_COUNTRY" + s, Quote(pool.country));
    json_.Prop("PR_HOME_TELEPHONE_NUMBER" + s, Quote(Phone()));
  }
  void WriteSecondaryFields(const std::string& s, const char* stringType, const char* multiType,
                            const std::string& given) {
    json_.Prop("PR_DEPARTMENT_NAME" + s, Quote(Concat({"Department ", std::to_string(1 + Number(30))})));
    json_.Prop("PR_DISPLAY_NAME_PREFIX" + s, Quote(Number(2) ? "Mr." : "Ms."));
    // A single ASCII letter from 'A' to 'Z'.
    json_.Prop("PR_MIDDLE_NAME" + s, Quote(std::string(1, static_cast<char>('A' + Number(26)))));
    // FirstCharacter keeps a multibyte first letter whole, so "Émile" gives "É.".
    json_.Prop("PR_INITIALS" + s, Quote(Concat({FirstCharacter(given), "."})));
    // Spouse, children and assistant come from the first pools whatever the contact's own pool is.
    json_.Prop("PR_SPOUSE_NAME" + s, Quote(Pick(Pools()[0].given)));
    // The value is a JSON array, even though the key uses the plain string tag.
    json_.Prop("PR_CHILDRENS_NAMES" + s, Concat({"[", Quote(Pick(Pools()[0].given)), ", ", Quote(Pick(Pools()[1].given)), "]"}));
    json_.Prop("PR_ASSISTANT" + s, Quote(Pick(Pools()[0].given)));
    json_.Prop("PR_BUSINESS_FAX_NUMBER" + s, Quote(Phone()));
    json_.Prop(Named(kContactSet, 0x802B, stringType), Quote(Concat({"https://www.example.com/~", std::to_string(Number(1000))})));
    json_.Prop(Named(kContactSet, 0x8093, stringType), Quote(Concat({"second", std::to_string(Number(1000)), "@example.org"})));
    json_.Prop(Named(kContactSet, 0x804F, stringType), Quote(Concat({"User field ", std::to_string(Number(100))})));
    json_.Prop(Named(kCommonSet, 0x8535, stringType), Quote(Concat({"Billing code ", std::to_string(Number(1000))})));
    json_.Prop(Named(kCommonSet, 0x8534, stringType), Quote(Concat({std::to_string(Number(50000)), " km"})));
    json_.Prop(Named(kCommonSet, 0x853A, multiType), Concat({"[", Quote(Pick(Pools()[2].given)), "]"}));
  }
  void WriteUserFields(size_t index) {
    // These keys always use the types shown, whatever options.unicode says. The Customer ID is
    // "C-" plus 100000 + index, so contact 7 gets "C-100007".
    json_.Prop(NamedString(kPublicStrings, "Customer ID", "PT_UNICODE"), Quote(Concat({"C-", std::to_string(100000 + index)})));
    json_.Prop(NamedString(kPublicStrings, "Score", "PT_LONG"), std::to_string(Number(1000)));
    json_.Prop(NamedString(kPublicStrings, "Member Since", "PT_SYSTIME"), Date(2000 + Number(24), 1 + Number(12), 1));
    json_.Prop(NamedString(kPublicStrings, "Newsletter", "PT_BOOLEAN"), Number(2) ? "true" : "false");
  }

  // json_ writes to the same stream as out_, so their output interleaves in call order.
  std::ofstream& out_;
  JsonWriter json_;
  const ContactStoreOptions& options_;
  std::mt19937 random_;
};

}  // namespace

// Writes the whole file in one pass: store header, the Contacts folder's contents from
// ContactWriter, then the hidden user-field message. Throws runtime_error if the file cannot be
// opened or the final flush fails.
void WriteContactStore(const std::string& path, const ContactStoreOptions& options) {
  // Binary mode keeps each "\n" a single byte on every platform, and trunc replaces an existing
  // file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(path + ": cannot write the contact store");
  out << "{\n  \"displayName\": " << JsonWriter::Quote(options.displayName) << ",\n"
      << "  \"recordKey\": \"" << options.recordKey << "\",\n"
      << "  \"unicode\": " << (options.unicode ? "true" : "false") << ",\n"
      << "  \"codepage\": 1252,\n"
      << "  \"folders\": [\n    { \"id\": 1, \"name\": \"Contacts\", \"class\": \"IPF.Contact\",\n"
      << "      \"contents\": [";
  ContactWriter writer(out, options);
  for (size_t k = 0; k < options.contacts; ++k) writer.Write(k);
  // Closes the contents array, then writes the associated message. Its binary property carries
  // UserFieldStream as base64 after a "base64:" prefix.
  out << "\n      ],\n      \"associated\": [\n"
      << "        { \"props\": { \"PR_MESSAGE_CLASS_A\": \"IPC.MS.REN.USERFIELDS\", \"0x36E30102\": \"base64:"
      << Base64(UserFieldStream()) << "\" } }\n      ] }\n  ]\n}\n";
  // Checking the flush reports write errors that the stream would otherwise drop silently on
  // close.
  if (!out.flush()) throw std::runtime_error(path + ": cannot write the contact store");
}

}  // namespace benchdata
