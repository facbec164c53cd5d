/*
 * Drives one export's rows: it reads the first row before anything is written, so header and
 * trailer handlers run only when a row exists, then checks each row's width, hands it on and asks
 * the yield hook whether to stop.
 */
#include "export/RunFrame.h"

#include <string>

#include "export/OutputFile.h"

namespace exporting {
namespace {

void CheckRowWidth(const contact::Row& row, size_t columnCount) {
  if (row.size() == columnCount) return;
  const std::string text = "The row has " + std::to_string(row.size()) + " values for " +
                           std::to_string(columnCount) + " columns";
  throw EExportError(u"EExportError", std::u16string(text.begin(), text.end()));
}

}  // namespace

int32_t RunRowLoop(contact::RowSource& rows, size_t columnCount, const RunHooks& hooks,
                   const RowHandlers& handlers) {
  std::optional<contact::Row> row = rows.ReadNextRow();
  if (!row) return 0;
  if (handlers.beforeFirstRow) handlers.beforeFirstRow();
  int32_t written = 0;
  while (row) {
    CheckRowWidth(*row, columnCount);
    // Pre-increment makes the first row number 1; written counts only rows already handed to
    // writeRow.
    handlers.writeRow(*row, ++written);
    if (hooks.yieldAfterRow && hooks.yieldAfterRow()) break;
    row = rows.ReadNextRow();
  }
  if (handlers.afterLastRow) handlers.afterLastRow();
  return written;
}

}  // namespace exporting
