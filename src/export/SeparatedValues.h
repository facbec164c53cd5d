// The separated-values writer: CSV files (text mode) and SQL scripts (SQL mode).
#pragma once

#include <string>
#include <string_view>

#include "contact/ContactItem.h"
#include "export/ExportOptions.h"
#include "export/RunFrame.h"
#include "export/ValueFormat.h"

namespace exporting {

// The cell settings of one run, derived from the options.
struct SeparatedValuesSettings {
  bool sqlMode = false;
  std::u16string separator;
  std::u16string quote;  // the quote character (one character, maybe a surrogate pair); empty: none
  bool quoting = false;  // a quote character exists and UseCSVQuote is set
  std::u16string multiValueSeparator;
  std::u16string dateTimePicture;
  ValueStyle style = ValueStyle::Display;
  std::u16string nullString;
};

// Wizard: separator and multi-value separator are the first character of the
// trimmed option ("," and "|" when blank); console: the options as stored.
// Expects WideDateTimeFormat already defaulted (ApplyDefaultDateTimeFormat).
SeparatedValuesSettings DeriveSeparatedValuesSettings(const ExportOptions& options, bool sqlMode,
                                                      Program program);

// The separator between the values of a multi-valued field: the wizard's is
// the first character of the trimmed option ("|" when blank), the console's
// the option as stored.
std::u16string MultiValueSeparator(const ExportOptions& options, Program program);

// The text of one cell of `column`.
std::u16string EncodeCell(const mapi::Variant& value, const contact::TContactItem& column,
                          const SeparatedValuesSettings& settings);

// The upper-case file name of the path without its extension ("/x/contacts.sql"
// gives "CONTACTS"); "/" and "\" both separate folders.
std::u16string DerivedSqlTableName(std::u16string_view exportFileName);

// "CREATE TABLE [name] (...)" with the terminator and the commit line after it.
std::u16string CreateTableStatement(const ExportOptions& options, const contact::FieldList& fields,
                                    bool wide);

// Runs one export to options.ExportFileName: CSV (sqlMode false) or SQL script.
// Fills a blank WideDateTimeFormat and, in SQL mode, an empty SQLTableName in
// `options` (the wizard keeps both; the console passes a fresh value each time).
// Throws EFCreateError / EWriteError and whatever the row source throws; the
// file keeps what was written.
void ExportSeparatedValues(ExportOptions& options, const contact::FieldList& fields,
                           contact::RowSource& rows, bool sqlMode, const RunHooks& hooks = {});

}  // namespace exporting
