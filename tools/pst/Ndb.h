// The node database of a PST file: the file header, blocks (data blocks,
// XBLOCK/XXBLOCK data trees, SLBLOCK/SIBLOCK subnode trees), the node and block
// B-trees, and the allocation maps (AMap, PMap, FMap, FPMap, DList).
//
// The writer is append-only: blocks go to the file as they are made, in file
// order, and only the B-tree entries stay in memory.  Finish() writes the
// B-tree pages after the last block, fills in the map pages at their fixed
// places and writes the header last, so a file that is not finished has no
// valid header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pstwriter {

enum class Format { Unicode, Ansi };

using Nid = uint32_t;
using Bid = uint64_t;

// A failure to write the file or to fit a limit of the format.
class PstError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// NID types (the low five bits of a NID).
enum NidType : uint32_t {
  kNidTypeHid = 0x00,
  kNidTypeInternal = 0x01,
  kNidTypeNormalFolder = 0x02,
  kNidTypeSearchFolder = 0x03,
  kNidTypeNormalMessage = 0x04,
  kNidTypeAttachment = 0x05,
  kNidTypeAssocMessage = 0x08,
  kNidTypeHierarchyTable = 0x0D,
  kNidTypeContentsTable = 0x0E,
  kNidTypeAssocContentsTable = 0x0F,
  kNidTypeLtp = 0x1F,
};

constexpr Nid MakeNid(uint32_t type, uint32_t index) { return index << 5 | type; }
constexpr uint32_t NidIndex(Nid nid) { return nid >> 5; }
constexpr uint32_t NidTypeOf(Nid nid) { return nid & 0x1F; }

// CRC-32 as the format computes it: reflected polynomial 0xEDB88320, initial
// value 0 and no final inversion (unlike zlib's).
uint32_t ComputeCrc(const void* data, size_t size, uint32_t crc = 0);
// The signature of a block or page, from its file offset and BID.
uint16_t ComputeSig(uint64_t ib, uint64_t bid);

struct SubnodeEntry {
  Nid nid = 0;
  Bid data = 0;
  Bid sub = 0;
};

struct NdbStats {
  uint64_t blocks = 0;
  uint64_t nodes = 0;
  uint64_t pages = 0;
  uint64_t fileSize = 0;
};

class NdbWriter {
 public:
  NdbWriter(const std::string& path, Format format);
  ~NdbWriter();
  NdbWriter(const NdbWriter&) = delete;
  NdbWriter& operator=(const NdbWriter&) = delete;

  Format format() const { return format_; }
  bool unicode() const { return format_ == Format::Unicode; }
  // Largest payload of one block (8176 bytes Unicode, 8180 ANSI).
  size_t MaxBlockData() const { return unicode() ? 8176 : 8180; }

  // One data block holding `data` (at most MaxBlockData() bytes).
  Bid WriteBlock(std::string_view data) { return WriteBlockOf(data, false); }
  // A data tree over pieces that each fit one block: one data block when there
  // is one piece, otherwise an XBLOCK (or an XXBLOCK over XBLOCKs) listing them.
  // No pieces: BID 0, the empty stream.
  Bid WriteDataTree(const std::vector<std::string_view>& pieces);
  // A stream of any size, cut into full blocks.
  Bid WriteStream(std::string_view bytes);
  // A subnode B-tree (SLBLOCKs, and an SIBLOCK above them when they are many).
  // Entries need not be sorted; NIDs must be unique.  No entries: BID 0.
  Bid WriteSubnodes(std::vector<SubnodeEntry> entries);

  // A node of the node B-tree.  NIDs must be unique.
  void AddNode(Nid nid, Bid data, Bid sub, Nid parent);

  // Writes the B-trees, the maps and the header and closes the file.
  // nextNidIndex: the header's rgnid, the next free index of each NID type.
  void Finish(const uint32_t (&nextNidIndex)[32]);
  NdbStats Stats() const { return stats_; }

 private:
  struct BlockRef {
    Bid bid;
    uint64_t ib;
    uint16_t cb;
  };
  struct NodeRef {
    Nid nid;
    Bid data;
    Bid sub;
    Nid parent;
  };
  struct PageRef {
    uint64_t key;
    Bid bid;
    uint64_t ib;
  };

  static uint64_t KeyOf(const NodeRef& node) { return node.nid; }
  static uint64_t KeyOf(const BlockRef& block) { return block.bid; }
  Bid NextBid(bool internal);
  uint64_t Allocate(uint64_t size, uint64_t alignment);
  void Emit(uint64_t ib, const void* data, size_t size);
  void Flush();
  void WriteAt(uint64_t ib, const void* data, size_t size);
  Bid WriteBlockOf(std::string_view data, bool internal);
  Bid WriteXBlock(uint8_t level, const std::vector<Bid>& children, uint64_t total);

  template <class Entry, class WriteLeaf>
  PageRef WriteBTree(uint8_t pageType, const std::vector<Entry>& entries, size_t leafEntrySize,
                     size_t leafMaxEntries, WriteLeaf writeLeaf);
  void WritePage(uint64_t ib, uint8_t pageType, Bid bid, std::string& page, bool signed_);
  void WriteMaps(uint64_t endOfData, uint64_t fileEnd);
  void WriteHeader(const uint32_t (&nextNidIndex)[32], const PageRef& nbt, const PageRef& bbt,
                   uint64_t fileEnd, uint64_t lastAMap, uint64_t amapFree);

  std::string path_;
  Format format_;
  int fd_ = -1;
  std::string buffer_;
  uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  uint64_t end_ = 0;          // next free file offset
  uint64_t nextBidIndex_ = 1;
  std::vector<BlockRef> blocks_;
  std::vector<NodeRef> nodes_;
  NdbStats stats_;
  bool finished_ = false;
};

}  // namespace pstwriter
