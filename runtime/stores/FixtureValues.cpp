/*
 * Turns the JSON text of fixture properties into stored form: property keys into tags or
 * named-property descriptions, values into StoredValue::Data by MAPI type, and error codes into
 * HRESULTs. ParsePropertyKey chooses between PR_ names, eight-digit hex tags and {GUID} named
 * keys. ParsePropertyValue checks each value against its type and hands dates to ParseFileTime and
 * binaries to DecodeBase64. Every problem throws ValueError through Fail, and the loader adds the
 * JSON path and line.
 */
#include "stores/FixtureValues.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "PropNames.h"
#include "platform/Charset.h"
#include "platform/CivilDate.h"

namespace tarnwick_runtime {

using namespace mapi;

namespace {

[[noreturn]] void Fail(const std::string& problem) { throw ValueError(problem); }

std::string Hex32(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Needs a 0x or 0X prefix followed by 1 to maxDigits hex digits: "0x1F" gives 31, while "0x" and
// "0x1G" give nullopt.
std::optional<uint64_t> ParseHex(std::string_view text, size_t maxDigits) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  text.remove_prefix(2);
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

// Rejects the types StorageOf cannot hold, so every key that parses has a storable type.
void CheckStorable(ULONG type, const std::string& key) {
  if (StorageOf(type) == Storage::Unsupported)
    Fail("property type " + Hex32(type) + " of " + key + " cannot be stored");
}

PropertyKey ParseNamedKey(const std::string& key) {
  // close is the first '}' and must be followed by ':'. The name or LID runs up to the last ':',
  // so a quoted name may itself contain colons.
  const size_t close = key.find('}');
  const size_t lastColon = key.rfind(':');
  if (close == std::string::npos || close + 1 >= key.size() || key[close + 1] != ':' ||
      lastColon <= close + 1)
    Fail("a named property is written {GUID}:0xLID:PT_TYPE or {GUID}:\"name\":PT_TYPE");
  PropertyKey parsed;
  parsed.named = true;
  if (!ParseGuid(std::string_view(key).substr(0, close + 1), parsed.name.guid))
    Fail("bad property set GUID in " + key);
  const std::string_view kind = std::string_view(key).substr(close + 2, lastColon - close - 2);
  auto type = TypeForName(std::string_view(key).substr(lastColon + 1));
  if (!type) Fail("unknown property type in " + key);
  CheckStorable(*type, key);
  parsed.tag = *type;
  // A quoted kind is a string name, kept as UTF-16; anything else must be a hex LID of at most
  // eight digits.
  if (kind.size() >= 2 && kind.front() == '"' && kind.back() == '"') {
    if (kind.size() == 2) Fail("empty property name in " + key);
    parsed.name.kind = MNID_STRING;
    parsed.name.name = platform::Utf8ToUtf16(kind.substr(1, kind.size() - 2));
    return parsed;
  }
  auto lid = ParseHex(kind, 8);
  if (!lid) Fail("bad LID in " + key + " (write it as 0x8083)");
  parsed.name.kind = MNID_ID;
  parsed.name.lid = static_cast<LONG>(*lid);
  return parsed;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(int y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12, because it indexes kDays.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Fails when the digits would run past the end or a non-digit appears; value may then be partly
// filled.
bool ReadDigits(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t k = at; k < at + count; ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
    value = value * 10 + (text[k] - '0');
  }
  return true;
}

int8_t Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int8_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int8_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int64_t IntegerIn(const Json& value, int64_t low, int64_t high, const char* what) {
  // Unsigned JSON numbers are compared only with high, because every low used here is negative.
  // For PT_LONG both -1 and 4294967295 pass.
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    if (n > static_cast<uint64_t>(high)) Fail(std::string(what) + " out of range");
    return static_cast<int64_t>(n);
  }
  if (!value.is_number_integer()) Fail(std::string("expected ") + what);
  const int64_t n = value.get<int64_t>();
  if (n < low || n > high) Fail(std::string(what) + " out of range");
  return n;
}

const std::string& StringOf(const Json& value, const char* what) {
  if (!value.is_string()) Fail(std::string("expected ") + what);
  return value.get_ref<const std::string&>();
}

StoredValue::Data ParseSingle(const Json& value, ULONG type) {
  switch (type) {
    case PT_NULL:
      if (!value.is_null()) Fail("expected null");
      return int64_t{0};
    case PT_I2: return IntegerIn(value, -32768, 32767, "a 16-bit integer");
    case PT_LONG:
      // Accepts the union of the signed and unsigned 32-bit ranges.
      return IntegerIn(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max(),
                       "a 32-bit integer");
    case PT_I8:
      return IntegerIn(value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                       "a 64-bit integer");
    case PT_BOOLEAN:
      if (!value.is_boolean()) Fail("expected true or false");
      return int64_t{value.get<bool>()};
    case PT_CURRENCY: {
      if (!value.is_number()) Fail("expected a currency amount");
      // Currency is stored scaled by 10000 and rounded, so 1.23 becomes 12300. The negated test
      // also fails when the value is not a number.
      const double scaled = std::round(value.get<double>() * 10000.0);
      if (!(std::fabs(scaled) < 9.2e18)) Fail("currency amount out of range");
      return static_cast<int64_t>(scaled);
    }
    case PT_R4:
    case PT_DOUBLE:
    case PT_APPTIME:
      if (!value.is_number()) Fail("expected a number");
      return value.get<double>();
    case PT_SYSTIME: return ParseFileTime(StringOf(value, "an ISO-8601 UTC date such as 1970-10-23T00:00:00Z"));
    case PT_STRING8:
    case PT_UNICODE: return StringOf(value, "a string");
    case PT_BINARY: {
      const std::string& text = StringOf(value, "\"base64:...\"");
      std::string bytes;
      // The text must start with "base64:", and the rest is decoded: "base64:TWE=" gives the bytes
      // "Ma".
      if (text.rfind("base64:", 0) != 0 || !DecodeBase64(std::string_view(text).substr(7), bytes))
        Fail("bad base64 value (expected \"base64:...\")");
      return bytes;
    }
    case PT_CLSID: {
      GUID guid{};
      if (!ParseGuid(StringOf(value, "a GUID"), guid)) Fail("bad GUID");
      // The GUID's bytes in memory become a 16-byte string.
      return std::string(reinterpret_cast<const char*>(&guid), sizeof guid);
    }
    default: Fail("property type " + Hex32(type) + " cannot be stored");
  }
}

}  // namespace

PropertyKey ParsePropertyKey(const std::string& key) {
  if (key.rfind("PR_", 0) == 0) {
    auto tag = TagForName(key);
    if (!tag) Fail("unknown property name " + key);
    return PropertyKey{*tag, false, {}};
  }
  if (key.rfind("0x", 0) == 0 || key.rfind("0X", 0) == 0) {
    auto tag = ParseHex(key, 8);
    // Exactly eight digits must follow 0x, so the key is ten characters long.
    if (!tag || key.size() != 10) Fail("bad property tag " + key + " (write 8 hexadecimal digits: 0x3A06001F)");
    const ULONG value = static_cast<ULONG>(*tag);
    // IDs in the named range must be written in named form, so that they get their IDs from the
    // name map.
    if (PROP_ID(value) >= NamedPropertyMap::kFirstId)
      Fail("property ID of " + key + " belongs to named properties: write {GUID}:0xLID:PT_TYPE");
    CheckStorable(PROP_TYPE(value), key);
    return PropertyKey{value, false, {}};
  }
  if (key.rfind("{", 0) == 0) return ParseNamedKey(key);
  Fail("unknown property name " + key);
}

StoredValue::Data ParsePropertyValue(const Json& value, ULONG type) {
  // Each item of a multi-valued property is parsed with the single type, and StorageOf picks the
  // vector kind.
  if (!IsMultiValued(type)) return ParseSingle(value, type);
  if (!value.is_array()) Fail("expected an array for a multi-valued property");
  const ULONG single = type & ~MV_FLAG_BIT;
  switch (StorageOf(type)) {
    case Storage::Numbers: {
      std::vector<int64_t> items;
      for (const Json& item : value) items.push_back(std::get<int64_t>(ParseSingle(item, single)));
      return items;
    }
    case Storage::Reals: {
      std::vector<double> items;
      for (const Json& item : value) items.push_back(std::get<double>(ParseSingle(item, single)));
      return items;
    }
    case Storage::ByteStrings: {
      std::vector<std::string> items;
      for (const Json& item : value) items.push_back(std::get<std::string>(ParseSingle(item, single)));
      return items;
    }
    default: Fail("property type " + Hex32(type) + " cannot be stored");
  }
}

HRESULT ParseHResult(const Json& value) {
  // Integers may be signed or unsigned 32-bit; a string must be 0x followed by up to eight hex
  // digits.
  if (value.is_number_integer())
    return static_cast<HRESULT>(IntegerIn(value, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<uint32_t>::max(), "an HRESULT"));
  if (value.is_string()) {
    if (auto code = ParseHex(value.get_ref<const std::string&>(), 8)) return static_cast<HRESULT>(*code);
  }
  Fail("expected an HRESULT such as \"0x8004010F\"");
}

bool IsErrorValue(const Json& value, HRESULT& code) {
  // Only an object whose single member is "error" counts, and that member's value is read as an
  // HRESULT.
  if (!value.is_object() || value.size() != 1 || !value.contains("error")) return false;
  code = ParseHResult(value.at("error"));
  return true;
}

int64_t ParseFileTime(const std::string& text) {
  // YYYY-MM-DD[THH:MM:SS[.fffffff]Z]
  int year, month, day, hour = 0, minute = 0, second = 0;
  int64_t ticks = 0;
  const std::string_view t = text;
  bool ok = ReadDigits(t, 0, 4, year) && t.size() >= 10 && t[4] == '-' && ReadDigits(t, 5, 2, month) &&
            t[7] == '-' && ReadDigits(t, 8, 2, day);
  // A date alone means midnight. Once a time follows it, the seconds are required and the text
  // must end in Z.
  if (ok && t.size() > 10) {
    ok = t[10] == 'T' && ReadDigits(t, 11, 2, hour) && t.size() > 13 && t[13] == ':' &&
         ReadDigits(t, 14, 2, minute) && t.size() > 16 && t[16] == ':' && ReadDigits(t, 17, 2, second);
    size_t at = 19;
    // Fraction digits beyond the seventh are read but ignored, and fewer are padded with zeros, so
    // ".5" gives 5000000 ticks.
    if (ok && at < t.size() && t[at] == '.') {
      size_t digits = 0;
      for (++at; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at, ++digits)
        if (digits < 7) ticks = ticks * 10 + (t[at] - '0');
      ok = digits > 0;
      for (; digits < 7; ++digits) ticks *= 10;
    }
    ok = ok && at + 1 == t.size() && t[at] == 'Z';
  }
  if (!ok) Fail("bad date \"" + text + "\" (expected ISO-8601 UTC such as 1970-10-23T00:00:00Z)");
  // The month is checked before DaysInMonth uses it as an index; years before 1601 fall before the
  // FILETIME epoch.
  if (year < 1601 || month < 1 || month > 12 || day < 1 ||
      day > static_cast<int>(DaysInMonth(year, static_cast<unsigned>(month))) || hour > 23 || minute > 59 ||
      second > 59)
    Fail("bad date \"" + text + "\" (out of range)");
  constexpr int64_t kDays1601To1970 = 134774;
  // Adding the named offset counts days from 1601-01-01. Seconds times 10^7 plus the fraction give
  // 100-ns ticks.
  const int64_t days = platform::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                       kDays1601To1970;
  const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return seconds * 10000000 + ticks;
}

bool DecodeBase64(std::string_view text, std::string& out) {
  out.clear();
  size_t padding = 0;
  // At most two '=' are stripped. With padding, the digits must then fill whole quartets, and a
  // length of 1 mod 4 can never hold a byte.
  while (!text.empty() && text.back() == '=' && padding < 2) {
    text.remove_suffix(1);
    ++padding;
  }
  if (text.size() % 4 == 1) return false;
  if (padding && (text.size() + padding) % 4 != 0) return false;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const int8_t digit = Base64Digit(c);
    if (digit < 0) return false;
    // Four 6-bit digits make 24 bits, which come out as three bytes.
    bits = bits << 6 | static_cast<uint32_t>(digit);
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8 & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  // A tail of 2 digits (12 bits) gives one byte, and a tail of 3 digits (18 bits) gives two: "TWE"
  // leaves 79236, which yields 77 ('M') and 97 ('a').
  if (count == 2) out += static_cast<char>(bits >> 4);
  if (count == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2 & 0xFF);
  }
  return true;
}

}  // namespace tarnwick_runtime
