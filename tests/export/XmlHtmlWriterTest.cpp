// The XML and HTML writers: whole files compared byte for byte, and checked by
// libxml2's parsers (xmllint) as a real reader would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "ExportTestSupport.h"
#include "export/HtmlWriter.h"
#include "export/XmlWriter.h"
#include "platform/Picture.h"

namespace exporting {
namespace {

using namespace exporting::testing;
using mapi::Variant;

// Column takes name, type, size and caption; the caption is what the HTML header row shows, as the
// First Name and a<b cases below bear out.
const contact::TContactItem kDisplayName = Column(u"DisplayName", contact::adVarWChar, 255, "Display Name");
const contact::TContactItem kBirthday = Column(u"Birthday", contact::adDate, 0, "Birthday");
// Size 0 on this long text column comes out as WIDTH="8000" in the data packet.
const contact::TContactItem kNotes = Column(u"Notes", contact::adLongVarWChar, 0, "Notes");
const contact::TContactItem kPrivate = Column(u"Private", contact::adBoolean, 2, "Private");
const contact::TContactItem kCategories = Column(u"Categories", contact::adVarWChar, 255, "Categories");
const contact::TContactItem kAmount = Column(u"Amount", contact::adCurrency, 8, "Amount");
const contact::TContactItem kRatio = Column(u"Ratio", contact::adDouble, 8, "Ratio");
// The column order matches the five cells of FullRow and EmptyRow.
const contact::FieldList kColumns = {&kDisplayName, &kBirthday, &kNotes, &kPrivate, &kCategories};

// Each cell tests escaping: an ampersand, an apostrophe, double quotes, an accented letter and a
// character beyond U+FFFF. The expected files show that last character as one numeric reference,
// &#128512;, not as two surrogate halves. Notes holds a CR LF and Categories holds a two-item
// array.
contact::Row FullRow() {
  return {Variant::Text(u"Smith & Co's \"Café\" \U0001F600"), Variant::Date(platform::EncodeDateTime(2014, 10, 23, 8, 42, 57)),
          Variant::Text(u"a\r\nb"), Variant::Bool(true),
          Variant::Array(mapi::VT_BSTR, {Variant::Text(u"'A"), Variant::Text(u"B")})};
}

// Five default Variants, so every cell is empty.
contact::Row EmptyRow() { return contact::Row(5); }

class MarkupWriterTest : public ::testing::Test {
 protected:
  // The file goes inside FDir, and gtest builds a new fixture for each test, so every test writes
  // into its own scratch directory.
  ExportOptions Options(const std::string& file) {
    ExportOptions options;
    options.ExportFileName = FDir.File(file);
    return options;
  }
  // Runs ExportXml over the rows from memory with ANSI code page 1252, and returns the written
  // file's raw bytes so that tests can check the encoding as well as the text.
  std::string Xml(ExportOptions& options, std::vector<contact::Row> rows,
                  const contact::FieldList& fields = kColumns) {
    VectorRowSource source(std::move(rows));
    RunHooks hooks;
    hooks.ansiCodePage = 1252;
    ExportXml(options, fields, source, hooks);
    return ReadBytes(options.ExportFileName);
  }
  // Works like Xml but for the HTML writer; the code page shows up as charset=windows-1252 in a
  // narrow file.
  std::string Html(ExportOptions& options, std::vector<contact::Row> rows,
                   const contact::FieldList& fields = kColumns) {
    VectorRowSource source(std::move(rows));
    RunHooks hooks;
    hooks.ansiCodePage = 1252;
    ExportHtml(options, fields, source, hooks);
    return ReadBytes(options.ExportFileName);
  }
  // xmllint's verdict on a file: empty when it has nothing to say.
  static std::string Lint(const std::u16string& file, const std::string& flags) {
    std::string report = platform::Utf16ToUtf8(file) + ".lint";
    // Both stdout and stderr go to the report file, so any warning xmllint prints makes the result
    // non-empty.
    std::string command = "xmllint --noout " + flags + " '" + platform::Utf16ToUtf8(file) + "' > '" + report +
                          "' 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A non-zero exit is put in front of the text, so a failure never reads as an empty, passing
    // verdict.
    return status == 0 ? text : "exit " + std::to_string(status) + ": " + text;
  }
  ScratchDir FDir;
};

// The generated attribute holds the time of export, so it is masked before a byte-for-byte
// compare.
std::string MaskGenerated(std::string text) {
  return std::regex_replace(text, std::regex("generated=\"[0-9T:-]+\""), "generated=\"<now>\"");
}

TEST_F(MarkupWriterTest, DataPacketFile) {
  ExportOptions options = Options("dp.xml");
  // The standalone="no" in the declaration comes from this flag, and BooleanTrue makes Private
  // read Yes.
  options.XMLStandalone = false;
  options.BooleanTrue = u"Yes";
  // The all-empty row becomes a bare <ROW/>, because empty cells get no attribute. Attribute
  // values are in double quotes, so apostrophes stay as they are while '"' and '&' are escaped,
  // and CR LF becomes &#13;&#10;.
  EXPECT_EQ(Xml(options, {FullRow(), EmptyRow()}),
            "<?xml version=\"1.0\" standalone=\"no\"?>\r\n"
            "<DATAPACKET Version=\"2.0\">\r\n<METADATA>\r\n<FIELDS>\r\n"
            "<FIELD FieldName=\"DisplayName\" FieldType=\"string\" WIDTH=\"255\"/>\r\n"
            "<FIELD FieldName=\"Birthday\" FieldType=\"dateTime\"/>\r\n"
            "<FIELD FieldName=\"Notes\" FieldType=\"string\" WIDTH=\"8000\"/>\r\n"
            "<FIELD FieldName=\"Private\" FieldType=\"boolean\"/>\r\n"
            "<FIELD FieldName=\"Categories\" FieldType=\"string\" WIDTH=\"255\"/>\r\n"
            "</FIELDS>\r\n</METADATA>\r\n<ROWDATA>\r\n"
            "<ROW DisplayName=\"Smith &amp; Co's &quot;Caf&#233;&quot; &#128512;\" Birthday=\"23.10.2014 08:42:57\" "
            "Notes=\"a&#13;&#10;b\" Private=\"Yes\" Categories=\"'A|B\"/>\r\n"
            "<ROW/>\r\n"
            "</ROWDATA>\r\n</DATAPACKET>");
  // With no flags, xmllint parses the file as plain XML.
  EXPECT_EQ(Lint(options.ExportFileName, ""), "");
}

TEST_F(MarkupWriterTest, DataPacketRowEndsWithABlankWhenTheLastCellIsEmpty) {
  ExportOptions options = Options("blank.xml");
  contact::Row row = EmptyRow();
  row[0] = Variant::Text(u"Ann");
  std::string file = Xml(options, {row});
  // A trailing empty cell leaves a blank before />, unlike the <ROW/> of a row with no values.
  EXPECT_NE(file.find("<ROW DisplayName=\"Ann\" />\r\n"), std::string::npos) << file;
}

TEST_F(MarkupWriterTest, AccessFlavourWideFile) {
  ExportOptions options = Options("access.xml");
  // Without data packing the writer emits an XSD schema followed by a dataroot element, and isWide
  // makes the file UTF-16.
  options.AsDataPacked = false;
  options.isWide = true;
  const contact::FieldList fields = {&kDisplayName, &kBirthday, &kPrivate, &kCategories, &kAmount, &kRatio};
  contact::Row row = {Variant::Text(u"Ann & \u00C9mile"), Variant::Date(platform::EncodeDateTime(2014, 10, 23, 8, 42, 57)),
                      Variant::Bool(true), Variant::Array(mapi::VT_BSTR, {Variant::Text(u"'A"), Variant::Text(u"B")}),
                      Variant::Currency(30000), Variant::R8(2.5)};
  std::string bytes = Xml(options, {row, contact::Row(6)}, fields);
  // A wide file begins with the UTF-16 little-endian byte-order mark.
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  // Skips the two mark bytes and reads the rest as char16_t units before converting it to UTF-8.
  std::string text = MaskGenerated(platform::Utf16ToUtf8(std::u16string(
      reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2)));
  // Values here are literal: dates in ISO form with a T, Private as 1, Currency(30000) as 3.0000
  // and R8 with eight decimals. The empty row gives an empty ROW element, and É is still written
  // as &#201; even though the file is UTF-16.
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>\r\n"
            "<root xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:od=\"urn:schemas-microsoft-com:officedata\">\r\n"
            "<xsd:schema>\r\n<xsd:element name=\"dataroot\">\r\n<xsd:complexType>\r\n<xsd:sequence>\r\n"
            "<xsd:element ref=\"ROW\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>\r\n</xsd:sequence>\r\n"
            "<xsd:attribute name=\"generated\" type=\"xsd:dateTime\"/>\r\n</xsd:complexType>\r\n</xsd:element>\r\n"
            "<xsd:element name=\"ROW\">\r\n<xsd:annotation>\r\n<xsd:appinfo/>\r\n</xsd:annotation>\r\n"
            "<xsd:complexType>\r\n<xsd:sequence>\r\n"
            "<xsd:element name=\"DisplayName\" minOccurs=\"0\" od:jetType=\"text\" od:sqlSType=\"nvarchar\">\r\n"
            "<xsd:simpleType>\r\n<xsd:restriction base=\"xsd:string\">\r\n<xsd:maxLength value=\"255\"/>\r\n"
            "</xsd:restriction>\r\n</xsd:simpleType>\r\n</xsd:element>\r\n"
            "<xsd:element name=\"Birthday\" minOccurs=\"0\" od:jetType=\"datetime\" od:sqlSType=\"datetime\" "
            "type=\"xsd:dateTime\"/>\r\n"
            "<xsd:element name=\"Private\" minOccurs=\"0\" od:jetType=\"yesno\" od:sqlSType=\"bit\" "
            "type=\"xsd:boolean\"/>\r\n"
            "<xsd:element name=\"Categories\" minOccurs=\"0\" od:jetType=\"text\" od:sqlSType=\"nvarchar\">\r\n"
            "<xsd:simpleType>\r\n<xsd:restriction base=\"xsd:string\">\r\n<xsd:maxLength value=\"255\"/>\r\n"
            "</xsd:restriction>\r\n</xsd:simpleType>\r\n</xsd:element>\r\n"
            "<xsd:element name=\"Amount\" minOccurs=\"0\" od:jetType=\"currency\" od:sqlSType=\"money\" "
            "type=\"xsd:double\"/>\r\n"
            "<xsd:element name=\"Ratio\" minOccurs=\"0\" od:jetType=\"double\" od:sqlSType=\"float\" "
            "type=\"xsd:double\"/>\r\n"
            "</xsd:sequence>\r\n</xsd:complexType>\r\n</xsd:element>\r\n</xsd:schema>\r\n"
            "<dataroot xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" generated=\"<now>\">\r\n"
            "<ROW>\r\n<DisplayName>Ann &amp; &#201;mile</DisplayName>\r\n<Birthday>2014-10-23T08:42:57</Birthday>\r\n"
            "<Private>1</Private>\r\n<Categories>'A|B</Categories>\r\n<Amount>3.0000</Amount>\r\n"
            "<Ratio>2.50000000</Ratio>\r\n</ROW>\r\n"
            "<ROW>\r\n</ROW>\r\n"
            "</dataroot>\r\n</root>");
  // The run stores the XML date picture in the options it was given.
  EXPECT_EQ(options.WideDateTimeFormat, u"yyyy\"-\"mm\"-\"dd\"T\"hh:nn:ss");
  EXPECT_EQ(Lint(options.ExportFileName, ""), "");
}

TEST_F(MarkupWriterTest, EmptyFolderGivesAnEmptyFile) {
  for (bool wide : {false, true}) {
    ExportOptions xml = Options("empty.xml");
    xml.isWide = wide;
    // With no rows, neither writer writes any markup: a wide file holds only the byte-order mark
    // and a narrow one holds nothing.
    EXPECT_EQ(Xml(xml, {}), wide ? "\xFF\xFE" : "");
    ExportOptions html = Options("empty.htm");
    html.isWide = wide;
    EXPECT_EQ(Html(html, {}), wide ? "\xFF\xFE" : "");
  }
}

TEST(XmlColumnNames, UserFieldNamesBecomeValidUniqueNames) {
  const contact::TContactItem company = Column(u"Company", contact::adVarWChar, 255);
  contact::TContactItem catalogue = company;
  catalogue.ID = 7;
  contact::TContactItem user[] = {company, Column(u"My Field", 202, 255), Column(u"Gr\u00F6\u00DFe", 202, 255),
                                  Column(u"1st", 202, 255), Column(u"_x0041_", 202, 255), Column(u"My Field", 202, 255)};
  for (auto& field : user) field.ID = 103;
  // The catalogue field (ID 7) keeps its plain name even when a user field of the same name comes
  // first, and that user field gets _2. Spaces and non-ASCII letters become _xHHHH_ codes, and so
  // does a leading digit. A name already shaped like _x0041_ has its first underscore encoded as
  // _x005F_, and the second My Field gets _2.
  const auto names = XmlColumnNames({&user[0], &catalogue, &user[1], &user[2], &user[3], &user[4], &user[5]});
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Company_2", u"Company", u"My_x0020_Field", u"Gr_x00F6__x00DF_e",
                                                u"_x0031_st", u"_x005F_x0041_", u"My_x0020_Field_2"}));
}

