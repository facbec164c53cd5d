// An output text file of the writers: UTF-16LE with a byte-order mark, or the
// 8-bit charset of a code page.  Buffered; closed on every way out.
#pragma once

#include <string>
#include <string_view>

#include "platform/Charset.h"
#include "platform/Exception.h"

namespace exporting {

// Errors of the writers.  The console prints ClassName() + ": " + Message().
class EExportError : public platform::Exception {
 public:
  EExportError(std::u16string className, std::u16string message)
      : platform::Exception(std::move(message)), FClassName(std::move(className)) {}
  std::u16string ClassName() const override { return FClassName; }

 private:
  std::u16string FClassName;
};

// "Cannot create file "<path>". <reason>"
class EFCreateError : public EExportError {
 public:
  explicit EFCreateError(std::u16string message) : EExportError(u"EFCreateError", std::move(message)) {}
};

// "Cannot write file "<path>". <reason>"
class EWriteError : public EExportError {
 public:
  explicit EWriteError(std::u16string message) : EExportError(u"EWriteError", std::move(message)) {}
};

class OutputFile {
 public:
  OutputFile() = default;
  // Closes the file, writing what is buffered; an error at that point is lost,
  // so callers on the normal path call Close().
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates (or replaces) the file; wide writes FF FE at once.  Without wide,
  // text is converted to the code page's charset, "?" for missing characters.
  // Throws EFCreateError.
  void Create(const std::u16string& path, bool wide, unsigned codePage = platform::CP_ACP);
  void Write(std::u16string_view text);           // throws EWriteError
  void WriteEncoded(std::u16string_view text);    // Write(CharRefEncode(text))
  void Close();                                   // throws EWriteError; closing twice is harmless
  bool IsOpen() const { return FHandle >= 0; }

 private:
  int Flush();  // 0, or the errno of the failed write
  [[noreturn]] void ThrowWriteError(int error) const;

  static constexpr size_t kBufferSize = 64 * 1024;
  int FHandle = -1;
  bool FWide = false;
  unsigned FCodePage = platform::CP_ACP;
  std::u16string FPath;
  std::string FBuffer;
};

}  // namespace exporting
