// The one table engine behind every MAPI table of the runtime: columns, sort
// order, restriction, position and bookmarks over a RowSource.  Sorting and
// restricting materialise the list of row numbers only; values are read from
// the source when rows are queried.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "ComObject.h"
#include "LastError.h"
#include "Restriction.h"
#include "RowSource.h"

namespace tarnwick_runtime {

constexpr mapi::ULONG TBL_ALL_COLUMNS = 0x00000001;
constexpr mapi::ULONG TBL_NOADVANCE = 0x00000001;

struct TableSettings {
  ValueContext context;
  bool unicodeOk = true;  // GetLastError accepts MAPI_UNICODE
  std::vector<mapi::ULONG> columns;  // the initial column set
};

class Table final : public ComObject<mapi::IMAPITable, Table> {
 public:
  Table(std::shared_ptr<const RowSource> rows, TableSettings settings);

  bool Implements(const mapi::IID& iid) const { return OneOf(iid, {&mapi::IID_IUnknown, &mapi::IID_IMAPITable}); }

  mapi::HRESULT GetLastError(mapi::HRESULT hr, mapi::ULONG flags, mapi::LPMAPIERROR* error) override;
  mapi::HRESULT SetColumns(mapi::LPSPropTagArray columns, mapi::ULONG flags) override;
  mapi::HRESULT QueryColumns(mapi::ULONG flags, mapi::LPSPropTagArray* columns) override;
  mapi::HRESULT GetRowCount(mapi::ULONG flags, mapi::ULONG* count) override;
  mapi::HRESULT SeekRow(mapi::BOOKMARK origin, mapi::LONG rowCount, mapi::LONG* rowsSought) override;
  mapi::HRESULT SeekRowApprox(mapi::ULONG numerator, mapi::ULONG denominator) override;
  mapi::HRESULT QueryPosition(mapi::ULONG* row, mapi::ULONG* numerator, mapi::ULONG* denominator) override;
  mapi::HRESULT Restrict(mapi::LPSRestriction restriction, mapi::ULONG flags) override;
  mapi::HRESULT CreateBookmark(mapi::BOOKMARK* position) override;
  mapi::HRESULT FreeBookmark(mapi::BOOKMARK position) override;
  mapi::HRESULT SortTable(mapi::LPSSortOrderSet sortOrder, mapi::ULONG flags) override;
  mapi::HRESULT QueryRows(mapi::LONG rowCount, mapi::ULONG flags, mapi::LPSRowSet* rows) override;

 private:
  struct Bookmark {
    size_t position;
    size_t row;  // source row at the position, or npos at the end
  };

  void Refresh();  // makes view_ current
  void SortView();
  mapi::LPSPropValue WriteRow(size_t row);

  std::shared_ptr<const RowSource> rows_;
  TableSettings settings_;
  LastError error_;
  std::mutex lock_;

  std::vector<mapi::ULONG> columns_;
  std::vector<mapi::SSortOrder> sort_;
  std::unique_ptr<Condition> restriction_;
  std::vector<uint32_t> view_;  // source rows in table order
  bool viewCurrent_ = false;
  size_t position_ = 0;
  std::map<mapi::BOOKMARK, Bookmark> bookmarks_;
  mapi::BOOKMARK nextBookmark_ = 3;  // 0 to 2 are BOOKMARK_BEGINNING, _CURRENT, _END
};

// Rows of a MAPI table: frees the rows' value blocks and the set.
void FreeRowSet(mapi::LPSRowSet rows);

}  // namespace tarnwick_runtime
