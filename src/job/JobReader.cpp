/*
 * Reads an INI-style job file. DecodeJobText turns the raw bytes into UTF-16 text by their
 * byte-order mark, and Parse splits it into sections of key=value entries, with section and key
 * names folded to ASCII upper case. Typed readers such as ReadInteger and ReadBool fall back on a
 * default for missing or malformed values, except ReadColor, which throws. ParseIdList and
 * CatalogueFields turn a "|"-separated id list into contact fields, and ReadExportOptions fills
 * export options from console defaults through the table of option keys.
 */
#include "job/JobReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "contact/Catalogue.h"
#include "job/JobText.h"
#include "job/OptionTable.h"
#include "platform/Charset.h"

namespace job {
namespace {

using detail::TrimBlanks;

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  // Little-endian bytes 0x41 0x00 give u'A'; big-endian takes the first byte as the high one.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {  // an odd last byte is dropped
    auto first = static_cast<unsigned char>(bytes[i]);
    auto second = static_cast<unsigned char>(bytes[i + 1]);
    text += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
  }
  return text;
}

std::u16string DecodeJobText(std::string_view bytes) {
  // A byte-order mark picks UTF-16 little- or big-endian or UTF-8 and is dropped; text without one
  // is read in the ANSI code page.
  if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
  if (bytes.starts_with("\xEF\xBB\xBF")) return platform::Utf8ToUtf16(bytes.substr(3));
  return platform::AnsiToWide(bytes, platform::CP_ACP);
}

// Only ASCII a-z are raised, so sections and keys match without regard to case for ASCII letters
// only.
std::u16string FoldCase(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return folded;
}

// Drops one pair of matching single or double quotes around the value.
std::u16string_view Unquote(std::u16string_view value) {
  // Only a matching pair goes: "'a'" gives "a", while "'a\"" stays.
  if (value.size() >= 2 && (value.front() == u'\'' || value.front() == u'"') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

std::u16string EntryValue(std::u16string_view rawValue) {
  // Blanks are trimmed before unquoting, so blanks inside quotes survive; the result is then cut
  // to kMaxValueLength.
  return std::u16string(platform::CutUtf16(Unquote(TrimBlanks(rawValue)), kMaxValueLength));
}

int DigitValue(char16_t c, unsigned base) {
  int digit = -1;
  if (c >= u'0' && c <= u'9') digit = c - u'0';
  else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
  else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
  // Letters past the base fail, e.g. 'a' in base 10 is 10 and gives -1.
  return digit < static_cast<int>(base) ? digit : -1;
}

// Skips a hexadecimal prefix at text[i]; returns the base of the digits that follow.
unsigned ReadBasePrefix(std::u16string_view text, size_t& i) {
  // "$1F", "x1F" and "0x1F" all read as hexadecimal; a lone "0" stays decimal.
  if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    ++i;
    return 16;
  }
  if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    i += 2;
    return 16;
  }
  return 10;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::u16string PathText(const std::filesystem::path& file) {
  return platform::AnsiToWide(file.string(), platform::CP_ACP);
}

[[noreturn]] void ThrowOpenError(const std::filesystem::path& file, int error) {
  throw EFOpenError(u"Cannot open file \"" + PathText(file) + u"\". " +
                    platform::AnsiToWide(std::strerror(error), platform::CP_ACP));
}

}  // namespace

// E.g. index 3 names section "SELECTION_3".
std::u16string SelectionSectionName(int32_t index) { return u"SELECTION_" + detail::Decimal(index); }

JobReader JobReader::Open(const std::filesystem::path& file) {
  std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(file.c_str(), "rb"));
  if (!stream) ThrowOpenError(file, errno);
  std::string bytes;
  char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, stream.get())) > 0) bytes.append(buffer, count);
  if (std::ferror(stream.get())) ThrowOpenError(file, errno != 0 ? errno : EIO);
  return Parse(bytes);
}

JobReader JobReader::Parse(std::string_view bytes) {
  const std::u16string text = DecodeJobText(bytes);
  const std::u16string_view view = text;
  JobReader reader;
  Entries* section = nullptr;  // entries before the first section header belong nowhere
  size_t start = 0;
  while (start < view.size()) {
    // CR and LF each end a line, so CRLF yields an empty line between them, which is skipped as
    // neither header nor entry.
    size_t end = view.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = view.size();
    const std::u16string_view line = TrimBlanks(view.substr(start, end - start));
    start = end + 1;

    if (line.starts_with(u'[')) {
      const size_t close = line.find(u']');
      // A header without "]" clears the section, so entries up to the next good header are
      // dropped; a repeated header reopens the same section.
      section = close == std::u16string_view::npos
                    ? nullptr
                    : &reader.FSections[FoldCase(TrimBlanks(line.substr(1, close - 1)))];
      continue;
    }
    const size_t equals = line.find(u'=');
    if (section == nullptr || equals == std::u16string_view::npos) continue;
    const std::u16string_view key = TrimBlanks(line.substr(0, equals));
    // try_emplace keeps the first value of a duplicate key; lines without "=" or with an empty key
    // are ignored.
    if (!key.empty()) section->try_emplace(FoldCase(key), EntryValue(line.substr(equals + 1)));
  }
  return reader;
}

