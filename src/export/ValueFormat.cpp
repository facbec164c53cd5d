/*
 * Turns field values into text for every writer. ApplyBooleanTexts stores the run's boolean texts
 * and number pictures in one process-wide RunTexts, which FormatValue reads for every later value,
 * so a writer calls it before formatting. FormatValue chooses a form from the variant's type and
 * the ValueStyle, JoinValues applies it to each array element, and number and date-time pictures
 * are parsed once and kept in a small cache keyed by their text.
 */
#include "export/ValueFormat.h"

#include <charconv>
#include <optional>
#include <vector>

#include "platform/Locale.h"
#include "platform/Picture.h"

namespace exporting {
namespace {

using mapi::Variant;

// These defaults hold until ApplyBooleanTexts runs.
struct RunTexts {
  std::u16string trueText = u"True";
  std::u16string falseText = u"False";
  std::u16string floatFormat{kDefaultNumberPicture};
  std::u16string currencyFormat{kDefaultNumberPicture};
};

// A function-local static, built on first use.
RunTexts& Run() {
  static RunTexts texts;
  return texts;
}

// Literal numbers do not depend on the user's locale.
const platform::LocaleFormats& LiteralLocale() {
  static const platform::LocaleFormats invariant;  // "." and ","
  return invariant;
}

// Parsed pictures by their text.  A run formats all its values with the same
// few pictures, so each is parsed once per run instead of once per value.
template <typename Picture>
const Picture& ParsedPicture(std::u16string_view text) {
  struct Entry {
    std::u16string text;
    Picture picture;
  };
  // There is one cache per Picture type, searched linearly; at 16 entries it is emptied before
  // adding, so it never grows past that.
  static std::vector<Entry> cache;
  for (const Entry& entry : cache)
    if (entry.text == text) return entry.picture;
  if (cache.size() >= 16) cache.clear();
  cache.push_back({std::u16string(text), Picture(text)});
  return cache.back().picture;
}

std::u16string IntegerText(int64_t value) {
  // 24 chars hold the longest int64 text, "-9223372036854775808" (20 chars).
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::u16string(buffer, end);
}

std::u16string ByteText(int64_t value) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  // The low 8 bits become two upper-case hex digits: 10 gives "0A", 255 gives "FF".
  return {kHex[(value >> 4) & 0xF], kHex[value & 0xF]};
}

std::u16string NumberText(const platform::DecimalNumber& number, std::u16string_view displayPicture,
                          std::u16string_view literalPicture, ValueStyle style) {
  // Display uses the user's picture with the current locale; both literal styles use the fixed
  // picture with the invariant separators.
  if (style == ValueStyle::Display) return ParsedPicture<platform::NumberPicture>(displayPicture).Format(number);
  return ParsedPicture<platform::NumberPicture>(literalPicture).Format(number, LiteralLocale());
}

std::u16string DateTimeText(double value, std::u16string_view picture, ValueStyle style) {
  if (value < 1.0) return {};  // before 1899-12-31: no date
  std::u16string text = ParsedPicture<platform::DateTimePicture>(picture).Format(value);
  // Only Literal wraps the text: t becomes 't' with any apostrophe doubled; Display and
  // LiteralBareDates keep it bare, and empty text gets no apostrophes.
  if (style != ValueStyle::Literal || text.empty()) return text;
  return QuoteText(text, u"'");
}

}  // namespace

void ApplyBooleanTexts(const ExportOptions& options) {
  RunTexts& run = Run();
  run.trueText = TrimText(options.BooleanTrue);
  // A value that is blank after trimming falls back to the default text.
  if (run.trueText.empty()) run.trueText = u"True";
  run.falseText = TrimText(options.BooleanFalse);
  if (run.falseText.empty()) run.falseText = u"False";
  // The pictures are copied as given, with no trimming and no fallback.
  run.floatFormat = options.FloatFormat;
  run.currencyFormat = options.CurrencyFormat;
}

const std::u16string& TrueText() { return Run().trueText; }
const std::u16string& FalseText() { return Run().falseText; }

std::u16string DefaultDateTimeFormat() {
  const platform::LocaleFormats& locale = platform::CurrentLocaleFormats();
  return locale.ShortDateFormat + u" " + locale.LongTimeFormat;
}

