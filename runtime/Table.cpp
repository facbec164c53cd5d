/*
 * Restrict and SortTable only store a new condition or sort order, mark the view stale and reset
 * the position to 0. Every reading call (GetRowCount, SeekRow, QueryPosition, QueryRows,
 * CreateBookmark, SeekRowApprox) runs Refresh first, which rebuilds view_ from the source when
 * stale. Positions and bookmarks index into view_. WriteRow converts cells for the current columns
 * only when rows are returned. Each call that reads or changes this state does so under lock_.
 */
#include "Table.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace tarnwick_runtime {

using namespace mapi;

namespace {

// Marks a bookmark made at the end of the view, where no source row stands. As size_t(-1) it never
// equals a stored uint32 row number.
constexpr size_t kEnd = static_cast<size_t>(-1);

}  // namespace

Table::Table(std::shared_ptr<const RowSource> rows, TableSettings settings)
    : rows_(std::move(rows)), settings_(std::move(settings)), columns_(settings_.columns) {}

HRESULT Table::GetLastError(HRESULT hr, ULONG flags, LPMAPIERROR* error) {
  return error_.Describe(hr, flags, settings_.unicodeOk, error);
}

HRESULT Table::SetColumns(LPSPropTagArray columns, ULONG) {
  // Checked before the lock, so a null or empty column set is refused and the current columns stay
  // as they were.
  if (!columns || columns->cValues == 0) return error_.Set(MAPI_E_INVALID_PARAMETER, "SetColumns: no columns given");
  std::lock_guard<std::mutex> guard(lock_);
  // Changing columns does not mark the view stale, since the view holds row numbers only.
  columns_.assign(columns->aulPropTag, columns->aulPropTag + columns->cValues);
  return S_OK;
}

HRESULT Table::QueryColumns(ULONG flags, LPSPropTagArray* columns) {
  if (!columns) return MAPI_E_INVALID_PARAMETER;
  *columns = nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<ULONG> tags = columns_;
  // With TBL_ALL_COLUMNS, tags found in any source row are appended after the current columns in
  // first-seen order, and the set keeps each tag once. For example, columns {A} with rows holding
  // {A,B} and {C,B} give {A,B,C}.
  if (flags & TBL_ALL_COLUMNS) {
    std::set<ULONG> seen(tags.begin(), tags.end());
    for (size_t row = 0; row < rows_->Count(); ++row)
      for (const StoredValue& value : rows_->All(row))
        if (seen.insert(value.tag).second) tags.push_back(value.tag);
  }
  try {
    // The whole array is one block. On bad_alloc *columns stays null.
    BlockWriter block(CbNewSPropTagArray(static_cast<ULONG>(tags.size())));
    auto* array = block.RootAs<SPropTagArray>();
    array->cValues = static_cast<ULONG>(tags.size());
    std::copy(tags.begin(), tags.end(), array->aulPropTag);
    *columns = static_cast<LPSPropTagArray>(block.Release());
    return S_OK;
  } catch (const std::bad_alloc&) {
    return MAPI_E_NOT_ENOUGH_MEMORY;
  }
}

HRESULT Table::GetRowCount(ULONG, ULONG* count) {
  if (!count) return MAPI_E_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(lock_);
  Refresh();
  *count = static_cast<ULONG>(view_.size());
  return S_OK;
}

HRESULT Table::SeekRow(BOOKMARK origin, LONG rowCount, LONG* rowsSought) {
  std::lock_guard<std::mutex> guard(lock_);
  Refresh();
  size_t start;
  HRESULT result = S_OK;
  switch (origin) {
    case BOOKMARK_BEGINNING: start = 0; break;
    case BOOKMARK_CURRENT: start = position_; break;
    case BOOKMARK_END: start = view_.size(); break;
    default: {
      auto it = bookmarks_.find(origin);
      if (it == bookmarks_.end()) return error_.Set(MAPI_E_INVALID_BOOKMARK, "SeekRow: unknown bookmark");
      const Bookmark& mark = it->second;
      // A bookmark follows its row through later sorts; a row restricted away
      // leaves the bookmark at its old position.
      auto row = std::find(view_.begin(), view_.end(), mark.row);
      // Checked first so an end bookmark stays at the end of the view, however the view has grown
      // or shrunk.
      if (mark.row == kEnd) start = view_.size();
      else if (row != view_.end()) start = static_cast<size_t>(row - view_.begin());
      else {
        // The old position is clamped because the view may have shrunk since the bookmark was
        // made.
        start = std::min(mark.position, view_.size());
        result = MAPI_W_POSITION_CHANGED;
      }
    }
  }
  // The target is clamped to the view, and rowsSought reports the rows actually moved. From row 8
  // of 10, seeking +5 lands on 10 and reports 2.
  const int64_t target = std::clamp<int64_t>(static_cast<int64_t>(start) + rowCount, 0,
                                             static_cast<int64_t>(view_.size()));
  position_ = static_cast<size_t>(target);
  if (rowsSought) *rowsSought = static_cast<LONG>(target - static_cast<int64_t>(start));
  return result;
}

