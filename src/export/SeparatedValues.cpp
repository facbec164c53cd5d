/*
 * Writes one export as CSV lines or as an SQL script. ExportSeparatedValues fills defaults in the
 * options, derives a SeparatedValuesSettings from them, creates the output file and writes the
 * header (the column line, or an optional CREATE TABLE), then passes CsvRows or SqlRows handlers
 * to RunRowLoop. Each row goes through EncodeRow and EncodeCell, which format values by
 * ValueFormat's rules and then quote them, cut them or replace them with the null string. The
 * handlers keep references to the file, fields, settings and options, so these must live until the
 * row loop returns.
 */
#include "export/SeparatedValues.h"

#include <locale.h>
#include <wctype.h>

#include "export/Columns.h"
#include "export/OutputFile.h"
#include "platform/Charset.h"

namespace exporting {
namespace {

// Every line ends in CR LF in both modes; EncodeCell also compares cells against this text.
constexpr std::u16string_view kLineEnd = u"\r\n";

// The first character (one UTF-16 unit, or a surrogate pair) of the trimmed text.
std::u16string FirstCharacter(std::u16string_view text) {
  const std::u16string trimmed = TrimText(text);
  if (trimmed.empty()) return {};
  // A high surrogate (0xD800 to 0xDBFF) with a unit after it starts a pair and both units are
  // kept; a lone one at the end comes back as one unit.
  const bool pair = trimmed.size() > 1 && trimmed[0] >= 0xD800 && trimmed[0] < 0xDC00;
  return trimmed.substr(0, pair ? 2 : 1);
}

std::u16string FirstCharacterOr(std::u16string_view text, std::u16string_view fallback) {
  std::u16string first = FirstCharacter(text);
  return first.empty() ? std::u16string(fallback) : first;
}

std::u16string UpperCase(std::u16string_view text) {
  // Made once per process; if newlocale cannot make the locale it gives null, and then only ASCII
  // letters change.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') {
      // ASCII letters move by a fixed offset, whatever the locale.
      c = static_cast<char16_t>(c - 32);
    } else if (c >= 0x80 && (c < 0xD800 || c >= 0xE000) && unicode != static_cast<locale_t>(nullptr)) {
      const wint_t upper = towupper_l(static_cast<wint_t>(c), unicode);
      // Surrogate units are skipped, and a result above 0xFFFF would not fit in one unit, so that
      // character stays as it is.
      if (upper <= 0xFFFF) c = static_cast<char16_t>(upper);
    }
  }
  return out;
}

// Example: a text column with DefinedSize 40 gives "char varying(40)", or "national char
// varying(40)" when wide; a text column without a size gets 8000, or 4000 when wide.
std::u16string SqlColumnType(const contact::TContactItem& column, bool wide) {
  const std::u16string textBase = wide ? u"national char varying" : u"char varying";
  switch (ClassOfType(column.Type_)) {
    case TypeClass::Integer: return u"integer";
    case TypeClass::Floating: return u"float";
    case TypeClass::Currency: return u"money";
    case TypeClass::DateTime: return u"datetime";
    case TypeClass::Boolean: return u"bit";
    case TypeClass::Text:
      if (column.DefinedSize >= 1) {
        const std::string size = std::to_string(column.DefinedSize);
        return textBase + u"(" + std::u16string(size.begin(), size.end()) + u")";
      }
      return textBase + (wide ? u"(4000)" : u"(8000)");
    case TypeClass::Other: break;
  }
  return textBase + u"(1024)";
}

// Indexes the row by field position, which relies on RunRowLoop having checked that the row has
// exactly fields.size() values.
std::u16string EncodeRow(const contact::Row& row, const contact::FieldList& fields,
                         const SeparatedValuesSettings& settings) {
  std::u16string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += settings.separator;
    line += EncodeCell(row[i], *fields[i], settings);
  }
  return line;
}

