// The batch driver of TarnwickCMD: reads a job file and runs each of its
// selections, printing its progress as text lines on standard output.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "contact/ContactItem.h"
#include "export/ExportOptions.h"
#include "job/JobReader.h"
#include "mapi/MapiDefs.h"
#include "mapi/MapiPtr.h"

namespace console {

class ConsoleDriver {
 public:
  // `jobArgument`: the first command-line argument, if there was one.
  explicit ConsoleDriver(std::optional<std::string> jobArgument);

  // The whole run; never throws.  A failure that ends the run is printed as
  // the last line.
  void Run();

 private:
  void PrintBanner();
  bool ReadJobFile();
  void InitializeMapi();
  void LogonProfile();
  void RunSelection(int32_t index);
  void RunSelectionSteps(const std::u16string& section, mapi::MapiPtr<mapi::IMsgStore>& store,
                         mapi::MapiPtr<mapi::IMAPIFolder>& folder,
                         mapi::MapiPtr<mapi::IMAPITable>& table);
  void ReadFieldList(const std::u16string& section);
  void RunExport(const std::u16string& section, mapi::IMAPIFolder* folder, mapi::IMAPITable* table);
  void CleanUp();
  void PrintEndOfRun();

  std::optional<std::string> FJobArgument;
  std::optional<job::JobReader> FJobReader;
  std::u16string FProfileName;
  int32_t FSectionCount = 0;
  bool FMapiInitialised = false;
  mapi::MapiPtr<mapi::IMAPISession> FSession;
  exporting::ExportOptions FExportOptions;
  contact::FieldList FFieldList;
  double FStartTime = 0;
  std::chrono::steady_clock::time_point FStartClock;
};

// Gives the thread's message queue a turn; there is none on this platform.
inline void PumpMessages() {}

}  // namespace console