HRESULT Table::SeekRowApprox(ULONG numerator, ULONG denominator) {
  if (denominator == 0) return error_.Set(MAPI_E_INVALID_PARAMETER, "SeekRowApprox: denominator 0");
  std::lock_guard<std::mutex> guard(lock_);
  Refresh();
  const uint64_t size = view_.size();
  // Integer division: 1/3 of 10 rows gives row 3. Any fraction of 1 or more goes to the end. size
  // is 64-bit, so size * numerator cannot overflow.
  position_ = numerator >= denominator ? size : static_cast<size_t>(size * numerator / denominator);
  return S_OK;
}

HRESULT Table::QueryPosition(ULONG* row, ULONG* numerator, ULONG* denominator) {
  if (!row || !numerator || !denominator) return MAPI_E_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(lock_);
  Refresh();
  *row = static_cast<ULONG>(position_);
  *numerator = static_cast<ULONG>(position_);
  *denominator = static_cast<ULONG>(std::max<size_t>(view_.size(), 1));
  return S_OK;
}

HRESULT Table::Restrict(LPSRestriction restriction, ULONG) {
  std::unique_ptr<Condition> condition;
  if (restriction) {
    // Compiled before taking the lock, so a rejected restriction leaves the current condition,
    // view and position untouched.
    const HRESULT hr = Condition::Compile(*restriction, settings_.context.codePage, condition);
    if (FAILED(hr))
      return error_.Set(hr, hr == MAPI_E_TOO_COMPLEX ? "Restrict: a kind of restriction this table does not evaluate"
                                                     : "Restrict: malformed restriction");
  }
  std::lock_guard<std::mutex> guard(lock_);
  // A null restriction clears any filter. The view is rebuilt on the next read.
  restriction_ = std::move(condition);
  viewCurrent_ = false;
  position_ = 0;
  return S_OK;
}

HRESULT Table::CreateBookmark(BOOKMARK* position) {
  if (!position) return MAPI_E_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(lock_);
  Refresh();
  // Records both the position and the source row there, so SeekRow can follow the row after a
  // re-sort. At the end of the view the row is kEnd.
  const size_t row = position_ < view_.size() ? view_[position_] : kEnd;
  *position = nextBookmark_++;
  bookmarks_[*position] = Bookmark{position_, row};
  return S_OK;
}

HRESULT Table::FreeBookmark(BOOKMARK position) {
  // The three fixed bookmarks, 0 to 2, are never stored, so freeing them always succeeds.
  if (position <= BOOKMARK_END) return S_OK;
  std::lock_guard<std::mutex> guard(lock_);
  if (bookmarks_.erase(position) == 0) return error_.Set(MAPI_E_INVALID_BOOKMARK, "FreeBookmark: unknown bookmark");
  return S_OK;
}

HRESULT Table::SortTable(LPSSortOrderSet sortOrder, ULONG) {
  if (!sortOrder) return error_.Set(MAPI_E_INVALID_PARAMETER, "SortTable: no sort order");
  // Only plain sort orders are accepted. Categorised ones are refused before anything changes.
  if (sortOrder->cCategories > 0) return error_.Set(MAPI_E_TOO_COMPLEX, "SortTable: categories are not supported");
  std::lock_guard<std::mutex> guard(lock_);
  sort_.assign(sortOrder->aSort, sortOrder->aSort + sortOrder->cSorts);
  viewCurrent_ = false;
  position_ = 0;
  return S_OK;
}

