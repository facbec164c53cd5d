/*
 * Writes contacts as an HTML page. HtmlHead emits the doctype, the charset meta and three CSS row
 * classes. ExportHtml then streams the body through RunRowLoop's start, row and end handlers into
 * an OutputFile. Header cells show each column's display name, and data rows alternate between
 * QMRows and QMOddRows by row number. Every text goes through WriteEncoded, so characters above
 * 127 reach the file as numeric character references whatever charset the file uses.
 */
#include "export/HtmlWriter.h"

#include "export/Markup.h"
#include "export/OutputFile.h"
#include "export/ValueFormat.h"
#include "platform/Charset.h"

namespace exporting {

namespace {

// The conversion goes through a UTF-8 std::string; digits and the minus sign are ASCII, so it maps
// one to one.
std::u16string Decimal(int64_t value) { return platform::Utf8ToUtf16(std::to_string(value)); }

// Each line ends in CR LF, the last one included.
std::u16string Lines(std::initializer_list<std::u16string> lines) {
  std::u16string text;
  for (const std::u16string& line : lines) text += line + u"\r\n";
  return text;
}

// All three row styles share bold, 8pt and the page font; only the colours and the alignment
// differ.
std::u16string RowStyle(std::u16string_view name, int32_t background, int32_t color, std::u16string_view align,
                        const std::u16string& font) {
  return Lines({u"  ." + std::u16string(name) + u" { ",
                u"            background-color: " + ColorToCss(background) + u";",
                u"            color: " + ColorToCss(color) + u";",
                u"            font-weight: bold; text-align: " + std::u16string(align) + u"; font-size:8pt;",
                u"            font-family: " + font + u";", u"  }"});
}

std::u16string TableStart(const ExportOptions& options) {
  return u"<Table Border=\"" + Decimal(options.HTMLBorderWidth) + u"\" Cellpadding=\"" +
         Decimal(options.HTMLCellPadding) + u"\" Cellspacing=\"" + Decimal(options.HTMLCellSpacing) + u"\">\r\n";
}

// DisplayName is an 8-bit string converted from the ANSI code page; a null name gives an empty
// cell.
std::u16string HeaderRow(const contact::FieldList& fields) {
  std::u16string text = u" <tr class=\"QMHead\">\r\n";
  for (contact::PContactItem column : fields)
    text += u"<td>" + XmlEscape(platform::AnsiToWide(column->DisplayName ? column->DisplayName : "")) + u"</td>\r\n";
  return text + u"\r\n </tr>\r\n";
}

// The elements escaped one by one and joined with "<br>", none after a byte.
std::u16string JoinedCellText(const mapi::Variant& array, const std::u16string& picture) {
  std::u16string text;
  const auto& elements = array.Elements();
  for (size_t i = 0; i < elements.size(); ++i) {
    text += HtmlEscape(FormatValue(elements[i], picture, ValueStyle::Display));
    if (i + 1 < elements.size() && elements[i].Type() != mapi::VT_UI1) text += u"<br>";
  }
  // HtmlEscape returns at least "&nbsp;" per element, so text is empty only for an array with no
  // elements.
  return text.empty() ? u"&nbsp;" : text;
}

std::u16string DataCell(const mapi::Variant& value, const std::u16string& picture) {
  // A missing value gives the same non-breaking space that HtmlEscape gives for blank text.
  if (value.IsEmpty()) return u"  <td nowrap>&nbsp;</td>\r\n";
  if (value.IsArray()) return u"  <td nowrap>\r\n" + JoinedCellText(value, picture) + u"</td>\r\n";
  return u"  <td nowrap>\r\n" + HtmlEscape(FormatValue(value, picture, ValueStyle::Display)) + u"\r\n  </td>\r\n";
}

std::u16string DataRow(const contact::Row& row, int32_t number, const std::u16string& picture) {
  // number % 2 picks the class: 0 gives QMRows, the even-row style, and 1 gives QMOddRows.
  std::u16string text = number % 2 == 0 ? u" <tr class=\"QMRows\">\r\n" : u" <tr class=\"QMOddRows\">\r\n";
  for (const mapi::Variant& value : row) text += DataCell(value, picture);
  return text + u" </tr>\r\n";
}

}  // namespace

std::u16string HtmlHead(const ExportOptions& options, unsigned ansiCodePage) {
  // A wide file is UTF-16, so the meta names utf-16; otherwise it names the charset of the code
  // page the file is written in.
  const std::u16string charset = options.isWide ? u"utf-16" : CharsetForCodePage(ansiCodePage);
  const std::u16string& font = options.HTMLFontName;
  std::u16string text = Lines({
      u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">",
      u"<HTML>",
      u"<HEAD>",
      // The title is escaped so that a title with "<" or "&" keeps the page valid.
      u"<Title>" + XmlEscape(options.HTMLTitle) + u"</Title>",
      u"<META Http-Equiv=\"Content-Type\" Content=\"text/html; charset=" + charset + u"\">",
      u"<META Http-Equiv=\"Cache-Control\" Content=\"no-cache, must-revalidate\">",
      u"<META Http-Equiv=\"Pragma\" Content=\"no-cache\">",
      u"<STYLE type=\"text/css\">",
      u"  BODY {",
      u"         background: " + ColorToCss(options.HTMLBackgroundColor) + u";",
      u"         color: " + ColorToCss(options.HTMLFontColor) + u";",
  });
  // The image line is emitted only when a path is set, inside the still-open BODY rule.
  if (!options.HTMLBackground.empty())
    text += u"         background-image: url(\"" + options.HTMLBackground + u"\");\r\n";
  text += Lines({u"         font-family: " + font + u";", u"  } "});
  text += RowStyle(u"QMHead", options.HTMLHeadBackgroundColor, options.HTMLHeadFontColor, u"center", font);
  text += RowStyle(u"QMRows", options.HTMLEvenRowBackgroundColor, options.HTMLDataFontColor, u"left", font);
  text += RowStyle(u"QMOddRows", options.HTMLOddRowBackgroundColor, options.HTMLDataFontColor, u"left", font);
  return text + Lines({u"</STYLE>", u"</HEAD>"});
}

void ExportHtml(ExportOptions& options, const contact::FieldList& fields, contact::RowSource& rows,
                const RunHooks& hooks) {
  // Both calls take options by reference and may change it, so the picture is copied only after
  // them.
  ApplyBooleanTexts(options);
  ApplyDefaultDateTimeFormat(options);
  const std::u16string picture = options.WideDateTimeFormat;
  OutputFile file;
  // The file is created before the loop, so a creation failure (EFCreateError) ends the run before
  // any row is read.
  file.Create(options.ExportFileName, options.isWide, hooks.ansiCodePage);
  RunRowLoop(rows, fields.size(), hooks,
             {[&] {
                file.WriteEncoded(HtmlHead(options, hooks.ansiCodePage) + u"<BODY>\r\n" + TableStart(options) +
                                  HeaderRow(fields));
              },
              [&](const contact::Row& row, int32_t rowNumber) {
                // DataRow stripes by this value: after the subtraction, rowNumber 1 gets QMRows
                // and rowNumber 2 gets QMOddRows.
                file.WriteEncoded(DataRow(row, rowNumber - 1, picture));
              },
              [&] { file.WriteEncoded(u"</Table>\r\n</BODY>\r\n</HTML>"); }});
  // Close is called here so that a failed final flush throws EWriteError; the destructor would
  // swallow it.
  file.Close();
}

}  // namespace exporting