TEST_F(MarkupWriterTest, HtmlExampleWithDefaultColours) {
  ExportOptions options = Options("example.htm");
  // These three settings become the Border, Cellpadding and Cellspacing attributes of the Table
  // element.
  options.HTMLBorderWidth = 1;
  options.HTMLCellPadding = 4;
  options.HTMLCellSpacing = 1;
  const contact::TContactItem firstName = Column(u"FirstName", contact::adVarWChar, 255, "First Name");
  // Without HTMLTitle the Title is empty, code page 1252 gives charset=windows-1252, and the
  // header row shows the caption First Name, not the field name.
  EXPECT_EQ(Html(options, {{Variant::Text(u"Ann")}}, {&firstName}),
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
            "\"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
            "<HTML>\r\n<HEAD>\r\n<Title></Title>\r\n"
            "<META Http-Equiv=\"Content-Type\" Content=\"text/html; charset=windows-1252\">\r\n"
            "<META Http-Equiv=\"Cache-Control\" Content=\"no-cache, must-revalidate\">\r\n"
            "<META Http-Equiv=\"Pragma\" Content=\"no-cache\">\r\n"
            "<STYLE type=\"text/css\">\r\n"
            "  BODY {\r\n"
            "         background: #FFFFFF;\r\n"
            "         color: #000000;\r\n"
            "         font-family: Arial, Helvetica, sans-serif;\r\n"
            "  } \r\n"
            "  .QMHead { \r\n"
            "            background-color: #FFFFFF;\r\n"
            "            color: #000000;\r\n"
            "            font-weight: bold; text-align: center; font-size:8pt;\r\n"
            "            font-family: Arial, Helvetica, sans-serif;\r\n"
            "  }\r\n"
            "  .QMRows { \r\n"
            "            background-color: #CCFFFF;\r\n"
            "            color: #000000;\r\n"
            "            font-weight: bold; text-align: left; font-size:8pt;\r\n"
            "            font-family: Arial, Helvetica, sans-serif;\r\n"
            "  }\r\n"
            "  .QMOddRows { \r\n"
            "            background-color: #FFFFFF;\r\n"
            "            color: #000000;\r\n"
            "            font-weight: bold; text-align: left; font-size:8pt;\r\n"
            "            font-family: Arial, Helvetica, sans-serif;\r\n"
            "  }\r\n"
            "</STYLE>\r\n</HEAD>\r\n"
            "<BODY>\r\n<Table Border=\"1\" Cellpadding=\"4\" Cellspacing=\"1\">\r\n"
            " <tr class=\"QMHead\">\r\n<td>First Name</td>\r\n\r\n </tr>\r\n"
            " <tr class=\"QMRows\">\r\n  <td nowrap>\r\nAnn\r\n  </td>\r\n </tr>\r\n"
            "</Table>\r\n</BODY>\r\n</HTML>");
  // --html makes xmllint use its HTML parser.
  EXPECT_EQ(Lint(options.ExportFileName, "--html"), "");
}

