// Export types and the settings of one export run.  Field names are the job
// file's key names.
#pragma once

#include <cstdint>
#include <string>

namespace exporting {

enum class ExportType : int32_t { Csv = 0, SqlScript = 1, Xml = 2, Html = 3, Excel = 4, Access = 5 };
constexpr int32_t kExportTypeCount = 6;

// Parallel tables indexed by the export code.
extern const char16_t* const kExportTypeCaption[kExportTypeCount];    // "CSV File", ...
extern const char16_t* const kExportTypeExtension[kExportTypeCount];  // "csv", ...
extern const char16_t* const kExportTypeFilter[kExportTypeCount];     // "CSV files (*.csv)|*.csv", ...

bool IsValidExportCode(int32_t code);

struct ExportOptions {
  int32_t ExportType = -1;  // EXPORT_ID; outside 0..5 selects no writer
  std::u16string ExportFileName;
  std::u16string ExcelTableName;
  std::u16string SQLStatementTerm;
  std::u16string SQLCommitStatement;
  std::u16string SQLTableName;
  bool SQLCreateTable = false;
  int32_t SQLCommitRecCount = 0;
  bool SQLCommitAfterScript = true;
  std::u16string NullString = u"null";
  std::u16string BooleanTrue;
  std::u16string BooleanFalse;
  bool isWide = false;
  std::u16string WideDateTimeFormat;
  std::u16string CurrencyFormat = u"#,###,##0.00";
  std::u16string FloatFormat = u"#,###,##0.00";
  std::u16string CSVComma = u",";
  std::u16string CSVQuote = u"'";
  std::u16string WideMultyValue = u"|";
  bool UseCSVQuote = true;
  bool XMLStandalone = true;
  bool AsDataPacked = true;
  std::u16string HTMLTitle;
  int32_t HTMLFontColor = 0;
  int32_t HTMLBackgroundColor = 0xFFFFFF;
  std::u16string HTMLBackground;
  std::u16string HTMLFontName = u"Arial, Helvetica, sans-serif";
  int32_t HTMLHeadBackgroundColor = 0xFFFFFF;
  int32_t HTMLHeadFontColor = 0;
  int32_t HTMLEvenRowBackgroundColor = 0xFFFFCC;
  int32_t HTMLOddRowBackgroundColor = 0xFFFFFF;
  int32_t HTMLDataFontColor = 0;
  int32_t HTMLBorderWidth = 0;
  int32_t HTMLCellPadding = 0;
  int32_t HTMLCellSpacing = 0;

  // The defaults the console uses for keys missing from a job section.
  static ExportOptions ConsoleDefaults() { return ExportOptions(); }
  // The values the wizard starts with (the locale-built ones filled by the caller).
  static ExportOptions WizardDefaults();
};

}  // namespace exporting
