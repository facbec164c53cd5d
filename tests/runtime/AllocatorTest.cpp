// MAPI memory and the helper functions of the runtime.
#include <cstring>

#include "RuntimeTestSupport.h"

namespace runtime_test {
namespace {

using tarnwick_runtime::LiveBlockCount;

// LiveBlockCount counts only root blocks, so three allocations raise it by one in total, and it
// falls back only when the root is freed. Writing every byte of the child and grandchild lets a
// sanitizer catch a block shorter than requested.
TEST(Allocator, ChildrenAreFreedWithTheirRoot) {
  const size_t before = LiveBlockCount();
  void* root = nullptr;
  ASSERT_EQ(MAPIAllocateBuffer(16, &root), S_OK);
  void* child = nullptr;
  void* grandchild = nullptr;
  ASSERT_EQ(MAPIAllocateMore(100, root, &child), S_OK);
  // A child given as parent chains to the same root.
  ASSERT_EQ(MAPIAllocateMore(8, child, &grandchild), S_OK);
  std::memset(child, 0xAB, 100);
  std::memset(grandchild, 0xCD, 8);
  EXPECT_EQ(LiveBlockCount(), before + 1);
  // Freeing a child alone does nothing; the root frees all (ASan sees any leak).
  EXPECT_EQ(MAPIFreeBuffer(child), S_OK);
  EXPECT_EQ(MAPIFreeBuffer(root), S_OK);
  EXPECT_EQ(LiveBlockCount(), before);
}

TEST(Allocator, BlocksAreZeroedAndAligned) {
  void* block = nullptr;
  ASSERT_EQ(MAPIAllocateBuffer(64, &block), S_OK);
  // The address must be a multiple of alignof(std::max_align_t), so any scalar type can sit at the
  // start of a block.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
  const auto* bytes = static_cast<const unsigned char*>(block);
  // Every byte of a fresh 64-byte block must read zero. The index is streamed into the message, so
  // a failure names the first nonzero byte.
  for (int k = 0; k < 64; ++k) ASSERT_EQ(bytes[k], 0) << k;
  MAPIFreeBuffer(block);
}

// Three kinds of bad free all return S_OK and leave the live count unchanged: a null pointer, a
// second free of the same block, and a pointer the allocator never returned.
TEST(Allocator, BadFreesAreIgnored) {
  const size_t before = LiveBlockCount();
  EXPECT_EQ(MAPIFreeBuffer(nullptr), S_OK);
  void* block = nullptr;
  ASSERT_EQ(MAPIAllocateBuffer(8, &block), S_OK);
  EXPECT_EQ(MAPIFreeBuffer(block), S_OK);
  EXPECT_EQ(MAPIFreeBuffer(block), S_OK);  // double free: detected, nothing happens
  // foreign + 64 points into the middle of an aligned stack buffer, not at any block the allocator
  // handed out.
  alignas(std::max_align_t) char foreign[128] = {};
  EXPECT_EQ(MAPIFreeBuffer(foreign + 64), S_OK);  // not ours
  EXPECT_EQ(LiveBlockCount(), before);
}

TEST(Allocator, MoreNeedsALiveParent) {
  void* child = nullptr;
  // A null parent is refused.
  EXPECT_EQ(MAPIAllocateMore(8, nullptr, &child), MAPI_E_INVALID_PARAMETER);
  void* root = nullptr;
  ASSERT_EQ(MAPIAllocateBuffer(8, &root), S_OK);
  MAPIFreeBuffer(root);
  // Once its root is freed, a block no longer counts as a parent. The refused call also leaves the
  // out-pointer null.
  EXPECT_EQ(MAPIAllocateMore(8, root, &child), MAPI_E_INVALID_PARAMETER);
  EXPECT_EQ(child, nullptr);
  // A null out-pointer is refused as well.
  EXPECT_EQ(MAPIAllocateBuffer(8, nullptr), MAPI_E_INVALID_PARAMETER);
}

// A full tag matches only the same ID and type. A PT_UNSPECIFIED type matches the ID with any type
// and returns the first such entry: here that is values[1], the _A entry, ahead of the _W entry at
// index 2.
TEST(Helpers, PpropFindPropMatchesTagOrIdWithAnyType) {
  SPropValue values[3] = {};
  values[0].ulPropTag = PR_ENTRYID;
  values[1].ulPropTag = PR_DISPLAY_NAME_A;
  values[2].ulPropTag = PR_DISPLAY_NAME_W;
  EXPECT_EQ(PpropFindProp(values, 3, PR_DISPLAY_NAME_W), &values[2]);
  EXPECT_EQ(PpropFindProp(values, 3, PR_DISPLAY_NAME_A), &values[1]);
  EXPECT_EQ(PpropFindProp(values, 3, CHANGE_PROP_TYPE(PR_DISPLAY_NAME_W, PT_UNSPECIFIED)), &values[1]);
  EXPECT_EQ(PpropFindProp(values, 3, PR_BODY_W), nullptr);
  // With a count of 2, only values[0] and values[1] are searched, so the _W entry at index 2 is
  // never seen.
  EXPECT_EQ(PpropFindProp(values, 2, PR_DISPLAY_NAME_W), nullptr);  // count respected
  EXPECT_EQ(PpropFindProp(nullptr, 3, PR_ENTRYID), nullptr);
}

TEST(Helpers, FreeProwsAcceptsNullAndFreesEveryRow) {
  const size_t before = LiveBlockCount();
  FreeProws(nullptr);
  LPSRowSet rows = nullptr;
  // CbNewSRowSet(2) gives the byte size of a row set with room for two rows. Each row's props
  // array is a separate root buffer, so the count returns to its start only if FreeProws frees
  // both rows and the set.
  ASSERT_EQ(MAPIAllocateBuffer(static_cast<ULONG>(CbNewSRowSet(2)), reinterpret_cast<void**>(&rows)), S_OK);
  rows->cRows = 2;
  for (ULONG k = 0; k < 2; ++k) {
    ASSERT_EQ(MAPIAllocateBuffer(sizeof(SPropValue), reinterpret_cast<void**>(&rows->aRow[k].lpProps)), S_OK);
    rows->aRow[k].cValues = 1;
  }
  FreeProws(rows);
  EXPECT_EQ(LiveBlockCount(), before);
}

TEST(Helpers, FormsAreNotSupported) {
  // The out-pointer starts non-null so the test can see that the refused call clears it.
  void* manager = reinterpret_cast<void*>(1);
  EXPECT_EQ(MAPIOpenFormMgr(nullptr, &manager), MAPI_E_NO_SUPPORT);
  EXPECT_EQ(manager, nullptr);
}

}  // namespace
}  // namespace runtime_test
