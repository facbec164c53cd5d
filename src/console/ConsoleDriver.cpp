/*
 * Drives one unattended export run: Run prints a banner, reads the job file, initialises MAPI,
 * logs on to the profile and then runs each numbered selection. Each selection opens its store,
 * folder and contents table from entry IDs in the job, and the chosen exporter then walks the
 * table's rows. A missing job key ends only the current selection with an "Exit!" note, while MAPI
 * failures and other exceptions end the whole run and are printed after the closing lines. CleanUp
 * always runs last, logging the session off before MAPI is uninitialised.
 */
#include "console/ConsoleDriver.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "contact/Catalogue.h"
#include "contact/RowReader.h"
#include "export/OutputFile.h"
#include "export/HtmlWriter.h"
#include "export/JetWriter.h"
#include "export/SeparatedValues.h"
#include "export/XmlWriter.h"
#include "export/ValueFormat.h"
#include "mapi/EntryId.h"
#include "mapi/ExtendedMapi.h"
#include "mapi/MapiException.h"
#include "mapi/MapiUtils.h"
#include "mapi/PropUtils.h"
#include "platform/Charset.h"
#include "platform/Picture.h"
#include "platform/ProgramInfo.h"

namespace console {

using namespace mapi;

namespace {

// Console lines go to standard output in the locale's charset.
void PrintLine(std::u16string_view text = {}) {
  // An empty view writes just the newline, giving the blank lines used throughout.
  std::string bytes = platform::WideToAnsi(text);
  bytes += '\n';
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

std::u16string Text(std::string_view utf8) { return platform::Utf8ToUtf16(utf8); }

std::u16string Decimal(int64_t value) { return Text(std::to_string(value)); }

// A step that cannot go on: its reason, "Exit!" and an empty line.
void PrintExit(std::u16string_view reason) {
  PrintLine();
  PrintLine(reason);
  PrintLine(u"Exit!");
  PrintLine();
}

// "%.2d H, %.2d Min, %.2d Sec, %.2d MSec" of the time within one day.
std::u16string ElapsedText(std::chrono::steady_clock::duration elapsed) {
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  // Whole days are dropped, so 90061001 ms (25 h 1 min 1 s 1 ms) prints as 01 H, 01 Min, 01 Sec,
  // 01 MSec; %.2d pads to at least two digits, so milliseconds can show three.
  ms %= 24LL * 60 * 60 * 1000;
  char text[64];
  std::snprintf(text, sizeof text, "%.2d H, %.2d Min, %.2d Sec, %.2d MSec", static_cast<int>(ms / 3600000),
                static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
  return Text(text);
}

std::u16string ErrorLine(const platform::Exception& error) {
  return error.ClassName() + u": " + error.Message();
}

// Releases a selection's table and folder and logs its store off, however the
// selection ends.
struct SelectionObjects {
  MapiPtr<IMsgStore> store;
  MapiPtr<IMAPIFolder> folder;
  MapiPtr<IMAPITable> table;
  // Releases in reverse order of opening: the table and folder go before the store they came from
  // is logged off.
  ~SelectionObjects() {
    table.reset();
    folder.reset();
    if (store) StoreLogoffNoWait(store.get());
    store.reset();
  }
};

}  // namespace

ConsoleDriver::ConsoleDriver(std::optional<std::string> jobArgument) : FJobArgument(std::move(jobArgument)) {}

void ConsoleDriver::Run() {
  PrintBanner();
  // The wall-clock time is kept for display, while the steady clock measures the elapsed time, so
  // a change to the system clock does not skew it.
  FStartTime = platform::NowAsDateTime();
  FStartClock = std::chrono::steady_clock::now();
  PumpMessages();
  PrintLine(u"Start Time: " + platform::FormatDateTime(exporting::DefaultDateTimeFormat(), FStartTime));

  std::u16string errorLine;
  try {
    if (ReadJobFile()) {
      InitializeMapi();
      // A count of zero or less runs no selection.
      for (int32_t index = 0; index < FSectionCount; ++index) {
        RunSelection(index);
        PumpMessages();
      }
    }
  } catch (const platform::Exception& error) {
    errorLine = ErrorLine(error);
  } catch (const std::exception& error) {
    errorLine = u"Exception: " + Text(error.what());
  }
  CleanUp();
  PrintEndOfRun();
  if (!errorLine.empty()) PrintLine(errorLine);
  std::fflush(stdout);
}

void ConsoleDriver::PrintBanner() {
  const std::u16string rule(42, u'=');
  PrintLine(rule);
  PrintLine(u"Quillmere - Console application");
  PrintLine(u"Version: " + GetModuleFileVersion());
  PrintLine();
  PrintLine();
  PrintLine(u"This application is part of");
  PrintLine(u"\"Quillmere [for Microsoft(R) Office Outlook(R)]\"");
  PrintLine();
  PrintLine(rule);
  PrintLine();
}

bool ConsoleDriver::ReadJobFile() {
  if (!FJobArgument) {
    PrintExit(u"INI File is not defined!");
    return false;
  }
  std::filesystem::path path(*FJobArgument);
  // Only a bare file name is looked up beside the program; a path with any directory part, even a
  // relative one, is used as given.
  if (!path.has_parent_path()) path = std::filesystem::path(platform::ProgramDirectory()) / path;
  const std::u16string shownPath = Text(path.string());
  std::error_code error;
  // The error_code overload does not throw; a path that cannot be checked counts as missing.
  if (!std::filesystem::is_regular_file(path, error)) {
    PrintLine(u"File " + shownPath + u" does not exists!");
    PrintLine(u"Exit!");
    PrintLine();
    return false;
  }
  PrintLine(shownPath + u" will be used.");
  FJobReader = job::JobReader::Open(path);

  FProfileName = FJobReader->ReadString(job::kSystemSection, job::kProfileKey, u"");
  if (FProfileName.empty()) {
    PrintLine(u"Profile name does not exists!");
    PrintLine(u"Exit!");
    PrintLine();
    return false;
  }
  PrintLine();
  PrintLine(u"Profile " + FProfileName + u" will be used.");
  PrintLine();
  // The section count defaults to 0 when the key is absent.
  FSectionCount = FJobReader->ReadInteger(job::kSectionsSection, job::kMaxKey, 0);
  PrintLine(u"Count of sections: " + Decimal(FSectionCount));
  PrintLine();
  return true;
}

void ConsoleDriver::InitializeMapi() {
  PrintLine();
  PrintLine(u"Starting Initialization...");
  MAPIINIT_0 init{MAPI_INIT_VERSION, MAPI_MULTITHREAD_NOTIFICATIONS | MAPI_NT_SERVICE};
  HRESULT hr = MAPIInitialize(&init);
  if (FAILED(hr)) throw EMapiError(DescribeInitializeError(hr), hr);
  // Set only after MAPIInitialize succeeds, so CleanUp uninitialises exactly when it must,
  // including when the logon that follows fails.
  FMapiInitialised = true;
  PumpMessages();
  LogonProfile();
  PumpMessages();
  PrintLine(u"Initialization - done!");
}

void ConsoleDriver::LogonProfile() {
  HRESULT hr = LogonUnattended(FProfileName, FSession);
  if (FAILED(hr)) {
    // The runtime's own account of the failure (which profiles file, what is
    // wrong) goes to standard error; standard output keeps the fixed text.
    std::u16string reason = GetMapiErrorText(LastErrorSource::LogonError(), hr);
    std::fprintf(stderr, "%s\n", platform::Utf16ToUtf8(reason).c_str());
    throw EMapiError(DescribeLogonError(hr), hr);
  }
  PrintLine();
  PrintLine(u"MAPI Logon to " + FProfileName + u" - done!");
  PrintLine();
}

void ConsoleDriver::RunSelection(int32_t index) {
  const std::u16string section = job::SelectionSectionName(index);
  // Declared here so its destructor releases the selection's objects whether RunSelectionSteps
  // finishes, returns early or throws.
  SelectionObjects objects;
  RunSelectionSteps(section, objects.store, objects.folder, objects.table);
}

void ConsoleDriver::RunSelectionSteps(const std::u16string& section, MapiPtr<IMsgStore>& store,
                                      MapiPtr<IMAPIFolder>& folder, MapiPtr<IMAPITable>& table) {
  const job::JobReader& reader = *FJobReader;
  const std::u16string storeId = reader.ReadString(section, job::kStoreIdKey, u"");
  // A missing key ends only this selection and Run goes on to the next, while a failed MAPI call
  // throws and ends the whole run.
  if (storeId.empty()) return PrintExit(u"STORE_ID is not defined.");
  Bytes storeEntryId = HexToEntryId(storeId);
  const std::u16string storeName = reader.ReadString(section, job::kStoreNameKey, u"");
  if (storeName.empty()) return PrintExit(u"STORE_NAME is not defined.");

  HRESULT hr = OpenStoreByEntryId(FSession.get(), 0, storeEntryId, false, store);
  if (FAILED(hr)) throw EMapiError::CreateMAPI(FSession, hr);
  PumpMessages();
  PrintLine(section);
  PrintLine(u"STORE_NAME: " + storeName + u" was opened");

  const std::u16string folderId = reader.ReadString(section, job::kFolderIdKey, u"");
  if (folderId.empty()) return PrintExit(u"FOLDER_ID is not defined.");
  Bytes folderEntryId = HexToEntryId(folderId);
  const std::u16string folderName = reader.ReadString(section, job::kFolderNameKey, u"");
  if (folderName.empty()) return PrintExit(u"FOLDER_NAME is not defined.");

  hr = OpenFolderByEntryId(store.get(), folderEntryId, folder);
  if (FAILED(hr)) throw EMapiError::CreateMAPI(store, hr);
  PumpMessages();
  PrintLine();
  PrintLine(section);
  PrintLine(u"FOLDER_NAME: " + folderName + u" was opened");

  bool isUnicode = true;
  hr = OpenContentsTable(folder.get(), table, isUnicode);
  if (FAILED(hr)) throw EMapiError::CreateMAPI(store, hr);
  PrintLine();
  PrintLine(u"Folder Get Contents Table - done.");
  PrintLine();

  // Export options and the field list are read per section, replacing the previous selection's,
  // and only once the table is open.
  FExportOptions = job::ReadExportOptions(reader, section);
  ReadFieldList(section);
  RunExport(section, folder.get(), table.get());
}

void ConsoleDriver::ReadFieldList(const std::u16string& section) {
  // The section's export field IDs are parsed and looked up in the contact catalogue; an absent
  // key gives ParseIdList an empty string.
  FFieldList = job::CatalogueFields(
      job::ParseIdList(FJobReader->ReadString(section, job::kExportFieldIdKey, u"")));
}

void ConsoleDriver::RunExport(const std::u16string& section, IMAPIFolder* folder, IMAPITable* table) {
  // Rewinds to the first row and narrows the columns to PR_ENTRYID alone; TBL_BATCH lets the table
  // defer that change until it is next used.
  HRESULT hr = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr);
  if (FAILED(hr)) throw EMapiError::CreateMAPI(table, hr);
  MapiBuffer<SPropTagArray> entryIdColumn;
  const ULONG entryIdTag = PR_ENTRYID;
  hr = BuildPropTagArray({&entryIdTag, 1}, entryIdColumn);
  if (SUCCEEDED(hr)) hr = table->SetColumns(entryIdColumn.get(), TBL_BATCH);
  if (FAILED(hr)) throw EMapiError::CreateMAPI(table, hr);
  ULONG rowCount = 0;
  hr = table->GetRowCount(0, &rowCount);
  if (FAILED(hr)) throw EMapiError::CreateMAPI(table, hr);
  PrintLine(u"Contacts count: " + Decimal(rowCount));

  // The default -1 and an empty export type both end the selection, so only codes that
  // IsValidExportCode accepts reach the switch.
  const int32_t exportCode = FJobReader->ReadInteger(section, job::kExportIdKey, -1);
  const std::u16string exportType = FJobReader->ReadString(section, job::kExportTypeKey, u"");
  if (!exporting::IsValidExportCode(exportCode) || exportType.empty())
    return PrintExit(u"Export type is not defined.");

  // The reader is handed PrintLine for its progress lines and PumpMessages for the message queue.
  contact::ContactRowReader rows(folder, table, FFieldList,
                                 {[](const std::u16string& line) { PrintLine(line); }, PumpMessages});
  switch (static_cast<exporting::ExportType>(exportCode)) {
    case exporting::ExportType::Csv:
      // CSV and SQL script share one writer and differ only in the final flag.
      exporting::ExportSeparatedValues(FExportOptions, FFieldList, rows, false);
      break;
    case exporting::ExportType::SqlScript:
      exporting::ExportSeparatedValues(FExportOptions, FFieldList, rows, true);
      break;
    case exporting::ExportType::Xml:
      exporting::ExportXml(FExportOptions, FFieldList, rows);
      break;
    case exporting::ExportType::Html:
      exporting::ExportHtml(FExportOptions, FFieldList, rows);
      break;
    case exporting::ExportType::Excel:
    // Excel and Access both go through the Jet writer with the same arguments.
    case exporting::ExportType::Access:
      exporting::ExportJet(FExportOptions, FFieldList, rows, {}, [](const std::u16string& line) { PrintLine(line); });
      break;
  }
}

void ConsoleDriver::CleanUp() {
  // The session is logged off before MAPIUninitialize, and the flag is cleared so MAPI is not
  // uninitialised twice.
  FJobReader.reset();
  FFieldList.clear();
  if (FSession) LogoffSession(FSession);
  if (FMapiInitialised) MAPIUninitialize();
  FMapiInitialised = false;
}

void ConsoleDriver::PrintEndOfRun() {
  PrintLine();
  const double endTime = platform::NowAsDateTime();
  const auto elapsed = std::chrono::steady_clock::now() - FStartClock;
  PrintLine(u"End Time: " + platform::FormatDateTime(exporting::DefaultDateTimeFormat(), endTime));
  PrintLine();
  PrintLine(u"EndTime-StartTime: " + ElapsedText(elapsed));
  PrintLine();
  PrintLine(u"Good Bye!");
}

}  // namespace console
