/*
 * Lays out heaps, B-trees on heaps, property contexts and table contexts as byte blocks and hands
 * them to NdbWriter. HeapBuilder packs allocations into blocks and Finish adds their headers and
 * page maps; SetUserRoot must come before Finish. BuildBth stores sorted fixed-size records, as a
 * multi-level index when one allocation is too small for them. WritePropertyContext and
 * TableBuilder::Write both send values too large for the heap to subnodes, then write the heap as
 * a data tree.
 */
#include "pst/Ltp.h"

#include <algorithm>
#include <numeric>

#include "pst/Bytes.h"

namespace pstwriter {

namespace {

constexpr uint8_t kHeapSig = 0xEC;
constexpr uint32_t kTagRowId = 0x67F20003;
constexpr uint32_t kTagRowVer = 0x67F30003;

// The fill level of a heap block: 0 for 3584 or more free bytes, up to 15
// for fewer than 8.
uint8_t FillLevel(size_t freeBytes) {
  // 1000 free bytes reaches 768 first, giving level 7.
  static constexpr size_t kAtLeast[] = {3584, 2560, 2048, 1792, 1536, 1280, 1024, 768, 512, 256, 128, 64, 32, 16, 8};
  for (uint8_t level = 0; level < 15; ++level)
    if (freeBytes >= kAtLeast[level]) return level;
  return 15;
}

uint32_t MakeHid(size_t blockIndex, size_t allocIndex) {
  // Block index in bits 16 and up, allocation index from bit 5. The third allocation of block 1 is
  // 0x00010060.
  return static_cast<uint32_t>(blockIndex << 16 | allocIndex << 5);
}

}  // namespace

bool IsInlineInPc(uint16_t type) {
  return type == kPtI2 || type == kPtLong || type == kPtR4 || type == kPtError || type == kPtBoolean;
}

// Every variable-size type takes a 4-byte cell that holds its HNID.
size_t CellSize(uint16_t type) {
  switch (type) {
    case kPtBoolean: return 1;
    case kPtI2: return 2;
    case kPtLong:
    case kPtR4:
    case kPtError: return 4;
    case kPtDouble:
    case kPtCurrency:
    case kPtAppTime:
    case kPtI8:
    case kPtSysTime: return 8;
    default: return 4;  // HNID
  }
}

bool IsVariableSize(uint16_t type) {
  switch (type) {
    case kPtBoolean:
    case kPtI2:
    case kPtLong:
    case kPtR4:
    case kPtError:
    case kPtDouble:
    case kPtCurrency:
    case kPtAppTime:
    case kPtI8:
    case kPtSysTime: return false;
    default: return true;
  }
}

// ---------------------------------------------------------------- heap

HeapBuilder::HeapBuilder(size_t maxBlockData, uint8_t clientSig) : maxBlockData_(maxBlockData), clientSig_(clientSig) {}

// Block 0 carries the heap header. Blocks 8, 136, 264 and so on carry the fill-level bitmap
// header.
size_t HeapBuilder::HeaderSize(size_t blockIndex) const {
  if (blockIndex == 0) return 12;                           // HNHDR
  if (blockIndex % 128 == 8) return 66;                     // HNBITMAPHDR
  return 2;                                                 // HNPAGEHDR
}

uint32_t HeapBuilder::Allocate(std::string_view bytes) {
  if (bytes.size() > kMaxHeapAllocation) throw PstError("internal error: heap allocation too large");
  // The page map needs 4 bytes for its counts plus 2 for each start, and there will be
  // starts.size()+2 starts: the existing ones, the new one and the end offset. The data is padded
  // to an even size first, and a block holds at most 2047 allocations.
  auto fits = [&](const Block& block) {
    const size_t used = block.data.size() + bytes.size();
    const size_t map = 4 + 2 * (block.starts.size() + 2);
    return block.starts.size() < 2047 && used + (used & 1) + map <= maxBlockData_;
  };
  if (blocks_.empty() || !fits(blocks_.back())) {
    blocks_.emplace_back();
    // The new block begins with zeroed header space, which Finish fills in.
    blocks_.back().data.assign(HeaderSize(blocks_.size() - 1), '\0');
  }
  Block& block = blocks_.back();
  block.starts.push_back(static_cast<uint16_t>(block.data.size()));
  block.data.append(bytes);
  // Allocation indexes are 1-based, because starts has already grown by one.
  return MakeHid(blocks_.size() - 1, block.starts.size());
}

std::vector<std::string> HeapBuilder::Finish() const {
  // Finish works on a copy, so the builder is unchanged. An empty heap still produces one block.
  std::vector<Block> blocks = blocks_;
  if (blocks.empty()) {
    blocks.emplace_back();
    blocks.back().data.assign(HeaderSize(0), '\0');
  }
  std::vector<std::string> out;
  std::vector<uint8_t> levels;
  for (Block& block : blocks) {
    const size_t allocationsEnd = block.data.size();
    if (block.data.size() & 1) block.data += '\0';  // the page map is 2-byte aligned
    const size_t mapAt = block.data.size();
    ByteWriter w(block.data);
    // The map lists each start and then the end of the last allocation, so each allocation's size
    // is the next start minus its own start.
    w.U16(static_cast<uint16_t>(block.starts.size()));
    w.U16(0);  // cFree
    for (uint16_t start : block.starts) w.U16(start);
    w.U16(static_cast<uint16_t>(allocationsEnd));
    // Each block's first field points to its page map.
    ByteWriter(block.data, 0).U16(static_cast<uint16_t>(mapAt));  // ibHnpm
    // The fill level counts the free bytes left after the page map.
    levels.push_back(FillLevel(maxBlockData_ - block.data.size()));
    out.push_back(std::move(block.data));
  }
  // Two 4-bit levels are packed into each byte, the even block in the low nibble. Block 0 records
  // blocks 0–7 at offset 8, and each bitmap block records 128 blocks starting with itself, at
  // offset 2.
  auto packLevels = [&](std::string& data, size_t at, size_t first, size_t count) {
    for (size_t k = 0; k < count && first + k < levels.size(); ++k)
      data[at + k / 2] = static_cast<char>(data[at + k / 2] | levels[first + k] << (k % 2 ? 4 : 0));
  };
  ByteWriter header(out[0], 2);
  header.U8(kHeapSig);
  header.U8(clientSig_);
  header.U32(userRoot_);
  packLevels(out[0], 8, 0, 8);
  for (size_t k = 8; k < out.size(); k += 128) packLevels(out[k], 2, k, 128);
  return out;
}

// ---------------------------------------------------------------- BTH

uint32_t BuildBth(HeapBuilder& heap, uint8_t keySize, uint8_t dataSize, const std::string& records) {
  // Each pass cuts the level into allocations of whole records and builds the next level from each
  // piece's first key and HID; it stops when one allocation holds the whole level. 1000 PC records
  // of 8 bytes fit 447 per allocation, so they take 3 allocations and one index level of 6-byte
  // entries. With no records, root and levels stay 0.
  uint8_t levels = 0;
  uint32_t root = 0;
  if (!records.empty()) {
    size_t recordSize = keySize + dataSize;
    std::string level = records;
    for (;;) {
      const size_t perAllocation = kMaxHeapAllocation / recordSize * recordSize;
      std::string upper;
      size_t pieces = 0;
      for (size_t at = 0; at < level.size(); at += perAllocation, ++pieces) {
        const std::string_view piece = std::string_view(level).substr(at, perAllocation);
        const uint32_t hid = heap.Allocate(piece);
        upper.append(piece.substr(0, keySize));
        ByteWriter(upper).U32(hid);
        root = hid;
      }
      if (pieces == 1) break;
      level = std::move(upper);
      recordSize = keySize + 4u;
      ++levels;
    }
  }
  std::string header;
  ByteWriter w(header);
  w.U8(kClientSigBth);
  w.U8(keySize);
  w.U8(dataSize);
  w.U8(levels);
  w.U32(root);
  return heap.Allocate(header);
}

// ---------------------------------------------------------------- subnodes

Nid Subnodes::AddStream(NdbWriter& ndb, std::string_view bytes) {
  // Subnode NIDs are numbered from 1, in the order of the calls.
  const Nid nid = MakeNid(kNidTypeLtp, nextIndex_++);
  entries_.push_back(SubnodeEntry{nid, ndb.WriteStream(bytes), 0});
  return nid;
}

// ---------------------------------------------------------------- PC

namespace {

// The HNID of a variable-size value: 0 for an empty value, a heap allocation,
// or a subnode for a value too large for the heap.
uint32_t StoreVariable(NdbWriter& ndb, HeapBuilder& heap, Subnodes& subnodes, std::string_view bytes) {
  // An empty value gets HNID 0 and no allocation at all.
  if (bytes.empty()) return 0;
  if (bytes.size() <= kMaxHeapAllocation) return heap.Allocate(bytes);
  return subnodes.AddStream(ndb, bytes);
}

}  // namespace

// subnodes is taken by value, so entries added by the caller are written together with this node's
// own streams.
NodeBlocks WritePropertyContext(NdbWriter& ndb, const std::vector<PstProperty>& props, Subnodes subnodes) {
  HeapBuilder heap(ndb.MaxBlockData(), kClientSigPc);
  std::string records;
  for (const PstProperty& prop : props) {
    const uint16_t type = TagType(prop.tag);
    uint32_t value = 0;
    if (IsInlineInPc(type)) {
      // Copies up to four little-endian bytes into the record. A shorter value, such as a 1-byte
      // Boolean, leaves the upper bytes zero.
      for (size_t k = 0; k < prop.bytes.size() && k < 4; ++k)
        value |= uint32_t{static_cast<uint8_t>(prop.bytes[k])} << (8 * k);
    } else {
      value = StoreVariable(ndb, heap, subnodes, prop.bytes);
    }
    ByteWriter w(records);
    w.U16(TagId(prop.tag));
    w.U16(type);
    w.U32(value);
  }
  // The records keep the order of props, so props must already be sorted by ID for the B-tree. The
  // key is the 2-byte ID; the data is the type plus the value.
  heap.SetUserRoot(BuildBth(heap, 2, 6, records));
  const std::vector<std::string> blocks = heap.Finish();
  std::vector<std::string_view> pieces(blocks.begin(), blocks.end());
  NodeBlocks node;
  node.data = ndb.WriteDataTree(pieces);
  node.sub = subnodes.Write(ndb);
  return node;
}

// ---------------------------------------------------------------- TC

TableBuilder::TableBuilder(NdbWriter& ndb, std::vector<uint32_t> tags)
    : ndb_(ndb), heap_(ndb.MaxBlockData(), kClientSigTc) {
  // The row ID and version are removed here and then put back as the fixed first columns, so a
  // caller that lists them does not create duplicates. Duplicate tags are also dropped.
  tags.erase(std::remove_if(tags.begin(), tags.end(), [](uint32_t t) { return t == kTagRowId || t == kTagRowVer; }),
             tags.end());
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  // The column count is stored in a single byte.
  if (tags.size() + 2 > 255) throw PstError("internal error: too many table columns");
  columns_.push_back(Column{kTagRowId, 0, 4, 0});
  columns_.push_back(Column{kTagRowVer, 4, 4, 1});
  uint16_t at = 8;
  uint8_t bit = 2;
  // Columns are grouped by cell size so each group is contiguous. Given I8, Unicode and Boolean
  // tags, the cells sit at 8, 16 and 20, so end4 = end2 = 20 and end1 = 21. Five columns need one
  // bitmap byte, giving rowSize 22.
  for (size_t size : {8, 4, 2, 1}) {
    for (uint32_t tag : tags)
      if (CellSize(TagType(tag)) == size) {
        columns_.push_back(Column{tag, at, static_cast<uint8_t>(size), bit++});
        at = static_cast<uint16_t>(at + size);
      }
    if (size == 4) end4_ = at;
    if (size == 2) end2_ = at;
    if (size == 1) end1_ = at;
  }
  rowSize_ = static_cast<uint16_t>(end1_ + (columns_.size() + 7) / 8);
}

void TableBuilder::AddRow(uint32_t rowId, const std::vector<PstProperty>& props) {
  // An ANSI row index stores 16-bit row positions.
  if (!ndb_.unicode() && rowIds_.size() >= 0xFFFF)
    throw PstError("an ANSI PST table holds at most 65535 rows");
  std::string row(rowSize_, '\0');
  // The presence bitmap follows the 1-byte cells, with the most significant bit first.
  auto setBit = [&](uint8_t bit) { row[end1_ + bit / 8] = static_cast<char>(row[end1_ + bit / 8] | 0x80 >> (bit % 8)); };
  PutU32(row, 0, rowId);
  PutU32(row, 4, 0);
  setBit(0);
  setBit(1);
  for (size_t c = 2; c < columns_.size(); ++c) {
    const Column& column = columns_[c];
    // This binary search needs props sorted by tag. A property with a different type in its tag
    // does not fill the column.
    auto it = std::lower_bound(props.begin(), props.end(), column.tag,
                               [](const PstProperty& p, uint32_t tag) { return p.tag < tag; });
    if (it == props.end() || it->tag != column.tag) continue;
    if (IsVariableSize(TagType(column.tag))) {
      PutU32(row, column.offset, StoreVariable(ndb_, heap_, subnodes_, it->bytes));
    } else {
      // At most the cell size is copied; a shorter value leaves the rest zero.
      std::copy_n(it->bytes.begin(), std::min<size_t>(it->bytes.size(), column.size), row.begin() + column.offset);
    }
    // Absent properties leave their bit clear, which marks the cell as empty.
    setBit(column.bit);
  }
  rows_.append(row);
  rowIds_.push_back(rowId);
}

NodeBlocks TableBuilder::Write() {
  const bool unicode = ndb_.unicode();
  // The row index: row ID -> row position, sorted by row ID.
  std::vector<uint32_t> order(rowIds_.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return rowIds_[a] < rowIds_[b]; });
  std::string index;
  for (uint32_t position : order) {
    ByteWriter w(index);
    w.U32(rowIds_[position]);
    // Positions are 4 bytes in Unicode files and 2 in ANSI files, matching the data size given to
    // BuildBth below.
    unicode ? w.U32(position) : w.U16(static_cast<uint16_t>(position));
  }
  const uint32_t rowIndex = BuildBth(heap_, 4, unicode ? 4 : 2, index);