RowHandlers CsvRows(OutputFile& file, const contact::FieldList& fields,
                    const SeparatedValuesSettings& settings) {
  // Lines go into the file's own buffer, which writes in large pieces and keeps
  // every finished line even when a later row fails.
  RowHandlers rows;
  // The row number is not used here; each line is written with its CR LF already attached.
  rows.writeRow = [&file, &fields, &settings](const contact::Row& row, int32_t) {
    file.Write(EncodeRow(row, fields, settings) + std::u16string(kLineEnd));
  };
  return rows;
}

RowHandlers SqlRows(OutputFile& file, const ExportOptions& options, const contact::FieldList& fields,
                    const SeparatedValuesSettings& settings, std::u16string insertPrefix) {
  RowHandlers rows;
  // Built once and copied into both lambdas.
  const std::u16string commitLine = options.SQLCommitStatement + options.SQLStatementTerm;
  rows.writeRow = [&file, &options, &fields, &settings, insertPrefix = std::move(insertPrefix),
                   commitLine](const contact::Row& row, int32_t rowNumber) {
    std::u16string statement = insertPrefix;
    statement += u"VALUES (" + EncodeRow(row, fields, settings) + u")" + options.SQLStatementTerm;
    statement += kLineEnd;
    // rowNumber starts at 1, so with SQLCommitRecCount 100 a commit line follows rows 100, 200 and
    // so on; 0 or less never commits between rows.
    if (options.SQLCommitRecCount > 0 && rowNumber % options.SQLCommitRecCount == 0)
      statement += commitLine + std::u16string(kLineEnd);
    // A blank line separates each statement from the next.
    statement += kLineEnd;
    file.Write(statement);
  };
  // afterLastRow runs only after at least one row, so an empty export gets no final commit; no
  // line end follows this commit line.
  if (options.SQLCommitAfterScript) rows.afterLastRow = [&file, commitLine] { file.Write(commitLine); };
  return rows;
}

}  // namespace

std::u16string MultiValueSeparator(const ExportOptions& options, Program program) {
  // The console's separator can be longer than one character; the wizard's is always one
  // character.
  return program == Program::Wizard ? FirstCharacterOr(options.WideMultyValue, u"|") : options.WideMultyValue;
}

SeparatedValuesSettings DeriveSeparatedValuesSettings(const ExportOptions& options, bool sqlMode,
                                                      Program program) {
  const bool wizard = program == Program::Wizard;
  SeparatedValuesSettings settings;
  settings.sqlMode = sqlMode;
  // The same rule as the multi-value separator: one trimmed character in the wizard, the stored
  // text in the console.
  settings.separator = wizard ? FirstCharacterOr(options.CSVComma, u",") : options.CSVComma;
  settings.quote = FirstCharacter(options.CSVQuote);
  // The quote character is read even when UseCSVQuote is off; quoting happens only when both are
  // present.
  settings.quoting = !settings.quote.empty() && options.UseCSVQuote;
  settings.multiValueSeparator = MultiValueSeparator(options, program);
  // SQL mode ignores the user's picture: the fixed picture and Literal style give "." decimals,
  // -1/0 booleans and date-times in apostrophes.
  settings.dateTimePicture = sqlMode ? std::u16string(kSqlDateTimePicture) : options.WideDateTimeFormat;
  settings.style = sqlMode ? ValueStyle::Literal : ValueStyle::Display;
  settings.nullString = options.NullString;
  return settings;
}

