// End-to-end tests of TarnwickCMD: the real program on job files and fixture
// stores, its whole standard output compared with the times masked.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "support/RunProgram.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

const std::string kProgram = std::string(TARNWICK_BINARY_DIR) + "/bin/TarnwickCMD";
const std::string kFixtures = std::string(TARNWICK_SOURCE_DIR) + "/tests/console/fixtures";

// Entry IDs of the fixture store and its folders.
const std::string kStoreId = "0000000000112233445566778899AABBCCDDEEFF";
// Appends the folder number as two upper-case hex digits and six zeros to the store ID, so
// FolderId(3) gives kStoreId followed by "03000000". The buffer holds those eight characters and
// the terminating zero.
std::string FolderId(int id) {
  char suffix[9];
  snprintf(suffix, sizeof suffix, "%02X000000", id);
  return kStoreId + suffix;
}

// Every run prints this banner first. The start time already appears as <time>, so the banner only
// matches text that has gone through Mask.
const char kBanner[] =
    "==========================================\n"
    "Quillmere - Console application\n"
    "Version: 1.0.0.0\n"
    "\n"
    "\n"
    "This application is part of\n"
    "\"Quillmere [for Microsoft(R) Office Outlook(R)]\"\n"
    "\n"
    "==========================================\n"
    "\n"
    "Start Time: <time>\n";

// These are the closing lines of a run that gets through its steps or stops on an exception. An
// exception's text comes after "Good Bye!", as the logon, folder and colour tests expect.
const char kEnd[] =
    "\n"
    "End Time: <time>\n"
    "\n"
    "EndTime-StartTime: <elapsed>\n"
    "\n"
    "Good Bye!\n";

struct ConsoleRun {
  std::string dir;  // the job's folder, where relative output paths land
  std::string out;  // standard output, times masked, the folder shown as <dir>
  // Stays -1 until a run fills it, so a check for 0 cannot pass on a run that never happened.
  int status = -1;
};

// Masks in three steps: the start and end times, then the elapsed line, then every copy of the job
// folder's path. The elapsed pattern wants two digits each for hours, minutes and seconds and two
// or three for milliseconds, so a line in any other shape stays unmasked and fails the comparison.
std::string Mask(std::string text, const std::string& dir) {
  text = std::regex_replace(text, std::regex("(Start|End) Time: [^\n]*"), "$1 Time: <time>");
  text = std::regex_replace(
      text, std::regex("EndTime-StartTime: \\d\\d H, \\d\\d Min, \\d\\d Sec, \\d\\d\\d? MSec"),
      "EndTime-StartTime: <elapsed>");
  // The empty-path guard is needed because finding an empty string matches at position 0 every
  // time, so the loop would never end.
  size_t at;
  while (!dir.empty() && (at = text.find(dir)) != std::string::npos) text.replace(at, dir.size(), "<dir>");
  return text;
}

// Runs TarnwickCMD on `jobText` (none: no argument) written as job.ini in a
// fresh folder, which is also the working directory.
ConsoleRun RunConsole(const std::optional<std::string>& jobText,
                      std::vector<std::string> args = {"@job"}) {
  ConsoleRun run;
  run.dir = testsupport::MakeTempDir("console");
  if (jobText) WriteFileBytes(run.dir + "/job.ini", *jobText);
  // Without job text the default "@job" argument is dropped too, so the program starts with no
  // argument at all.
  if (!jobText) args.clear();
  for (auto& arg : args)
    if (arg == "@job") arg = run.dir + "/job.ini";
  // The fixture profiles file, the UTC zone and the C.UTF-8 locale keep the output the same on
  // every machine. The job folder is the working directory, so relative EXPORT_FILE names land in
  // it.
  auto result = testsupport::RunProgram(kProgram, args,
                                        {{"TARNWICK_MAPI_PROFILES", kFixtures + "/profiles.ini"},
                                         {"TZ", "UTC"},
                                         {"LC_ALL", "C.UTF-8"}},
                                        run.dir);
  run.status = result.exitStatus;
  run.out = Mask(result.out, run.dir);
  return run;
}

