/*
 * Writes through OutputFile into scratch files and compares the raw bytes read back. Create
 * chooses the encoding: narrow output in a given code page, or UTF-16 little-endian with a byte
 * order mark. Write and WriteEncoded append text, and Close or the destructor finishes the file. A
 * failed Create throws EFCreateError; a write to a closed file, or a failure found at Close,
 * throws EWriteError.
 */
#include <sys/stat.h>

#include "ExportTestSupport.h"
#include "export/OutputFile.h"

namespace {

using exporting::OutputFile;
using exporting::testing::ReadBytes;
using exporting::testing::ScratchDir;

// In code page 1252, ë and the euro sign have single bytes, but the CJK character and the emoji do
// not. The emoji is two UTF-16 units, yet it becomes only one question mark.
TEST(OutputFileTest, AnsiReplacesMissingCharactersByQuestionMarks) {
  ScratchDir dir;
  const std::u16string path = dir.File("ansi.txt");
  OutputFile file;
  file.Create(path, false, 1252);
  file.Write(u"Zoë \u20AC ");
  file.Write(u"\u4E2D\U0001F600\r\n");
  file.Close();
  EXPECT_EQ(ReadBytes(path), std::string("Zo\xEB \x80 ??\r\n"));
}

// The 10 bytes are FF FE, then three two-byte units with the low byte first, followed by the
// emoji's two surrogate units.
TEST(OutputFileTest, WideWritesTheByteOrderMarkAndLittleEndianUnits) {
  ScratchDir dir;
  const std::u16string path = dir.File("wide.txt");
  OutputFile file;
  file.Create(path, true);
  file.Write(u"A\u20AC\U0001F600");
  file.Close();
  EXPECT_EQ(ReadBytes(path), std::string("\xFF\xFE" "A\0\xAC\x20\x3D\xD8\x00\xDE", 10));
}

TEST(OutputFileTest, WriteEncodedWritesCharacterReferences) {
  ScratchDir dir;
  const std::u16string path = dir.File("encoded.txt");
  OutputFile file;
  file.Create(path, false, 1252);
  file.WriteEncoded(u"é<");
  file.Close();
  EXPECT_EQ(ReadBytes(path), "&#233;<");
}

// The second Create must replace the ten bytes left by the first run. That file is never closed
// explicitly, so the destructor has to write out all 5000 lines.
TEST(OutputFileTest, ReplacesAnExistingFileAndKeepsLargeOutputWhole) {
  ScratchDir dir;
  const std::u16string path = dir.File("big.txt");
  {
    OutputFile file;
    file.Create(path, false, 1252);
    file.Write(std::u16string(10, u'x'));
    file.Close();
  }
  std::string expected;
  {
    OutputFile file;
    file.Create(path, false, 1252);
    for (int i = 0; i < 5000; ++i) {
      const std::string line = "line " + std::to_string(i) + " of the buffered output\r\n";
      expected += line;
      file.Write(std::u16string(line.begin(), line.end()));
    }
  }  // closed by the destructor
  EXPECT_EQ(ReadBytes(path), expected);
}

// The message quotes the full path and adds the system's error text. The object stays closed
// afterwards, so a later Write throws instead of doing nothing.
TEST(OutputFileTest, AFileThatCannotBeCreatedNamesThePath) {
  ScratchDir dir;
  const std::u16string path = dir.File("missing/folder/out.csv");
  OutputFile file;
  try {
    file.Create(path, false);
    FAIL() << "no error";
  } catch (const exporting::EFCreateError& error) {
    EXPECT_EQ(error.ClassName(), u"EFCreateError");
    EXPECT_EQ(error.Message(), u"Cannot create file \"" + path + u"\". No such file or directory");
  }
  EXPECT_FALSE(file.IsOpen());
  EXPECT_THROW(file.Write(u"x"), exporting::EWriteError);
}

// /dev/full opens but refuses every write. Write itself does not throw here; the failure surfaces
// at Close, which still leaves the file closed and can safely be called again.
TEST(OutputFileTest, AFailedWriteIsReported) {
  struct stat info {};
  if (stat("/dev/full", &info) != 0) GTEST_SKIP() << "no /dev/full";
  OutputFile file;
  file.Create(u"/dev/full", false);
  file.Write(u"lost");
  EXPECT_THROW(file.Close(), exporting::EWriteError);
  EXPECT_FALSE(file.IsOpen());
  file.Close();  // a second close is harmless
}

}  // namespace
