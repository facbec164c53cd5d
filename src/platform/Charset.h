// Text conversion between UTF-16 (the programs' text), UTF-8 and the 8-bit
// charsets: the locale's charset (the "system ANSI code page" of the programs)
// and the Windows code pages of ANSI stores.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The code page that stands for the system's 8-bit charset (CP_ACP).
constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_UTF8 = 65001;

// iconv name of the locale's charset; the plain C/POSIX locale (ASCII) counts
// as UTF-8 so that no text is lost.
const std::string& SystemCharset();

// iconv name for a Windows code page (CP_ACP: the system charset).
std::string CharsetNameForCodePage(unsigned codePage);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// 8-bit text in the given code page to UTF-16.  Undecodable bytes become U+FFFD.
std::u16string AnsiToWide(std::string_view text, unsigned codePage = CP_ACP);

// UTF-16 to the given code page; characters the charset lacks become "?".
std::string WideToAnsi(std::u16string_view text, unsigned codePage = CP_ACP);

// Same, into a caller's buffer (appends); the fast path for output files.
void AppendWideAsAnsi(std::u16string_view text, unsigned codePage, std::string& out);

// Cuts text to at most n UTF-16 units without splitting a surrogate pair.
std::u16string_view CutUtf16(std::u16string_view text, size_t n);

}  // namespace platform