// Each section starts with a blank line before its header, and all lines end in CRLF like the rest
// of the job file.
std::string Selection(int index, const std::string& body) {
  return "\r\n[SELECTION_" + std::to_string(index) + "]\r\n" + body;
}

// A selection of the fixture's folder with the given extra keys.
std::string ExportSelection(int index, int folder, const std::string& keys) {
  // All four store and folder keys are set, and FOLDER_NAME is always Contacts whatever folder
  // number is asked for.
  return Selection(index, "STORE_ID = " + kStoreId + "\r\nSTORE_NAME = Test Folders\r\nFOLDER_ID = " +
                              FolderId(folder) + "\r\nFOLDER_NAME = Contacts\r\n" + keys);
}

// MAX is written as given and need not match the selections passed in. One test relies on that to
// ask for a section that is not there.
std::string Job(const std::string& selections, int max, const std::string& profile = "Test") {
  return "[SYSTEM]\r\nPROFILE = " + profile + "\r\n" + selections + "\r\n[SECTIONS]\r\nMAX = " +
         std::to_string(max) + "\r\n";
}

const char kStarted[] =
    "<dir>/job.ini will be used.\n"
    "\n"
    "Profile Test will be used.\n"
    "\n";

// These are the lines printed between the banner and the first selection when the Test profile
// logs on. The count line shows MAX, not how many selections the job holds.
std::string Started(int sections) {
  return std::string(kStarted) + "Count of sections: " + std::to_string(sections) +
         "\n\n\nStarting Initialization...\n\nMAPI Logon to Test - done!\n\nInitialization - done!\n";
}

const char kStoreOpened[] = "SELECTION_0\nSTORE_NAME: Test Folders was opened\n";
std::string FolderOpened(const std::string& section) {
  return "\n" + section + "\nFOLDER_NAME: Contacts was opened\n\nFolder Get Contents Table - done.\n\n";
}

// With no argument the banner and the closing lines are still printed and the exit status is 0.
TEST(Console, WithoutArgumentSaysSoAndEndsNormally) {
  ConsoleRun run = RunConsole(std::nullopt);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string(kBanner) + "\nINI File is not defined!\nExit!\n\n" + kEnd);
}

TEST(Console, MissingJobFileIsNamed) {
  // RunConsole always writes job.ini, so this test calls RunProgram itself with a job path that
  // does not exist. No profiles file is passed because the run stops before any logon.
  ConsoleRun missing;
  missing.dir = testsupport::MakeTempDir("console");
  auto result = testsupport::RunProgram(kProgram, {missing.dir + "/nothing.ini"}, {{"LC_ALL", "C.UTF-8"}}, missing.dir);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(Mask(result.out, missing.dir),
            std::string(kBanner) + "File <dir>/nothing.ini does not exists!\nExit!\n\n" + kEnd);
}

TEST(Console, BareJobFileNameIsLookedUpBesideTheProgram) {
  // Running from "/" with a bare file name shows that the name is joined to the program's own
  // folder, not to the working directory, so that folder is what gets masked.
  auto result = testsupport::RunProgram(kProgram, {"no-such-job-file.ini"}, {{"LC_ALL", "C.UTF-8"}}, "/");
  const std::string programDir = std::filesystem::path(kProgram).parent_path().string();
  EXPECT_EQ(Mask(result.out, programDir),
            std::string(kBanner) + "File <dir>/no-such-job-file.ini does not exists!\nExit!\n\n" + kEnd);
}

TEST(Console, JobWithoutProfileStopsBeforeMapi) {
  // A job with no SYSTEM section, one with an empty PROFILE, and 22 bytes of binary noise all end
  // the same way. The explicit length keeps the bytes after the embedded zeros in the string.
  for (const std::string job : {std::string("[SECTIONS]\r\nMAX = 1\r\n"), std::string("[SYSTEM]\r\nPROFILE = \r\n"),
                                std::string("\x01\xFF\xFE garbage \0\0\x80[\r\n=\r\n", 22)}) {
    ConsoleRun run = RunConsole(job);
    EXPECT_EQ(run.out, std::string(kBanner) + "<dir>/job.ini will be used.\nProfile name does not exists!\nExit!\n\n" +
                           kEnd)
        << job;
  }
}