std::u16string EncodeCell(const mapi::Variant& value, const contact::TContactItem& column,
                          const SeparatedValuesSettings& settings) {
  const bool quotedText = IsQuotedTextType(column.Type_);
  // An empty value becomes the null string in SQL mode and in columns IsQuotedTextType accepts;
  // other CSV cells stay empty.
  if (value.IsEmpty()) return quotedText || settings.sqlMode ? settings.nullString : std::u16string();

  auto quotable = [&settings](const std::u16string& cell) {
    // An empty cell or one equal to the null string is never quoted, so the null marker stays
    // bare.
    return settings.quoting && !cell.empty() && cell != settings.nullString;
  };
  std::u16string cell;
  if (value.IsArray()) {
    cell = JoinValues(value, settings.multiValueSeparator, settings.dateTimePicture, settings.style);
    // A multi-valued cell of a non-text column is quoted here once, as a whole; text-type cells
    // are quoted below.
    if (!quotedText && quotable(cell)) cell = QuoteText(cell, settings.quote);
  } else {
    cell = FormatValue(value, settings.dateTimePicture, settings.style);
  }
  // Example with quote `"`: the text say "hi" becomes "say ""hi""". The cut comes before quoting,
  // so the added quotes do not count against DefinedSize.
  if (quotedText && quotable(cell)) {
    // A column without a size is not cut: cutting to nothing would lose the value.
    if (column.Type_ == contact::adVarWChar && column.DefinedSize > 0)
      cell = platform::CutUtf16(cell, static_cast<size_t>(column.DefinedSize));
    cell = QuoteText(cell, settings.quote);
  }
  // An empty result, or one that is only CR LF, is written as the null string.
  if (cell.empty() || cell == kLineEnd) return settings.nullString;
  return cell;
}

// Example: "C:\exp\my.list.sql" gives "MY.LIST"; only the part after the last dot goes, and a name
// without a dot is kept whole.
std::u16string DerivedSqlTableName(std::u16string_view exportFileName) {
  std::u16string_view name = exportFileName;
  if (size_t slash = name.find_last_of(u"/\\"); slash != std::u16string_view::npos)
    name.remove_prefix(slash + 1);
  if (size_t dot = name.rfind(u'.'); dot != std::u16string_view::npos) name = name.substr(0, dot);
  return UpperCase(name);
}

std::u16string CreateTableStatement(const ExportOptions& options, const contact::FieldList& fields,
                                    bool wide) {
  // Names go in square brackets, and columns are joined by a comma plus CR LF.
  std::u16string statement = u"CREATE TABLE [" + options.SQLTableName + u"] (";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) statement += u"," + std::u16string(kLineEnd);
    statement += u"[";
    statement += ColumnName(*fields[i]);
    statement += u"] " + SqlColumnType(*fields[i], wide);
  }
  statement += u")" + options.SQLStatementTerm + std::u16string(kLineEnd);
  statement += options.SQLCommitStatement + options.SQLStatementTerm;
  statement += kLineEnd;
  statement += kLineEnd;
  return statement;
}

void ExportSeparatedValues(ExportOptions& options, const contact::FieldList& fields,
                           contact::RowSource& rows, bool sqlMode, const RunHooks& hooks) {
  // Both Apply calls must come first: the settings copy WideDateTimeFormat, and FormatValue reads
  // the boolean texts and number pictures they store.
  ApplyBooleanTexts(options);
  ApplyDefaultDateTimeFormat(options);
  const SeparatedValuesSettings settings = DeriveSeparatedValuesSettings(options, sqlMode, hooks.program);
  OutputFile file;
  // The file is created before the first row is read, so it exists with its header even when the
  // source gives no rows.
  file.Create(options.ExportFileName, options.isWide, hooks.ansiCodePage);
  // Joined with the run's separator in both modes, so the INSERT column list uses it too.
  const std::u16string columnList = BracketedColumnList(fields, settings.separator);

  RowHandlers handlers;
  if (sqlMode) {
    // The derived name is written back into options; an empty result (a file named ".sql") means
    // no CREATE TABLE is written.
    if (options.SQLTableName.empty()) options.SQLTableName = DerivedSqlTableName(options.ExportFileName);
    std::u16string insertPrefix =
        u"INSERT INTO [" + options.SQLTableName + u"] (" + columnList + u")" + std::u16string(kLineEnd);
    if (options.SQLCreateTable && !options.SQLTableName.empty())
      file.Write(CreateTableStatement(options, fields, options.isWide));
    handlers = SqlRows(file, options, fields, settings, std::move(insertPrefix));
  } else {
    // The column line is written even when no row follows.
    file.Write(columnList + std::u16string(kLineEnd));
    handlers = CsvRows(file, fields, settings);
  }
  // The row count is not used; an exception from the loop leaves before Close.
  RunRowLoop(rows, fields.size(), hooks, handlers);
  file.Close();
}

}  // namespace exporting
