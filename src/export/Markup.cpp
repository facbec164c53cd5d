/*
 * Text helpers for the markup writers: entity escaping for XML and HTML, numeric character
 * references for non-ASCII text, tag builders, a code-page-to-MIME-charset lookup through iconv,
 * and conversion of BGR colour values to CSS hex. The functions keep no state. Callers escape
 * first and then pass the result to CharRefEncode through OutputFile::WriteEncoded. The entities
 * added by escaping are ASCII, so that second step leaves them intact.
 */
#include "export/Markup.h"

#include <iconv.h>

#include <cctype>
#include <iterator>

#include "export/ValueFormat.h"
#include "platform/Charset.h"

namespace exporting {
namespace {

// to_string yields ASCII digits only, so widening each char is exact.
void AppendDecimal(std::u16string& out, uint32_t value) {
  const std::string digits = std::to_string(value);
  out.append(digits.begin(), digits.end());
}

// High surrogates are D800..DBFF and low surrogates DC00..DFFF.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

std::u16string XmlEscape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'"': out += u"&quot;"; break;
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::u16string HtmlEscape(std::u16string_view text) {
  // One pass gives the same text as replacing &, <, >, " and CR LF one after
  // the other: no replacement brings in a character a later one changes.
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Only a CR followed by LF becomes "<br>"; a lone CR or LF is copied.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      out += u"<br>";
      ++i;
      continue;
    }
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      default: out += c;
    }
  }
  // When the trimmed text is empty, the whole result is replaced by "&nbsp;"; otherwise the
  // untrimmed text is returned.
  if (TrimText(out).empty()) return u"&nbsp;";
  return out;
}

std::u16string CharRefEncode(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // ASCII is copied as is, so entities and tags made by the escapes pass through unchanged.
    if (c < 0x80) {
      out += c;
      continue;
    }
    uint32_t codePoint = c;
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as
      // "&#128512;".
      codePoint = 0x10000 + ((c - 0xD800u) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      codePoint = 0xFFFD;  // a lone surrogate is no character; a reference to it would be invalid
    }
    out += u"&#";
    AppendDecimal(out, codePoint);
    out += u';';
  }
  return out;
}

std::u16string OpenTag(std::u16string_view name, std::u16string_view attributes) {
  std::u16string tag = u"<";
  tag += name;
  if (!attributes.empty()) {
    tag += u' ';
    tag += attributes;
  }
  tag += u'>';
  return tag;
}

std::u16string EmptyOrOpenTag(std::u16string_view name, std::u16string_view attributes) {
  if (attributes.empty()) return OpenTag(name, attributes);
  std::u16string tag = u"<";
  tag += name;
  tag += u' ';
  tag += attributes;
  tag += u"/>";
  return tag;
}

std::u16string CloseTag(std::u16string_view name) {
  std::u16string tag = u"</";
  tag += name;
  tag += u'>';
  return tag;
}

std::u16string CharsetForCodePage(unsigned codePage) {
  std::string name = platform::CharsetNameForCodePage(codePage);
  // Opening a converter from UTF-8 to this name only checks that iconv knows the charset; if it
  // does not, the result falls back to utf-8.
  iconv_t probe = iconv_open(name.c_str(), "UTF-8");
  if (probe == reinterpret_cast<iconv_t>(-1)) return u"utf-8";
  iconv_close(probe);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The Windows code pages have MIME names of their own.
  if (name.rfind("cp", 0) == 0) {
    const std::string number = name.substr(2);
    if (number == "874" || (number.size() == 4 && number.rfind("125", 0) == 0)) name = "windows-" + number;
  }
  return std::u16string(name.begin(), name.end());
}

std::u16string ColorToCss(int32_t color) {
  // System colours 0..30 (COLOR_SCROLLBAR .. COLOR_MENUBAR) of the standard
  // light Windows scheme, as 0xRRGGBB.
  static constexpr uint32_t kSystemColors[] = {
      0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
      0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
      0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
      0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
  };
  const uint32_t bits = static_cast<uint32_t>(color);
  uint32_t rgb;
  // A top byte of 0xFF selects a system colour by its low byte; an index past the 31-entry table
  // gives black.
  if ((bits >> 24) == 0xFF) {
    const uint32_t index = bits & 0xFF;
    rgb = index < std::size(kSystemColors) ? kSystemColors[index] : 0;
  } else {
    // Otherwise the value is read as 0x00BBGGRR and its bytes are swapped: 0x0080FF gives rgb
    // 0xFF8000, or "#FF8000".
    rgb = (bits & 0xFF) << 16 | (bits & 0xFF00) | (bits >> 16 & 0xFF);
  }
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string css = u"#";
  // Six nibbles are taken from the highest down, so the result always has six hex digits.
  for (int shift = 20; shift >= 0; shift -= 4) css += kHex[rgb >> shift & 0xF];
  return css;
}

}  // namespace exporting