std::u16string LocaleCurrencyFormat() {
  const platform::LocaleFormats& locale = platform::CurrentLocaleFormats();
  std::u16string symbol = locale.CurrencyString;
  // Example: "kr." holds ".", so it becomes "kr." in double quotes, and case 3 gives #,###,##0.00
  // followed by a blank and the quoted symbol.
  if (symbol.find_first_of(u"0#.,;'\"") != std::u16string::npos) symbol = u'"' + symbol + u'"';
  const std::u16string number(kDefaultNumberPicture);
  switch (locale.CurrencyFormat) {
    case 1: return number + symbol;
    case 2: return symbol + u" " + number;
    case 3: return number + u" " + symbol;
    // 0 and any other value put the symbol straight before the number: "$" gives "$#,###,##0.00".
    default: return symbol + number;
  }
}

void ApplyDefaultDateTimeFormat(ExportOptions& options) {
  if (TrimText(options.WideDateTimeFormat).empty()) options.WideDateTimeFormat = DefaultDateTimeFormat();
}

std::u16string FormatValue(const Variant& value, std::u16string_view dateTimePicture, ValueStyle style) {
  // A nested array is joined with a fixed "|", whatever separator the caller uses.
  if (value.IsArray()) return JoinValues(value, u"|", dateTimePicture, style);
  const bool display = style == ValueStyle::Display;
  switch (value.Type()) {
    case mapi::VT_I2:
    case mapi::VT_I4:
    case mapi::VT_I8:
      return IntegerText(value.Integer());
    case mapi::VT_UI1:
      return ByteText(value.Integer());
    case mapi::VT_R8:
      return NumberText(platform::DecimalNumber::FromDouble(value.Real()), Run().floatFormat,
                        kLiteralFloatPicture, style);
    case mapi::VT_CY:
      // The currency integer carries 4 decimal places: 123456 becomes 12.3456 before the picture
      // is applied.
      return NumberText(platform::DecimalNumber::FromScaled(value.Integer(), 4), Run().currencyFormat,
                        kLiteralCurrencyPicture, style);
    case mapi::VT_DATE:
      return DateTimeText(value.Real(), dateTimePicture, style);
    case mapi::VT_BSTR:
      return value.TextValue();
    case mapi::VT_BOOL:
      if (display) return value.BoolValue() ? TrueText() : FalseText();
      // Both literal styles write booleans as -1 and 0.
      return value.BoolValue() ? u"-1" : u"0";
    case mapi::VT_R4:
      // The general form; literal styles keep "." so that SQL stays valid.
      return platform::FloatToText(platform::DecimalNumber::FromSingle(static_cast<float>(value.Real())),
                                   display ? platform::CurrentLocaleFormats().DecimalSeparator : u".");
    default:
      // Any other type gives empty text.
      return {};
  }
}

std::u16string JoinValues(const Variant& array, std::u16string_view separator,
                          std::u16string_view dateTimePicture, ValueStyle style) {
  const std::vector<Variant>& elements = array.Elements();
  std::u16string out;
  for (size_t i = 0; i < elements.size(); ++i) {
    out += FormatValue(elements[i], dateTimePicture, style);
    const bool isByte = elements[i].Type() == mapi::VT_UI1;
    // No separator follows a byte element: bytes 10 and 255 give "0AFF".
    if (i + 1 < elements.size() && !isByte) out += separator;
  }
  return out;
}

std::u16string QuoteText(std::u16string_view text, std::u16string_view quote) {
  if (quote.empty()) return std::u16string(text);
  std::u16string out(quote);
  size_t from = 0;
  // Each quote found is appended with the text before it and then appended again; the search
  // resumes after it, so the copy just added is never found again. Example: a'b with quote ' gives
  // 'a''b'.
  for (size_t at = text.find(quote); at != std::u16string_view::npos; at = text.find(quote, from)) {
    out.append(text.substr(from, at + quote.size() - from));
    out.append(quote);
    from = at + quote.size();
  }
  out.append(text.substr(from));
  out.append(quote);
  return out;
}

std::u16string TrimText(std::u16string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  return std::u16string(text.substr(first, last - first));
}

}  // namespace exporting
