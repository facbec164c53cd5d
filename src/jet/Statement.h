// The statements the database layer runs: exactly the CREATE TABLE and INSERT
// INTO texts of the Excel and Access writer.  Anything else is refused with a
// syntax error naming what was expected and where.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jet {

// The column types of CREATE TABLE: Integer, Double, money, datetime, bit,
// varChar(n) (also written "varChar (n)"), LongText.
enum class ColumnKind { Integer, Double, Money, DateTime, Bit, VarChar, LongText };

struct ColumnDefinition {
  std::u16string name;
  ColumnKind kind = ColumnKind::LongText;
  int32_t size = 0;  // VarChar: 1..255
};

struct CreateTableStatement {
  std::u16string table;
  std::vector<ColumnDefinition> columns;
};

// A value of INSERT: null, a number as written (-1, 0, 12.3400, 1E20) or a
// text in apostrophes (held without them, doubled apostrophes made single).
struct Literal {
  enum class Kind { Null, Number, Text };
  Kind kind = Kind::Null;
  std::u16string text;
  double number = 0;         // Number
  bool integral = false;     // Number written without a point or exponent, within 64 bits
  int64_t integer = 0;       // Number, when integral
};

struct InsertStatement {
  std::u16string table;
  std::vector<std::u16string> columns;
  std::vector<Literal> values;  // as many as columns
};

using Statement = std::variant<CreateTableStatement, InsertStatement>;

// At most this many columns in one table.
constexpr size_t kMaxColumns = 255;

// Parses one statement; an optional ";" and blanks may follow it.  Throws
// EJetError (DB_E_ERRORSINCOMMAND) for any other text, for a column named
// twice, for more than kMaxColumns columns and when values and columns differ
// in number.
Statement ParseStatement(std::u16string_view text);

// Names compare without regard to case, as table and column names do.
bool SameName(std::u16string_view a, std::u16string_view b);
std::u16string FoldName(std::u16string_view name);

}  // namespace jet
