/*
 * A buffered writer over a POSIX file descriptor. Create opens and truncates the file, and for
 * wide output puts a UTF-16LE byte-order mark at the start of the buffer. Write converts text into
 * the buffer and flushes once it reaches 64 KiB. Close flushes, closes and reports the first error
 * as EWriteError, while the destructor calls Close and swallows that error.
 */
#include "export/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "export/Markup.h"

namespace exporting {
namespace {

std::u16string Reason(int error) { return platform::Utf8ToUtf16(std::generic_category().message(error)); }

}  // namespace

OutputFile::~OutputFile() {
  try {
    Close();
  } catch (const EExportError&) {
    // Leaving by an error already: keep that error, not this one.
  }
}

void OutputFile::Create(const std::u16string& path, bool wide, unsigned codePage) {
  Close();
  const std::string nativePath = platform::Utf16ToUtf8(path);
  // O_TRUNC empties an existing file; the 0666 mode is reduced by the process umask.
  const int handle = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0)
    throw EFCreateError(u"Cannot create file \"" + path + u"\". " + Reason(errno));
  FHandle = handle;
  FWide = wide;
  FCodePage = codePage;
  FPath = path;
  FBuffer.clear();
  FBuffer.reserve(kBufferSize + 1024);
  // The mark sits in the buffer, so it reaches the disk with the first flush.
  if (wide) FBuffer += "\xFF\xFE";
}

void OutputFile::Write(std::u16string_view text) {
  if (FHandle < 0) throw EWriteError(u"Cannot write file \"" + FPath + u"\". The file is not open");
  if (FWide) {
    for (char16_t unit : text) {
      // Low byte first: each UTF-16 unit is written little-endian.
      FBuffer += static_cast<char>(unit & 0xFF);
      FBuffer += static_cast<char>(unit >> 8);
    }
  } else {
    platform::AppendWideAsAnsi(text, FCodePage, FBuffer);
  }
  // The buffer can exceed kBufferSize by one Write's worth before it is flushed.
  if (FBuffer.size() >= kBufferSize) {
    if (const int error = Flush(); error != 0) ThrowWriteError(error);
  }
}

void OutputFile::WriteEncoded(std::u16string_view text) { Write(CharRefEncode(text)); }

int OutputFile::Flush() {
  size_t written = 0;
  while (written < FBuffer.size()) {
    const ssize_t n = ::write(FHandle, FBuffer.data() + written, FBuffer.size() - written);
    if (n < 0) {
      // A write interrupted by a signal is retried, and a short write resumes where it stopped.
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<size_t>(n);
  }
  FBuffer.clear();
  return 0;
}

void OutputFile::Close() {
  if (FHandle < 0) return;
  int error = Flush();
  // A flush error takes precedence over a close error. The handle is marked closed either way, so
  // a second Close does nothing.
  if (::close(FHandle) != 0 && error == 0) error = errno;
  FHandle = -1;
  FBuffer.clear();
  if (error != 0) ThrowWriteError(error);
}

void OutputFile::ThrowWriteError(int error) const {
  throw EWriteError(u"Cannot write file \"" + FPath + u"\". " + Reason(error));
}

}  // namespace exporting