std::optional<std::u16string_view> JobReader::Find(std::u16string_view section, std::u16string_view key) const {
  const auto entries = FSections.find(FoldCase(section));
  if (entries == FSections.end()) return std::nullopt;
  const auto entry = entries->second.find(FoldCase(key));
  if (entry == entries->second.end()) return std::nullopt;
  return entry->second;
}

bool JobReader::SectionExists(std::u16string_view section) const {
  return FSections.contains(FoldCase(section));
}

bool JobReader::ValueExists(std::u16string_view section, std::u16string_view key) const {
  return Find(section, key).has_value();
}

std::u16string JobReader::ReadString(std::u16string_view section, std::u16string_view key,
                                     std::u16string_view def) const {
  return std::u16string(Find(section, key).value_or(def));
}

int32_t JobReader::ReadInteger(std::u16string_view section, std::u16string_view key, int32_t def) const {
  const auto value = Find(section, key);
  // A value that is not an integer falls back on def, as a missing one does.
  return value ? ParseInteger(*value).value_or(def) : def;
}

bool JobReader::ReadBool(std::u16string_view section, std::u16string_view key, bool def) const {
  // Any nonzero integer is true; text such as "yes" is no integer and gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

int32_t JobReader::ReadColor(std::u16string_view section, std::u16string_view key, int32_t def) const {
  const auto value = Find(section, key);
  if (!value) return def;
  // Unlike ReadInteger, a present but malformed colour throws EConvertError.
  const auto colour = ParseInteger(*value);
  if (!colour) throw EConvertError(u"'" + std::u16string(*value) + u"' is not a valid integer value");
  return *colour;
}

std::optional<int32_t> ParseInteger(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && detail::IsBlank(text[i])) ++i;
  bool negative = false;
  // The sign comes before the base prefix, so "-$10" gives -16.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  const unsigned base = ReadBasePrefix(text, i);
  // Empty text, or a sign or prefix with no digits, gives nothing; blanks after the digits are not
  // skipped and fail as digits.
  if (i == text.size()) return std::nullopt;

  // Hexadecimal is a 32-bit pattern; decimal must fit the signed range.
  const uint64_t limit = base == 16 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + static_cast<unsigned>(digit);
    if (magnitude > limit) return std::nullopt;
  }
  const uint32_t bits = static_cast<uint32_t>(magnitude);
  // Negation happens on unsigned bits: "$FFFFFFFF" gives -1 and "-2147483648" gives the lowest
  // int32 without signed overflow.
  return static_cast<int32_t>(negative ? 0u - bits : bits);
}

std::vector<int32_t> ParseIdList(std::u16string_view text) {
  std::vector<int32_t> ids;
  const std::u16string_view list = detail::TrimBlanksAndControls(text);
  if (list.empty()) return ids;
  for (size_t start = 0;;) {
    const size_t bar = list.find(u'|', start);
    // When no "|" remains, substr with npos takes the rest of the list as the last item.
    const std::u16string_view item = list.substr(start, bar == std::u16string_view::npos ? bar : bar - start);
    const int32_t id = ParseInteger(item).value_or(-1);
    // The list stops at the first empty, malformed or negative item: "3|5|x|7" gives {3, 5}.
    if (id < 0) break;
    ids.push_back(id);
    if (bar == std::u16string_view::npos) break;
    start = bar + 1;
  }
  return ids;
}

contact::FieldList CatalogueFields(const std::vector<int32_t>& ids) {
  contact::FieldList fields;
  for (int32_t id : ids) {
    const contact::PContactItem item = contact::FindContactItem(id);
    // Unknown ids and heading items are skipped; order and duplicates are kept.
    if (item != nullptr && !contact::IsHeading(*item)) fields.push_back(item);
  }
  return fields;
}

exporting::ExportOptions ReadExportOptions(const JobReader& reader, std::u16string_view section) {
  using detail::OptionKind;
  // Each key present in the section overrides its field; absent keys keep the console default.
  exporting::ExportOptions options = exporting::ExportOptions::ConsoleDefaults();
  options.ExportType = reader.ReadInteger(section, kExportIdKey, options.ExportType);
  options.ExportFileName = reader.ReadString(section, kExportFileKey, options.ExportFileName);
  options.ExcelTableName = reader.ReadString(section, kExportTableKey, options.ExcelTableName);
  for (const detail::OptionKey& option : detail::SelectionOptionKeys()) {
    switch (option.Kind) {
      case OptionKind::Text:
      case OptionKind::OneCharacter:
        // One-character options are read as plain strings; no length check happens here.
        options.*option.Text = reader.ReadString(section, option.Key, options.*option.Text);
        break;
      case OptionKind::Integer:
        options.*option.Number = reader.ReadInteger(section, option.Key, options.*option.Number);
        break;
      case OptionKind::Colour:
        // A malformed colour aborts the whole read with EConvertError.
        options.*option.Number = reader.ReadColor(section, option.Key, options.*option.Number);
        break;
      case OptionKind::Boolean:
        options.*option.Flag = reader.ReadBool(section, option.Key, options.*option.Flag);
        break;
    }
  }
  return options;
}

}  // namespace job
