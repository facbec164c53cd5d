/*
 * Renders generated contacts as fixture-store JSON. FixtureKey names each property in one of three
 * ways: a named property by its GUID plus LID or name plus type, a plain tag the generator knows
 * by its published key (with "_A" added for 8-bit strings), or any other tag as hex. FixtureValue
 * turns the value into JSON through AppendSingle, once for each element. WriteGeneratedJson builds
 * the document in a string buffer, asking the generator for each contact in index order and
 * writing out the buffer once it passes 1 MiB. The folder's user-fields message goes last, as its
 * only associated message.
 */
#include "pst/FixtureJson.h"

#include "platform/CivilDate.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Charset.h"
#include "pst/Ndb.h"

namespace pstwriter {

using namespace tarnwick_runtime;
using namespace mapi;


namespace {

// Returns null for any type not listed. Only the named-property branch of FixtureKey checks for
// this, and treats it as an error.
const char* TypeName(ULONG type) {
  switch (type) {
    case PT_I2: return "PT_I2";
    case PT_LONG: return "PT_LONG";
    case PT_R4: return "PT_R4";
    case PT_DOUBLE: return "PT_DOUBLE";
    case PT_CURRENCY: return "PT_CURRENCY";
    case PT_APPTIME: return "PT_APPTIME";
    case PT_BOOLEAN: return "PT_BOOLEAN";
    case PT_I8: return "PT_I8";
    case PT_STRING8: return "PT_STRING8";
    case PT_UNICODE: return "PT_UNICODE";
    case PT_SYSTIME: return "PT_SYSTIME";
    case PT_CLSID: return "PT_CLSID";
    case PT_BINARY: return "PT_BINARY";
    case PT_MV_I2: return "PT_MV_I2";
    case PT_MV_LONG: return "PT_MV_LONG";
    case PT_MV_DOUBLE: return "PT_MV_DOUBLE";
    case PT_MV_CURRENCY: return "PT_MV_CURRENCY";
    case PT_MV_I8: return "PT_MV_I8";
    case PT_MV_STRING8: return "PT_MV_STRING8";
    case PT_MV_UNICODE: return "PT_MV_UNICODE";
    case PT_MV_SYSTIME: return "PT_MV_SYSTIME";
    case PT_MV_BINARY: return "PT_MV_BINARY";
    default: return nullptr;
  }
}

// Produces the braced, uppercase GUID text that starts a named-property key. Data4 is printed one
// byte at a time, in the order it is stored.
std::string GuidText(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Converts 100-ns ticks counted from 1601 into ISO-8601 UTC. Subtracting kDays1601To1970 gives
// days from 1970 for CivilFromDays, so 864000000000 × 134774 ticks becomes 1970-01-01T00:00:00Z.
// The seven-digit fraction is written only when ticks is non-zero.
std::string FileTimeText(int64_t fileTime) {
  constexpr int64_t kTicksPerSecond = 10000000;
  constexpr int64_t kDays1601To1970 = 134774;
  const int64_t seconds = fileTime / kTicksPerSecond;
  const int64_t ticks = fileTime % kTicksPerSecond;
  const int64_t days = seconds / 86400 - kDays1601To1970;
  const int64_t rest = seconds % 86400;
  const platform::CivilDate date = platform::CivilFromDays(days);
  const int y = static_cast<int>(date.year);
  const unsigned m = date.month, d = date.day;
  char text[48];
  if (ticks)
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%07" PRId64 "Z", y, m, d, static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60), ticks);
  else
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", y, m, d, static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return text;
}

// Standard padded base64. A single byte 0x4D gives v = 0x4D0000, whose 6-bit groups 19 and 16 give
// "TQ", followed by "==".
std::string Base64(std::string_view bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t k = 0;
  for (; k + 3 <= bytes.size(); k += 3) {
    const uint32_t v = uint32_t{static_cast<uint8_t>(bytes[k])} << 16 | uint32_t{static_cast<uint8_t>(bytes[k + 1])} << 8 |
                       static_cast<uint8_t>(bytes[k + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kDigits[v >> s & 63];
  }
  if (k < bytes.size()) {
    uint32_t v = uint32_t{static_cast<uint8_t>(bytes[k])} << 16;
    if (k + 1 < bytes.size()) v |= uint32_t{static_cast<uint8_t>(bytes[k + 1])} << 8;
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += k + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

// The lambdas read either the scalar alternative or element item of the vector alternative, so
// single and multi-valued properties share this code. Types not listed, binary among them, fall
// through to "base64:" text.
void AppendSingle(std::string& out, ULONG type, const StoredValue::Data& data, size_t item, unsigned codePage) {
  auto number = [&]() -> int64_t {
    if (std::holds_alternative<int64_t>(data)) return std::get<int64_t>(data);
    return std::get<std::vector<int64_t>>(data)[item];
  };
  auto real = [&]() -> double {
    if (std::holds_alternative<double>(data)) return std::get<double>(data);
    return std::get<std::vector<double>>(data)[item];
  };
  auto bytes = [&]() -> const std::string& {
    if (std::holds_alternative<std::string>(data)) return std::get<std::string>(data);
    return std::get<std::vector<std::string>>(data)[item];
  };
  char text[64];
  switch (type) {
    case PT_BOOLEAN: out += number() ? "true" : "false"; break;
    case PT_I2:
    case PT_LONG:
    case PT_I8: out += std::to_string(number()); break;
    case PT_CURRENCY: {
      const int64_t scaled = number();
      // The magnitude is taken in unsigned arithmetic so that negating INT64_MIN cannot overflow.
      // The value is scaled by 10000, so -12345 is written as "-1.2345".
      const uint64_t magnitude = scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
      std::snprintf(text, sizeof text, "%s%" PRIu64 ".%04" PRIu64, scaled < 0 ? "-" : "", magnitude / 10000,
                    magnitude % 10000);
      out += text;
      break;
    }
    case PT_R4:
    case PT_DOUBLE:
    case PT_APPTIME:
      // %.17g prints enough digits for the double to read back unchanged.
      std::snprintf(text, sizeof text, "%.17g", real());
      out += text;
      break;
    case PT_SYSTIME: AppendJsonString(out, FileTimeText(number())); break;
    case PT_UNICODE: AppendJsonString(out, bytes()); break;
    // 8-bit strings are decoded through the code page to UTF-16, then re-encoded as UTF-8.
    case PT_STRING8: AppendJsonString(out, platform::Utf16ToUtf8(platform::AnsiToWide(bytes(), codePage))); break;
    case PT_CLSID: {
      GUID g;
      // Expects the stored bytes to hold a whole GUID.
      std::memcpy(&g, bytes().data(), sizeof g);
      AppendJsonString(out, GuidText(g));
      break;
    }
    default: AppendJsonString(out, "base64:" + Base64(bytes())); break;
  }
}

}  // namespace

std::string FixtureKey(const StoredValue& value, const NamedPropertyMap& names) {
  const ULONG type = value.Type();
  const char* typeName = TypeName(type);
  // IDs at or above kFirstId are named properties, so their key comes from the name map rather
  // than the tag.
  if (value.Id() >= NamedPropertyMap::kFirstId) {
    const std::optional<PropertyName> name = names.NameOf(value.Id());
    if (!name || !typeName) throw PstError("internal error: unknown named property");
    std::string key = GuidText(name->guid) + ":";
    if (name->kind == MNID_STRING) {
      key += "\"" + platform::Utf16ToUtf8(name->name) + "\"";
    } else {
      char lid[16];
      std::snprintf(lid, sizeof lid, "0x%04X", static_cast<unsigned>(name->lid));
      key += lid;
    }
    return key + ":" + typeName;
  }
  // 8-bit string tags, single or multi-valued, are looked up under their Unicode type. XOR flips
  // 0x001E to 0x001F (and 0x101E to 0x101F), and a hit then gets the "_A" suffix.
  const ULONG unicodeTag = (type & ~MV_FLAG_BIT) == PT_STRING8 ? PROP_TAG(type ^ (PT_STRING8 ^ PT_UNICODE), value.Id())
                                                                 : value.tag;
  const std::string published = ContactGenerator::KeyOfTag(unicodeTag);
  if (!published.empty()) return unicodeTag == value.tag ? published : published + "_A";
  char hex[16];
  // Fallback when the tag has no published key: the whole tag as eight hex digits.
  std::snprintf(hex, sizeof hex, "0x%08X", value.tag);
  return hex;
}

std::string FixtureValue(const StoredValue& value, unsigned codePage) {
  std::string out;
  const ULONG type = value.Type();
  // Error values become an object holding the code, not a bare value.
  if (type == PT_ERROR) {
    char code[32];
    std::snprintf(code, sizeof code, "{\"error\": \"0x%08X\"}", static_cast<uint32_t>(value.Number()));
    return code;
  }
  if (!mapi::IsMultiValued(type)) {
    AppendSingle(out, type, value.data, 0, codePage);
    return out;
  }
  size_t count = 0;
  // Only the vector alternatives set count; any other alternative leaves it 0, which yields "[]".
  std::visit([&](const auto& v) {
    using T = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<T, std::vector<int64_t>> || std::is_same_v<T, std::vector<double>> ||
                  std::is_same_v<T, std::vector<std::string>>)
      count = v.size();
  }, value.data);
  out += '[';
  for (size_t k = 0; k < count; ++k) {
    if (k) out += ", ";
    // Each element is rendered with the multi-valued flag cleared, as its single type.
    AppendSingle(out, type & ~MV_FLAG_BIT, value.data, k, codePage);
  }
  out += ']';
  return out;
}

void WriteGeneratedJson(const ContactGenerator& generator, const std::string& jsonPath) {
  // The unique_ptr closes the file on every exit, including when an exception is thrown.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(jsonPath.c_str(), "wb"), &std::fclose);
  if (!file) throw PstError(jsonPath + ": cannot create the file: " + std::strerror(errno));
  const GeneratorOptions& options = generator.Options();
  std::string out;
  auto flush = [&]() {
    if (std::fwrite(out.data(), 1, out.size(), file.get()) != out.size())
      throw PstError(jsonPath + ": cannot write: " + std::strerror(errno));
    out.clear();
  };
  // last suppresses the trailing comma after the final message, since JSON does not allow one.
  auto writeMessage = [&](const PropertyBag& bag, bool last) {
    out += "        { \"props\": {";
    bool first = true;
    for (const StoredValue& value : bag.Values()) {
      out += first ? "\n" : ",\n";
      first = false;
      out += "            ";
      AppendJsonString(out, FixtureKey(value, generator.Names()));
      out += ": ";
      out += FixtureValue(value, options.codePage);
    }
    out += last ? " } }\n" : " } },\n";
  };
  char recordKey[40];
  const RecordKey key = generator.StoreRecordKey();
  // Each call writes two hex digits and a terminator that the next call overwrites, so only the
  // final terminator remains.
  for (size_t k = 0; k < key.size(); ++k) std::snprintf(recordKey + 2 * k, 3, "%02X", key[k]);
  out += "{\n  \"displayName\": ";
  AppendJsonString(out, generator.StoreName());
  out += ",\n  \"recordKey\": \"" + std::string(recordKey) + "\",\n";
  out += std::string("  \"unicode\": ") + (options.ansi ? "false" : "true") + ",\n";
  out += "  \"codepage\": " + std::to_string(options.codePage) + ",\n";
  out += "  \"folders\": [\n    { \"id\": " + std::to_string(ContactGenerator::kContactsFolderId) +
         ", \"name\": \"Contacts\", \"class\": \"IPF.Contact\",\n      \"contents\": [\n";
  // One bag is reused for every contact and then for the user-fields message.
  PropertyBag bag;
  for (uint64_t k = 0; k < options.count; ++k) {
    generator.MakeContact(k, bag);
    // With a count of 0 no contact is written, and the contents array stays empty.
    writeMessage(bag, k + 1 == options.count);
    // Writing out the buffer once it passes 1 MiB keeps memory bounded however many contacts there
    // are.
    if (out.size() > (1 << 20)) flush();
  }
  out += "      ],\n      \"associated\": [\n";
  generator.MakeUserFieldsMessage(bag);
  writeMessage(bag, true);
  out += "      ],\n      \"folders\": [] }\n  ]\n}\n";
  flush();
  // fflush sends out data still held by stdio, so a failed write surfaces here as an exception.
  if (std::fflush(file.get()) != 0) throw PstError(jsonPath + ": cannot write: " + std::strerror(errno));
}

}  // namespace pstwriter
