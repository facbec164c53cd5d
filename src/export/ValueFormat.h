// The one rule that turns a field value into text, and the run-wide texts and
// pictures it uses.
#pragma once

#include <string>
#include <string_view>

#include "export/ExportOptions.h"
#include "mapi/Variant.h"

namespace exporting {

enum class ValueStyle {
  Display,   // user pictures and boolean texts (CSV, DATAPACKET XML, HTML)
  Literal,   // fixed forms: "." decimal point, -1/0, date-times in apostrophes (SQL, Jet)
  LiteralBareDates,  // Literal, but date-times without apostrophes (Access-flavour XML)
};

// Fixed pictures of the writers.
inline constexpr std::u16string_view kSqlDateTimePicture = u"yyyy\"-\"mm\"-\"dd hh\":\"nn\":\"ss";
inline constexpr std::u16string_view kXmlDateTimePicture = u"yyyy\"-\"mm\"-\"dd\"T\"hh:nn:ss";
inline constexpr std::u16string_view kTableStampPicture = u"yyyymmddhhnnsszzz";
inline constexpr std::u16string_view kLiteralFloatPicture = u"0.00000000";
inline constexpr std::u16string_view kLiteralCurrencyPicture = u"0.0000";
inline constexpr std::u16string_view kDefaultNumberPicture = u"#,###,##0.00";

// Sets the run's display texts of true and false (BooleanTrue / BooleanFalse
// trimmed, "True" / "False" when blank) and its display pictures of floating
// and currency values (FloatFormat, CurrencyFormat).  Process-wide until the
// next run; every writer calls it first.
void ApplyBooleanTexts(const ExportOptions& options);
const std::u16string& TrueText();
const std::u16string& FalseText();

// The locale's short date picture, a blank and its long time picture.
std::u16string DefaultDateTimeFormat();

// The wizard's start value of CurrencyFormat: the locale's currency symbol
// before or after "#,###,##0.00", with or without a blank, by the locale's
// symbol position.  A symbol with characters that mean something in a number
// picture ("kr.") is put in double quotes so that it stays text.
std::u16string LocaleCurrencyFormat();

// Replaces a blank WideDateTimeFormat by DefaultDateTimeFormat().
void ApplyDefaultDateTimeFormat(ExportOptions& options);

// The text of one value (arrays: JoinValues with "|").  Date-times below 1.0
// (and values outside the calendar) give empty text; so does an empty value.
std::u16string FormatValue(const mapi::Variant& value, std::u16string_view dateTimePicture,
                           ValueStyle style);

// The elements formatted with FormatValue, the separator between two of them
// except after a byte (binary values come out as one run of hex digits).
std::u16string JoinValues(const mapi::Variant& array, std::u16string_view separator,
                          std::u16string_view dateTimePicture, ValueStyle style);

// quote + text with every occurrence of quote doubled + quote.
std::u16string QuoteText(std::u16string_view text, std::u16string_view quote);

// The text without leading and trailing blanks and control characters.
std::u16string TrimText(std::u16string_view text);

}  // namespace exporting
