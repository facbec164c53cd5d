// A folder hierarchy that leads back to itself: the walk must end.  Store files
// describe trees, so a folder object of our own shows the cycle.
#include <gtest/gtest.h>

#include "mapi/MapiUtils.h"

namespace {

using namespace mapi;

// One-row hierarchy table: a subfolder "Loop" with entry ID 01 that has subfolders.
class LoopTable : public IMAPITable {
 public:
  HRESULT QueryInterface(const IID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Counts references, so the test can check that every reference handed out was given back.
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* error) override {
    *error = nullptr;
    return S_OK;
  }
  HRESULT SetColumns(LPSPropTagArray, ULONG) override { return S_OK; }
  HRESULT QueryColumns(ULONG, LPSPropTagArray*) override { return E_NOTIMPL; }
  HRESULT GetRowCount(ULONG, ULONG* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT SeekRow(BOOKMARK, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT SeekRowApprox(ULONG, ULONG) override { return E_NOTIMPL; }
  HRESULT QueryPosition(ULONG*, ULONG*, ULONG*) override { return E_NOTIMPL; }
  HRESULT Restrict(LPSRestriction, ULONG) override { return E_NOTIMPL; }
  HRESULT CreateBookmark(BOOKMARK*) override { return E_NOTIMPL; }
  HRESULT FreeBookmark(BOOKMARK) override { return E_NOTIMPL; }
  HRESULT SortTable(LPSSortOrderSet, ULONG) override { return E_NOTIMPL; }
  // Every call returns the same single row, whatever count is asked for, with no cursor kept. The
  // row set and the row's values are separate MAPI allocations, so freeing the rows releases both.
  // The string values point at literals, and the entry ID points at the static kEntryId.
  HRESULT QueryRows(LONG, ULONG, LPSRowSet* rows) override {
    // Laid out as the runtime's FreeProws expects: the set, and each row's values in a block of their own.
    void* set = nullptr;
    void* values = nullptr;
    MAPIAllocateBuffer(static_cast<ULONG>(CbNewSRowSet(1)), &set);
    MAPIAllocateBuffer(sizeof(SPropValue) * 4, &values);
    auto* props = static_cast<SPropValue*>(values);
    // Each value is first built with its tag, a zero reserved field and an empty union, then the
    // union member matching the tag's type is set.
    props[0] = SPropValue{PR_ENTRYID, 0, {}};
    props[0].Value.bin = {1, kEntryId};
    props[1] = SPropValue{PR_DISPLAY_NAME_W, 0, {}};
    props[1].Value.lpszW = const_cast<char16_t*>(u"Loop");
    props[2] = SPropValue{PR_CONTAINER_CLASS_W, 0, {}};
    props[2].Value.lpszW = const_cast<char16_t*>(u"IPF.Contact");
    props[3] = SPropValue{PR_SUBFOLDERS, 0, {}};
    props[3].Value.b = 1;
    auto* rowSet = static_cast<SRowSet*>(set);
    rowSet->cRows = 1;
    // The row is built as: reserved field, value count 4, then the values.
    rowSet->aRow[0] = SRow{0, 4, props};
    *rows = rowSet;
    return S_OK;
  }
  ULONG references = 0;
  // Static storage, so the entry ID bytes stay valid however long the caller keeps the rows.
  static inline BYTE kEntryId[1] = {0x01};
};

// A folder whose only subfolder is itself.
class LoopFolder : public IMAPIFolder {
 public:
  // Only IID_IMAPIFolder is answered. A successful answer adds a reference, which the caller's
  // Release balances.
  HRESULT QueryInterface(const IID& iid, void** object) override {
    *object = iid == IID_IMAPIFolder ? static_cast<IMAPIFolder*>(this) : nullptr;
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* error) override {
    *error = nullptr;
    return S_OK;
  }
  HRESULT GetProps(LPSPropTagArray, ULONG, ULONG*, LPSPropValue*) override { return E_NOTIMPL; }
  HRESULT GetPropList(ULONG, LPSPropTagArray*) override { return E_NOTIMPL; }
  HRESULT OpenProperty(ULONG, LPCIID, ULONG, ULONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetNamesFromIDs(LPSPropTagArray*, LPGUID, ULONG, ULONG*, LPMAPINAMEID**) override { return E_NOTIMPL; }
  HRESULT GetIDsFromNames(ULONG, LPMAPINAMEID*, ULONG, LPSPropTagArray*) override { return E_NOTIMPL; }
  HRESULT GetContentsTable(ULONG, IMAPITable**) override { return E_NOTIMPL; }
  // Hands out the embedded table with one added reference. The caller's Release brings the table's
  // count back to zero.
  HRESULT GetHierarchyTable(ULONG, IMAPITable** table) override {
    table_.AddRef();
    *table = &table_;
    return S_OK;
  }
  // Ignores the entry ID and always returns this same folder. Opening the "Loop" row therefore
  // yields the folder that was just listed, which closes the cycle.
  HRESULT OpenEntry(ULONG, LPENTRYID, LPCIID, ULONG, ULONG* type, IUnknown** object) override {
    *type = MAPI_FOLDER;
    AddRef();
    *object = static_cast<IMAPIFolder*>(this);
    return S_OK;
  }
  HRESULT GetMessageStatus(ULONG, LPENTRYID, ULONG, ULONG*) override { return E_NOTIMPL; }

  ULONG references = 0;
  ULONG TableReferences() const { return table_.references; }

 private:
  LoopTable table_;
};

// The expected tree shows exactly one level of descent. The root lists "Loop" (entry ID 01), and
// that folder is opened and listed. Its own row, again ID 01, is kept with HasSubfolders set but
// is not opened a second time.
TEST(ListSubfolders, AFolderThatIsItsOwnAncestorIsNotWalkedAgain) {
  LoopFolder folder;
  std::vector<FolderRow> tree = ListSubfolders(&folder, true);
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].DisplayName, u"Loop");
  ASSERT_EQ(tree[0].Subfolders.size(), 1u);  // walked once ...
  EXPECT_TRUE(tree[0].Subfolders[0].HasSubfolders);
  EXPECT_TRUE(tree[0].Subfolders[0].Subfolders.empty());  // ... and not again
  // Every folder and table opened on the way was released.
  EXPECT_EQ(folder.references, 0u);
  EXPECT_EQ(folder.TableReferences(), 0u);
}

}  // namespace
