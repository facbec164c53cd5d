/*
 * Converts text between UTF-16, UTF-8 and 8-bit charsets that are named by Windows code page
 * numbers. CharsetNameForCodePage turns a code page into an iconv name. UTF-8 is then handled by
 * the hand-written coders here, and any other charset goes through an iconv descriptor that
 * Converter opens once per (to, from) pair and keeps for the whole process. When iconv cannot open
 * a pair, both directions fall back to UTF-8. Bad input is replaced rather than rejected: decoding
 * writes U+FFFD and encoding writes '?'.
 */
#include "platform/Charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// Compares with case and every '-' or '_' ignored, so "utf-8", "UTF_8" and "utf8" all count as
// UTF-8 and use the built-in coders instead of iconv.
bool IsUtf8Name(const std::string& name) {
  std::string n;
  for (char c : name)
    if (c != '-' && c != '_') n += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return n == "UTF8";
}

// One converter per (from, to) pair, opened on first use and kept.
iconv_t Converter(const std::string& to, const std::string& from) {
  // Guards the map, so two threads that ask for the same pair open it only once.
  static std::mutex lock;
  // Kept for the whole process (never destroyed), so the open converters stay reachable.
  static auto& converters = *new std::map<std::pair<std::string, std::string>, iconv_t>;
  std::lock_guard<std::mutex> guard(lock);
  auto key = std::make_pair(to, from);
  auto it = converters.find(key);
  if (it != converters.end()) return it->second;
  // A failed open, (iconv_t)-1, is stored like any other result, so that pair is never tried
  // again; callers test for that value and fall back to UTF-8.
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  converters.emplace(key, cd);
  return cd;
}

// Writes one code point as 1 to 4 UTF-8 bytes, chosen by its range; U+00E9, for example, gives
// 0xC3 0xA9.
void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Code points from 0x10000 on become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, whose top
// ten bits give 0xD83D and whose low ten bits give 0xDE00.
void AppendUtf16(char32_t cp, std::u16string& out) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Length in UTF-16 units of the character at text[i] (1 or 2).
size_t CharLength(std::u16string_view text, size_t i) {
  // A high surrogate counts as 2 only when a low surrogate follows it inside the text; a lone or
  // final one counts as 1 and is treated as a character of its own.
  if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
      text[i + 1] < 0xE000)
    return 2;
  return 1;
}

}  // namespace

const std::string& SystemCharset() {
  // Worked out on the first call and then kept: nl_langinfo answers for the LC_CTYPE in effect at
  // that moment, so a later setlocale does not change the result.
  static const std::string charset = [] {
    std::string name = nl_langinfo(CODESET);
    // An empty name and the usual spellings of plain ASCII all give UTF-8.
    if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII")
      return std::string("UTF-8");
    return name;
  }();
  return charset;
}

std::string CharsetNameForCodePage(unsigned codePage) {
  switch (codePage) {
    case CP_ACP: return SystemCharset();
    case CP_UTF8: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 50220: case 50221: case 50222: return "ISO-2022-JP";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 10000: return "MACINTOSH";
    default: break;
  }
  // Code pages 28591 to 28606 map to ISO-8859-1 to ISO-8859-16; for example, 28605 gives
  // ISO-8859-15.
  if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  // Every other number gives "CP" plus the number, such as "CP1252"; when iconv does not know that
  // name, the converters fall back to UTF-8.
  return "CP" + std::to_string(codePage);
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // UTF-16 never needs more units than the UTF-8 has bytes: four bytes make at most two units, and
  // each bad byte makes one U+FFFD.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp;
    size_t extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else { out += u'\uFFFD'; ++i; continue; }
    bool ok = i + extra < text.size();  // a truncated sequence at the end is undecodable
    for (size_t k = 1; ok && k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    // A bad continuation byte, a value past U+10FFFF or an encoded surrogate replaces only the
    // lead byte, and decoding resumes at the next byte; each stray continuation byte of the broken
    // sequence then gives one more U+FFFD.
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    AppendUtf16(cp, out);
    i += extra + 1;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = CharLength(text, i);
    char32_t cp = text[i];
    // Joins a pair: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (n == 2) cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    else if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;  // lone surrogate
    AppendUtf8(cp, out);
    i += n;
  }
  return out;
}

