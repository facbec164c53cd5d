/*
 * Exports contacts to an Excel workbook or Access database through a Jet connection. It builds a
 * CREATE TABLE statement from the column types, runs it, and then executes one INSERT per row
 * supplied by RunRowLoop. EncodeJetCell turns each value into a literal, quoting texts and falling
 * back to null for missing or empty values. ConnectionGuard makes Discard run on every exit, after
 * Close on a normal end. Console and wizard runs differ in how a failed CREATE TABLE or INSERT is
 * reported.
 */
#include "export/JetWriter.h"

#include <cstdio>
#include <filesystem>

#include "export/Columns.h"
#include "export/ValueFormat.h"
#include "jet/Connection.h"
#include "jet/JetError.h"
#include "platform/Charset.h"

namespace exporting {
namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";
constexpr std::u16string_view kQuote = u"'";
constexpr std::u16string_view kNullLiteral = u"null";
constexpr int32_t kBigIntType = 20;  // a date-time column in this writer

struct ClassColumnType {
  TypeClass typeClass;
  std::u16string_view text;
};
// Text columns take their size and are handled apart.
constexpr ClassColumnType kColumnTypes[] = {
    {TypeClass::Integer, u"Integer"},  {TypeClass::Floating, u"Double"}, {TypeClass::Currency, u"money"},
    {TypeClass::DateTime, u"datetime"}, {TypeClass::Boolean, u"bit"},    {TypeClass::Other, u"varChar (255)"},
};

TypeClass JetClassOfType(int32_t type_) {
  return type_ == kBigIntType ? TypeClass::DateTime : ClassOfType(type_);
}

// Widening each char is exact because to_string yields only ASCII digits and '-'.
std::u16string Decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The result is always eight upper-case hex digits: 255 gives "000000FF".
std::u16string Hex8(uint32_t code) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", code);
  return std::u16string(text, text + 8);
}

// A text the statement language reads as a bare value: null or a number.
bool IsBareLiteral(std::u16string_view text) {
  // A four-character text is compared case-insensitively with "null", so "NULL" and "Null" also
  // count as bare.
  if (text.size() == 4) {
    std::u16string lower(text);
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (lower == kNullLiteral) return true;
  }
  // The number form is an optional minus, then digits with at most one point that must follow a
  // digit and be followed by one: "-12.5" passes, while "12.", ".5", "1.2.3", "-" and "" fail.
  size_t i = !text.empty() && text[0] == u'-' ? 1 : 0;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= u'0' && text[i] <= u'9') {
      digits = true;
    } else if (text[i] == u'.' && !point && digits) {
      point = true;
      digits = false;
    } else {
      return false;
    }
  }
  return digits;
}

// Arrays count as text because they are joined into one text before encoding.
bool IsTextValue(const mapi::Variant& value) { return value.Type() == mapi::VT_BSTR || value.IsArray(); }

std::u16string RowStatement(const std::u16string& insertPrefix, const contact::Row& row,
                            const contact::FieldList& fields, std::u16string_view nullString) {
  // Values are matched to columns by position, so the row must hold at least fields.size() values.
  std::u16string statement = insertPrefix;
  statement += u"VALUES (";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) statement += u',';
    statement += EncodeJetCell(row[i], *fields[i], nullString);
  }
  statement += u");";
  statement += kLineEnd;
  return statement;
}

// Releases the connection on every way out of the run: only a run that ends
// normally (also when the user stops it) makes its work durable.
class ConnectionGuard {
 public:
  explicit ConnectionGuard(jet::TJetConnection& connection) : FConnection(connection) {}
  // Discard runs even after Close. The sink is cleared because the say lambda refers to
  // ExportJet's parameters and must not be called after the run.
  ~ConnectionGuard() {
    FConnection.Discard();
    FConnection.SetNoticeSink(nullptr);
  }
  void Close() { FConnection.Close(); }

 private:
  jet::TJetConnection& FConnection;
};

void PrintCreateTableFailure(const JetLineSink& say, const jet::EJetError& error) {
  say(u"");
  say(u"!=========!");
  say(Hex8(error.ErrorCode()));
  say(error.Message());
  say(u"!=========!");
  say(u"");
}

}  // namespace

std::u16string JetColumnType(const contact::TContactItem& column) {
  const TypeClass typeClass = JetClassOfType(column.Type_);
  // Text columns of size 1..255 become varChar(n), and any other size becomes LongText:
  // DefinedSize 80 gives "varChar(80)", while 0 or 300 give "LongText".
  if (typeClass == TypeClass::Text)
    return column.DefinedSize >= 1 && column.DefinedSize <= 255 ? u"varChar(" + Decimal(column.DefinedSize) + u")"
                                                                 : u"LongText";
  // Every class other than Text has an entry, so the final return is not reached for the current
  // classes.
  for (const ClassColumnType& entry : kColumnTypes)
    if (entry.typeClass == typeClass) return std::u16string(entry.text);
  return u"varChar (255)";
}

