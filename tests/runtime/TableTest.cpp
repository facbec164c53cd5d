// The table engine: columns, sort orders, restrictions, positions, bookmarks.
#include <deque>

#include "RuntimeTestSupport.h"

namespace runtime_test {
namespace {

constexpr char kPeopleKey[] = "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEF";
constexpr ULONG kNumber = 0x67030003;  // each person's number, 1 to 8 in file order
constexpr ULONG kAge = 0x67000003;
constexpr ULONG kScore = 0x67010005;
constexpr ULONG kVip = 0x6702000B;
constexpr ULONG kKeywords = 0x8000101F;  // the only named property of the file
constexpr ULONG kName = PR_DISPLAY_NAME_W;
// Flag for QueryRows that reads rows without moving the position, as the seeking test checks while
// the position stays at 2.
constexpr ULONG TBL_NOADVANCE = 0x00000001;

using Numbers = std::vector<int>;

// Owns the pieces of restriction trees built by a test.
class Restrictions {
 public:
  // Builds a content restriction whose value is a Unicode string kept in texts_; the value's tag
  // carries only the type with property ID 0, since the restriction's own tag names the property
  // searched.
  SRestriction Content(ULONG fuzzy, ULONG tag, const std::u16string& text) {
    SPropValue& value = values_.emplace_back();
    value.ulPropTag = PROP_TAG(PT_UNICODE, 0);
    value.Value.lpszW = texts_.emplace_back(text).data();
    SRestriction r{};
    r.rt = RES_CONTENT;
    r.res.resContent = {fuzzy, tag, &value};
    return r;
  }
  // Copies value into values_ and points the restriction at that copy, so the caller's temporary
  // may go away.
  SRestriction Property(ULONG relop, ULONG tag, SPropValue value) {
    SRestriction r{};
    r.rt = RES_PROPERTY;
    r.res.resProperty = {relop, tag, &values_.emplace_back(value)};
    return r;
  }
  SRestriction Exist(ULONG tag) {
    SRestriction r{};
    r.rt = RES_EXIST;
    r.res.resExist = {0, tag, 0};
    return r;
  }
  SRestriction And(std::vector<SRestriction> items) { return Combine(RES_AND, std::move(items)); }
  SRestriction Or(std::vector<SRestriction> items) { return Combine(RES_OR, std::move(items)); }
  // Copies item into nodes_ so the NOT node has a child that stays put; the child's own pointers
  // still reach into this object's other deques.
  SRestriction Not(SRestriction item) {
    SRestriction r{};
    r.rt = RES_NOT;
    r.res.resNot = {0, &nodes_.emplace_back(item)};
    return r;
  }

  // The value factories set only the type in the tag; Long, Double, Bool and Time keep no storage
  // and so are static, while Text must store its string here.
  static SPropValue Long(LONG n) { return Value(PT_LONG, [n](PV& v) { v.l = n; }); }
  static SPropValue Double(double d) { return Value(PT_DOUBLE, [d](PV& v) { v.dbl = d; }); }
  static SPropValue Bool(bool b) { return Value(PT_BOOLEAN, [b](PV& v) { v.b = b; }); }
  // Splits the 64-bit FILETIME count into its low and high 32-bit halves.
  static SPropValue Time(uint64_t ft) {
    return Value(PT_SYSTIME, [ft](PV& v) { v.ft = {static_cast<DWORD>(ft), static_cast<DWORD>(ft >> 32)}; });
  }
  SPropValue Text(const std::u16string& text) {
    return Value(PT_UNICODE, [p = texts_.emplace_back(text).data()](PV& v) { v.lpszW = p; });
  }

