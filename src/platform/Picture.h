// The picture language of date-time and number texts (the FormatDateTime /
// FormatFloat language of the programs' options and fixed patterns).
//
// Date-time pictures: y/yy (two-digit year), yyy/yyyy (four digits); m, mm,
// mmm (short name), mmmm (long name) -- an m that follows an h or hh means
// minutes; d, dd, ddd (short day name), dddd (long day name), ddddd (short date
// picture), dddddd (same); h, hh; n, nn; s, ss; z (milliseconds), zzz (three
// digits); t and tt (short and long time picture); c (short date picture and,
// when the time is not midnight, a blank and the long time picture); am/pm,
// a/p and ampm (the locale's texts), any of which makes h and hh 12-hour; "..."
// and '...' copy text; ":" and "/" are the locale's time and date separators;
// any other character is copied.
//
// Number pictures: 0 (a digit always written), # (a digit written when
// significant), "." (decimal point, the first one counts), "," anywhere in the
// integer part (thousands grouping with the locale's separator), "..." and
// '...' literal text, any other character copied; up to three sections split by
// ";" for positive, negative and zero values (a negative value formatted by the
// second section gets no minus sign).  Rounding is half away from zero on the
// value's shortest decimal form, so 2.675 with "0.00" gives "2.68".  An empty
// picture gives the general form of the value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Locale.h"

namespace platform {

// Days since 1899-12-30 with the time of day as fraction (an OLE date).
constexpr double kMaxDateTime = 2958466.0;  // 10000-01-01: the first value out of range

struct DateTimeParts {
  int Year, Month, Day;              // Month 1..12, Day 1..31
  int Hour, Minute, Second, MilliSecond;
  int DayOfWeek;                     // 0 Sunday .. 6 Saturday
};

// Splits a date-time value (rounded to the millisecond); nullopt when the value
// is not a number or lies outside 0100-01-01 .. 9999-12-31 23:59:59.999.
std::optional<DateTimeParts> DecodeDateTime(double value);
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int milliSecond = 0);

// The local time now, to the millisecond.
double NowAsDateTime();

// A date-time picture parsed once, to format many values.
class DateTimePicture {
 public:
  explicit DateTimePicture(std::u16string_view picture);
  ~DateTimePicture();
  DateTimePicture(DateTimePicture&&) noexcept;
  DateTimePicture& operator=(DateTimePicture&&) noexcept;

  // Empty text for a value DecodeDateTime rejects.
  std::u16string Format(double value, const LocaleFormats& locale = CurrentLocaleFormats()) const;

  struct Tokens;  // the parsed picture

 private:
  std::unique_ptr<Tokens> FTokens;
};

// A number as sign, decimal digits and the position of the decimal point:
// value = 0.<digits> * 10^PointPosition.
struct DecimalNumber {
  bool Negative = false;
  std::string Digits;  // no leading or trailing zeros; empty for zero
  int PointPosition = 0;

  static DecimalNumber FromDouble(double value);   // shortest round-trip form; finite values only
  static DecimalNumber FromSingle(float value);    // shortest form of the 32-bit value
  static DecimalNumber FromScaled(int64_t value, int scale);  // value / 10^scale, exact
};

// A number picture parsed once, to format many values.
class NumberPicture {
 public:
  explicit NumberPicture(std::u16string_view picture);
  ~NumberPicture();
  NumberPicture(NumberPicture&&) noexcept;
  NumberPicture& operator=(NumberPicture&&) noexcept;

  std::u16string Format(const DecimalNumber& number,
                        const LocaleFormats& locale = CurrentLocaleFormats()) const;
  // "NAN", "INF" and "-INF" for values that are not finite.
  std::u16string Format(double value, const LocaleFormats& locale = CurrentLocaleFormats()) const;

  struct Sections;  // the parsed picture

 private:
  std::unique_ptr<Sections> FSections;
};

// One-off forms.
std::u16string FormatDateTime(std::u16string_view picture, double value,
                              const LocaleFormats& locale = CurrentLocaleFormats());
std::u16string FormatFloat(std::u16string_view picture, double value,
                           const LocaleFormats& locale = CurrentLocaleFormats());

// The general text of a number: its digits with the given decimal separator,
// or with an exponent ("1E20", "1.5E-7") when it is very large or small.
std::u16string FloatToText(const DecimalNumber& number, std::u16string_view decimalSeparator);

}  // namespace platform
