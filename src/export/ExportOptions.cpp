#include "export/ExportOptions.h"

namespace exporting {

const char16_t* const kExportTypeCaption[kExportTypeCount] = {
    u"CSV File", u"SQL Script", u"XML File", u"HTML File", u"Microsoft Office Excel", u"Microsoft Office Access"};

const char16_t* const kExportTypeExtension[kExportTypeCount] = {u"csv", u"sql", u"xml", u"htm", u"xls", u"mdb"};

const char16_t* const kExportTypeFilter[kExportTypeCount] = {
    u"CSV files (*.csv)|*.csv",  u"SQL files (*.sql)|*.sql", u"XML files (*.xml)|*.xml",
    u"HTML files (*.htm)|*.htm", u"XLS files (*.xls)|*.xls", u"MDB files (*.mdb)|*.mdb"};

bool IsValidExportCode(int32_t code) { return code >= 0 && code < kExportTypeCount; }

ExportOptions ExportOptions::WizardDefaults() {
  // $FF000008: the system colour "window text".
  constexpr int32_t kWindowTextColor = static_cast<int32_t>(0xFF000008u);

  ExportOptions o;
  o.ExportType = static_cast<int32_t>(ExportType::Csv);
  o.SQLStatementTerm = u";";
  o.SQLCommitStatement = u"COMMIT";
  o.SQLCommitAfterScript = false;
  o.BooleanTrue = u"True";
  o.BooleanFalse = u"False";
  o.AsDataPacked = false;
  o.HTMLFontName = u"Arial";
  o.HTMLHeadBackgroundColor = 0xFF8080;
  o.HTMLHeadFontColor = kWindowTextColor;
  o.HTMLEvenRowBackgroundColor = 0x8080FF;
  o.HTMLOddRowBackgroundColor = 0x80FFFF;
  o.HTMLDataFontColor = kWindowTextColor;
  o.HTMLBorderWidth = 1;
  o.HTMLCellPadding = 4;
  o.HTMLCellSpacing = 1;
  // WideDateTimeFormat (blank: locale default) and CurrencyFormat come from the
  // locale; the caller fills them in.  The rest equals the console defaults.
  return o;
}

}  // namespace exporting
