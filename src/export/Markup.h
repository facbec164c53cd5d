// Escaping, tags, charset and colour helpers of the XML and HTML writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace exporting {

// " & < > become entities; everything else, the apostrophe included, is copied.
std::u16string XmlEscape(std::u16string_view text);

// & < > " become entities and CR LF "<br>"; a result that is blank becomes "&nbsp;".
std::u16string HtmlEscape(std::u16string_view text);

// Characters above 127 become "&#<code point>;" (a surrogate pair is one character).
std::u16string CharRefEncode(std::u16string_view text);

std::u16string OpenTag(std::u16string_view name, std::u16string_view attributes);
// "<name attributes/>", or "<name>" when there are no attributes.
std::u16string EmptyOrOpenTag(std::u16string_view name, std::u16string_view attributes);
std::u16string CloseTag(std::u16string_view name);

// The lower-case MIME charset name of an 8-bit code page (0: the locale's
// charset); "utf-8" when the charset is unknown.
std::u16string CharsetForCodePage(unsigned codePage);

// "#RRGGBB" of a colour 0x00BBGGRR.  A top byte of 0xFF names a system colour by
// its low byte: its colour in the standard light Windows scheme (#000000 for an
// unknown index).
std::u16string ColorToCss(int32_t color);

}  // namespace exporting
