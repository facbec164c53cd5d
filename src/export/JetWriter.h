// The Excel and Access writer: creates a table in a workbook or database and
// inserts one row per contact, through the database layer of jet/.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "contact/ContactItem.h"
#include "export/ExportOptions.h"
#include "export/RunFrame.h"
#include "mapi/Variant.h"

namespace jet {
class TJetConnection;
}

namespace exporting {

// "Integer", "Double", "money", "datetime", "bit", "varChar(n)", "LongText" or
// "varChar (255)" by the column's type class (20 counts as a date-time here).
std::u16string JetColumnType(const contact::TContactItem& column);

// "CREATE TABLE [table] ([Name] type,...)": one line, no terminator.
std::u16string JetCreateTableStatement(std::u16string_view table, const contact::FieldList& fields);

// "INSERT INTO [table] ([Name],...)" and a line break.
std::u16string JetInsertPrefix(std::u16string_view table, const contact::FieldList& fields);

// The literal of one value: null for a missing value; texts of 202 and 203
// columns cut (202) and quoted with apostrophes unless equal to nullString.
std::u16string EncodeJetCell(const mapi::Variant& value, const contact::TContactItem& column,
                             std::u16string_view nullString);

// Receives the writer's lines: the console prints them, the wizard appends
// them to its log.
using JetLineSink = std::function<void(const std::u16string& line)>;

// Runs one Excel or Access export to options.ExportFileName, table
// options.ExcelTableName.  Console (hooks.program): creates a missing Access
// database, makes the table name unique (changing options.ExcelTableName),
// reports a failed CREATE TABLE as the "!=========!" block and returns, and
// skips a row whose INSERT fails without a word.  Wizard: uses
// wizardConnection when given (closed first, closed again at the end), lets a
// failed CREATE TABLE end the run, and logs a failed INSERT between
// "=== Exception Start ===" and "=== Exception End ===".  The table and its
// rows become durable when the run ends normally or is stopped; an error that
// ends the run (EJetError, EJetFatalError, or what the row source throws)
// leaves the workbook or database as it was.  The connection is closed on
// every way out.
void ExportJet(ExportOptions& options, const contact::FieldList& fields, contact::RowSource& rows,
               const RunHooks& hooks, const JetLineSink& lines, jet::TJetConnection* wizardConnection = nullptr);

}  // namespace exporting
