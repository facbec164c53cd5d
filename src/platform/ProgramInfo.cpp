/*
 * Reads facts about the running program from the /proc/self/exe link. ProgramPath reads the link,
 * and ProgramDirectory and ApplicationTitle cut parts from that path. A title given to
 * SetApplicationTitle is kept in one static and wins over the file name.
 */
#include "platform/ProgramInfo.h"

#include <unistd.h>

#include <optional>

#include "platform/Charset.h"

namespace platform {
namespace {

std::optional<std::u16string>& TitleOverride() {
  static std::optional<std::u16string> title;
  return title;
}

std::string FileName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ProgramPath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink writes no terminating NUL and cuts a long path without telling, so a result that
  // fills the whole buffer counts as unknown.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string ProgramDirectory() {
  std::string path = ProgramPath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // For a program at /prog the slash sits at index 0, so the directory is "/".
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::u16string ApplicationTitle() {
  if (TitleOverride()) return *TitleOverride();
  std::string name = FileName(ProgramPath());
  size_t dot = name.rfind('.');
  // The dot > 0 test keeps a name such as .rc whole, while prog.bin becomes prog.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return Utf8ToUtf16(name);
}

void SetApplicationTitle(std::u16string title) { TitleOverride() = std::move(title); }

std::u16string FileVersionText() {
#ifdef TARNWICK_VERSION_TEXT
  return Utf8ToUtf16(TARNWICK_VERSION_TEXT);
#else
  return {};
#endif
}

}  // namespace platform
