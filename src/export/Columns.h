// The columns of an export: the classes of ADO column types and the bracketed
// column list of the SQL and Jet statements and the CSV header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "contact/ContactItem.h"

namespace exporting {

enum class TypeClass { Integer, Floating, Currency, DateTime, Boolean, Text, Other };

// 20 (big integer) is Other here; the XML and Jet writers count it as DateTime.
TypeClass ClassOfType(int32_t type_);

// 202 and 203: the text columns that are quoted and replaced by the null text.
constexpr bool IsQuotedTextType(int32_t type_) {
  return type_ == contact::adVarWChar || type_ == contact::adLongVarWChar;
}

// The column's FieldName (empty for a heading row, which has none).
std::u16string_view ColumnName(const contact::TContactItem& column);

// "[Name1]" separator "[Name2]" ..., trimmed.
std::u16string BracketedColumnList(const contact::FieldList& fields, std::u16string_view separator);

}  // namespace exporting
