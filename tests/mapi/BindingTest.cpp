// Locating and binding the runtime, the missing-export answers and the
// start-up checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "mapi/ExtendedMapi.h"
#include "mapi/MapiTestEnv.h"
#include "platform/Charset.h"
#include "platform/ProgramInfo.h"

namespace {

using namespace mapi;

// Puts another binding in place of the process's one for the test's length,
// and records what reaches the startup-failure handler instead of exiting.
class SwappedBinding {
 public:
  // Keeps the replaced binding and handler so the destructor can put them back. captions and texts
  // are declared before the other members, so they already exist when the recording handler is
  // installed.
  explicit SwappedBinding(std::vector<std::string> candidates)
      : previous_(SwapMapiBinding(std::make_unique<MapiBinding>(std::move(candidates)))),
        previousHandler_(SetStartupFailureHandler([this](const std::u16string& caption, const std::u16string& text) {
          captions.push_back(caption);
          texts.push_back(text);
        })) {}
  ~SwappedBinding() {
    SwapMapiBinding(std::move(previous_));
    SetStartupFailureHandler(previousHandler_);
  }
  std::vector<std::u16string> captions, texts;

 private:
  std::unique_ptr<MapiBinding> previous_;
  StartupFailureHandler previousHandler_;
};

// Binary mode writes the bytes exactly, and the temporary stream is closed at the end of the
// statement, before the file is read.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string RuntimePath() { return std::string(TARNWICK_BINARY_DIR) + "/lib/libtarnwick-mapi.so"; }

// An explicit path comes first when it is non-empty. Then come the program directory, its ../lib
// sibling, and the bare name left to the loader's search path. An empty or null path is skipped,
// and an empty program directory leaves only the bare name.
TEST(MapiBinding, CandidatesComeInLocatingOrder) {
  EXPECT_EQ(MapiLibraryCandidates("/opt/x/libtarnwick-mapi.so", "/usr/bin"),
            (std::vector<std::string>{"/opt/x/libtarnwick-mapi.so", "/usr/bin/libtarnwick-mapi.so",
                                      "/usr/bin/../lib/libtarnwick-mapi.so", "libtarnwick-mapi.so"}));
  EXPECT_EQ(MapiLibraryCandidates("", "/usr/bin"),
            (std::vector<std::string>{"/usr/bin/libtarnwick-mapi.so", "/usr/bin/../lib/libtarnwick-mapi.so",
                                      "libtarnwick-mapi.so"}));
  EXPECT_EQ(MapiLibraryCandidates(nullptr, ""), std::vector<std::string>{"libtarnwick-mapi.so"});
}

TEST(MapiBinding, ProcessBindingLoadsTheBuiltRuntime) {
  MapiBinding& binding = CurrentMapiBinding();
  ASSERT_TRUE(binding.Load());
  EXPECT_TRUE(binding.IsLoaded());
  EXPECT_FALSE(binding.LibraryPath().empty());
  void* block = nullptr;
  // Allocating and freeing a block goes through the loaded runtime's exports.
  ASSERT_EQ(MAPIAllocateBuffer(16, &block), S_OK);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(MAPIFreeBuffer(block), 0u);
}

// The missing first candidate is skipped without calling the handler, and LibraryPath names the
// one that loaded.
TEST(MapiBinding, MissingCandidatesAreSkippedUntilOneLoads) {
  SwappedBinding swapped({"/nonexistent/libtarnwick-mapi.so", RuntimePath()});
  ASSERT_TRUE(CurrentMapiBinding().Load());
  EXPECT_EQ(CurrentMapiBinding().LibraryPath(), RuntimePath());
  EXPECT_TRUE(swapped.texts.empty());
}

// When no candidate loads, the call returns E_FAIL, replaces the non-null sentinel with nullptr,
// and reports once through the handler. The failed load is not remembered, so the next call tries
// again and reports a second time.
TEST(MapiBinding, NoRuntimeCallsTheHandlerAndAnswersAsMissing) {
  SwappedBinding swapped({"/nonexistent/libtarnwick-mapi.so", "libtarnwick-mapi-nowhere.so"});
  IMAPISession* session = reinterpret_cast<IMAPISession*>(0x1);
  EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, &session), E_FAIL);
  EXPECT_EQ(session, nullptr);
  ASSERT_EQ(swapped.texts.size(), 1u);
  EXPECT_EQ(swapped.captions[0], u"Compatible Warning!");
  EXPECT_EQ(swapped.texts[0], u"This application requires Extended MAPI or Microsoft Office Outlook");
  // A failed attempt is made again at the next call.
  EXPECT_EQ(MAPIInitialize(nullptr), E_FAIL);
  EXPECT_EQ(swapped.texts.size(), 2u);
}

