/*
 * Writes one export as XML in one of two flavours chosen by AsDataPacked: a DATAPACKET with FIELD
 * metadata and each row's values as ROW attributes, or an XSD schema followed by a dataroot
 * element with one child element per value. XmlColumnNames makes the names that headers and rows
 * share, ExportXml fixes the run's picture, separator and names in an XmlRun, and RunRowLoop
 * writes the header before the first row, then each ROW, then the closing tags after the last.
 * With no rows the created file gets nothing written.
 */
#include "export/XmlWriter.h"

#include <set>

#include "export/Columns.h"
#include "export/Markup.h"
#include "export/OutputFile.h"
#include "export/SeparatedValues.h"
#include "export/ValueFormat.h"
#include "platform/Charset.h"
#include "platform/Picture.h"

namespace exporting {

namespace {

constexpr std::u16string_view kCrLf = u"\r\n";

// std::to_string gives only ASCII digits and a sign, which are then widened through UTF-8.
std::u16string Decimal(int64_t value) { return platform::Utf8ToUtf16(std::to_string(value)); }

std::u16string XmlDeclaration(const ExportOptions& options, bool withEncoding) {
  // The encoding attribute appears only for wide output when the caller asks; the DATAPACKET
  // header never asks.
  std::u16string encoding = withEncoding && options.isWide ? u"encoding=\"UTF-16\" " : u"";
  return u"<?xml version=\"1.0\" " + encoding + u"standalone=\"" +
         (options.XMLStandalone ? u"yes" : u"no") + u"\"?>";
}

// Only ASCII letters and the underscore count, so every other character is escaped.
bool IsNameStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool IsNameChar(char16_t c) {
  return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

bool StartsEscape(std::u16string_view name, size_t i) {
  // Matches the seven units "_x", four hex digits and "_" starting at i, so i + 6 must lie inside
  // the name.
  if (i + 6 >= name.size() || name[i] != u'_' || name[i + 1] != u'x' || name[i + 6] != u'_') return false;
  for (size_t k = 2; k < 6; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(name[i + k] < 128 ? name[i + k] : 0))) return false;
  return true;
}

// Only ASCII name characters are kept: the writer's output is 7-bit, and a
// character reference is not allowed inside a name.
std::u16string EncodeXmlName(std::u16string_view name) {
  std::u16string encoded;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    // An underscore that starts an escape-like sequence is itself escaped: "_x0041_" in a name
    // becomes "_x005F_x0041_", so it cannot be read as the escape of another character.
    bool keep = (i == 0 ? IsNameStart(c) : IsNameChar(c)) && !StartsEscape(name, i);
    if (keep) {
      encoded += c;
      continue;
    }
    char escape[8];
    // Each UTF-16 unit is escaped on its own as four upper-case hex digits (8 bytes hold "_xHHHH_"
    // and the terminator): "2nd" gives "_x0032_nd", and a surrogate pair becomes two escapes.
    std::snprintf(escape, sizeof escape, "_x%04X_", static_cast<unsigned>(c));
    encoded += platform::Utf8ToUtf16(escape);
  }
  // An empty name becomes "_", so every field still gets a name.
  return encoded.empty() ? u"_" : encoded;
}

// The result includes its double quotes and follows FieldType= directly.
std::u16string FieldTypeText(const contact::TContactItem& column) {
  switch (ClassOfType(column.Type_)) {
    case TypeClass::Integer: return u"\"int\"";
    case TypeClass::Floating: return u"\"double\"";
    case TypeClass::Currency: return u"\"currency\"";
    case TypeClass::DateTime: return u"\"dateTime\"";
    case TypeClass::Boolean: return u"\"boolean\"";
    default: break;
  }
  // A Type_ of 20 not placed in one of the classes above is also written as dateTime.
  if (column.Type_ == 20) return u"\"dateTime\"";
  if (ClassOfType(column.Type_) == TypeClass::Text && column.DefinedSize >= 1)
    return u"\"string\" WIDTH=\"" + Decimal(column.DefinedSize) + u"\"";
  // A text column without a size, and every other type, gets WIDTH 8000.
  return u"\"string\" WIDTH=\"8000\"";
}

std::u16string StringDeclaration(const std::u16string& name, std::u16string_view jetType,
                                 std::u16string_view sqlType, int32_t maxLength) {
  return u"<xsd:element name=\"" + name + u"\" minOccurs=\"0\" od:jetType=\"" + std::u16string(jetType) +
         u"\" od:sqlSType=\"" + std::u16string(sqlType) + u"\">\r\n<xsd:simpleType>\r\n"
         u"<xsd:restriction base=\"xsd:string\">\r\n<xsd:maxLength value=\"" +
         Decimal(maxLength) + u"\"/>\r\n</xsd:restriction>\r\n</xsd:simpleType>\r\n</xsd:element>";
}

std::u16string SchemaElement(const contact::TContactItem& column, const std::u16string& name) {
  auto simple = [&](std::u16string_view rest) {
    return u"<xsd:element name=\"" + name + u"\" minOccurs=\"0\" " + std::u16string(rest) + u"/>";
  };
  // The same Type_ 20 is treated as a date-time here too, matching FieldTypeText.
  TypeClass typeClass = column.Type_ == 20 ? TypeClass::DateTime : ClassOfType(column.Type_);
  switch (typeClass) {
    case TypeClass::Integer:
      return simple(u"od:jetType=\"longinteger\" od:sqlSType=\"int\" type=\"xsd:int\"");
    case TypeClass::Floating:
      return simple(u"od:jetType=\"double\" od:sqlSType=\"float\" type=\"xsd:double\"");
    case TypeClass::Currency:
      return simple(u"od:jetType=\"currency\" od:sqlSType=\"money\" type=\"xsd:double\"");
    case TypeClass::DateTime:
      return simple(u"od:jetType=\"datetime\" od:sqlSType=\"datetime\" type=\"xsd:dateTime\"");
    case TypeClass::Boolean:
      return simple(u"od:jetType=\"yesno\" od:sqlSType=\"bit\" type=\"xsd:boolean\"");
    case TypeClass::Text:
      // Texts sized 1 to 255 keep their size as maxLength; larger or unsized texts are declared
      // memo with the fixed maximum, and other types as 255-character text.
      if (column.DefinedSize >= 1 && column.DefinedSize <= 255)
        return StringDeclaration(name, u"text", u"nvarchar", column.DefinedSize);
      return StringDeclaration(name, u"memo", u"ntext", 536870910);
    default:
      return StringDeclaration(name, u"text", u"nvarchar", 255);
  }
}

// What differs between the two flavours while rows are written.
struct XmlRun {
  // true: DATAPACKET flavour; false: the schema flavour.
  bool dataPacket = true;
  std::u16string picture;
  std::u16string multiValueSeparator;
  // One name per field, in field order, shared with the headers.
  std::vector<std::u16string> names;
};

std::u16string CellText(const mapi::Variant& value, const XmlRun& run) {
  if (value.IsEmpty()) return {};
  // The schema flavour uses LiteralBareDates: a "." decimal point and bare date-times that fit the
  // declared xsd types.
  const ValueStyle style = run.dataPacket ? ValueStyle::Display : ValueStyle::LiteralBareDates;
  if (value.IsArray()) return JoinValues(value, run.multiValueSeparator, run.picture, style);
  return FormatValue(value, run.picture, style);
}

// The Access flavour's text as its own schema allows it: xsd:boolean takes
// "1" for true (not the literal -1), and a text column holds at most its
// declared maxLength characters.
std::u16string AccessCellText(const mapi::Variant& value, const contact::TContactItem& column, const XmlRun& run) {
  // Booleans are answered before CellText, so the literal -1 never reaches this flavour.
  if (value.Type() == mapi::VT_BOOL) return value.BoolValue() ? u"1" : u"0";
  std::u16string text = CellText(value, run);
  // Only adVarWChar columns with a positive size are cut; other text keeps its full length.
  if (column.Type_ == contact::adVarWChar && column.DefinedSize > 0)
    text = std::u16string(platform::CutUtf16(text, static_cast<size_t>(column.DefinedSize)));
  return text;
}

// An XML reader turns line breaks and tabs inside attribute values into
// blanks; as character references they survive.
std::u16string AttributeValue(std::u16string_view text) {
  std::u16string value;
  for (char16_t c : XmlEscape(text)) {
    // Replaced after XmlEscape, so these references are not escaped again.
    if (c == u'\r') value += u"&#13;";
    else if (c == u'\n') value += u"&#10;";
    else if (c == u'\t') value += u"&#9;";
    else value += c;
  }
  return value;
}

std::u16string DataPacketRow(const contact::Row& row, const XmlRun& run) {
  std::u16string attributes;
  // Stops at the shorter of the row and the names; RunRowLoop's width check makes them equal.
  for (size_t i = 0; i < row.size() && i < run.names.size(); ++i) {
    std::u16string text = CellText(row[i], run);
    // An empty value gets no attribute at all, not an empty one.
    if (text.empty()) continue;
    attributes += run.names[i] + u"=\"" + AttributeValue(text) + u"\"";
    if (i + 1 != run.names.size()) attributes += u' ';
  }
  // A row without values is an empty element, not an open tag left unclosed.
  return (attributes.empty() ? u"<ROW/>" : EmptyOrOpenTag(u"ROW", attributes)) + std::u16string(kCrLf);
}

std::u16string AccessRow(const contact::Row& row, const contact::FieldList& fields, const XmlRun& run) {
  std::u16string text = u"<ROW>\r\n";
  for (size_t i = 0; i < row.size() && i < run.names.size(); ++i) {
    std::u16string cell = AccessCellText(row[i], *fields[i], run);
    // An empty cell gets no element, which the schema allows through minOccurs="0".
    if (cell.empty()) continue;
    text += OpenTag(run.names[i], u"") + XmlEscape(cell) + CloseTag(run.names[i]) + std::u16string(kCrLf);
  }
  return text + u"</ROW>\r\n";
}

}  // namespace

