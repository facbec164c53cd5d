// One exportable field: a catalogue row or a folder's user-defined field.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mapi/MapiDefs.h"
#include "mapi/Variant.h"

namespace contact {

// ADO data types used by the columns.
constexpr int32_t adInteger = 3;
constexpr int32_t adDouble = 5;
constexpr int32_t adCurrency = 6;
constexpr int32_t adDate = 7;
constexpr int32_t adBoolean = 11;
constexpr int32_t adDBTimeStamp = 135;
constexpr int32_t adVarWChar = 202;
constexpr int32_t adLongVarWChar = 203;

struct TContactItem {
  const char* DisplayName;       // caption, 8-bit text
  uint8_t Level;                 // 0 top level, 1 under the preceding level-0 row
  int32_t ID;                    // 0..101 catalogue, above 101 user-defined
  const char16_t* FieldName;     // column name; null on a heading row
  int32_t Type_;                 // ADO DataTypeEnum
  int32_t DefinedSize;
  uint32_t Attrib;
  uint32_t PROP_TAG;             // plain tag, or LID << 16 | expected type for a named property
  mapi::MAPINAMEID PROP_TAG_NAMED;  // lpguid null: plain property
};
using PContactItem = const TContactItem*;

// The columns of one export, in output order.  Refers to rows; owns none.
using FieldList = std::vector<PContactItem>;

// One contact: one value per column, in column order.
using Row = std::vector<mapi::Variant>;

// The row source of every writer.  ReadNextRow returns the next contact or
// nullopt, the end marker; it counts the rows it returns.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual std::optional<Row> ReadNextRow() = 0;
  virtual int32_t RowCounter() const = 0;
};

}  // namespace contact
