/*
 * Formats date-time values (days since 1899-12-30, with the time of day as fraction) and numbers
 * in the programs' picture language. DecodeDateTime splits a value into calendar parts through
 * CivilDate. DateTimePicture parses a picture once into tokens and can then write any number of
 * values, taking names, separators and nested locale pictures from a LocaleFormats. Numbers pass
 * through DecimalNumber, a digit string with a sign and a point position. NumberPicture writes it
 * through up to three ';'-separated sections (general, negative, zero), or in FloatToText's
 * general form when the picture is empty. The FormatDateTime and FormatFloat functions parse and
 * format in one call.
 */
#include "platform/Picture.h"

#include "platform/CivilDate.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <string_view>
#include <vector>

namespace platform {
namespace {

constexpr int64_t kMSecsPerDay = 86400000;
// The number of days from 1899-12-30 to 1970-01-01, the offset between date-time days and
// CivilDate's day count.
constexpr int64_t kDaysFrom1899To1970 = 25569;
constexpr double kMinDateTime = -657434.0;  // 0100-01-01

// Writes |value| padded with zeros to minDigits, with the sign in front: -5 with 2 digits gives
// "-05".
void AppendNumber(std::u16string& out, int64_t value, int minDigits) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -value : value);
  (void)ec;
  if (value < 0) out += u'-';
  for (int n = static_cast<int>(end - buffer); n < minDigits; ++n) out += u'0';
  for (const char* p = buffer; p != end; ++p) out += static_cast<char16_t>(*p);
}

// Converts ASCII letters only; every other unit is returned as it is.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Needs at <= text.size(); the comparison ignores case for ASCII letters.
bool StartsWithNoCase(std::u16string_view text, size_t at, std::u16string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Upper(text[at + i]) != Upper(prefix[i])) return false;
  return true;
}

// The text between a quote at `at` and its closing quote (or the end); `at`
// moves past the closing quote.
std::u16string_view QuotedText(std::u16string_view picture, size_t& at) {
  const char16_t quote = picture[at];
  const size_t start = at + 1;
  size_t end = picture.find(quote, start);
  if (end == std::u16string_view::npos) end = picture.size();
  at = end == picture.size() ? end : end + 1;
  return picture.substr(start, end - start);
}

}  // namespace

// ---------------------------------------------------------------------------
// Date-time values

std::optional<DateTimeParts> DecodeDateTime(double value) {
  if (!std::isfinite(value) || value < kMinDateTime || value >= kMaxDateTime) return std::nullopt;
  // Like the platform: round to the millisecond first, then split; the time of
  // a value before 1899-12-30 is its fraction's absolute value.
  const int64_t msecs = std::llround(value * static_cast<double>(kMSecsPerDay));
  const int64_t days = msecs / kMSecsPerDay;
  int64_t time = msecs % kMSecsPerDay;
  if (time < 0) time = -time;
  // Rounding can carry a value just below kMaxDateTime into a day that is out of range.
  if (days >= static_cast<int64_t>(kMaxDateTime)) return std::nullopt;
  DateTimeParts parts{};
  const CivilDate date = CivilFromDays(days - kDaysFrom1899To1970);
  parts.Year = static_cast<int>(date.year);
  parts.Month = static_cast<int>(date.month);
  parts.Day = static_cast<int>(date.day);
  parts.Hour = static_cast<int>(time / 3600000);
  parts.Minute = static_cast<int>(time / 60000 % 60);
  parts.Second = static_cast<int>(time / 1000 % 60);
  parts.MilliSecond = static_cast<int>(time % 1000);
  // 0 is Sunday, as in the locale's day names: day 0 gives 6, day 1 gives 0 and day -1 gives 5.
  // The + 7 keeps the negative remainder of C++ division from going below zero.
  parts.DayOfWeek = static_cast<int>(((days % 7) + 7 + 6) % 7);  // 1899-12-30 was a Saturday
  return parts;
}