std::vector<std::u16string> XmlColumnNames(const contact::FieldList& fields) {
  std::set<std::u16string> taken;
  // Columns with ID up to 101 keep their names unencoded, and all of them are reserved before any
  // other column is named.
  for (contact::PContactItem column : fields)
    if (column->ID <= 101) taken.insert(std::u16string(ColumnName(*column)));
  std::vector<std::u16string> names;
  std::set<std::u16string> used;
  for (contact::PContactItem column : fields) {
    std::u16string name(ColumnName(*column));
    if (column->ID > 101) {
      std::u16string base = EncodeXmlName(name);
      name = base;
      // Other columns are encoded, then numbered _2, _3 and so on until free: two such columns
      // both named "Note", with no reserved "Note", become "Note" and "Note_2".
      for (int n = 2; taken.count(name) || used.count(name); ++n) name = base + u"_" + Decimal(n);
    }
    used.insert(name);
    names.push_back(name);
  }
  return names;
}

std::u16string DataPacketHeader(const ExportOptions& options, const contact::FieldList& fields) {
  // Built again from the same fields, so the names match those in run.names.
  const std::vector<std::u16string> names = XmlColumnNames(fields);
  std::u16string text = XmlDeclaration(options, false) + u"\r\n<DATAPACKET Version=\"2.0\">\r\n<METADATA>\r\n<FIELDS>\r\n";
  for (size_t i = 0; i < fields.size(); ++i)
    text += EmptyOrOpenTag(u"FIELD", u"FieldName=\"" + names[i] + u"\" FieldType=" + FieldTypeText(*fields[i])) +
            std::u16string(kCrLf);
  return text + u"</FIELDS>\r\n</METADATA>\r\n";
}