HRESULT Table::QueryRows(LONG rowCount, ULONG flags, LPSRowSet* rows) {
  if (!rows) return MAPI_E_INVALID_PARAMETER;
  *rows = nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  Refresh();
  // A negative count reads backwards: the rows before the position, in table order.
  size_t first = position_;
  size_t last = position_;
  // Refresh keeps position_ within the view, so view_.size() - position_ cannot wrap. Reads are
  // clamped to the rows present: at position 8 of 10, asking for 5 returns 2, and asking for -5
  // from position 3 returns rows 0 to 2.
  if (rowCount >= 0) last = position_ + std::min<size_t>(static_cast<size_t>(rowCount), view_.size() - position_);
  else first = position_ - std::min<size_t>(static_cast<size_t>(-static_cast<int64_t>(rowCount)), position_);
  const ULONG count = static_cast<ULONG>(last - first);
  LPSRowSet set = nullptr;
  try {
    BlockWriter block(CbNewSRowSet(count));
    set = block.RootAs<SRowSet>();
    // The set is released at once and cRows grows row by row, so on bad_alloc FreeRowSet frees
    // exactly the rows already written.
    block.Release();
    for (ULONG k = 0; k < count; ++k) {
      set->aRow[k].lpProps = WriteRow(view_[first + k]);
      set->aRow[k].cValues = static_cast<ULONG>(columns_.size());
      set->cRows = k + 1;
    }
  } catch (const std::bad_alloc&) {
    FreeRowSet(set);
    return error_.Set(MAPI_E_NOT_ENOUGH_MEMORY, "QueryRows: out of memory");
  }
  // Unless TBL_NOADVANCE is set, a forward read leaves the position after the last row returned,
  // and a backward read leaves it at the first.
  if (!(flags & TBL_NOADVANCE)) position_ = rowCount >= 0 ? last : first;
  *rows = set;
  return S_OK;
}

LPSPropValue Table::WriteRow(size_t row) {
  // At least one SPropValue is allocated even with no columns, so the block is never zero-sized.
  BlockWriter block(sizeof(SPropValue) * std::max<size_t>(columns_.size(), 1));
  auto* values = block.RootAs<SPropValue>();
  StoredValue scratch;
  for (size_t k = 0; k < columns_.size(); ++k)
    WriteValue(rows_->Find(row, PROP_ID(columns_[k]), scratch), columns_[k], settings_.context, block, values[k]);
  return static_cast<LPSPropValue>(block.Release());
}

void Table::Refresh() {
  if (viewCurrent_) return;
  view_.clear();
  const size_t count = rows_->Count();
  view_.reserve(count);
  for (size_t row = 0; row < count; ++row)
    if (!restriction_ || restriction_->Matches(*rows_, row, settings_.context.codePage))
      view_.push_back(static_cast<uint32_t>(row));
  if (!sort_.empty()) SortView();
  viewCurrent_ = true;
  // Keeps position_ within the rebuilt view, which QueryRows and SeekRow rely on.
  position_ = std::min(position_, view_.size());
}

void Table::SortView() {
  // Keys are made once per row and sort; the stable sort keeps equal rows in store order.
  std::vector<std::vector<SortKey>> keys(sort_.size());
  StoredValue scratch;
  for (size_t s = 0; s < sort_.size(); ++s) {
    keys[s].reserve(view_.size());
    const ULONG id = PROP_ID(sort_[s].ulPropTag);
    for (uint32_t row : view_) keys[s].push_back(MakeSortKey(rows_->Find(row, id, scratch), settings_.context.codePage));
  }
  std::vector<uint32_t> order(view_.size());
  std::iota(order.begin(), order.end(), 0);
  // Keys are indexed by place in view_, so the sort orders those indices and the row numbers are
  // gathered afterwards.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    for (size_t s = 0; s < sort_.size(); ++s) {
      const int c = CompareKeys(keys[s][a], keys[s][b]);
      // The first key that differs decides. TABLE_SORT_DESCEND reverses the comparison for that
      // key only.
      if (c != 0) return (sort_[s].ulOrder & TABLE_SORT_DESCEND) ? c > 0 : c < 0;
    }
    return false;
  });
  std::vector<uint32_t> sorted(view_.size());
  for (size_t k = 0; k < order.size(); ++k) sorted[k] = view_[order[k]];
  view_ = std::move(sorted);
}

// Accepts null. Each row's lpProps block is freed before the set that holds them.
void FreeRowSet(LPSRowSet rows) {
  if (!rows) return;
  for (ULONG k = 0; k < rows->cRows; ++k) FreeBuffer(rows->aRow[k].lpProps);
  FreeBuffer(rows);
}

}  // namespace tarnwick_runtime