// The inverse of DecodeDateTime: before 1899-12-30 the time is subtracted, so 1899-12-29 06:00
// gives -1 - 0.25 = -1.25. The parts are not range-checked.
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                      int milliSecond) {
  const double days =
      static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                          kDaysFrom1899To1970);
  const double time =
      ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + milliSecond) / static_cast<double>(kMSecsPerDay);
  return days < 0 ? days - time : days + time;
}

// Gives the wall-clock time of the current zone, to the millisecond.
double NowAsDateTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
}

// The kinds of token that a date-time picture is parsed into.
enum class DateField {
  Literal, Year2, Year4, Month, Month2, MonthShort, MonthLong, Day, Day2, DayShort, DayLong,
  Hour, Hour2, Minute, Minute2, Second, Second2, MilliSecond, MilliSecond3,
  AmPmText,       // text1 before noon, text2 after (from the picture itself)
  AmPmLocale,     // the locale's AM / PM strings
  DateSeparator, TimeSeparator,
  ShortDate, ShortTime, LongTime, DateAndTime,  // locale pictures
};

// A Literal token holds its text in text1. For AmPmText, text1 is written before noon and text2
// from noon on; other fields use neither.
struct DateToken {
  DateField field;
  std::u16string text1, text2;
};

struct DateTimePicture::Tokens {
  std::vector<DateToken> list;
  bool twelveHour = false;  // an am/pm marker makes h and hh 12-hour
};

namespace {

// The field of a run of `count` letters `letter` (upper case).
DateField LetterField(char16_t letter, size_t count, bool afterHour) {
  switch (letter) {
    case u'Y': return count <= 2 ? DateField::Year2 : DateField::Year4;
    case u'M':
      if (afterHour) return count == 1 ? DateField::Minute : DateField::Minute2;
      return count == 1 ? DateField::Month : count == 2 ? DateField::Month2
             : count == 3 ? DateField::MonthShort : DateField::MonthLong;
    case u'D':
      return count == 1 ? DateField::Day : count == 2 ? DateField::Day2 : count == 3 ? DateField::DayShort
             : count == 4 ? DateField::DayLong : DateField::ShortDate;
    case u'H': return count == 1 ? DateField::Hour : DateField::Hour2;
    case u'N': return count == 1 ? DateField::Minute : DateField::Minute2;
    case u'S': return count == 1 ? DateField::Second : DateField::Second2;
    case u'Z': return count == 1 ? DateField::MilliSecond : DateField::MilliSecond3;
    case u'T': return count == 1 ? DateField::ShortTime : DateField::LongTime;
    case u'C': return DateField::DateAndTime;
    default: return DateField::Literal;
  }
}

// am/pm, a/p (text from the picture) or ampm (the locale's) at `at`.
bool ParseAmPm(std::u16string_view picture, size_t& at, DateToken& token) {
  if (StartsWithNoCase(picture, at, u"am/pm")) {
    token = {DateField::AmPmText, std::u16string(picture.substr(at, 2)),
             std::u16string(picture.substr(at + 3, 2))};
    at += 5;
  } else if (StartsWithNoCase(picture, at, u"a/p")) {
    token = {DateField::AmPmText, std::u16string(1, picture[at]), std::u16string(1, picture[at + 2])};
    at += 3;
  } else if (StartsWithNoCase(picture, at, u"ampm")) {
    token = {DateField::AmPmLocale, {}, {}};
    at += 4;
  } else {
    return false;
  }
  return true;
}

// Joins text to a literal token just before it, so a run of literal characters becomes a single
// token.
void AddLiteral(std::vector<DateToken>& list, std::u16string_view text) {
  if (text.empty()) return;
  if (!list.empty() && list.back().field == DateField::Literal) list.back().text1 += text;
  else list.push_back({DateField::Literal, std::u16string(text), {}});
}

}  // namespace