std::u16string AccessSchemaHeader(const ExportOptions& options, const contact::FieldList& fields) {
  const std::vector<std::u16string> names = XmlColumnNames(fields);
  std::u16string text = XmlDeclaration(options, true) +
                        u"\r\n<root xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                        u"xmlns:od=\"urn:schemas-microsoft-com:officedata\">\r\n"
                        u"<xsd:schema>\r\n<xsd:element name=\"dataroot\">\r\n<xsd:complexType>\r\n<xsd:sequence>\r\n"
                        u"<xsd:element ref=\"ROW\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>\r\n"
                        u"</xsd:sequence>\r\n<xsd:attribute name=\"generated\" type=\"xsd:dateTime\"/>\r\n"
                        u"</xsd:complexType>\r\n</xsd:element>\r\n<xsd:element name=\"ROW\">\r\n"
                        u"<xsd:annotation>\r\n<xsd:appinfo/>\r\n</xsd:annotation>\r\n<xsd:complexType>\r\n"
                        u"<xsd:sequence>\r\n";
  // One declaration per column, under the same names the ROW children use.
  for (size_t i = 0; i < fields.size(); ++i) text += SchemaElement(*fields[i], names[i]) + std::u16string(kCrLf);
  text += u"</xsd:sequence>\r\n</xsd:complexType>\r\n</xsd:element>\r\n</xsd:schema>\r\n"
          u"<dataroot xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" generated=\"" +
          platform::FormatDateTime(kXmlDateTimePicture, platform::NowAsDateTime()) + u"\">\r\n";
  return text;
}

void ExportXml(ExportOptions& options, const contact::FieldList& fields, contact::RowSource& rows,
               const RunHooks& hooks) {
  ApplyBooleanTexts(options);
  ApplyDefaultDateTimeFormat(options);
  XmlRun run;
  run.dataPacket = options.AsDataPacked;
  // The schema flavour overwrites the caller's WideDateTimeFormat with the fixed picture after the
  // default was applied, and the options keep that value.
  if (!run.dataPacket) options.WideDateTimeFormat = std::u16string(kXmlDateTimePicture);
  run.picture = options.WideDateTimeFormat;
  // The wizard uses one trimmed character, the console the whole option.
  run.multiValueSeparator = MultiValueSeparator(options, hooks.program);
  run.names = XmlColumnNames(fields);

  OutputFile file;
  file.Create(options.ExportFileName, options.isWide, hooks.ansiCodePage);
  // The lambdas capture locals by reference; they are used only inside RunRowLoop.
  RunRowLoop(rows, fields.size(), hooks,
             {[&] {
                // The header is written here, so a source without rows leaves the file without a
                // declaration or root element.
                if (run.dataPacket) {
                  file.WriteEncoded(DataPacketHeader(options, fields));
                  file.WriteEncoded(u"<ROWDATA>\r\n");
                } else {
                  file.WriteEncoded(AccessSchemaHeader(options, fields));
                }
              },
              [&](const contact::Row& row, int32_t) {
                file.WriteEncoded(run.dataPacket ? DataPacketRow(row, run) : AccessRow(row, fields, run));
              },
              [&] {
                // The closing tags have no line break after them.
                file.WriteEncoded(run.dataPacket ? u"</ROWDATA>\r\n</DATAPACKET>" : u"</dataroot>\r\n</root>");
              }});
  file.Close();
}

}  // namespace exporting
