// A row source over rows held in memory, for the writer tests.
#pragma once

#include <optional>
#include <vector>

#include "contact/ContactItem.h"

namespace testsupport {

class VectorRowSource : public contact::RowSource {
 public:
  explicit VectorRowSource(std::vector<contact::Row> rows) : FRows(std::move(rows)) {}
  std::optional<contact::Row> ReadNextRow() override {
    if (FNext >= FRows.size()) return std::nullopt;
    ++FCounter;
    return FRows[FNext++];
  }
  int32_t RowCounter() const override { return FCounter; }

 private:
  std::vector<contact::Row> FRows;
  size_t FNext = 0;
  int32_t FCounter = 0;
};

}  // namespace testsupport