namespace {

DateTimePicture::Tokens ParseDateTimePicture(std::u16string_view picture) {
  DateTimePicture::Tokens tokens;
  std::vector<DateToken>& list = tokens.list;
  char16_t lastLetter = 0;  // an m after an h (no other letter between) means minutes
  size_t at = 0;
  while (at < picture.size()) {
    const char16_t c = picture[at];
    if (c == u'"' || c == u'\'') {
      AddLiteral(list, QuotedText(picture, at));
      continue;
    }
    // '/' and ':' always become the locale's separators; to be printed as they are, they must be
    // quoted.
    if (c == u'/' || c == u':') {
      list.push_back({c == u'/' ? DateField::DateSeparator : DateField::TimeSeparator, {}, {}});
      ++at;
      continue;
    }
    const char16_t letter = Upper(c);
    DateToken amPm;
    // Any am/pm form makes every h in the picture 12-hour, including hours that come before the
    // marker.
    if (letter == u'A' && ParseAmPm(picture, at, amPm)) {
      tokens.twelveHour = true;
      list.push_back(std::move(amPm));
      lastLetter = u'A';
      continue;
    }
    size_t count = 1;
    while (at + count < picture.size() && Upper(picture[at + count]) == letter) ++count;
    // Only the letter just before counts: in "hh:mm" the m are minutes, since ':' is not a letter,
    // but in "hh:ss:mm" they are a month.
    const DateField field = LetterField(letter, count, lastLetter == u'H');
    // Unknown letters such as x also count as the last letter, so "hxm" writes a month.
    if (letter >= u'A' && letter <= u'Z') lastLetter = letter;
    if (field == DateField::Literal) {
      // An unrecognised letter is written as one literal character; the rest of its run follows on
      // the next passes.
      AddLiteral(list, picture.substr(at, 1));
      ++at;
      continue;
    }
    list.push_back({field, {}, {}});
    at += count;
  }
  return tokens;
}

void AppendDateTime(std::u16string& out, const DateTimePicture::Tokens& tokens, const DateTimeParts& t,
                    const LocaleFormats& locale, int depth);

// A locale picture inside another (ddddd, t, tt, c); nested at most twice so
// that a locale picture that names itself cannot recurse for ever.
void AppendLocalePicture(std::u16string& out, std::u16string_view picture, const DateTimeParts& t,
                         const LocaleFormats& locale, int depth) {
  // The locale picture is parsed anew on each use and keeps its own 12-hour setting.
  if (depth < 2) AppendDateTime(out, ParseDateTimePicture(picture), t, locale, depth + 1);
}

// Hours 0 and 12 become 12, and 13 becomes 1; without a marker the hour stays 0 to 23.
int ClockHour(int hour, bool twelveHour) {
  if (!twelveHour) return hour;
  return hour % 12 == 0 ? 12 : hour % 12;
}

void AppendDateTime(std::u16string& out, const DateTimePicture::Tokens& tokens, const DateTimeParts& t,
                    const LocaleFormats& locale, int depth) {
  const int hour = ClockHour(t.Hour, tokens.twelveHour);
  const bool afternoon = t.Hour >= 12;
  for (const DateToken& token : tokens.list) {
    switch (token.field) {
      case DateField::Literal: out += token.text1; break;
      // 2024 gives "24"; Year4 pads the year 100 to "0100".
      case DateField::Year2: AppendNumber(out, t.Year % 100, 2); break;
      case DateField::Year4: AppendNumber(out, t.Year, 4); break;
      case DateField::Month: AppendNumber(out, t.Month, 1); break;
      case DateField::Month2: AppendNumber(out, t.Month, 2); break;
      // Month names are indexed from 0, and day names by DayOfWeek with Sunday first.
      case DateField::MonthShort: out += locale.ShortMonthNames[t.Month - 1]; break;
      case DateField::MonthLong: out += locale.LongMonthNames[t.Month - 1]; break;
      case DateField::Day: AppendNumber(out, t.Day, 1); break;
      case DateField::Day2: AppendNumber(out, t.Day, 2); break;
      case DateField::DayShort: out += locale.ShortDayNames[t.DayOfWeek]; break;
      case DateField::DayLong: out += locale.LongDayNames[t.DayOfWeek]; break;
      case DateField::Hour: AppendNumber(out, hour, 1); break;
      case DateField::Hour2: AppendNumber(out, hour, 2); break;
      case DateField::Minute: AppendNumber(out, t.Minute, 1); break;
      case DateField::Minute2: AppendNumber(out, t.Minute, 2); break;
      case DateField::Second: AppendNumber(out, t.Second, 1); break;
      case DateField::Second2: AppendNumber(out, t.Second, 2); break;
      case DateField::MilliSecond: AppendNumber(out, t.MilliSecond, 1); break;
      case DateField::MilliSecond3: AppendNumber(out, t.MilliSecond, 3); break;
      case DateField::AmPmText: out += afternoon ? token.text2 : token.text1; break;
      case DateField::AmPmLocale: out += afternoon ? locale.TimePMString : locale.TimeAMString; break;
      case DateField::DateSeparator: out += locale.DateSeparator; break;
      case DateField::TimeSeparator: out += locale.TimeSeparator; break;
      case DateField::ShortDate: AppendLocalePicture(out, locale.ShortDateFormat, t, locale, depth); break;
      case DateField::ShortTime: AppendLocalePicture(out, locale.ShortTimeFormat, t, locale, depth); break;
      case DateField::LongTime: AppendLocalePicture(out, locale.LongTimeFormat, t, locale, depth); break;
      case DateField::DateAndTime:
        AppendLocalePicture(out, locale.ShortDateFormat, t, locale, depth);
        // The time is added only when it is not exactly midnight, so a whole day prints as its
        // date alone.
        if (t.Hour != 0 || t.Minute != 0 || t.Second != 0 || t.MilliSecond != 0) {
          out += u' ';
          AppendLocalePicture(out, locale.LongTimeFormat, t, locale, depth);
        }
        break;
    }
  }
}

}  // namespace