 private:
  // Zeroes the whole value first, then lets fill set the one union member that matches type.
  template <class Fill>
  static SPropValue Value(ULONG type, Fill fill) {
    SPropValue value{};
    value.ulPropTag = PROP_TAG(type, 0);
    fill(value.Value);
    return value;
  }
  // Serves both AND and OR: the array moves into arrays_ and is written through resAnd, whose
  // count-and-pointer shape resOr shares. An empty list gives a count of 0, which the tests expect
  // to match all rows for AND and none for OR.
  SRestriction Combine(ULONG type, std::vector<SRestriction> items) {
    std::vector<SRestriction>& stored = arrays_.emplace_back(std::move(items));
    SRestriction r{};
    r.rt = type;
    r.res.resAnd = {static_cast<ULONG>(stored.size()), stored.data()};
    return r;
  }

  // Deques, not vectors: emplace_back on a deque leaves existing elements where they are, so every
  // pointer handed out into these four stays valid while a test goes on building; the restrictions
  // are usable only while this object lives.
  std::deque<SPropValue> values_;
  std::deque<std::u16string> texts_;
  std::deque<SRestriction> nodes_;
  std::deque<std::vector<SRestriction>> arrays_;
};

constexpr uint64_t kJan1900 = 94354848000000000ULL;  // 1900-01-01 as FILETIME
constexpr uint64_t kJan1980 = 118534752000000000ULL;

class TableTest : public RuntimeTest {
 protected:
  // Opens the People folder's contents table and sets the columns to number then name, so column 0
  // of every row is the person's number that Read collects.
  void SetUp() override {
    RuntimeTest::SetUp();
    session_ = Logon(u"People");
    store_ = OpenStore(session_.get(), StoreId(kPeopleKey));
    folder_ = OpenAs<IMAPIFolder>(store_.get(), FolderId(kPeopleKey, "01000000"));
    IMAPITable* table = nullptr;
    ASSERT_EQ(folder_->GetContentsTable(MAPI_UNICODE, &table), S_OK);
    table_ = Ref<IMAPITable>(table);
    ASSERT_EQ(table_->SetColumns(Tags{kNumber, kName}, TBL_BATCH), S_OK);
  }
  // Releases in the reverse order of SetUp, table first and session last, before the base class
  // tears down.
  void TearDown() override {
    table_ = {};
    folder_ = {};
    store_ = {};
    session_ = {};
    RuntimeTest::TearDown();
  }