TEST(Console, UnknownProfileEndsWithTheLogonText) {
  // An unknown profile gets as far as "Starting Initialization...". The logon error is then
  // printed after the closing lines, while the exit status stays 0.
  ConsoleRun run = RunConsole(Job("", 1, "Nobody"));
  EXPECT_EQ(run.out,
            std::string(kBanner) +
                "<dir>/job.ini will be used.\n\nProfile Nobody will be used.\n\nCount of sections: 1\n\n"
                "\nStarting Initialization...\n" +
                kEnd +
                "EMapiError: The logon did not succeed, either because one or more of the parameters to Profile "
                "were invalid or because there were too many sessions open already.\n");
  EXPECT_EQ(run.status, 0);
}

TEST(Console, JobWithoutSectionsLogsOnAndOff) {
  ConsoleRun run = RunConsole("[SYSTEM]\r\nPROFILE = Test\r\n");
  EXPECT_EQ(run.out, std::string(kBanner) + Started(0) + kEnd);
}

TEST(Console, MissingSelectionsAndGapsAreReportedAndSkipped) {
  // SELECTION_1 is missing and MAX counts one section more than exist; the
  // real SELECTION_2 is never reached.
  ConsoleRun run = RunConsole(Job(ExportSelection(0, 3, "EXPORT_ID = 9\r\nEXPORT_TYPE = X\r\n") +
                                      ExportSelection(2, 3, "EXPORT_ID = 9\r\nEXPORT_TYPE = X\r\n"),
                                  2));
  // SELECTION_0 opens and counts its folder before EXPORT_ID 9 is refused. The absent SELECTION_1
  // then stops at its first check, STORE_ID.
  EXPECT_EQ(run.out, std::string(kBanner) + Started(2) + kStoreOpened + FolderOpened("SELECTION_0") +
                         "Contacts count: 0\n\nExport type is not defined.\nExit!\n\n"
                         "\nSTORE_ID is not defined.\nExit!\n\n" +
                         kEnd);
}

TEST(Console, EachMissingKeyEndsOnlyItsSelection) {
  struct Case {
    std::string keys;
    std::string lines;
  };
  const std::string store = "STORE_ID = " + kStoreId + "\r\n";
  const std::string storeName = "STORE_NAME = Test Folders\r\n";
  const std::string folder = "FOLDER_ID = " + FolderId(3) + "\r\n";
  // The keys are checked in order: STORE_ID and STORE_NAME before the store opens, FOLDER_ID and
  // FOLDER_NAME after it. That is why the last two cases show the store line first.
  const Case cases[] = {
      {storeName, "\nSTORE_ID is not defined.\nExit!\n\n"},
      {store, "\nSTORE_NAME is not defined.\nExit!\n\n"},
      {store + storeName + "FOLDER_NAME = Contacts\r\n",
       std::string(kStoreOpened) + "\nFOLDER_ID is not defined.\nExit!\n\n"},
      {store + storeName + folder, std::string(kStoreOpened) + "\nFOLDER_NAME is not defined.\nExit!\n\n"},
  };
  for (const Case& c : cases) {
    // A second, complete selection still runs after the broken one.
    ConsoleRun run = RunConsole(
        Job(Selection(0, c.keys) +
                ExportSelection(1, 3, "EXPORT_ID = 0\r\nEXPORT_TYPE = CSV File\r\nEXPORT_FILE = out.csv\r\n"),
            2));
    // SELECTION_1 exports from folder 3, which holds no contacts, so only its count line follows.
    EXPECT_EQ(run.out, std::string(kBanner) + Started(2) + c.lines +
                           "SELECTION_1\nSTORE_NAME: Test Folders was opened\n" + FolderOpened("SELECTION_1") +
                           "Contacts count: 0\n" + kEnd)
        << c.keys;
  }
}