// The picture is parsed once here; Format can then be called for any number of values.
DateTimePicture::DateTimePicture(std::u16string_view picture)
    : FTokens(std::make_unique<Tokens>(ParseDateTimePicture(picture))) {}

DateTimePicture::~DateTimePicture() = default;
DateTimePicture::DateTimePicture(DateTimePicture&&) noexcept = default;
DateTimePicture& DateTimePicture::operator=(DateTimePicture&&) noexcept = default;

std::u16string DateTimePicture::Format(double value, const LocaleFormats& locale) const {
  const std::optional<DateTimeParts> parts = DecodeDateTime(value);
  // Values that are out of range or not finite format as an empty string.
  if (!parts) return {};
  std::u16string out;
  AppendDateTime(out, *FTokens, *parts, locale, 0);
  return out;
}

std::u16string FormatDateTime(std::u16string_view picture, double value, const LocaleFormats& locale) {
  return DateTimePicture(picture).Format(value, locale);
}

// ---------------------------------------------------------------------------
// Numbers

namespace {

// For "-1.25e+02" this gives Negative, Digits "125" and PointPosition 3, that is 125; "1e+03"
// gives "1" and 4. Zero trims down to no digits and becomes the default number.
DecimalNumber FromShortestText(const char* begin, const char* end) {
  // `begin..end` is std::to_chars scientific output: [-]d[.ddd]e±xx
  DecimalNumber number;
  const char* p = begin;
  if (p != end && *p == '-') {
    number.Negative = true;
    ++p;
  }
  int exponent = 0;
  for (; p != end && *p != 'e'; ++p)
    if (*p != '.') number.Digits += *p;
  // from_chars accepts no '+', so it is skipped.
  if (p != end) std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  number.PointPosition = exponent + 1;
  while (!number.Digits.empty() && number.Digits.back() == '0') number.Digits.pop_back();
  if (number.Digits.empty()) number = DecimalNumber{};
  return number;
}

template <typename Float>
DecimalNumber FromFloat(Float value) {
  if (!std::isfinite(value)) return {};
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;
  return FromShortestText(buffer, end);
}

// The digits of |number| rounded half away from zero to `decimals` places:
// integer digits without leading zeros, and exactly `decimals` fraction digits.
void RoundDigits(const DecimalNumber& number, int decimals, std::string& integer, std::string& fraction) {
  const std::string& digits = number.Digits;
  const int point = number.PointPosition;
  const int keep = point + decimals;  // digits kept, counted from the first one
  std::string kept;
  int keptPoint = point;
  // keep 0 still rounds: 0.005 with 2 decimals (Digits "5", point -2) carries to "1" with point
  // -1, giving fraction "01".
  if (keep >= 0) {
    kept = digits.substr(0, std::min<size_t>(digits.size(), static_cast<size_t>(keep)));
    const bool roundUp = static_cast<size_t>(keep) < digits.size() && digits[static_cast<size_t>(keep)] >= '5';
    // Pads with zeros when there are fewer digits than places.
    kept.resize(static_cast<size_t>(keep), '0');
    if (roundUp) {
      int i = keep - 1;
      while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
      if (i >= 0) {
        ++kept[static_cast<size_t>(i)];
      } else {
        kept.insert(kept.begin(), '1');
        ++keptPoint;
      }
    }
  } else {
    kept.clear();  // rounds to zero
    keptPoint = -decimals;
  }
  // kept holds keptPoint integer digits (when positive) followed by the fraction.
  if (keptPoint > 0) {
    integer = kept.substr(0, static_cast<size_t>(keptPoint));
    fraction = kept.substr(static_cast<size_t>(keptPoint));
  } else {
    integer.clear();
    fraction = std::string(static_cast<size_t>(-keptPoint), '0') + kept;
  }
  fraction.resize(static_cast<size_t>(decimals), '0');
  const size_t firstSignificant = integer.find_first_not_of('0');
  // A zero integer part ends up empty; FormatSection adds the required zeros.
  integer.erase(0, firstSignificant == std::string::npos ? integer.size() : firstSignificant);
}

// One element of a section: either a digit placeholder or literal text written as it is.
struct NumberItem {
  bool isDigit;        // a placeholder, else literal text
  bool required;       // "0" rather than "#"
  std::u16string text;
};

}  // namespace