// libm is a loadable library without any MAPI export.
TEST(MapiBinding, MissingExportsGiveTheirTableResults) {
  // The library loads, so the handler stays silent, but each wrapper falls back to its own result.
  // Most return E_FAIL and set their out-pointer to nullptr. MAPIFreeBuffer returns E_FAIL as a
  // ULONG, PpropFindProp returns nullptr, and the void functions do nothing.
  SwappedBinding swapped({"libm.so.6"});
  ASSERT_TRUE(CurrentMapiBinding().Load());
  // A non-null sentinel shows that each wrapper really writes nullptr rather than leaving the
  // pointer as it was.
  auto* const junk = reinterpret_cast<void*>(0x1);

  IMAPISession* session = static_cast<IMAPISession*>(junk);
  EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, &session), E_FAIL);
  EXPECT_EQ(session, nullptr);
  IProfAdmin* admin = static_cast<IProfAdmin*>(junk);
  EXPECT_EQ(MAPIAdminProfiles(0, &admin), E_FAIL);
  EXPECT_EQ(admin, nullptr);
  void* formMgr = junk;
  EXPECT_EQ(MAPIOpenFormMgr(nullptr, &formMgr), E_FAIL);
  EXPECT_EQ(formMgr, nullptr);
  void* block = junk;
  EXPECT_EQ(MAPIAllocateBuffer(8, &block), E_FAIL);
  EXPECT_EQ(MAPIAllocateMore(8, nullptr, &block), E_FAIL);
  EXPECT_EQ(MAPIFreeBuffer(nullptr), static_cast<ULONG>(E_FAIL));
  EXPECT_EQ(MAPIInitialize(nullptr), E_FAIL);
  LPSRowSet rows = nullptr;
  EXPECT_EQ(HrQueryAllRows(nullptr, nullptr, nullptr, nullptr, 0, &rows), E_FAIL);
  LPSPropValue value = nullptr;
  EXPECT_EQ(HrGetOneProp(nullptr, PR_ENTRYID, &value), E_FAIL);
  EXPECT_EQ(PpropFindProp(nullptr, 0, PR_ENTRYID), nullptr);
  LPMAPIERROR error = nullptr;
  EXPECT_EQ(MAPIGetLogonError(0, &error), E_FAIL);
  MAPIUninitialize();  // nothing happens
  FreeProws(nullptr);
  EXPECT_TRUE(swapped.texts.empty());
}

// A local binding, not the process's, shows that a second lookup returns the same address as the
// first.
TEST(MapiBinding, ExportsAreCachedAfterTheFirstLookup) {
  MapiBinding binding({RuntimePath()});
  void* first = binding.Address(EntryPoint::MAPIFreeBuffer);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(binding.Address(EntryPoint::MAPIFreeBuffer), first);
  EXPECT_STREQ(ExportName(EntryPoint::MAPIGetLogonError), "MAPIGetLogonError");
}

struct ElfCase {
  const char* name;
  std::string bytes;
  int bits;
};