std::u16string AnsiToWide(std::string_view text, unsigned codePage) {
  if (text.empty()) return {};
  const std::string from = CharsetNameForCodePage(codePage);
  // UTF-8 text, including a system charset that is UTF-8, is decoded here without iconv.
  if (IsUtf8Name(from)) return Utf8ToUtf16(text);
  iconv_t cd = Converter("UTF-16LE", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return Utf8ToUtf16(text);
  // The descriptor is cached and shared, so its shift state is reset before each conversion.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::u16string out;
  // Leaves room for four output bytes per input byte; if iconv still runs out (E2BIG), the loop
  // converts the rest into the same buffer again.
  std::string buffer(text.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    size_t produced = buffer.size() - outLeft;
    // The output is UTF-16LE, so each pair of bytes is assembled low byte first.
    for (size_t k = 0; k + 1 < produced; k += 2)
      out += static_cast<char16_t>(static_cast<unsigned char>(buffer[k]) |
                                   (static_cast<unsigned char>(buffer[k + 1]) << 8));
    // E2BIG only means the buffer filled up. Any other failure, such as an invalid or truncated
    // sequence, costs exactly one input byte, writes one U+FFFD and resets the state, and
    // conversion resumes after that byte.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      out += u'\uFFFD';  // an undecodable or incomplete sequence: skip one byte
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  // Strings end at their first NUL, as the platform's conversion of a C string does.
  size_t nul = out.find(u'\0');
  if (nul != std::u16string::npos) out.resize(nul);
  return out;
}

void AppendWideAsAnsi(std::u16string_view text, unsigned codePage, std::string& out) {
  if (text.empty()) return;
  const std::string to = CharsetNameForCodePage(codePage);
  // UTF-8 targets are encoded here without iconv.
  if (IsUtf8Name(to)) {
    out += Utf16ToUtf8(text);
    return;
  }
  iconv_t cd = Converter(to, "UTF-16LE");
  // When iconv cannot open the pair, UTF-8 is written instead.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    out += Utf16ToUtf8(text);
    return;
  }
  // Convert one character at a time only where the fast whole-run conversion stops.
  size_t i = 0;
  char buffer[64];
  while (i < text.size()) {
    size_t n = CharLength(text, i);
    // Units below 0x80 are copied as single bytes without going through iconv.
    if (text[i] < 0x80) {
      out += static_cast<char>(text[i]);
      ++i;
      continue;
    }
    // Each character is converted from a fresh state and its shift state is closed afterwards, so
    // no character depends on the one before it.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char16_t units[2] = {text[i], n == 2 ? text[i + 1] : u'\0'};
    char* in = reinterpret_cast<char*>(units);
    size_t inLeft = n * 2;
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // A failure or half-consumed input gives one '?' per character, so a surrogate pair that the
    // charset lacks becomes a single '?'.
    if (rc == static_cast<size_t>(-1) || inLeft != 0) {
      out += '?';
    } else {
      // Close any shift state of stateful charsets.
      iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
      out.append(buffer, sizeof buffer - outLeft);
    }
    i += n;
  }
}

std::string WideToAnsi(std::u16string_view text, unsigned codePage) {
  std::string out;
  out.reserve(text.size());
  AppendWideAsAnsi(text, codePage, out);
  return out;
}

// When the cut falls right after a high surrogate, it moves back one unit: "ab" followed by the
// pair D83D DE00, cut at 3, gives "ab".
std::u16string_view CutUtf16(std::u16string_view text, size_t n) {
  if (text.size() <= n) return text;
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
  return text.substr(0, n);
}

}  // namespace platform
