/*
 * Checks the caption, file extension and file dialog filter tables, indexed by the integer export
 * code, and the values ExportOptions::WizardDefaults starts with. IsValidExportCode guards the
 * codes: each ExportType value passes, while -1, 6 and both int32 extremes fail.
 */
#include "export/ExportOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace exporting {
namespace {

TEST(ExportTypeTest, CaptionExtensionAndFilterByCode) {
  struct Case {
    ExportType type;
    const char16_t* caption;
    const char16_t* extension;
    const char16_t* filter;
  };
  const Case cases[] = {
      {ExportType::Csv, u"CSV File", u"csv", u"CSV files (*.csv)|*.csv"},
      {ExportType::SqlScript, u"SQL Script", u"sql", u"SQL files (*.sql)|*.sql"},
      {ExportType::Xml, u"XML File", u"xml", u"XML files (*.xml)|*.xml"},
      {ExportType::Html, u"HTML File", u"htm", u"HTML files (*.htm)|*.htm"},
      {ExportType::Excel, u"Microsoft Office Excel", u"xls", u"XLS files (*.xls)|*.xls"},
      {ExportType::Access, u"Microsoft Office Access", u"mdb", u"MDB files (*.mdb)|*.mdb"},
  };
  for (const Case& c : cases) {
    const auto code = static_cast<int32_t>(c.type);
    SCOPED_TRACE(code);
    EXPECT_TRUE(IsValidExportCode(code));
    // Each code that passed IsValidExportCode is used directly as the index into all three tables.
    EXPECT_EQ(std::u16string(kExportTypeCaption[code]), c.caption);
    EXPECT_EQ(std::u16string(kExportTypeExtension[code]), c.extension);
    EXPECT_EQ(std::u16string(kExportTypeFilter[code]), c.filter);
  }
  for (int32_t code : {-1, 6, INT32_MIN, INT32_MAX}) EXPECT_FALSE(IsValidExportCode(code)) << code;
}

TEST(ExportOptionsTest, WizardStartsWhereItsPagesStart) {
  const ExportOptions o = ExportOptions::WizardDefaults();
  // The wizard defaults differ from the values ReadExportOptions gives for missing keys. The
  // wizard starts with the CSV type, AsDataPacked off and SQLCommitAfterScript off, whereas a job
  // section without those keys gives type -1 and both flags on.
  EXPECT_EQ(o.ExportType, static_cast<int32_t>(ExportType::Csv));
  EXPECT_EQ(o.SQLStatementTerm, u";");
  EXPECT_EQ(o.SQLCommitStatement, u"COMMIT");
  EXPECT_FALSE(o.SQLCommitAfterScript);
  EXPECT_EQ(o.BooleanTrue, u"True");
  EXPECT_EQ(o.BooleanFalse, u"False");
  EXPECT_FALSE(o.AsDataPacked);
  EXPECT_EQ(o.HTMLFontName, u"Arial");
  EXPECT_EQ(o.HTMLHeadBackgroundColor, 0xFF8080);
  EXPECT_EQ(o.HTMLHeadFontColor, -16777208);  // $FF000008, the system window-text colour
  EXPECT_EQ(o.HTMLEvenRowBackgroundColor, 0x8080FF);
  EXPECT_EQ(o.HTMLOddRowBackgroundColor, 0x80FFFF);
  EXPECT_EQ(o.HTMLDataFontColor, -16777208);
  EXPECT_EQ(o.HTMLBorderWidth, 1);
  EXPECT_EQ(o.HTMLCellPadding, 4);
  EXPECT_EQ(o.HTMLCellSpacing, 1);
  // The rest as the console defaults.
  EXPECT_EQ(o.NullString, u"null");
  EXPECT_EQ(o.CSVComma, u",");
  EXPECT_EQ(o.CSVQuote, u"'");
  EXPECT_EQ(o.WideMultyValue, u"|");
  EXPECT_TRUE(o.UseCSVQuote);
  EXPECT_TRUE(o.XMLStandalone);
  EXPECT_EQ(o.HTMLBackgroundColor, 0xFFFFFF);
  EXPECT_EQ(o.HTMLFontColor, 0);
}

}  // namespace
}  // namespace exporting