// Only the ELF magic followed by class byte 1 or 2 gives 32 or 64. An unknown class, non-ELF text,
// a truncated header, an empty file or a missing file all give 0.
TEST(MapiStartupChecks, ElfWordSizeReadsTheClassByte) {
  const ElfCase cases[] = {
      {"elf32", std::string("\x7f" "ELF\x01\x01\x01", 7) + std::string(40, '\0'), 32},
      {"elf64", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(40, '\0'), 64},
      {"badclass", std::string("\x7f" "ELF\x07", 5), 0},
      {"text", "#!/bin/sh\necho\n", 0},
      {"short", std::string("\x7f" "EL", 3), 0},
      {"empty", "", 0},
  };
  for (const ElfCase& c : cases) {
    std::string path = mapitest::TempDir() + "/" + c.name;
    WriteBytes(path, c.bytes);
    EXPECT_EQ(ElfWordSize(path), c.bits) << c.name;
  }
  EXPECT_EQ(ElfWordSize(mapitest::TempDir() + "/missing"), 0);
  EXPECT_EQ(ElfWordSize(RuntimePath()), ProgramWordSize());
}

// When the runtime matches the program's word size, IsOutlook64Bit is false and
// CheckOutlookBitness reports nothing.
TEST(MapiStartupChecks, RuntimeOfTheSameWordSizePasses) {
  SwappedBinding swapped({RuntimePath()});
  EXPECT_FALSE(IsOutlook64Bit());
  CheckOutlookBitness();
  EXPECT_TRUE(swapped.texts.empty());
}

TEST(MapiStartupChecks, RuntimeOfTheOtherWordSizeIsReported) {
  // A fake library with the ELF magic, the opposite class byte and zero padding, placed ahead of
  // the real runtime so the check reports on it.
  std::string path = mapitest::TempDir() + "/libtarnwick-mapi.so";
  char otherClass = ProgramWordSize() == 64 ? '\x01' : '\x02';
  WriteBytes(path, std::string("\x7f" "ELF", 4) + otherClass + std::string(59, '\0'));
  SwappedBinding swapped({path, RuntimePath()});
  EXPECT_TRUE(IsOutlook64Bit());
  CheckOutlookBitness();
  ASSERT_EQ(swapped.texts.size(), 1u);
  EXPECT_EQ(swapped.captions[0], u"Compatible Warning!");
  // The program's word size is passed first and the runtime's second.
  EXPECT_EQ(swapped.texts[0], BitnessMessage(ProgramWordSize(), ProgramWordSize() == 64 ? 32 : 64));
}

// The fixed head is followed by the program line and then the runtime line, joined by CRLF with no
// trailing line break.
TEST(MapiStartupChecks, BitnessMessageNamesBothPlatforms) {
  const std::u16string head =
      u"The version of this application is not compatible with the version of Microsoft Office Outlook (or MAPI) "
      u"you're running.\r\nCheck your Microsoft Office Outlook version information to see whether you need an x86 "
      u"(32-bit) or x64 (64-bit) version of the program.\r\n\r\n";
  EXPECT_EQ(BitnessMessage(64, 32), head + u"The version of this application is x64 (64-bit)\r\n"
                                           u"The version of Microsoft Office Outlook (or MAPI) is x86 (32-bit)");
  EXPECT_EQ(BitnessMessage(32, 64), head + u"The version of this application is x86 (32-bit)\r\n"
                                           u"The version of Microsoft Office Outlook (or MAPI) is x64 (64-bit)");
}

// The version is the compiled-in text and has four parts, so it contains exactly three dots.
TEST(MapiStartupChecks, FileVersionIsTheCompiledInVersion) {
  EXPECT_EQ(GetModuleFileVersion(), platform::Utf8ToUtf16(TARNWICK_VERSION_TEXT));
  std::u16string version = GetModuleFileVersion();
  EXPECT_EQ(std::count(version.begin(), version.end(), u'.'), 3);
}

// The title starts as the executable's name, can be changed, and is restored so later tests see
// the default. ProgramPath is ProgramDirectory plus that name.
TEST(ProgramInfo, TitleDefaultsToTheProgramName) {
  EXPECT_EQ(platform::ApplicationTitle(), u"test_mapi");
  platform::SetApplicationTitle(u"Export Wizard");
  EXPECT_EQ(platform::ApplicationTitle(), u"Export Wizard");
  platform::SetApplicationTitle(u"test_mapi");
  EXPECT_EQ(platform::ProgramDirectory() + "/test_mapi", platform::ProgramPath());
}

}  // namespace