  // The numbers of the rows `count` rows from the position on.
  Numbers Read(LONG count = 100, ULONG flags = 0) {
    Rows rows;
    EXPECT_EQ(table_->QueryRows(count, flags, rows.Out()), S_OK);
    Numbers numbers;
    // Value.l relies on column 0 holding the long number, which SetUp sets up.
    for (ULONG k = 0; k < rows.Count(); ++k) numbers.push_back(rows.At(k, 0).Value.l);
    return numbers;
  }
  Numbers All() {
    // Rewinds first so the result is the whole current view, at most 100 rows, in table order.
    EXPECT_EQ(table_->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
    return Read();
  }
  ULONG Position() {
    // Only the row index is returned; numerator and denominator are dropped.
    ULONG row = 0, numerator = 0, denominator = 0;
    EXPECT_EQ(table_->QueryPosition(&row, &numerator, &denominator), S_OK);
    return row;
  }

  Ref<IMAPISession> session_;
  Ref<IMsgStore> store_;
  Ref<IMAPIFolder> folder_;
  Ref<IMAPITable> table_;
};

TEST_F(TableTest, SortsWithoutRegardToCaseAndKeepsEqualRowsInOrder) {
  struct Case {
    const char* name;
    std::vector<SSortOrder> keys;
    Numbers order;
  };
  // Trace of name descending: the distinct names reverse, yet the equal pairs still keep file
  // order, 2 before 5 and 3 before 4, and row 7, which has no name, moves from first to last.
  const std::vector<Case> cases = {
      // Missing values first; "alice" = "Alice" and "Émile" = "émile" keep file order; code-unit order otherwise.
      {"name ascending", {{kName, TABLE_SORT_ASCEND}}, {7, 3, 4, 1, 6, 2, 5, 8}},
      {"name descending", {{kName, TABLE_SORT_DESCEND}}, {8, 2, 5, 6, 1, 3, 4, 7}},
      {"8-bit name tag", {{PR_DISPLAY_NAME_A, TABLE_SORT_ASCEND}}, {7, 3, 4, 1, 6, 2, 5, 8}},
      {"vip then age", {{kVip, TABLE_SORT_DESCEND}, {kAge, TABLE_SORT_ASCEND}}, {2, 4, 6, 3, 5, 1, 8, 7}},
      {"score then name", {{kScore, TABLE_SORT_ASCEND}, {kName, TABLE_SORT_DESCEND}}, {4, 7, 3, 1, 2, 5, 8, 6}},
      {"birthday", {{PR_BIRTHDAY, TABLE_SORT_ASCEND}}, {3, 6, 7, 8, 5, 2, 1, 4}},
      {"keywords (first value)", {{kKeywords, TABLE_SORT_ASCEND}}, {3, 5, 6, 7, 1, 8, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SSortOrderSet ends in an array sized by the key count, so it is built in a zero-filled
    // buffer of CbNewSSortOrderSet bytes; the zero fill leaves cCategories and cExpanded at 0.
    std::vector<std::byte> storage(CbNewSSortOrderSet(static_cast<ULONG>(c.keys.size())));
    auto* order = reinterpret_cast<SSortOrderSet*>(storage.data());
    order->cSorts = static_cast<ULONG>(c.keys.size());
    std::copy(c.keys.begin(), c.keys.end(), order->aSort);
    // Each SortTable replaces the previous order rather than adding to it, so the cases run
    // independently.
    ASSERT_EQ(table_->SortTable(order, TBL_BATCH), S_OK);
    EXPECT_EQ(All(), c.order);
  }
  // A set with no keys returns the rows to file order, 1 to 8.
  SortOrder none{};
  reinterpret_cast<SSortOrderSet*>(static_cast<LPSSortOrderSet>(none))->cSorts = 0;
  ASSERT_EQ(table_->SortTable(none, 0), S_OK);
  EXPECT_EQ(All(), (Numbers{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(TableTest, RestrictionsOfEveryKind) {
  Restrictions r;
  const ULONG ignoreCase = FL_IGNORECASE;
  struct Case {
    const char* name;
    SRestriction restriction;
    Numbers rows;
  };
  // Worked case: ages below 30 give rows 3 and 7, the two ages of exactly 30 add rows 2 and 5, so
  // less-or-equal yields 2, 3, 5, 7 and equal yields 2 and 5. A text value against an integer
  // property matches nothing rather than failing.
  const std::vector<Case> cases = {
      {"full string, any case", r.Content(FL_FULLSTRING | ignoreCase, kName, u"ÉMILE"), {2, 5}},
      {"full string, exact case", r.Content(FL_FULLSTRING, kName, u"émile"), {5}},
      {"substring", r.Content(FL_SUBSTRING | ignoreCase, kName, u"LI"), {3, 4}},
      {"prefix", r.Content(FL_PREFIX | ignoreCase, kName, u"zo"), {6}},
      {"prefix longer than the value", r.Content(FL_PREFIX | ignoreCase, kName, u"bobby"), {}},
      {"8-bit tag", r.Content(FL_PREFIX | ignoreCase, PR_DISPLAY_NAME_A, u"ø"), {8}},
      {"multi-valued, any case", r.Content(FL_FULLSTRING | ignoreCase, kKeywords, u"work"), {2, 4, 8}},
      {"multi-valued, exact case", r.Content(FL_FULLSTRING, kKeywords, u"Work"), {2, 8}},
      {"string equal, any case", r.Property(RELOP_EQ, kName, r.Text(u"ALICE")), {3, 4}},
      {"string greater", r.Property(RELOP_GT, kName, r.Text(u"zz")), {2, 5, 8}},
      {"integer less", r.Property(RELOP_LT, kAge, Restrictions::Long(30)), {3, 7}},
      {"integer less or equal", r.Property(RELOP_LE, kAge, Restrictions::Long(30)), {2, 3, 5, 7}},
      {"integer greater", r.Property(RELOP_GT, kAge, Restrictions::Long(40)), {6, 8}},
      {"integer greater or equal", r.Property(RELOP_GE, kAge, Restrictions::Long(45)), {6, 8}},
      {"integer equal", r.Property(RELOP_EQ, kAge, Restrictions::Long(30)), {2, 5}},
      {"integer not equal", r.Property(RELOP_NE, kAge, Restrictions::Long(30)), {1, 3, 4, 6, 7, 8}},
      {"double greater", r.Property(RELOP_GT, kScore, Restrictions::Double(2.5)), {6, 8}},
      {"double against integer", r.Property(RELOP_EQ, kAge, Restrictions::Double(50.0)), {6}},
      {"boolean", r.Property(RELOP_EQ, kVip, Restrictions::Bool(true)), {2, 4, 6}},
      {"date before 1900", r.Property(RELOP_LT, PR_BIRTHDAY, Restrictions::Time(kJan1900)), {5}},
      {"date from 1980", r.Property(RELOP_GE, PR_BIRTHDAY, Restrictions::Time(kJan1980)), {1, 4}},
      {"type that does not compare", r.Property(RELOP_EQ, kAge, r.Text(u"30")), {}},
      {"exists", r.Exist(kScore), {1, 2, 3, 5, 6, 8}},
      {"not exists", r.Not(r.Exist(kName)), {7}},
      {"and", r.And({r.Property(RELOP_EQ, kVip, Restrictions::Bool(true)), r.Property(RELOP_GT, kAge, Restrictions::Long(30))}), {4, 6}},
      {"or", r.Or({r.Content(FL_PREFIX, kName, u"bo"), r.Property(RELOP_EQ, kAge, Restrictions::Long(50))}), {1, 6}},
      {"not or", r.Not(r.Or({r.Exist(kVip), r.Exist(kScore)})), {7}},
      {"empty and", r.And({}), {1, 2, 3, 4, 5, 6, 7, 8}},
      {"empty or", r.Or({}), {}},
  };
  // Copies each case because Restrict takes a non-const pointer; the copy's inner pointers still
  // lead into r, which must outlive the loop. Each Restrict replaces the last, so results do not
  // accumulate.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(table_->Restrict(&c.restriction, TBL_BATCH), S_OK);
    EXPECT_EQ(All(), c.rows);
    // The count must agree with the rows read, so GetRowCount counts the restricted view, not the
    // whole folder.
    ULONG count = 0;
    ASSERT_EQ(table_->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, c.rows.size());
  }
  ASSERT_EQ(table_->Restrict(nullptr, 0), S_OK);  // removes the restriction
  EXPECT_EQ(All().size(), 8u);
}

TEST_F(TableTest, RestrictingAndSortingTogether) {
  Restrictions r;
  // Keywords holding an "o": Work, work, Golf; "Friends" has none.
  SRestriction works = r.Content(FL_SUBSTRING | FL_IGNORECASE, kKeywords, u"o");
  // The sort is set first and survives the later Restrict: the three matching rows 2, 4 and 8 come
  // back with the highest age first.
  SortOrder byAgeDown{{kAge, TABLE_SORT_DESCEND}};
  ASSERT_EQ(table_->SortTable(byAgeDown, TBL_BATCH), S_OK);
  ASSERT_EQ(table_->Restrict(&works, TBL_BATCH), S_OK);
  EXPECT_EQ(All(), (Numbers{8, 4, 2}));
}

TEST_F(TableTest, RestrictionsTheEngineRefuses) {
  Restrictions r;
  // A zeroed bitmask node; the kind alone is expected to be refused as too complex.
  SRestriction bitmask{};
  bitmask.rt = RES_BITMASK;
  // RELOP_RE is a relation the engine does not evaluate, so it is refused as too complex rather
  // than invalid.
  SRestriction regex = r.Property(RELOP_RE, kName, r.Text(u"a.*"));
  SRestriction noValue{};
  noValue.rt = RES_CONTENT;
  noValue.res.resContent = {FL_FULLSTRING, kName, nullptr};
  // Claims two items but gives no array, which must fail as an invalid parameter instead of being
  // read.
  SRestriction noItems{};
  noItems.rt = RES_OR;
  noItems.res.resOr = {2, nullptr};
  // A chain deeper than any real filter.
  std::vector<SRestriction> chain(200);
  // Links each NOT node to the next; the last slot is then replaced by an existence test, giving
  // 199 NOT levels over one leaf.
  for (size_t k = 0; k + 1 < chain.size(); ++k) {
    chain[k].rt = RES_NOT;
    chain[k].res.resNot = {0, &chain[k + 1]};
  }
  chain.back() = r.Exist(kName);
  struct Case {
    const char* name;
    SRestriction* restriction;
    HRESULT code;
  };
  for (const Case& c : {Case{"bitmask", &bitmask, MAPI_E_TOO_COMPLEX}, Case{"regular expression", &regex, MAPI_E_TOO_COMPLEX},
                        Case{"no value", &noValue, MAPI_E_INVALID_PARAMETER},
                        Case{"no items", &noItems, MAPI_E_INVALID_PARAMETER},
                        Case{"too deep", &chain[0], MAPI_E_TOO_COMPLEX}}) {
    SCOPED_TRACE(c.name);
    // Each refusal must come back from Restrict itself as its code.
    EXPECT_EQ(table_->Restrict(c.restriction, 0), c.code);
  }
  EXPECT_EQ(All().size(), 8u);  // a refused restriction leaves the table as it was
}

TEST_F(TableTest, SeekingAndPositions) {
  struct Step {
    BOOKMARK origin;
    LONG count;
    LONG sought;
    ULONG position;
  };
  // Steps run in order from where the previous one left off. From 5, CURRENT -7 stops at row 0 and
  // reports -5 rows sought; END +5 cannot pass 8 and reports 0; BEGINNING 100 stops at 8 after 8
  // rows.
  const std::vector<Step> steps = {
      {BOOKMARK_BEGINNING, 3, 3, 3}, {BOOKMARK_CURRENT, 2, 2, 5},   {BOOKMARK_CURRENT, -7, -5, 0},
      {BOOKMARK_END, -2, -2, 6},     {BOOKMARK_END, 5, 0, 8},       {BOOKMARK_BEGINNING, 100, 8, 8},
      {BOOKMARK_BEGINNING, -1, 0, 0}, {BOOKMARK_CURRENT, 0, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.origin) + " " + std::to_string(s.count));
    // Starts at 99 so a SeekRow that leaves sought untouched is caught.
    LONG sought = 99;
    ASSERT_EQ(table_->SeekRow(s.origin, s.count, &sought), S_OK);
    EXPECT_EQ(sought, s.sought);
    EXPECT_EQ(Position(), s.position);
  }
  ASSERT_EQ(table_->SeekRow(BOOKMARK_END, -2, nullptr), S_OK);
  EXPECT_EQ(Read(5), (Numbers{7, 8}));
  EXPECT_EQ(Read(1), Numbers{});  // 0 rows at the end
  ASSERT_EQ(table_->SeekRow(BOOKMARK_BEGINNING, 5, nullptr), S_OK);
  // From position 5, three rows back are positions 2 to 4, numbers 3, 4 and 5, and the position
  // ends on the first of them.
  EXPECT_EQ(Read(-3), (Numbers{3, 4, 5}));  // backwards, in table order
  EXPECT_EQ(Position(), 2u);
  // Reads forward from 2 without moving, so the position is still 2 afterwards.
  EXPECT_EQ(Read(2, TBL_NOADVANCE), (Numbers{3, 4}));
  EXPECT_EQ(Position(), 2u);
  ULONG row = 0, numerator = 0, denominator = 0;
  // Half of 8 rows lands on row 4, reported as the fraction 4 of 8.
  ASSERT_EQ(table_->SeekRowApprox(1, 2), S_OK);
  ASSERT_EQ(table_->QueryPosition(&row, &numerator, &denominator), S_OK);
  EXPECT_EQ(row, 4u);
  EXPECT_EQ(numerator, 4u);
  EXPECT_EQ(denominator, 8u);
  // A fraction above one clamps to the end, position 8; a zero denominator is refused.
  ASSERT_EQ(table_->SeekRowApprox(3, 2), S_OK);
  EXPECT_EQ(Position(), 8u);
  EXPECT_EQ(table_->SeekRowApprox(1, 0), MAPI_E_INVALID_PARAMETER);
  // A restriction starts over from the beginning.
  ASSERT_EQ(table_->SeekRow(BOOKMARK_BEGINNING, 3, nullptr), S_OK);
  Restrictions r;
  SRestriction exists = r.Exist(kScore);
  ASSERT_EQ(table_->Restrict(&exists, TBL_BATCH), S_OK);
  // Seeking to 3 beforehand shows the reset: the view of rows with a score starts again at 0, on
  // row 1.
  EXPECT_EQ(Position(), 0u);
  EXPECT_EQ(Read(1), Numbers{1});
}

TEST_F(TableTest, BookmarksFollowTheirRow) {
  // Position 2 holds row 3 in file order.
  ASSERT_EQ(table_->SeekRow(BOOKMARK_BEGINNING, 2, nullptr), S_OK);
  BOOKMARK mark = 0;
  ASSERT_EQ(table_->CreateBookmark(&mark), S_OK);
  // Bookmarks are numbered above BOOKMARK_END, so they cannot be taken for the three fixed
  // origins.
  EXPECT_GT(mark, BOOKMARK_END);
  ASSERT_EQ(table_->SeekRow(BOOKMARK_END, 0, nullptr), S_OK);
  LONG sought = 0;
  // One row on from the bookmark is row 4, whatever the position was before.
  ASSERT_EQ(table_->SeekRow(mark, 1, &sought), S_OK);
  EXPECT_EQ(sought, 1);
  EXPECT_EQ(Read(1), Numbers{4});
  // Row 3 moves to the second place when sorted by name.
  SortOrder byName{{kName, TABLE_SORT_ASCEND}};
  ASSERT_EQ(table_->SortTable(byName, TBL_BATCH), S_OK);
  // After the sort the bookmark follows row 3 to index 1 instead of staying at index 2.
  ASSERT_EQ(table_->SeekRow(mark, 0, nullptr), S_OK);
  EXPECT_EQ(Position(), 1u);
  EXPECT_EQ(Read(1), Numbers{3});
  // Restricted away: the bookmark keeps its place and says so.
  Restrictions r;
  SRestriction noAlice = r.Not(r.Content(FL_FULLSTRING | FL_IGNORECASE, kName, u"alice"));
  // Removes both Alice rows, 3 and 4, including the bookmarked one.
  ASSERT_EQ(table_->Restrict(&noAlice, 0), S_OK);
  // The seek still succeeds but warns that the bookmarked row is gone.
  EXPECT_EQ(table_->SeekRow(mark, 0, nullptr), MAPI_W_POSITION_CHANGED);
  ASSERT_EQ(table_->FreeBookmark(mark), S_OK);
  // A freed bookmark is unknown to SeekRow and to a second FreeBookmark, while freeing a fixed
  // origin returns S_OK.
  EXPECT_EQ(table_->SeekRow(mark, 0, nullptr), MAPI_E_INVALID_BOOKMARK);
  EXPECT_EQ(table_->FreeBookmark(mark), MAPI_E_INVALID_BOOKMARK);
  EXPECT_EQ(table_->FreeBookmark(BOOKMARK_CURRENT), S_OK);
}

TEST_F(TableTest, ColumnsTheRowsLackComeBackAsErrors) {
  // The columns mix present, absent and unresolved tags; every row still has one value per column,
  // four here.
  ASSERT_EQ(table_->SetColumns(Tags{kNumber, PR_SUBJECT_W, kScore, CHANGE_PROP_TYPE(kKeywords, PT_ERROR)}, 0), S_OK);
  Rows rows;
  ASSERT_EQ(table_->QueryRows(4, 0, rows.Out()), S_OK);
  ASSERT_EQ(rows.Count(), 4u);
  EXPECT_EQ(rows.get()->aRow[0].cValues, 4u);
  // A missing value keeps its property ID but takes the PT_ERROR type, with MAPI_E_NOT_FOUND in
  // err.
  EXPECT_EQ(rows.At(0, 1).ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_SUBJECT_W)));
  EXPECT_EQ(rows.At(0, 1).Value.err, MAPI_E_NOT_FOUND);
  EXPECT_DOUBLE_EQ(rows.At(0, 2).Value.dbl, 1.5);
  EXPECT_EQ(rows.At(3, 2).Value.err, MAPI_E_NOT_FOUND);  // Alice has no score
  EXPECT_EQ(rows.At(0, 3).Value.err, MAPI_E_NOT_FOUND);  // an unresolved named tag

  Buffer<SPropTagArray> columns;
  ASSERT_EQ(table_->QueryColumns(0, columns.Out()), S_OK);
  ASSERT_EQ(columns->cValues, 4u);
  EXPECT_EQ(columns->aulPropTag[1], PR_SUBJECT_W);
  // Lists every column the table can give, so age appears although it was never set.
  ASSERT_EQ(table_->QueryColumns(0x00000001 /* TBL_ALL_COLUMNS */, columns.Out()), S_OK);
  bool hasAge = false;
  for (ULONG k = 0; k < columns->cValues; ++k) hasAge = hasAge || columns->aulPropTag[k] == kAge;
  EXPECT_TRUE(hasAge);
  EXPECT_EQ(table_->SetColumns(nullptr, 0), MAPI_E_INVALID_PARAMETER);
}

TEST_F(TableTest, SortOrdersWithCategoriesAreRefused) {
  SortOrder order{{kName, TABLE_SORT_ASCEND}};
  // A category count makes the sort a grouped one, which this table refuses as too complex.
  static_cast<LPSSortOrderSet>(order)->cCategories = 1;
  EXPECT_EQ(table_->SortTable(order, 0), MAPI_E_TOO_COMPLEX);
  EXPECT_EQ(table_->SortTable(nullptr, 0), MAPI_E_INVALID_PARAMETER);
  // The failure also leaves error text that names the method.
  EXPECT_NE(LastErrorText(table_.get(), MAPI_E_INVALID_PARAMETER).find("SortTable"), std::string::npos);
}

TEST_F(TableTest, HrQueryAllRowsHonoursTheMaximum) {
  Rows rows;
  // The maximum counts rows: 3 is below the 8 rows and fails as too big, while exactly 8 is
  // accepted.
  EXPECT_EQ(HrQueryAllRows(table_.get(), nullptr, nullptr, nullptr, 3, rows.Out()), tarnwick_runtime::MAPI_E_TABLE_TOO_BIG);
  ASSERT_EQ(HrQueryAllRows(table_.get(), nullptr, nullptr, nullptr, 8, rows.Out()), S_OK);
  EXPECT_EQ(rows.Count(), 8u);
}

}  // namespace
}  // namespace runtime_test
