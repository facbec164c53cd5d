/*
 * Provides MAPI-style memory. AllocateBuffer makes a root block, AllocateMore hangs child blocks
 * off a root, and one FreeBuffer of the root frees them all. Each block carries a header ahead of
 * the caller's zeroed memory. A mutex-guarded registry of live headers is checked before any
 * header is read. BlockWriter wraps a root, allocates and fills children, and frees everything on
 * destruction unless Release hands the root to the caller.
 */
#include "Allocator.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace tarnwick_runtime {
namespace {

using mapi::ULONG;

constexpr uint32_t kRootMagic = 0x4D415049;   // "MAPI"
constexpr uint32_t kChildMagic = 0x4D4F5245;  // "MORE"

// Every block starts with this header; the caller's memory follows it, aligned
// for any value type.
struct alignas(std::max_align_t) BlockHeader {
  uint32_t magic;
  BlockHeader* root;        // the root block (itself for a root)
  BlockHeader* nextChild;   // children of a root, newest first
  BlockHeader* firstChild;  // of a root
};

// Payload and HeaderOf are inverses: the caller's pointer sits exactly one header past the
// allocation.
void* Payload(BlockHeader* header) { return header + 1; }
BlockHeader* HeaderOf(void* payload) { return static_cast<BlockHeader*>(payload) - 1; }

// Live blocks, roots and children.  Consulted before a header is read, so that
// a double or foreign free never touches memory that is not ours.
struct Registry {
  std::mutex lock;
  std::unordered_set<const void*> live;
  // Counts live roots only; children are in live but not counted.
  size_t roots = 0;
};

Registry& Blocks() {
  static Registry* registry = new Registry;  // outlives every static destructor
  return *registry;
}

// Zero-fills the payload, which the string copies rely on for their terminators. The new header is
// its own root until AllocateMore relinks it.
BlockHeader* NewHeader(ULONG size, uint32_t magic) {
  void* memory = std::malloc(sizeof(BlockHeader) + size);
  if (!memory) return nullptr;
  auto* header = static_cast<BlockHeader*>(memory);
  header->magic = magic;
  header->root = header;
  header->nextChild = nullptr;
  header->firstChild = nullptr;
  std::memset(Payload(header), 0, size);
  return header;
}

}  // namespace

// Accepts any size, including zero. On failure *buffer stays null.
mapi::SCODE AllocateBuffer(ULONG size, void** buffer) {
  if (!buffer) return mapi::MAPI_E_INVALID_PARAMETER;
  *buffer = nullptr;
  BlockHeader* header = NewHeader(size, kRootMagic);
  if (!header) return mapi::MAPI_E_NOT_ENOUGH_MEMORY;
  Registry& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  blocks.live.insert(header);
  ++blocks.roots;
  *buffer = Payload(header);
  return mapi::S_OK;
}

mapi::SCODE AllocateMore(ULONG size, void* parent, void** buffer) {
  if (!buffer || !parent) return mapi::MAPI_E_INVALID_PARAMETER;
  *buffer = nullptr;
  Registry& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  // The parent may be a root or a child. Either way the new block joins the root's list, so
  // freeing the root reaches it.
  if (!blocks.live.count(HeaderOf(parent))) return mapi::MAPI_E_INVALID_PARAMETER;
  BlockHeader* root = HeaderOf(parent)->root;
  BlockHeader* child = NewHeader(size, kChildMagic);
  if (!child) return mapi::MAPI_E_NOT_ENOUGH_MEMORY;
  child->root = root;
  // New children are pushed at the head of the list.
  child->nextChild = root->firstChild;
  root->firstChild = child;
  blocks.live.insert(child);
  *buffer = Payload(child);
  return mapi::S_OK;
}

// Returns S_OK for null, unknown or child pointers without freeing anything. For a live root it
// frees each child, then the root.
ULONG FreeBuffer(void* buffer) {
  if (!buffer) return mapi::S_OK;
  Registry& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  BlockHeader* header = HeaderOf(buffer);
  // Children go with their root; anything else is not ours to free.
  if (!blocks.live.count(header) || header->magic != kRootMagic) return mapi::S_OK;
  for (BlockHeader* child = header->firstChild; child;) {
    BlockHeader* next = child->nextChild;
    blocks.live.erase(child);
    child->magic = 0;
    std::free(child);
    child = next;
  }
  blocks.live.erase(header);
  --blocks.roots;
  header->magic = 0;
  std::free(header);
  return mapi::S_OK;
}

// Reports the number of live roots, not children.
size_t LiveBlockCount() {
  Registry& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  return blocks.roots;
}

BlockWriter::BlockWriter(size_t rootSize) {
  // Throws bad_alloc on failure, so a constructed writer owns a root.
  if (mapi::FAILED(AllocateBuffer(static_cast<ULONG>(rootSize), &root_))) throw std::bad_alloc();
}

// Frees the root with all its children. After Release, root_ is null and this does nothing.
BlockWriter::~BlockWriter() { FreeBuffer(root_); }

void* BlockWriter::Release() {
  void* root = root_;
  root_ = nullptr;
  return root;
}

// Each block is a child of root_ and is freed with it.
void* BlockWriter::More(size_t size) {
  void* block = nullptr;
  if (mapi::FAILED(AllocateMore(static_cast<ULONG>(size), root_, &block))) throw std::bad_alloc();
  return block;
}

char* BlockWriter::CopyString8(std::string_view text) {
  // The extra byte stays zero from the allocation and terminates the copy.
  char* copy = static_cast<char*>(More(text.size() + 1));
  std::memcpy(copy, text.data(), text.size());
  return copy;
}

char16_t* BlockWriter::CopyString16(std::u16string_view text) {
  auto* copy = static_cast<char16_t*>(More((text.size() + 1) * sizeof(char16_t)));
  std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
  return copy;
}

// Not terminated; the caller tracks the length.
mapi::BYTE* BlockWriter::CopyBytes(std::string_view bytes) {
  auto* copy = static_cast<mapi::BYTE*>(More(bytes.size()));
  std::memcpy(copy, bytes.data(), bytes.size());
  return copy;
}

}  // namespace tarnwick_runtime