TEST(Console, BadExportCodesAreRefused) {
  // An ID of 6, an ID of -1, an empty type and a non-numeric ID are each refused after the count
  // line. A known type name does not make ID 6 acceptable.
  for (const std::string keys : {"EXPORT_ID = 6\r\nEXPORT_TYPE = CSV File\r\n", "EXPORT_ID = -1\r\nEXPORT_TYPE = x\r\n",
                                 "EXPORT_ID = 0\r\nEXPORT_TYPE = \r\n", "EXPORT_ID = zero\r\nEXPORT_TYPE = CSV\r\n"}) {
    ConsoleRun run = RunConsole(Job(ExportSelection(0, 3, keys), 1));
    EXPECT_EQ(run.out, std::string(kBanner) + Started(1) + kStoreOpened + FolderOpened("SELECTION_0") +
                           "Contacts count: 0\n\nExport type is not defined.\nExit!\n\n" + kEnd)
        << keys;
  }
}

TEST(Console, FolderThatCannotBeOpenedEndsTheRun) {
  // Folder 2 of the fixture store cannot be opened. The MAPI error ends the whole run after the
  // store line, and SELECTION_1 never starts.
  ConsoleRun run = RunConsole(Job(ExportSelection(0, 2, "EXPORT_ID = 0\r\nEXPORT_TYPE = CSV File\r\n") +
                                      ExportSelection(1, 3, "EXPORT_ID = 0\r\nEXPORT_TYPE = CSV File\r\n"),
                                  2));
  EXPECT_EQ(run.out, std::string(kBanner) + Started(2) + kStoreOpened + kEnd +
                         "EMapiError: Component: Test Store\r\nThe folder is locked.\r\n\r\n"
                         "MAPI_E_NO_ACCESS\r\nError ID: $80070005\n");
}

TEST(Console, ColourThatIsNotANumberEndsTheRun) {
  // A non-numeric HTML colour stops the run after the folder opens and before the count line, and
  // the conversion error is printed after the closing lines.
  ConsoleRun run = RunConsole(
      Job(ExportSelection(0, 3, "EXPORT_ID = 3\r\nEXPORT_TYPE = HTML File\r\nHTMLFontColor = red\r\n"), 1));
  EXPECT_EQ(run.out, std::string(kBanner) + Started(1) + kStoreOpened + FolderOpened("SELECTION_0") + kEnd +
                         "EConvertError: 'red' is not a valid integer value\n");
}

// Folder 1 holds three contacts. The CSV quotes text with single quotes and doubles any inside,
// writes null for missing text and nothing for a missing date or flag, joins categories with "|",
// and writes dates as month/day/year, e.g. 10/23/1970 00:00:00.
TEST(Console, ExportsContactsToCsvWithProgressLines) {
  ConsoleRun run = RunConsole(Job(ExportSelection(0, 1,
                                                  "EXPORT_ID = 0\r\nEXPORT_TYPE = CSV File\r\n"
                                                  "EXPORT_FILE = out.csv\r\nEXPORT_FIELD_ID = 0|9|53|88|999|50|90\r\n") +
                                      ExportSelection(1, 1,
                                                      "EXPORT_ID = 0\r\nEXPORT_TYPE = CSV File\r\n"
                                                      "EXPORT_FILE = second.csv\r\nEXPORT_FIELD_ID = 7\r\n"),
                                  2));
  // The progress line names a contact by its File As, else by its display name, and the third
  // contact has neither. The second selection exports only field 7 and shows no names at all.
  EXPECT_EQ(run.out, std::string(kBanner) + Started(2) + kStoreOpened + FolderOpened("SELECTION_0") +
                         "Contacts count: 3\n"
                         "1. Exporting ... O'Brien, Ann\n"
                         "2. Exporting ... Bob Stone\n"
                         "3. Exporting ...\n"
                         "SELECTION_1\nSTORE_NAME: Test Folders was opened\n" +
                         FolderOpened("SELECTION_1") +
                         "Contacts count: 3\n"
                         "1. Exporting ...\n"
                         "2. Exporting ...\n"
                         "3. Exporting ...\n" +
                         kEnd);
  // Unknown IDs (999) and headings (53) never become columns.
  EXPECT_EQ(ReadFileBytes(run.dir + "/out.csv"),
            "[DisplayName],[FileAs],[Categories],[Birthday],[Private]\r\n"
            "'Ann O''Brien','O''Brien, Ann','Friends|Work',10/23/1970 00:00:00,False\r\n"
            "'Bob Stone',null,null,,\r\n"
            "null,null,null,,\r\n");
}

}  // namespace
