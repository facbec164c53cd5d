/*
 * Builds LocaleFormats from a POSIX locale without touching the process's own locale. newlocale
 * loads the locale, and nl_langinfo_l supplies the names, separators and strftime date and time
 * formats. The currency comes from localeconv under a brief uselocale. The strftime formats become
 * pictures in three steps: compound directives are expanded, each field directive is mapped to its
 * picture, and the first one-character literal between fields is kept as the separator.
 * CurrentLocaleFormats keeps one installed copy, filled from the environment on first use unless
 * SetLocaleFormats replaced it.
 */
#include "platform/Locale.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <optional>

#include "platform/Charset.h"

namespace platform {
namespace {

// The installed formats, shared by CurrentLocaleFormats and SetLocaleFormats; empty until one of
// them fills it.
std::optional<LocaleFormats>& InstalledFormats() {
  static std::optional<LocaleFormats> formats;
  return formats;
}

// Text of the locale (in its own charset) as UTF-16.
std::u16string LocaleText(const char* text, const std::string& codeset) {
  // A null text gives an empty string.
  std::string_view bytes = text ? text : "";
  bool plain = true;
  for (unsigned char c : bytes) plain = plain && c < 0x80;
  // Pure ASCII text or a UTF-8 codeset needs no iconv; other spellings of UTF-8 go through iconv.
  if (plain || codeset == "UTF-8" || codeset == "utf8") return Utf8ToUtf16(bytes);
  iconv_t cd = iconv_open("UTF-8", codeset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return Utf8ToUtf16(bytes);
  // UTF-8 needs at most four bytes per character, and every input character has at least one byte,
  // so this buffer cannot fill.
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // When the conversion fails, the raw bytes are decoded as UTF-8 instead.
  if (rc == static_cast<size_t>(-1)) return Utf8ToUtf16(bytes);
  out.resize(out.size() - outLeft);
  return Utf8ToUtf16(out);
}

// strftime directives that expand to others.
std::u16string_view Expansion(char16_t directive) {
  // Lists the compound directives with their parts; any other directive gives an empty view.
  switch (directive) {
    case u'D': return u"%m/%d/%y";
    case u'F': return u"%Y-%m-%d";
    case u'T': return u"%H:%M:%S";
    case u'R': return u"%H:%M";
    case u'r': return u"%I:%M:%S %p";
    default: return {};
  }
}

// The picture of one field directive; empty for directives without one.
std::u16string_view FieldPicture(char16_t directive) {
  struct Mapping {
    char16_t directive;
    std::u16string_view picture;
  };
  // Both y and Y map to yyyy, so years are always written with four digits.
  static constexpr Mapping kMappings[] = {
      {u'd', u"dd"},  {u'e', u"d"},    {u'm', u"mm"},   {u'y', u"yyyy"}, {u'Y', u"yyyy"},
      {u'b', u"mmm"}, {u'h', u"mmm"},  {u'B', u"mmmm"}, {u'a', u"ddd"},  {u'A', u"dddd"},
      {u'H', u"hh"},  {u'k', u"h"},    {u'I', u"hh"},   {u'l', u"h"},    {u'M', u"nn"},
      {u'S', u"ss"},  {u'p', u"ampm"}, {u'P', u"ampm"},
  };
  for (const Mapping& m : kMappings)
    if (m.directive == directive) return m.picture;
  return {};
}

// Rewrites a strftime format so that only simple directives, %% and literal text remain; for
// example, "%D" becomes "%m/%d/%y".
std::u16string ExpandDirectives(std::u16string_view format, int depth = 0) {
  std::u16string out;
  for (size_t i = 0; i < format.size(); ++i) {
    // A '%' at the very end is kept as literal text.
    if (format[i] != u'%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    // Skip glibc's flag and width characters (%-d, %_H, %02d, %Ey, %Od).
    size_t j = i + 1;
    // Flag, width and modifier characters are dropped, so "%-d" and "%Od" both become "%d".
    while (j < format.size() && std::u16string_view(u"-_0^#EO123456789").find(format[j]) !=
                                    std::u16string_view::npos)
      ++j;
    // A '%' followed only by flags ends the format and is dropped together with them.
    if (j >= format.size()) break;
    std::u16string_view expansion = Expansion(format[j]);
    // Expansions nest at most two levels deep; beyond that, a compound directive is copied as it
    // stands.
    if (!expansion.empty() && depth < 2) out += ExpandDirectives(expansion, depth + 1);
    else if (format[j] == u'n' || format[j] == u't') out += u' ';
    else if (format[j] == u'%') out += u"%%";
    else out.append({u'%', format[j]});
    i = j;
  }
  return out;
}

// Literal text between fields: blanks as they are, other text in double quotes
// so that its letters stay text.
void AppendLiteral(std::u16string& picture, std::u16string_view literal) {
  // For example, the literal ' at ' becomes ' "at" ', with the blanks left outside the quotes.
  std::u16string quoted;
  auto flushQuoted = [&] {
    if (quoted.empty()) return;
    picture += u'"';
    picture += quoted;
    picture += u'"';
    quoted.clear();
  };
  for (char16_t c : literal) {
    if (c == u' ') {
      flushQuoted();
      picture += u' ';
    } else {
      quoted += c;
    }
  }
  flushQuoted();
}

}  // namespace

// Trace of "%d.%m.%Y" with '/': "dd" comes first with nothing before it; the first "." becomes the
// separator and is written as '/'; the second "." matches it. The result is "dd/mm/yyyy", with
// separator ".".
std::u16string PictureFromStrftime(std::u16string_view format, char16_t separatorPicture,
                                   std::u16string& separator) {
  const std::u16string expanded = ExpandDirectives(format);
  std::u16string picture;
  std::u16string literal;  // literal text since the last field
  bool haveSeparator = false;
  for (size_t i = 0; i < expanded.size(); ++i) {
    if (expanded[i] != u'%' || i + 1 >= expanded.size()) {
      literal += expanded[i];
      continue;
    }
    // The format is already expanded, so a '%' here is followed by a simple directive or by a
    // second '%'.
    const char16_t directive = expanded[++i];
    if (directive == u'%') {
      literal += u'%';
      continue;
    }
    const std::u16string_view field = FieldPicture(directive);
    // Directives without a picture, such as %Z, are dropped; the literal text before them is not
    // cleared and joins the text that follows.
    if (field.empty()) continue;
    // A separator is exactly one non-blank character between two fields, and once one is found
    // only that same character counts; in "%d.%m-%Y" the '-' therefore stays as quoted text.
    const bool isSeparator = !picture.empty() && literal.size() == 1 && literal != u" " &&
                             (!haveSeparator || literal == separator);
    if (isSeparator) {
      separator = literal;
      haveSeparator = true;
      picture += separatorPicture;
    } else {
      AppendLiteral(picture, literal);
    }
    literal.clear();
    picture += field;
  }
  AppendLiteral(picture, literal);
  return picture;
}

bool LocaleFormatsFromPosix(const char* localeName, LocaleFormats& formats) {
  // The empty name selects the locale from LANG and the LC_* variables.
  locale_t loc = newlocale(LC_ALL_MASK, localeName, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return false;
  const std::string codeset = nl_langinfo_l(CODESET, loc);
  auto text = [&](nl_item item) { return LocaleText(nl_langinfo_l(item, loc), codeset); };

  LocaleFormats f;
  f.ShortDateFormat = PictureFromStrftime(text(D_FMT), u'/', f.DateSeparator);
  f.LongTimeFormat = PictureFromStrftime(text(T_FMT), u':', f.TimeSeparator);
  // The short time is the long time picture with its first ":ss" removed, so "hh:nn:ss" gives
  // "hh:nn"; a picture in which the seconds do not follow a separator keeps them.
  f.ShortTimeFormat = f.LongTimeFormat;
  if (size_t seconds = f.ShortTimeFormat.find(u":ss"); seconds != std::u16string::npos)
    f.ShortTimeFormat.erase(seconds, 3);
  f.DecimalSeparator = text(RADIXCHAR);
  // An empty radix character falls back to '.'.
  if (f.DecimalSeparator.empty()) f.DecimalSeparator.push_back(u'.');
  // An empty THOUSEP leaves the separator empty, replacing the default ','.
  f.ThousandSeparator = text(THOUSEP);
  f.TimeAMString = text(AM_STR);
  f.TimePMString = text(PM_STR);
  for (int i = 0; i < 12; ++i) {
    f.ShortMonthNames[i] = text(static_cast<nl_item>(ABMON_1 + i));
    f.LongMonthNames[i] = text(static_cast<nl_item>(MON_1 + i));
  }
  for (int i = 0; i < 7; ++i) {
    f.ShortDayNames[i] = text(static_cast<nl_item>(ABDAY_1 + i));
    f.LongDayNames[i] = text(static_cast<nl_item>(DAY_1 + i));
  }

  // localeconv() answers for the calling thread's locale; switch to it briefly.
  locale_t previous = uselocale(loc);
  const lconv* conv = localeconv();
  f.CurrencyString = LocaleText(conv->currency_symbol, codeset);
  // CHAR_MAX means the locale does not say where the symbol goes, and it counts as symbol first.
  const bool precedes = conv->p_cs_precedes == 1 || conv->p_cs_precedes == CHAR_MAX;
  const bool spaced = conv->p_sep_by_space == 1 || conv->p_sep_by_space == 2;
  // The values run 0 to 3 as in LocaleFormats; a leading symbol with a space gives 2, as in "$ 1".
  f.CurrencyFormat = (precedes ? 0 : 1) + (spaced ? 2 : 0);
  // The thread's previous locale is restored before loc is freed, since a locale still in use by a
  // thread must not be freed.
  uselocale(previous);
  freelocale(loc);

  // formats is written only on success, so the caller's value survives a locale that is not
  // installed.
  formats = std::move(f);
  return true;
}

LocaleFormats LocaleFormatsFromEnvironment() {
  LocaleFormats formats;
  // The result of the "C" fallback is ignored; if that also fails, the built-in defaults of
  // LocaleFormats are returned.
  if (!LocaleFormatsFromPosix("", formats)) LocaleFormatsFromPosix("C", formats);
  return formats;
}

const LocaleFormats& CurrentLocaleFormats() {
  std::optional<LocaleFormats>& formats = InstalledFormats();
  // Read from the environment on the first call only; later changes to LANG or LC_* take effect
  // only through SetLocaleFormats.
  if (!formats) formats = LocaleFormatsFromEnvironment();
  return *formats;
}

void SetLocaleFormats(const LocaleFormats& formats) { InstalledFormats() = formats; }

}  // namespace platform
