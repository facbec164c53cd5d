// The rows of a table: a fixed list that the table engine reads by index.
#pragma once

#include <vector>

#include "Value.h"

namespace tarnwick_runtime {

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual size_t Count() const = 0;
  // The row's value of a property ID; may build it in `scratch`.  Null when absent.
  virtual const StoredValue* Find(size_t row, mapi::ULONG id, StoredValue& scratch) const = 0;
  // Every property of a row (QueryColumns with TBL_ALL_COLUMNS).
  virtual std::vector<StoredValue> All(size_t row) const = 0;
};

// Rows held as property bags: store tables, profile tables.
class BagRows final : public RowSource {
 public:
  explicit BagRows(std::vector<PropertyBag> rows) : rows_(std::move(rows)) {}
  size_t Count() const override { return rows_.size(); }
  const StoredValue* Find(size_t row, mapi::ULONG id, StoredValue&) const override { return rows_[row].Find(id); }
  std::vector<StoredValue> All(size_t row) const override { return rows_[row].Values(); }

 private:
  std::vector<PropertyBag> rows_;
};

}  // namespace tarnwick_runtime
