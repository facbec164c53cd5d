/*
 * Parses the two statement forms the writer emits, CREATE TABLE and INSERT INTO, and provides the
 * case-insensitive name comparison the engines use. A Cursor reads the text left to right and
 * skips blanks before each token. ParseStatement picks the form by its first keyword, switches the
 * error prefix to that form's, and allows only an optional ";" and blanks afterwards. Every
 * failure throws EJetError with DB_E_ERRORSINCOMMAND, naming what was expected and the character
 * position counted from 1. Parsed statements then pass checks on column count, uniqueness and the
 * number of values.
 */
#include "jet/Statement.h"

#include <locale.h>
#include <wctype.h>

#include <charconv>

#include "jet/JetError.h"

namespace jet {
namespace {

constexpr std::u16string_view kCreateSyntax = u"Syntax error in CREATE TABLE statement";
constexpr std::u16string_view kInsertSyntax = u"Syntax error in INSERT INTO statement";

// Type keywords are listed in lower case, because TryKeyword lowers only the input.
struct TypeName {
  std::u16string_view name;
  ColumnKind kind;
};
// VarChar takes a size and is handled apart.
constexpr TypeName kTypeNames[] = {
    {u"integer", ColumnKind::Integer}, {u"double", ColumnKind::Double},
    {u"money", ColumnKind::Money},     {u"datetime", ColumnKind::DateTime},
    {u"bit", ColumnKind::Bit},         {u"longtext", ColumnKind::LongText},
};

std::u16string Decimal(size_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Only space, tab, CR and LF count as blanks.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
// Only ASCII letters end a keyword early. For example, "into" does not match "intox" but does
// match "into[".
bool IsWordChar(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Reads one statement from left to right; every failure names the statement
// kind, what was expected and the character position (from 1).
class Cursor {
 public:
  Cursor(std::u16string_view text, std::u16string_view syntaxError)
      : FText(text), FSyntaxError(syntaxError) {}

  void SetStatementKind(std::u16string_view syntaxError) { FSyntaxError = syntaxError; }

  void SkipBlanks() {
    while (FPos < FText.size() && IsBlank(FText[FPos])) ++FPos;
  }

  bool AtEnd() {
    SkipBlanks();
    return FPos >= FText.size();
  }

  // A keyword, not followed by another letter.
  bool TryKeyword(std::u16string_view keyword) {
    SkipBlanks();
    // The length is checked before reading, so the comparison never runs past the end.
    if (FText.size() - FPos < keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i)
      if (LowerAscii(FText[FPos + i]) != keyword[i]) return false;
    const size_t after = FPos + keyword.size();
    if (after < FText.size() && IsWordChar(FText[after])) return false;
    FPos = after;
    return true;
  }

  void ExpectKeyword(std::u16string_view keyword, std::u16string_view shown) {
    if (!TryKeyword(keyword)) Fail(shown);
  }

  bool TryChar(char16_t c) {
    SkipBlanks();
    if (FPos < FText.size() && FText[FPos] == c) {
      ++FPos;
      return true;
    }
    return false;
  }

  void ExpectChar(char16_t c) {
    if (!TryChar(c)) Fail(u"'" + std::u16string(1, c) + u"'");
  }

  // "[" name "]", the name not empty and without "]".
  std::u16string BracketedName() {
    ExpectChar(u'[');
    // Names have no escape: any character but "]" may appear, blanks included, and "[]" is
    // rejected.
    const size_t close = FText.find(u']', FPos);
    if (close == std::u16string_view::npos) Fail(u"']'");
    if (close == FPos) Fail(u"a name between the brackets");
    std::u16string name(FText.substr(FPos, close - FPos));
    FPos = close + 1;
    return name;
  }

  ColumnDefinition ColumnDefinitionItem() {
    ColumnDefinition column;
    column.name = BracketedName();
    if (TryKeyword(u"varchar")) {
      column.kind = ColumnKind::VarChar;
      ExpectChar(u'(');
      column.size = SmallNumber(1, 255);
      ExpectChar(u')');
      return column;
    }
    for (const TypeName& type : kTypeNames) {
      if (TryKeyword(type.name)) {
        column.kind = type.kind;
        return column;
      }
    }
    // Fail never returns, so the function needs no return statement after it.
    Fail(u"a column type (Integer, Double, money, datetime, bit, varChar(n) or LongText)");
  }

  Literal Value() {
    SkipBlanks();
    if (TryKeyword(u"null")) return Literal{};
    if (FPos < FText.size() && FText[FPos] == u'\'') return TextLiteral();
    // A leading "-" commits to a number, so "-x" fails in NumberLiteral with "digits".
    if (FPos < FText.size() && (FText[FPos] == u'-' || IsDigit(FText[FPos]))) return NumberLiteral();
    Fail(u"a value (null, a number or a text in apostrophes)");
  }

  [[noreturn]] void Fail(std::u16string_view expected) const {
    std::u16string message(FSyntaxError);
    message += u": expected ";
    message += expected;
    // For example, "insert into [T] ([a]) valuez" fails at the "v" and gives "Syntax error in
    // INSERT INTO statement: expected VALUES at character 23."
    message += FPos < FText.size() ? u" at character " + Decimal(FPos + 1) : u" at the end";
    message += u".";
    throw EJetError(DB_E_ERRORSINCOMMAND, std::move(message));
  }

 private:
  // Reads at most four digits, and a fifth fails, so "0010" gives 10 while "00010" fails. FPos
  // goes back to the start so the message points at the number. For example, "256" gives "expected
  // a size from 1 to 255".
  int32_t SmallNumber(int32_t low, int32_t high) {
    SkipBlanks();
    const size_t start = FPos;
    int32_t value = 0;
    while (FPos < FText.size() && IsDigit(FText[FPos]) && FPos - start < 4)
      value = value * 10 + (FText[FPos++] - u'0');
    if (FPos == start || value < low || value > high || (FPos < FText.size() && IsDigit(FText[FPos]))) {
      FPos = start;
      Fail(u"a size from " + Decimal(static_cast<size_t>(low)) + u" to " + Decimal(static_cast<size_t>(high)));
    }
    return value;
  }

  // Two apostrophes inside the text stand for one, so 'it''s' gives it's. No other escape exists;
  // a backslash is kept as it is.
  Literal TextLiteral() {
    Literal literal;
    literal.kind = Literal::Kind::Text;
    ++FPos;  // the opening apostrophe
    for (;;) {
      const size_t quote = FText.find(u'\'', FPos);
      if (quote == std::u16string_view::npos) Fail(u"the closing apostrophe of a text");
      literal.text.append(FText.substr(FPos, quote - FPos));
      FPos = quote + 1;
      if (FPos < FText.size() && FText[FPos] == u'\'') {
        literal.text += u'\'';
        ++FPos;
        continue;
      }
      return literal;
    }
  }

  // -?digits(.digits)?([eE][+-]?digits)?
  Literal NumberLiteral() {
    const size_t start = FPos;
    // A char copy for from_chars, with "E" written as "e". The literal's text keeps the original
    // spelling.
    std::string ascii;
    auto takeDigits = [&] {
      const size_t first = FPos;
      while (FPos < FText.size() && IsDigit(FText[FPos])) ascii += static_cast<char>(FText[FPos++]);
      return FPos > first;
    };
    if (FText[FPos] == u'-') {
      ascii += '-';
      ++FPos;
    }
    bool integral = true;
    if (!takeDigits()) Fail(u"digits");
    if (FPos < FText.size() && FText[FPos] == u'.') {
      ascii += '.';
      ++FPos;
      integral = false;
      if (!takeDigits()) Fail(u"digits after the decimal point");
    }
    if (FPos < FText.size() && (FText[FPos] == u'e' || FText[FPos] == u'E')) {
      ascii += 'e';
      ++FPos;
      integral = false;
      if (FPos < FText.size() && (FText[FPos] == u'+' || FText[FPos] == u'-')) ascii += static_cast<char>(FText[FPos++]);
      if (!takeDigits()) Fail(u"the digits of an exponent");
    }
    // For example, "12abc" fails here, while "12," or "12)" passes.
    if (FPos < FText.size() && IsWordChar(FText[FPos])) Fail(u"a separator after the number");

    Literal literal;
    literal.kind = Literal::Kind::Number;
    literal.text.assign(FText.substr(start, FPos - start));
    const char* first = ascii.data();
    const char* last = ascii.data() + ascii.size();
    // Fails for a value outside the double range, such as "1e999".
    if (std::from_chars(first, last, literal.number).ec != std::errc()) Fail(u"a number within range");
    // Integral only without a point or exponent and when the integer field can hold it. A longer
    // run of digits such as "99999999999999999999" stays a double.
    literal.integral = integral && std::from_chars(first, last, literal.integer).ec == std::errc();
    return literal;
  }

  std::u16string_view FText;
  std::u16string_view FSyntaxError;
  size_t FPos = 0;
};

void CheckUniqueColumns(const CreateTableStatement& statement) {
  // Names are compared with SameName, so [A] and [a] clash. For example, "Field 'a' already exists
  // in table 'T'."
  for (size_t i = 0; i < statement.columns.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (SameName(statement.columns[i].name, statement.columns[j].name))
        throw EJetError(DB_E_ERRORSINCOMMAND, u"Field '" + statement.columns[i].name +
                                                  u"' already exists in table '" + statement.table + u"'.");
}

void CheckColumnCount(size_t count) {
  if (count > kMaxColumns) throw EJetError(DB_E_ERRORSINCOMMAND, u"Too many fields defined.");
}

// The do-while requires at least one column.
CreateTableStatement ParseCreateTable(Cursor& in) {
  CreateTableStatement statement;
  in.ExpectKeyword(u"table", u"TABLE");
  statement.table = in.BracketedName();
  in.ExpectChar(u'(');
  do statement.columns.push_back(in.ColumnDefinitionItem());
  while (in.TryChar(u','));
  in.ExpectChar(u')');
  // The count and duplicates are checked only after the whole statement parses, so syntax errors
  // are reported first.
  CheckColumnCount(statement.columns.size());
  CheckUniqueColumns(statement);
  return statement;
}

InsertStatement ParseInsert(Cursor& in) {
  InsertStatement statement;
  in.ExpectKeyword(u"into", u"INTO");
  statement.table = in.BracketedName();
  in.ExpectChar(u'(');
  do statement.columns.push_back(in.BracketedName());
  while (in.TryChar(u','));
  in.ExpectChar(u')');
  in.ExpectKeyword(u"values", u"VALUES");
  in.ExpectChar(u'(');
  do statement.values.push_back(in.Value());
  while (in.TryChar(u','));
  in.ExpectChar(u')');
  CheckColumnCount(statement.columns.size());
  if (statement.values.size() != statement.columns.size())
    throw EJetError(DB_E_ERRORSINCOMMAND, u"Number of query values and destination fields are not the same.");
  return statement;
}

}  // namespace

Statement ParseStatement(std::u16string_view text) {
  // The generic prefix applies until the first keyword is known. For example, "select 1" gives
  // "Invalid SQL statement: expected CREATE TABLE or INSERT INTO at character 1."
  Cursor in(text, u"Invalid SQL statement");
  Statement statement;
  if (in.TryKeyword(u"create")) {
    in.SetStatementKind(kCreateSyntax);
    statement = ParseCreateTable(in);
  } else if (in.TryKeyword(u"insert")) {
    in.SetStatementKind(kInsertSyntax);
    statement = ParseInsert(in);
  } else {
    in.Fail(u"CREATE TABLE or INSERT INTO");
  }
  // One optional semicolon; "...;;" fails with "expected the end of the statement".
  in.TryChar(u';');
  if (!in.AtEnd()) in.Fail(u"the end of the statement");
  return statement;
}

// ASCII is lowered directly. Other characters are lowered with towlower_l in a C.UTF-8 locale made
// once. Surrogate halves stay unchanged, so characters outside the BMP are not folded. If the
// locale cannot be made, all non-ASCII characters stay as they are, and a lowered value above
// 0xFFFF is not written.
std::u16string FoldName(std::u16string_view name) {
  // Case folding must not depend on the program's locale.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::u16string folded(name);
  for (char16_t& c : folded) {
    if (c < 0x80) {
      c = LowerAscii(c);
    } else if ((c < 0xD800 || c >= 0xE000) && unicode != static_cast<locale_t>(nullptr)) {
      const wint_t lower = towlower_l(static_cast<wint_t>(c), unicode);
      if (lower <= 0xFFFF) c = static_cast<char16_t>(lower);
    }
  }
  return folded;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  // Folding keeps the number of UTF-16 units, so comparing lengths first never rejects a matching
  // pair.
  return a.size() == b.size() && FoldName(a) == FoldName(b);
}

}  // namespace jet