TEST_F(MarkupWriterTest, HtmlCellsRowsAndHead) {
  ExportOptions options = Options("cells.htm");
  // isWide switches the charset to utf-16 and adds the byte-order mark that the decoding below
  // skips.
  options.isWide = true;
  options.HTMLBackground = u"pic.jpg";
  options.HTMLTitle = u"Contacts <A&B>";
  contact::TContactItem lessThan = Column(u"Caption", contact::adVarWChar, 255, "a<b");
  contact::Row third = EmptyRow();
  // Blank text and a time-only date are non-empty values that render to nothing.
  third[0] = Variant::Text(u"   ");
  third[1] = Variant::Date(0.5);
  third[4] = Variant::Array(mapi::VT_UI1, {Variant::Byte(0x0A), Variant::Byte(0xFF)});
  std::string bytes = Html(options, {FullRow(), EmptyRow(), third}, {&kDisplayName, &kBirthday, &kNotes, &kPrivate, &lessThan});
  std::string text = platform::Utf16ToUtf8(
      std::u16string(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2));
  // The file is checked piece by piece. Rows alternate between QMRows and QMOddRows. Cells with no
  // value become a compact &nbsp; cell, while values that render empty get &nbsp; between line
  // breaks. CR LF and array items become <br>, and array cells close right after their text.
  const char* expectedPieces[] = {
      "<Title>Contacts &lt;A&amp;B&gt;</Title>\r\n",
      "charset=utf-16\">",
      "         background-image: url(\"pic.jpg\");\r\n         font-family:",
      "<td>a&lt;b</td>\r\n\r\n </tr>\r\n",
      " <tr class=\"QMRows\">\r\n  <td nowrap>\r\nSmith &amp; Co's &quot;Caf&#233;&quot; &#128512;\r\n  </td>\r\n"
      "  <td nowrap>\r\n23.10.2014 08:42:57\r\n  </td>\r\n  <td nowrap>\r\na<br>b\r\n  </td>\r\n"
      "  <td nowrap>\r\nTrue\r\n  </td>\r\n  <td nowrap>\r\n'A<br>B</td>\r\n </tr>\r\n",
      " <tr class=\"QMOddRows\">\r\n  <td nowrap>&nbsp;</td>\r\n",
      " <tr class=\"QMRows\">\r\n  <td nowrap>\r\n&nbsp;\r\n  </td>\r\n  <td nowrap>\r\n&nbsp;\r\n  </td>\r\n"
      "  <td nowrap>&nbsp;</td>\r\n  <td nowrap>&nbsp;</td>\r\n  <td nowrap>\r\n0AFF</td>\r\n </tr>\r\n</Table>",
  };
  // On a failure, the whole decoded text is printed after the missing piece.
  for (const char* piece : expectedPieces) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  EXPECT_EQ(Lint(options.ExportFileName, "--html"), "");
}

}  // namespace
}  // namespace exporting
