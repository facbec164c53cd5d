/*
 * Maps column type codes to type classes with a linear table search, and builds the bracketed
 * column list from each field's name.
 */
#include "export/Columns.h"

#include "export/ValueFormat.h"

namespace exporting {

TypeClass ClassOfType(int32_t type_) {
  struct Entry {
    int32_t type;
    TypeClass typeClass;
  };
  static constexpr Entry kClasses[] = {
      {2, TypeClass::Integer},   {3, TypeClass::Integer},    {16, TypeClass::Integer},
      {17, TypeClass::Integer},  {18, TypeClass::Integer},   {19, TypeClass::Integer},
      {4, TypeClass::Floating},  {5, TypeClass::Floating},   {14, TypeClass::Floating},
      {131, TypeClass::Floating}, {6, TypeClass::Currency},  {7, TypeClass::DateTime},
      {133, TypeClass::DateTime}, {134, TypeClass::DateTime}, {135, TypeClass::DateTime},
      {11, TypeClass::Boolean},  {202, TypeClass::Text},     {203, TypeClass::Text},
      {204, TypeClass::Text},
  };
  // This is a linear search, so a code not in the table, 20 included, yields Other.
  for (const Entry& entry : kClasses)
    if (entry.type == type_) return entry.typeClass;
  return TypeClass::Other;
}

std::u16string_view ColumnName(const contact::TContactItem& column) {
  // A null FieldName gives an empty view instead of a view over a null pointer.
  return column.FieldName ? std::u16string_view(column.FieldName) : std::u16string_view();
}

std::u16string BracketedColumnList(const contact::FieldList& fields, std::u16string_view separator) {
  std::u16string list;
  for (size_t i = 0; i < fields.size(); ++i) {
    // The separator goes only between entries, so two fields with ", " give "[A], [B]" before
    // trimming.
    if (i > 0) list += separator;
    list += u'[';
    list += ColumnName(*fields[i]);
    list += u']';
  }
  return TrimText(list);
}

}  // namespace exporting
