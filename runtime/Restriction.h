// Sort keys and restrictions of the table engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RowSource.h"

namespace tarnwick_runtime {

// A value reduced to what ordering needs.  Strings are compared without regard
// to case (folded when the key is made).
struct SortKey {
  enum Class : uint8_t { Missing, Number, Real, Text, Binary };
  Class cls = Missing;
  int64_t number = 0;
  double real = 0;
  std::u16string text;
  std::string bytes;
};

// The key of a stored value; a multi-valued one sorts by its first value.
SortKey MakeSortKey(const StoredValue* value, unsigned codePage);
// <0, 0, >0.  Missing values come before all others; numbers of both kinds compare by value.
int CompareKeys(const SortKey& a, const SortKey& b);

// A caller's restriction, copied and checked so that it can be evaluated on
// any row later.
class Condition {
 public:
  // MAPI_E_TOO_COMPLEX for kinds the engine does not evaluate,
  // MAPI_E_INVALID_PARAMETER for a malformed restriction.
  static mapi::HRESULT Compile(const mapi::SRestriction& restriction, unsigned codePage,
                               std::unique_ptr<Condition>& out);

  bool Matches(const RowSource& rows, size_t row, unsigned codePage) const;

 private:
  mapi::HRESULT Build(const mapi::SRestriction& restriction, unsigned codePage, int depth);
  bool MatchesContent(const StoredValue& value, unsigned codePage) const;
  bool MatchesProperty(const StoredValue& value, unsigned codePage) const;

  mapi::ULONG kind_ = 0;
  std::vector<Condition> children_;
  mapi::ULONG tag_ = 0;
  mapi::ULONG op_ = 0;    // relational operator or fuzzy level
  SortKey operand_;       // property restrictions
  std::u16string text_;   // content restrictions on strings (folded when ignoring case)
  std::string bytes_;     // content restrictions on binaries
  bool binary_ = false;
};

}  // namespace tarnwick_runtime
