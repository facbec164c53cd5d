// The user's locale formats in the programs' picture language: the short date
// and long time pictures, separators, names and the currency symbol.
//
// They come from the POSIX locale that setlocale(LC_ALL, "") would select (the
// LANG / LC_* environment), read without changing the process's own locale.
// Tests install fixed values with SetLocaleFormats.
//
// strftime directives map to pictures like this: %d dd, %e d, %m mm, %y and %Y
// yyyy (years are always written with four digits, also where the locale asks
// for two), %b mmm, %B mmmm, %a ddd, %A dddd, %H hh, %k h, %I hh and %l h
// (12-hour, because %p adds "ampm"), %M nn, %S ss; %D, %F, %T, %R and %r expand
// to their parts.  The first literal character between date fields becomes the
// date separator (written "/" in the picture), the first between time fields the
// time separator (":"); other literal text is kept in double quotes.  The C and
// POSIX locale therefore gives "mm/dd/yyyy" with "/" and "hh:nn:ss" with ":".
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace platform {

struct LocaleFormats {
  std::u16string ShortDateFormat = u"mm/dd/yyyy";
  std::u16string LongTimeFormat = u"hh:nn:ss";
  std::u16string ShortTimeFormat = u"hh:nn";  // the long time picture without seconds
  std::u16string DateSeparator = u"/";
  std::u16string TimeSeparator = u":";
  std::u16string DecimalSeparator = u".";
  std::u16string ThousandSeparator = u",";
  std::u16string CurrencyString;  // the currency symbol, e.g. u"$"
  // Symbol position: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  int CurrencyFormat = 0;
  std::u16string TimeAMString = u"AM";
  std::u16string TimePMString = u"PM";
  std::array<std::u16string, 12> ShortMonthNames{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                 u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  std::array<std::u16string, 12> LongMonthNames{u"January", u"February", u"March",     u"April",
                                                u"May",     u"June",     u"July",      u"August",
                                                u"September", u"October", u"November", u"December"};
  // Sunday first, as in struct tm.
  std::array<std::u16string, 7> ShortDayNames{u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  std::array<std::u16string, 7> LongDayNames{u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                             u"Thursday", u"Friday", u"Saturday"};
};

// The formats in effect: those set by SetLocaleFormats, else (read once) those
// of the environment's locale.
const LocaleFormats& CurrentLocaleFormats();

// Replaces the formats in effect (tests use this to run in a fixed locale).
void SetLocaleFormats(const LocaleFormats& formats);

// Reads the formats of the locale named by the environment; the C locale's
// formats when that locale cannot be loaded.
LocaleFormats LocaleFormatsFromEnvironment();

// Reads the formats of a named POSIX locale ("de_DE.UTF-8", "C"); false when
// the locale is not installed.
bool LocaleFormatsFromPosix(const char* localeName, LocaleFormats& formats);

// Turns a strftime format (D_FMT, T_FMT) into a picture; the first separator
// found between fields is returned in `separator` (left alone when none).
// `separatorPicture` is u'/' for dates and u':' for times.
std::u16string PictureFromStrftime(std::u16string_view format, char16_t separatorPicture,
                                   std::u16string& separator);

}  // namespace platform