struct NumberSection {
  std::vector<NumberItem> integerItems, fractionItems;
  int integerPlaceholders = 0;
  int minimumIntegerDigits = 0;   // placeholders from the first "0" on
  int fractionPlaceholders = 0;
  int minimumFractionDigits = 0;  // placeholders up to the last "0"
  bool grouping = false;
  bool hasPoint = false;
};

struct NumberPicture::Sections {
  std::vector<NumberSection> list;  // empty: the general form
};

namespace {

// Example "#,##0.00": four integer placeholders with one required, two required fraction places,
// and grouping on. Only the first '.' starts the fraction. A ',' before it turns grouping on and
// is dropped, while a ',' after it is literal. Every other character, '%' included, is literal
// text and does not change the value.
NumberSection ParseSection(std::u16string_view text) {
  NumberSection section;
  size_t at = 0;
  while (at < text.size()) {
    const char16_t c = text[at];
    std::vector<NumberItem>& items = section.hasPoint ? section.fractionItems : section.integerItems;
    if (c == u'"' || c == u'\'') {
      items.push_back({false, false, std::u16string(QuotedText(text, at))});
      continue;
    }
    ++at;
    if (c == u'0' || c == u'#') {
      items.push_back({true, c == u'0', {}});
    } else if (c == u'.' && !section.hasPoint) {
      section.hasPoint = true;
    } else if (c == u',' && !section.hasPoint) {
      section.grouping = true;
    } else {
      items.push_back({false, false, std::u16string(1, c)});
    }
  }
  int firstRequired = -1;
  for (const NumberItem& item : section.integerItems) {
    if (!item.isDigit) continue;
    if (item.required && firstRequired < 0) firstRequired = section.integerPlaceholders;
    ++section.integerPlaceholders;
  }
  // Required digits count from the first '0' to the units, so "#0#" requires 2.
  if (firstRequired >= 0) section.minimumIntegerDigits = section.integerPlaceholders - firstRequired;
  for (const NumberItem& item : section.fractionItems) {
    if (!item.isDigit) continue;
    ++section.fractionPlaceholders;
    // The last '0' sets the minimum, so "0#0" requires all three fraction digits.
    if (item.required) section.minimumFractionDigits = section.fractionPlaceholders;
  }
  return section;
}

// Splits at each ';' outside quotes into at most three sections; the third keeps the rest, so
// "a;b;c;d" gives "a", "b" and "c;d".
std::vector<std::u16string_view> SplitSections(std::u16string_view picture) {
  std::vector<std::u16string_view> sections;
  size_t start = 0;
  char16_t quote = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    const char16_t c = picture[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u';' && sections.size() < 2) {
      sections.push_back(picture.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(picture.substr(start));
  return sections;
}

// Writes the integer digits into the placeholders, right-aligned; digits beyond
// the placeholders go where the first placeholder (or the point) is.
void AppendIntegerPart(std::u16string& out, const NumberSection& section, const std::string& digits,
                       const LocaleFormats& locale) {
  // For digits "12345" and "#,##0", the first placeholder writes the overflow digit 1 first, then
  // 2 followed by a separator (position 3), then 345, giving "12,345". Placeholders beyond the
  // digits write nothing. With no placeholders, every digit is written at the end.
  const int count = static_cast<int>(digits.size());
  auto appendDigit = [&](int position) {  // position counted from the right, 0 = units
    out += static_cast<char16_t>(digits[static_cast<size_t>(count - 1 - position)]);
    if (section.grouping && position > 0 && position % 3 == 0) out += locale.ThousandSeparator;
  };
  int position = section.integerPlaceholders - 1;
  bool overflowWritten = false;
  auto writeOverflow = [&] {
    if (overflowWritten) return;
    overflowWritten = true;
    for (int p = count - 1; p > position; --p) appendDigit(p);
  };
  for (const NumberItem& item : section.integerItems) {
    if (!item.isDigit) {
      out += item.text;
      continue;
    }
    writeOverflow();
    if (position < count) appendDigit(position);
    --position;
  }
  writeOverflow();
}

std::u16string FormatSection(const NumberSection& section, const DecimalNumber& number, bool withSign,
                             const LocaleFormats& locale) {
  std::string integer, fraction;
  RoundDigits(number, section.fractionPlaceholders, integer, fraction);
  // Zero is judged after rounding, so -0.001 with "0.00" prints "0.00" without a sign.
  const bool isZero = integer.empty() && fraction.find_first_not_of('0') == std::string::npos;
  if (integer.size() < static_cast<size_t>(section.minimumIntegerDigits))
    integer.insert(0, static_cast<size_t>(section.minimumIntegerDigits) - integer.size(), '0');
  // Optional trailing zeros are dropped: 0.5 with "#.##" gives ".5".
  while (fraction.size() > static_cast<size_t>(section.minimumFractionDigits) && fraction.back() == '0')
    fraction.pop_back();

  std::u16string out;
  // Only the first section writes a minus; the negative and zero sections carry their own signs as
  // literal text, so -5 with "0;(0)" gives "(5)".
  if (withSign && number.Negative && !isZero) out += u'-';
  AppendIntegerPart(out, section, integer, locale);
  // The separator appears only when fraction digits remain, so 3 with "0.##" gives "3".
  if (!fraction.empty()) out += locale.DecimalSeparator;
  size_t next = 0;
  for (const NumberItem& item : section.fractionItems) {
    if (!item.isDigit) out += item.text;
    else if (next < fraction.size()) out += static_cast<char16_t>(fraction[next++]);
  }
  return out;
}

}  // namespace

DecimalNumber DecimalNumber::FromDouble(double value) { return FromFloat(value); }
DecimalNumber DecimalNumber::FromSingle(float value) { return FromFloat(value); }

// 12345 with scale 2 gives Digits "12345" and point 3, that is 123.45; 1500 with scale 2 gives
// "15" and point 2. Negating through uint64_t also covers INT64_MIN.
DecimalNumber DecimalNumber::FromScaled(int64_t value, int scale) {
  DecimalNumber number;
  number.Negative = value < 0;
  const uint64_t magnitude = number.Negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  (void)ec;
  number.Digits.assign(buffer, end);
  number.PointPosition = static_cast<int>(number.Digits.size()) - scale;
  while (!number.Digits.empty() && number.Digits.back() == '0') number.Digits.pop_back();
  if (number.Digits.empty()) number = DecimalNumber{};
  return number;
}

NumberPicture::NumberPicture(std::u16string_view picture) : FSections(std::make_unique<Sections>()) {
  // An empty picture leaves no sections, which selects the general form.
  if (picture.empty()) return;
  for (std::u16string_view text : SplitSections(picture)) FSections->list.push_back(ParseSection(text));
}

NumberPicture::~NumberPicture() = default;
NumberPicture::NumberPicture(NumberPicture&&) noexcept = default;
NumberPicture& NumberPicture::operator=(NumberPicture&&) noexcept = default;

std::u16string NumberPicture::Format(const DecimalNumber& number, const LocaleFormats& locale) const {
  const std::vector<NumberSection>& list = FSections->list;
  if (list.empty()) return FloatToText(number, locale.DecimalSeparator);
  // A section counts only when it exists and has at least one item; an empty section falls back to
  // the first.
  auto usable = [&](size_t i) {
    return i < list.size() && (!list[i].integerItems.empty() || !list[i].fractionItems.empty());
  };
  // Zero means no digits before rounding, so 0.001 with "0;-0;\"zero\"" uses the first section and
  // prints "0".
  if (number.Digits.empty() && usable(2)) return FormatSection(list[2], number, false, locale);
  if (number.Negative && usable(1)) return FormatSection(list[1], number, false, locale);
  return FormatSection(list[0], number, true, locale);
}

std::u16string NumberPicture::Format(double value, const LocaleFormats& locale) const {
  // NaN and infinities get fixed texts, whatever the picture.
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  return Format(DecimalNumber::FromDouble(value), locale);
}

std::u16string FormatFloat(std::u16string_view picture, double value, const LocaleFormats& locale) {
  return NumberPicture(picture).Format(value, locale);
}

std::u16string FloatToText(const DecimalNumber& number, std::u16string_view decimalSeparator) {
  if (number.Digits.empty()) return u"0";
  std::u16string out;
  if (number.Negative) out += u'-';
  const int count = static_cast<int>(number.Digits.size());
  const int point = number.PointPosition;
  auto digit = [&](int i) { return static_cast<char16_t>(i < count ? number.Digits[static_cast<size_t>(i)] : '0'); };
  // 1e16 has point 17 and gives "1E16"; 1e-6 has point -5 and gives "1E-6", while 0.00001 (point
  // -4) still prints as "0.00001".
  if (point > 15 || point < -4) {  // exponent form: d.dddE±x
    out += digit(0);
    if (count > 1) {
      out += decimalSeparator;
      for (int i = 1; i < count; ++i) out += digit(i);
    }
    out += u'E';
    AppendNumber(out, point - 1, 1);
    return out;
  }
  if (point <= 0) {
    out += u'0';
    out += decimalSeparator;
    out.append(static_cast<size_t>(-point), u'0');
    for (int i = 0; i < count; ++i) out += digit(i);
    return out;
  }
  // Missing digits up to the point are zeros: Digits "15" with point 4 gives "1500".
  for (int i = 0; i < point; ++i) out += digit(i);
  if (count > point) {
    out += decimalSeparator;
    for (int i = point; i < count; ++i) out += digit(i);
  }
  return out;
}

}  // namespace platform