  uint32_t rowsHnid = 0;
  // The rows go in one heap allocation when they fit, otherwise in a subnode that the HNID names.
  if (!rows_.empty() && rows_.size() <= kMaxHeapAllocation) {
    rowsHnid = heap_.Allocate(rows_);
  } else if (!rows_.empty()) {
    // Rows never span blocks: each block holds as many whole rows as fit.
    const size_t perBlock = ndb_.MaxBlockData() / rowSize_ * rowSize_;
    std::vector<std::string_view> pieces;
    for (size_t at = 0; at < rows_.size(); at += perBlock) pieces.push_back(std::string_view(rows_).substr(at, perBlock));
    const Nid nid = MakeNid(kNidTypeLtp, 0x7FFFFFF);  // above every NID AddStream hands out
    subnodes_.Add(SubnodeEntry{nid, ndb_.WriteDataTree(pieces), 0});
    rowsHnid = nid;
  }

  // The table info holds the signature, column count, group ends, row size, row index HID and rows
  // HNID, then the column descriptors sorted by tag.
  std::string info;
  ByteWriter w(info);
  w.U8(kClientSigTc);
  w.U8(static_cast<uint8_t>(columns_.size()));
  w.U16(end4_);
  w.U16(end2_);
  w.U16(end1_);
  w.U16(rowSize_);
  w.U32(rowIndex);
  w.U32(rowsHnid);
  w.U32(0);  // hidIndex, deprecated
  std::vector<Column> byTag = columns_;
  std::sort(byTag.begin(), byTag.end(), [](const Column& a, const Column& b) { return a.tag < b.tag; });
  for (const Column& column : byTag) {
    w.U32(column.tag);
    w.U16(column.offset);
    w.U8(column.size);
    w.U8(column.bit);
  }
  // The table info is allocated last, and the heap's user root points to it.
  heap_.SetUserRoot(heap_.Allocate(info));
  const std::vector<std::string> blocks = heap_.Finish();
  std::vector<std::string_view> pieces(blocks.begin(), blocks.end());
  NodeBlocks node;
  node.data = ndb_.WriteDataTree(pieces);
  node.sub = subnodes_.Write(ndb_);
  // The row bytes are released once they have been written.
  rows_.clear();
  rows_.shrink_to_fit();
  return node;
}

}  // namespace pstwriter
