// The frame every writer runs in: one row loop that reads rows, hands each to
// the writer, and yields between rows so the wizard can stop the run.
#pragma once

#include <cstdint>
#include <functional>

#include "contact/ContactItem.h"
#include "platform/Charset.h"

namespace exporting {

// The program that runs the writer, where the two behave differently.
enum class Program { Console, Wizard };

struct RunHooks {
  Program program = Program::Console;
  // Called after each written row; returning true leaves the row loop (the
  // trailer is still written).  Wizard: process pending events, then
  // CheckStopRequest().  Console: nothing.
  std::function<bool()> yieldAfterRow;
  // The code page of 8-bit output files (tests choose one; the programs leave
  // the locale's charset).
  unsigned ansiCodePage = platform::CP_ACP;
};

struct RowHandlers {
  std::function<void()> beforeFirstRow;  // header parts written only when a row exists
  std::function<void(const contact::Row& row, int32_t rowNumber)> writeRow;  // rowNumber from 1
  std::function<void()> afterLastRow;    // trailer; not called when there was no row
};

// Reads rows until the end marker or a stop from the yield hook.  Returns the
// number of rows written (0: the first ReadNextRow gave the end marker).  A row
// whose number of values is not columnCount ends the run with EExportError.
int32_t RunRowLoop(contact::RowSource& rows, size_t columnCount, const RunHooks& hooks,
                   const RowHandlers& handlers);

}  // namespace exporting