std::u16string JetCreateTableStatement(std::u16string_view table, const contact::FieldList& fields) {
  std::u16string statement = u"CREATE TABLE [" + std::u16string(table) + u"] (";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) statement += u',';
    statement += u"[";
    statement += ColumnName(*fields[i]);
    statement += u"] " + JetColumnType(*fields[i]);
  }
  return statement + u")";
}

std::u16string JetInsertPrefix(std::u16string_view table, const contact::FieldList& fields) {
  return u"INSERT INTO [" + std::u16string(table) + u"] (" + BracketedColumnList(fields, u",") + u")" +
         std::u16string(kLineEnd);
}

std::u16string EncodeJetCell(const mapi::Variant& value, const contact::TContactItem& column,
                             std::u16string_view nullString) {
  // A missing value is null whatever the column's type.
  if (value.IsEmpty()) return std::u16string(kNullLiteral);
  // Arrays are joined with CR LF. Every value is formatted with the SQL date-time picture in
  // literal style.
  std::u16string cell = value.IsArray() ? JoinValues(value, kLineEnd, kSqlDateTimePicture, ValueStyle::Literal)
                                        : FormatValue(value, kSqlDateTimePicture, ValueStyle::Literal);
  // A text equal to the null text stays bare only where the statement can read
  // it bare, so that a row is never lost to a statement that cannot run.
  const bool bareNullText = cell == nullString && IsBareLiteral(cell);
  const bool quotedColumn = IsQuotedTextType(column.Type_);
  if (quotedColumn && !cell.empty() && !bareNullText) {
    // Only 202 columns with a positive size are cut to DefinedSize; 203 texts keep their full
    // length.
    if (column.Type_ == contact::adVarWChar && column.DefinedSize > 0)
      cell = platform::CutUtf16(cell, static_cast<size_t>(column.DefinedSize));
    cell = QuoteText(cell, kQuote);
  }
  // An empty result, or one that is just the CR LF join separator, becomes null.
  if (cell.empty() || cell == kLineEnd) return std::u16string(kNullLiteral);
  // Texts in columns of other types are quoted too, for the same reason.
  if (!quotedColumn && IsTextValue(value) && !bareNullText) cell = QuoteText(cell, kQuote);
  return cell;
}

void ExportJet(ExportOptions& options, const contact::FieldList& fields, contact::RowSource& rows,
               const RunHooks& hooks, const JetLineSink& lines, jet::TJetConnection* wizardConnection) {
  // On the console a missing Access file is created, and MakeUniqueTableName may rename
  // options.ExcelTableName, which is why the insert prefix is built only after this block.
  const bool console = hooks.program == Program::Console;
  const JetLineSink say = [&lines](const std::u16string& line) {
    if (lines) lines(line);
  };
  if (console) {
    std::error_code ignored;
    if (options.ExportType == static_cast<int32_t>(ExportType::Access) &&
        !std::filesystem::exists(platform::Utf16ToUtf8(options.ExportFileName), ignored))
      jet::CreateAccessDatabase(options.ExportFileName);
    jet::MakeUniqueTableName(options);
  }
  ApplyBooleanTexts(options);
  const std::u16string insertPrefix = JetInsertPrefix(options.ExcelTableName, fields);

  jet::TJetConnection ownConnection;
  // The wizard's connection is used only outside console runs; otherwise a local connection lives
  // for this call.
  jet::TJetConnection& connection = wizardConnection && !console ? *wizardConnection : ownConnection;
  // Closing first means Open below always starts from a closed connection, including a reused
  // wizard one.
  connection.Close();
  connection.SetNoticeSink(say);
  // The guard exists before Open, so a failing Open also triggers Discard and clears the sink.
  ConnectionGuard guard(connection);
  connection.Open(jet::JetConnectionString(options.ExportFileName));
  try {
    connection.Execute(JetCreateTableStatement(options.ExcelTableName, fields));
  } catch (const jet::EJetError& error) {
    // In the wizard the error propagates to the caller, and the guard still discards and clears
    // the sink.
    if (!console) throw;
    PrintCreateTableFailure(say, error);
    // On the console the failure block is printed, the connection is closed, and the run ends with
    // no rows inserted.
    guard.Close();
    return;
  }
  if (console) {
    say(u"");
    say(u"Exporting to table/sheet: " + options.ExcelTableName);
    say(u"");
  }

  RowHandlers handlers;
  // Each INSERT failure is caught here, so the loop goes on to the next row.
  handlers.writeRow = [&](const contact::Row& row, int32_t) {
    try {
      connection.Execute(RowStatement(insertPrefix, row, fields, options.NullString));
    } catch (const jet::EJetError& error) {
      // The row is lost; the run goes on.
      if (!console) {
        say(u"=== Exception Start ===");
        say(error.Message());
        say(u"=== Exception End ===");
      }
    }
  };
  // Only writeRow is set; the other handlers stay default-constructed.
  RunRowLoop(rows, fields.size(), hooks, handlers);
  // On the normal path, which includes a stopped run, Close runs before the guard's Discard.
  guard.Close();
}

}  // namespace exporting
