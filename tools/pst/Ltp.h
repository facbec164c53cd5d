// The lists, tables and properties layer: heaps on nodes (HN), B-trees on
// heaps (BTH), property contexts (PC) and table contexts (TC), written as
// nodes of the node database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pst/Ndb.h"

namespace pstwriter {

// Property types as the file stores them.
enum PropType : uint16_t {
  kPtI2 = 0x0002,
  kPtLong = 0x0003,
  kPtR4 = 0x0004,
  kPtDouble = 0x0005,
  kPtCurrency = 0x0006,
  kPtAppTime = 0x0007,
  kPtError = 0x000A,
  kPtBoolean = 0x000B,
  kPtI8 = 0x0014,
  kPtString8 = 0x001E,
  kPtUnicode = 0x001F,
  kPtSysTime = 0x0040,
  kPtClsid = 0x0048,
  kPtBinary = 0x0102,
  kPtMvFlag = 0x1000,
};

constexpr uint32_t Tag(uint16_t id, uint16_t type) { return uint32_t{id} << 16 | type; }
constexpr uint16_t TagId(uint32_t tag) { return static_cast<uint16_t>(tag >> 16); }
constexpr uint16_t TagType(uint32_t tag) { return static_cast<uint16_t>(tag & 0xFFFF); }

// A property as the file stores it: the value of a fixed-size type in its
// little-endian bytes, any other value (strings, binaries, GUIDs, multi-valued
// properties) in its stored layout.
struct PstProperty {
  uint32_t tag = 0;
  std::string bytes;
};

// Fixed-size types up to four bytes live inside the PC record itself.
bool IsInlineInPc(uint16_t type);
// Size of a table cell: the value for fixed types, a 4-byte HNID otherwise.
size_t CellSize(uint16_t type);
bool IsVariableSize(uint16_t type);

// Largest single heap allocation; bigger values go to subnodes.
constexpr size_t kMaxHeapAllocation = 3580;

constexpr uint8_t kClientSigTc = 0x7C;
constexpr uint8_t kClientSigBth = 0xB5;
constexpr uint8_t kClientSigPc = 0xBC;

// The heap of one node.  Allocations are placed block after block; a block is
// one data block of the node's data tree.
class HeapBuilder {
 public:
  HeapBuilder(size_t maxBlockData, uint8_t clientSig);
  // HID of a new allocation of at most kMaxHeapAllocation bytes.
  uint32_t Allocate(std::string_view bytes);
  void SetUserRoot(uint32_t hid) { userRoot_ = hid; }
  // The blocks with their headers and page maps.
  std::vector<std::string> Finish() const;

 private:
  struct Block {
    std::string data;  // header space, then the allocations
    std::vector<uint16_t> starts;
  };
  size_t HeaderSize(size_t blockIndex) const;
  size_t maxBlockData_;
  uint8_t clientSig_;
  uint32_t userRoot_ = 0;
  std::vector<Block> blocks_;
};

// A B-tree on the heap over records (key then data, sorted by key, all of one
// size); returns the HID of its header.
uint32_t BuildBth(HeapBuilder& heap, uint8_t keySize, uint8_t dataSize, const std::string& records);

// Collects the subnodes of one node and hands out their NIDs.
class Subnodes {
 public:
  // A value too large for the heap, stored as a subnode of its own.
  Nid AddStream(NdbWriter& ndb, std::string_view bytes);
  void Add(SubnodeEntry entry) { entries_.push_back(entry); }
  Bid Write(NdbWriter& ndb) { return ndb.WriteSubnodes(std::move(entries_)); }

 private:
  std::vector<SubnodeEntry> entries_;
  uint32_t nextIndex_ = 1;
};

struct NodeBlocks {
  Bid data = 0;
  Bid sub = 0;
};

// Writes a property context.  props: sorted by property ID, IDs unique.
NodeBlocks WritePropertyContext(NdbWriter& ndb, const std::vector<PstProperty>& props,
                                Subnodes subnodes = Subnodes());

// A table context, filled row by row and written at the end.
class TableBuilder {
 public:
  // columns: the tags of the table's columns (PidTagLtpRowId and
  // PidTagLtpRowVer are added).
  TableBuilder(NdbWriter& ndb, std::vector<uint32_t> columns);
  // One row; props sorted by tag.  A property fills the column of its exact tag.
  void AddRow(uint32_t rowId, const std::vector<PstProperty>& props);
  size_t RowCount() const { return rowIds_.size(); }
  NodeBlocks Write();

 private:
  struct Column {
    uint32_t tag;
    uint16_t offset;
    uint8_t size;
    uint8_t bit;
  };
  NdbWriter& ndb_;
  std::vector<Column> columns_;  // in row order
  uint16_t end4_ = 0, end2_ = 0, end1_ = 0, rowSize_ = 0;
  HeapBuilder heap_;
  Subnodes subnodes_;
  std::string rows_;
  std::vector<uint32_t> rowIds_;
};

}  // namespace pstwriter
