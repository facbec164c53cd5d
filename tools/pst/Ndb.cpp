/*
 * Writes the node database layer of a PST file. Data goes into blocks at rising offsets through a
 * buffer, each block ending with a trailer of size, signature, CRC and BID; large values become
 * XBlock trees and a node's subnodes become subnode blocks. AddNode only records nodes. Finish
 * sorts the nodes and the written blocks into the node and block B-trees, extends the file to
 * whole allocation intervals, then writes the map pages, the density list (Unicode only) and
 * finally the header. Allocate skips each interval's reserved map pages. Unicode and ANSI files
 * differ in the width of BIDs, offsets and trailers, and ANSI files are held to 32-bit BIDs and 2
 * GB.
 */
#include "pst/Ndb.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "pst/Bytes.h"

namespace pstwriter {

namespace {

// File layout: the header region ends at 0x4400, where the first allocation
// map interval starts.  Every interval of 253,952 bytes begins with its AMap
// page; every eighth also holds a PMap, and the FMap and FPMap pages follow
// in the intervals the header's own 128-byte maps no longer cover.
constexpr uint64_t kFirstAMap = 0x4400;
// The density list page lies inside the header region, before the first interval, so Allocate
// never hands it out.
constexpr uint64_t kDListPage = 0x4200;
constexpr uint64_t kInterval = 496 * 8 * 64;  // 253,952 bytes mapped by one AMap
constexpr uint64_t kPage = 512;
constexpr uint64_t kFirstFMapInterval = 128;   // the header's rgbFM covers 128 AMaps
constexpr uint64_t kFMapSpan = 496;            // AMaps covered by one FMap page
constexpr uint64_t kFirstFPMapInterval = 128 * 8;  // rgbFP covers 128 PMaps
constexpr uint64_t kFPMapSpan = 496 * 8;
// ANSI files are limited to this size; both Allocate and Finish check it.
constexpr uint64_t kAnsiFileLimit = 0x7FFFFFFF;

constexpr uint8_t kPageBbt = 0x80, kPageNbt = 0x81, kPageFMap = 0x82, kPagePMap = 0x83, kPageAMap = 0x84,
                  kPageFPMap = 0x85, kPageDList = 0x86;
constexpr uint8_t kBlockTypeData = 0x01, kBlockTypeSubnode = 0x02;

// Intervals are numbered from 0 at kFirstAMap. FMaps sit in intervals 128, 624, 1120 and so on,
// and FPMaps in 1024, 4992 and so on.
bool HasPMap(uint64_t interval) { return interval % 8 == 0; }
bool HasFMap(uint64_t interval) {
  return interval >= kFirstFMapInterval && (interval - kFirstFMapInterval) % kFMapSpan == 0;
}
bool HasFPMap(uint64_t interval) {
  return interval >= kFirstFPMapInterval && (interval - kFirstFPMapInterval) % kFPMapSpan == 0;
}
// The AMap page is always reserved, plus one page for each other map the interval holds: interval
// 0 reserves 1024 bytes, and interval 128 reserves 1536.
uint64_t ReservedPrefix(uint64_t interval) {
  return kPage * (1 + HasPMap(interval) + HasFMap(interval) + HasFPMap(interval));
}
// Rounds up to a multiple of alignment: AlignUp(100, 64) is 128.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Slicing-by-8 tables for the reflected CRC-32 polynomial 0xEDB88320: t[0] is the one-byte table,
// and t[k][i] advances entry i by k more zero bytes.
struct CrcTables {
  uint32_t t[8][256];
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};
const CrcTables kCrc;

}  // namespace

// Folds eight bytes at a time through the eight tables, then finishes the remaining bytes one at a
// time. The given crc is used as is, with no inversion before or after, so a running value can be
// passed back in to continue a CRC.
uint32_t ComputeCrc(const void* data, size_t size, uint32_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size >= 8) {  // eight bytes a step
    const uint32_t low = crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    crc = kCrc.t[7][low & 0xFF] ^ kCrc.t[6][low >> 8 & 0xFF] ^ kCrc.t[5][low >> 16 & 0xFF] ^
          kCrc.t[4][low >> 24] ^ kCrc.t[3][p[4]] ^ kCrc.t[2][p[5]] ^ kCrc.t[1][p[6]] ^ kCrc.t[0][p[7]];
    p += 8;
    size -= 8;
  }
  while (size--) crc = kCrc.t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

// XORs the offset with the BID, keeps the low 32 bits and folds them into 16 by XORing the halves:
// offset 0x4400 with BID 4 gives 0x4404.
uint16_t ComputeSig(uint64_t ib, uint64_t bid) {
  const uint32_t x = static_cast<uint32_t>(ib ^ bid);
  return static_cast<uint16_t>((x >> 16) ^ (x & 0xFFFF));
}

NdbWriter::NdbWriter(const std::string& path, Format format) : path_(path), format_(format) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd_ < 0) throw PstError(path + ": cannot create the file: " + std::strerror(errno));
  buffer_.reserve(8 << 20);
  // Allocation starts at the first interval, so no block can land in the header region.
  end_ = kFirstAMap;
}

NdbWriter::~NdbWriter() {
  if (fd_ >= 0) ::close(fd_);
}

Bid NdbWriter::NextBid(bool internal) {
  // The index is shifted left two bits, and bit 1 marks internal blocks (XBlocks and subnode
  // blocks): index 5 gives BID 0x14, or 0x16 when internal.
  const Bid bid = nextBidIndex_++ << 2 | (internal ? 2 : 0);
  if (!unicode() && bid > 0xFFFFFFFFu) throw PstError(path_ + ": too many blocks for an ANSI file");
  return bid;
}

// Starts at the first aligned offset after the last allocation. If that falls in the current
// interval's reserved prefix, it moves past the map pages. If the size does not fit before the
// interval ends, it retries from the start of the next interval. Offsets therefore only rise.
uint64_t NdbWriter::Allocate(uint64_t size, uint64_t alignment) {
  uint64_t ib = AlignUp(end_, alignment);
  for (;;) {
    const uint64_t interval = (ib - kFirstAMap) / kInterval;
    const uint64_t start = kFirstAMap + interval * kInterval;
    if (ib < start + ReservedPrefix(interval)) ib = AlignUp(start + ReservedPrefix(interval), alignment);
    if (ib + size <= start + kInterval) break;
    ib = start + kInterval;  // does not fit: the next interval
  }
  end_ = ib + size;
  if (!unicode() && end_ > kAnsiFileLimit) throw PstError(path_ + ": an ANSI PST file cannot exceed 2 GB");
  return ib;
}

// Emit only appends: a target below the buffer's end throws. Gaps left by Allocate are
// zero-filled, and the buffer is flushed once it holds 4 MB or more.
void NdbWriter::Emit(uint64_t ib, const void* data, size_t size) {
  const uint64_t bufferEnd = bufferStart_ + buffer_.size();
  if (ib < bufferEnd) throw PstError(path_ + ": internal error: blocks out of order");
  buffer_.append(ib - bufferEnd, '\0');
  buffer_.append(static_cast<const char*>(data), size);
  if (buffer_.size() >= (4u << 20)) Flush();
}

// pwrite may write fewer bytes than asked, so it is retried until all are written. EINTR also
// retries, and other failures throw. The buffer's file offset then moves past what was written.
void NdbWriter::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done,
                               static_cast<off_t>(bufferStart_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw PstError(path_ + ": cannot write: " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  bufferStart_ += buffer_.size();
  buffer_.clear();
}

// Writes directly at an offset, bypassing the buffer. Map pages and the header use it after the
// final Flush, into space the buffer has already passed.
void NdbWriter::WriteAt(uint64_t ib, const void* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, static_cast<const char*>(data) + done, size - done, static_cast<off_t>(ib + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw PstError(path_ + ": cannot write: " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

Bid NdbWriter::WriteBlockOf(std::string_view data, bool internal) {
  if (data.size() > MaxBlockData()) throw PstError("internal error: block of " + std::to_string(data.size()) + " bytes");
  const size_t trailer = unicode() ? 16 : 12;
  // The block and its trailer are rounded up to 64 bytes: 100 bytes of data in a Unicode file take
  // 116, rounded up to 128.
  const uint64_t total = AlignUp(data.size() + trailer, 64);
  const Bid bid = NextBid(internal);
  const uint64_t ib = Allocate(total, 64);
  std::string block(total, '\0');
  std::memcpy(block.data(), data.data(), data.size());
  // The trailer sits at the end of the rounded block: data size, signature, then CRC and BID
  // (Unicode) or BID and CRC (ANSI). The CRC covers the data only.
  ByteWriter t(block, total - trailer);
  t.U16(static_cast<uint16_t>(data.size()));
  t.U16(ComputeSig(ib, bid));
  const uint32_t crc = ComputeCrc(data.data(), data.size());
  if (unicode()) {
    t.U32(crc);
    t.U64(bid);
  } else {
    t.U32(static_cast<uint32_t>(bid));
    t.U32(crc);
  }
  Emit(ib, block.data(), block.size());
  // Every block is recorded here so Finish can list it in the block B-tree.
  blocks_.push_back(BlockRef{bid, ib, static_cast<uint16_t>(data.size())});
  ++stats_.blocks;
  return bid;
}

// Writes an XBlock header (type, level, child count, total byte size of all leaves), then the
// child BIDs in the file's BID width. It is stored as an internal block.
Bid NdbWriter::WriteXBlock(uint8_t level, const std::vector<Bid>& children, uint64_t total) {
  if (total > 0xFFFFFFFFu) throw PstError("a value is too large for the PST format (4 GB)");
  std::string block;
  ByteWriter w(block);
  w.U8(kBlockTypeData);
  w.U8(level);
  w.U16(static_cast<uint16_t>(children.size()));
  w.U32(static_cast<uint32_t>(total));
  for (Bid child : children) unicode() ? w.U64(child) : w.U32(static_cast<uint32_t>(child));
  return WriteBlockOf(block, true);
}

// Writes the leaf blocks first so their BIDs are known to the parents. Groups of up to perX leaves
// go under level-1 XBlocks, and if more than one XBlock results, a single level-2 block over them
// is the root. No pieces give BID 0, and a single piece is written as a plain block.
Bid NdbWriter::WriteDataTree(const std::vector<std::string_view>& pieces) {
  if (pieces.empty()) return 0;
  if (pieces.size() == 1) return WriteBlock(pieces[0]);
  const size_t perX = (MaxBlockData() - 8) / (unicode() ? 8 : 4);
  std::vector<Bid> xblocks;
  std::vector<uint64_t> xtotals;
  uint64_t total = 0;
  for (size_t first = 0; first < pieces.size(); first += perX) {
    std::vector<Bid> children;
    uint64_t sub = 0;
    for (size_t k = first; k < std::min(pieces.size(), first + perX); ++k) {
      children.push_back(WriteBlock(pieces[k]));
      sub += pieces[k].size();
    }
    xblocks.push_back(WriteXBlock(1, children, sub));
    total += sub;
  }
  if (xblocks.size() == 1) return xblocks[0];
  if (xblocks.size() > perX) throw PstError("a value is too large for the PST format");
  return WriteXBlock(2, xblocks, total);
}

// Splits the bytes into chunks of at most MaxBlockData(); an empty value gives no chunks and so
// BID 0. The pieces are views into bytes, used before this call returns.
Bid NdbWriter::WriteStream(std::string_view bytes) {
  std::vector<std::string_view> pieces;
  for (size_t at = 0; at < bytes.size(); at += MaxBlockData())
    pieces.push_back(bytes.substr(at, MaxBlockData()));
  return WriteDataTree(pieces);
}

// Entries are sorted by NID and duplicates rejected. Leaf blocks (level 0) hold NID, data BID and
// sub BID. If more than one leaf results, one level-1 block lists each leaf's first NID and BID.
// Unicode headers carry 4 extra zero bytes, which the per-block capacities account for.
Bid NdbWriter::WriteSubnodes(std::vector<SubnodeEntry> entries) {
  if (entries.empty()) return 0;
  std::sort(entries.begin(), entries.end(), [](const SubnodeEntry& a, const SubnodeEntry& b) { return a.nid < b.nid; });
  for (size_t k = 1; k < entries.size(); ++k)
    if (entries[k].nid == entries[k - 1].nid) throw PstError("internal error: subnode NID used twice");
  const size_t header = unicode() ? 8 : 4;
  const size_t perLeaf = (MaxBlockData() - header) / (unicode() ? 24 : 12);
  const size_t perIndex = (MaxBlockData() - header) / (unicode() ? 16 : 8);
  auto startBlock = [&](std::string& block, uint8_t level, size_t count) {
    ByteWriter w(block);
    w.U8(kBlockTypeSubnode);
    w.U8(level);
    w.U16(static_cast<uint16_t>(count));
    if (unicode()) w.U32(0);
  };
  std::vector<std::pair<Nid, Bid>> leaves;
  for (size_t first = 0; first < entries.size(); first += perLeaf) {
    const size_t count = std::min(perLeaf, entries.size() - first);
    std::string block;
    startBlock(block, 0, count);
    ByteWriter w(block);
    for (size_t k = first; k < first + count; ++k) {
      if (unicode()) {
        w.U64(entries[k].nid);
        w.U64(entries[k].data);
        w.U64(entries[k].sub);
      } else {
        w.U32(entries[k].nid);
        w.U32(static_cast<uint32_t>(entries[k].data));
        w.U32(static_cast<uint32_t>(entries[k].sub));
      }
    }
    leaves.emplace_back(entries[first].nid, WriteBlockOf(block, true));
  }
  if (leaves.size() == 1) return leaves[0].second;
  if (leaves.size() > perIndex) throw PstError("too many subnodes in one node");
  std::string block;
  startBlock(block, 1, leaves.size());
  ByteWriter w(block);
  for (const auto& [nid, bid] : leaves) {
    if (unicode()) {
      w.U64(nid);
      w.U64(bid);
    } else {
      w.U32(nid);
      w.U32(static_cast<uint32_t>(bid));
    }
  }
  return WriteBlockOf(block, true);
}

// Nodes may be added in any order; Finish sorts them and rejects repeated NIDs.
void NdbWriter::AddNode(Nid nid, Bid data, Bid sub, Nid parent) {
  nodes_.push_back(NodeRef{nid, data, sub, parent});
  ++stats_.nodes;
}

// Writes the page trailer at byte 496 (Unicode) or 500 (ANSI): the page type twice, the signature
// (0 when unsigned), a CRC over the bytes before the trailer, and the BID. The caller then writes
// the page out.
void NdbWriter::WritePage(uint64_t ib, uint8_t pageType, Bid bid, std::string& page, bool signed_) {
  ByteWriter t(page, unicode() ? 496 : 500);
  t.U8(pageType);
  t.U8(pageType);
  t.U16(signed_ ? ComputeSig(ib, bid) : 0);
  const uint32_t crc = ComputeCrc(page.data(), unicode() ? 496 : 500);
  if (unicode()) {
    t.U32(crc);
    t.U64(bid);
  } else {
    t.U32(static_cast<uint32_t>(bid));
    t.U32(crc);
  }
  ++stats_.pages;
}

// Fills leaf pages with writeLeaf, then builds index levels bottom-up, each entry holding the
// first key, BID and offset of a child page. Count, maximum count, entry size and level go at
// countAt. An empty entry list still yields one empty leaf page, which becomes the root. With 40
// Unicode nodes at 15 per leaf, 3 leaves sit under one index page, which holds at most 20 entries.
template <class Entry, class WriteLeaf>
NdbWriter::PageRef NdbWriter::WriteBTree(uint8_t pageType, const std::vector<Entry>& entries, size_t leafEntrySize,
                                         size_t leafMaxEntries, WriteLeaf writeLeaf) {
  const size_t countAt = unicode() ? 488 : 496;
  const size_t indexEntrySize = unicode() ? 24 : 12;
  const size_t indexMaxEntries = countAt / indexEntrySize;
  auto writePage = [&](std::string& page, size_t count, size_t maxCount, size_t entrySize, uint8_t level) {
    page[countAt] = static_cast<char>(count);
    page[countAt + 1] = static_cast<char>(maxCount);
    page[countAt + 2] = static_cast<char>(entrySize);
    page[countAt + 3] = static_cast<char>(level);
    const Bid bid = NextBid(false);
    // Pages are allocated after every block, since Finish builds the trees last; they are 512-byte
    // aligned and go out through Emit in order.
    const uint64_t ib = Allocate(kPage, kPage);
    WritePage(ib, pageType, bid, page, true);
    Emit(ib, page.data(), page.size());
    return std::pair<Bid, uint64_t>(bid, ib);
  };
  std::vector<PageRef> level;
  for (size_t first = 0; first < entries.size() || first == 0; first += leafMaxEntries) {
    const size_t count = std::min(leafMaxEntries, entries.size() - first);
    std::string page(kPage, '\0');
    ByteWriter w(page, 0);
    for (size_t k = first; k < first + count; ++k) writeLeaf(w, entries[k]);
    const auto [bid, ib] = writePage(page, count, leafMaxEntries, leafEntrySize, 0);
    level.push_back(PageRef{count ? KeyOf(entries[first]) : 0, bid, ib});
    if (entries.empty()) break;
  }
  for (uint8_t depth = 1; level.size() > 1; ++depth) {
    std::vector<PageRef> upper;
    for (size_t first = 0; first < level.size(); first += indexMaxEntries) {
      const size_t count = std::min(indexMaxEntries, level.size() - first);
      std::string page(kPage, '\0');
      ByteWriter w(page, 0);
      for (size_t k = first; k < first + count; ++k) {
        if (unicode()) {
          w.U64(level[k].key);
          w.U64(level[k].bid);
          w.U64(level[k].ib);
        } else {
          w.U32(static_cast<uint32_t>(level[k].key));
          w.U32(static_cast<uint32_t>(level[k].bid));
          w.U32(static_cast<uint32_t>(level[k].ib));
        }
      }
      const auto [bid, ib] = writePage(page, count, indexMaxEntries, indexEntrySize, depth);
      upper.push_back(PageRef{level[first].key, bid, ib});
    }
    level = std::move(upper);
  }
  return level[0];
}

// For each interval, the AMap sets one bit per 64-byte unit in use, most significant bit first,
// counting from the interval's start up to endOfData; so the interval's own map pages and any
// alignment gaps are marked used too. If 4096 bytes are used, the first 8 bytes are 0xFF. A fully
// used interval fills all 496 bytes.
void NdbWriter::WriteMaps(uint64_t endOfData, uint64_t fileEnd) {
  const size_t lead = unicode() ? 0 : 4;  // ANSI map pages start with 4 bytes of padding
  const uint64_t intervals = (fileEnd - kFirstAMap) / kInterval;
  auto mapPage = [&](uint64_t ib, uint8_t type, const std::string& bits) {
    std::string page(kPage, '\0');
    std::memcpy(page.data() + lead, bits.data(), bits.size());
    // Map pages carry their own offset in the BID field and no signature.
    WritePage(ib, type, ib, page, false);
    WriteAt(ib, page.data(), page.size());
  };
  const std::string allSet(496, '\xFF');
  for (uint64_t k = 0; k < intervals; ++k) {
    const uint64_t start = kFirstAMap + k * kInterval;
    const uint64_t used = std::min(endOfData, start + kInterval) - start;
    std::string bits(496, '\0');
    const uint64_t units = used / 64;
    for (uint64_t u = 0; u < units; ++u) bits[u / 8] = static_cast<char>(bits[u / 8] | 0x80 >> (u % 8));
    uint64_t at = start;
    mapPage(at, kPageAMap, bits);
    at += kPage;
    // PMaps, FMaps and FPMaps are superseded by the density list; the format
    // still wants them at their places, marked as holding nothing to offer.
    if (HasPMap(k)) mapPage(at, kPagePMap, allSet), at += kPage;
    if (HasFMap(k)) mapPage(at, kPageFMap, allSet), at += kPage;
    if (HasFPMap(k)) mapPage(at, kPageFPMap, allSet);
  }
  if (unicode()) {  // an empty density list
    std::string page(kPage, '\0');
    // The density list is signed, with a fresh BID; it is written only for Unicode files.
    WritePage(kDListPage, kPageDList, NextBid(false), page, true);
    WriteAt(kDListPage, page.data(), page.size());
  }
}

// The header is written last, after every page it points to. The partial CRC covers 471 bytes from
// offset 8 and is stored at offset 4. Unicode files also get a full CRC over 516 bytes from offset
// 8, stored at offset 524.
void NdbWriter::WriteHeader(const uint32_t (&nextNidIndex)[32], const PageRef& nbt, const PageRef& bbt,
                            uint64_t fileEnd, uint64_t lastAMap, uint64_t amapFree) {
  std::string header(unicode() ? 564 : 512, '\0');
  ByteWriter w(header, 0);
  w.Bytes("!BDN", 4);
  w.U32(0);  // dwCRCPartial, below
  w.U16(0x4D53);  // "SM"
  w.U16(unicode() ? 23 : 14);
  w.U16(19);
  w.U8(1);
  w.U8(1);
  w.U32(0);
  w.U32(0);
  // Both next-BID fields take the index counter shifted by two, as NextBid builds BIDs.
  const Bid nextBid = nextBidIndex_ << 2;
  if (unicode()) {
    w.U64(0);        // bidUnused
    w.U64(nextBid);  // bidNextP
  } else {
    w.U32(static_cast<uint32_t>(nextBid));  // bidNextB
    w.U32(static_cast<uint32_t>(nextBid));  // bidNextP
  }
  w.U32(1);  // dwUnique
  for (uint32_t next : nextNidIndex) w.U32(next);
  if (unicode()) w.U64(0);  // qwUnused
  // ROOT
  w.U32(0);
  auto wide = [&](uint64_t v) { unicode() ? w.U64(v) : w.U32(static_cast<uint32_t>(v)); };
  wide(fileEnd);
  wide(lastAMap);
  wide(amapFree);
  wide(0);  // cbPMapFree
  wide(nbt.bid);
  wide(nbt.ib);
  wide(bbt.bid);
  wide(bbt.ib);
  w.U8(0x02);  // fAMapValid: VALID_AMAP2
  w.U8(0);
  w.U16(0);
  if (unicode()) w.U32(0);  // dwAlign
  w.Bytes(std::string(256, '\xFF'));  // rgbFM, rgbFP
  w.U8(0x80);  // bSentinel
  w.U8(0x00);  // bCryptMethod: NDB_CRYPT_NONE
  w.U16(0);
  if (unicode()) {
    w.U64(nextBid);  // bidNextB
  }
  ByteWriter(header, 4).U32(ComputeCrc(header.data() + 8, 471));
  if (unicode()) ByteWriter(header, 524).U32(ComputeCrc(header.data() + 8, 516));
  WriteAt(0, header.data(), header.size());
}

void NdbWriter::Finish(const uint32_t (&nextNidIndex)[32]) {
  // A second call does nothing.
  if (finished_) return;
  std::sort(nodes_.begin(), nodes_.end(), [](const NodeRef& a, const NodeRef& b) { return a.nid < b.nid; });
  for (size_t k = 1; k < nodes_.size(); ++k)
    if (nodes_[k].nid == nodes_[k - 1].nid) throw PstError("internal error: NID used twice");
  std::sort(blocks_.begin(), blocks_.end(), [](const BlockRef& a, const BlockRef& b) { return a.bid < b.bid; });
  const bool u = unicode();
  // Node leaf entries hold NID, data BID, subnode BID and parent NID, padded to 32 bytes in
  // Unicode files: 15 fit a Unicode leaf (480 of 488 bytes) and 31 an ANSI leaf.
  const PageRef nbt = WriteBTree(kPageNbt, nodes_, u ? 32 : 16, u ? 15 : 31, [u](ByteWriter& w, const NodeRef& n) {
    if (u) {
      w.U64(n.nid);
      w.U64(n.data);
      w.U64(n.sub);
      w.U32(n.parent);
      w.U32(0);
    } else {
      w.U32(n.nid);
      w.U32(static_cast<uint32_t>(n.data));
      w.U32(static_cast<uint32_t>(n.sub));
      w.U32(n.parent);
    }
  });
  // Every block is referenced once; the count carries the extra reference
  // that Outlook keeps on blocks in use.
  const PageRef bbt = WriteBTree(kPageBbt, blocks_, u ? 24 : 12, u ? 20 : 41, [u](ByteWriter& w, const BlockRef& b) {
    if (u) {
      w.U64(b.bid);
      w.U64(b.ib);
    } else {
      w.U32(static_cast<uint32_t>(b.bid));
      w.U32(static_cast<uint32_t>(b.ib));
    }
    w.U16(b.cb);
    w.U16(2);
    if (u) w.U32(0);
  });
  // Each tree writes at least one page, so endOfData is past the first interval's prefix and at
  // least one interval is counted. The file is extended to whole intervals: data ending 261,120
  // bytes past 0x4400 needs 2 intervals, giving a file end of 525,312.
  const uint64_t endOfData = AlignUp(end_, kPage);
  const uint64_t intervals = (endOfData - kFirstAMap + kInterval - 1) / kInterval;
  const uint64_t fileEnd = kFirstAMap + intervals * kInterval;
  if (!u && fileEnd > kAnsiFileLimit) throw PstError(path_ + ": an ANSI PST file cannot exceed 2 GB");
  // The buffer must be flushed before the file is resized and before the maps and header are
  // written around the data.
  Flush();
  if (::ftruncate(fd_, static_cast<off_t>(fileEnd)) != 0)
    throw PstError(path_ + ": cannot set the file size: " + std::strerror(errno));
  WriteMaps(endOfData, fileEnd);
  // The last AMap is the start of the last interval, and the free AMap space is everything between
  // endOfData and the file end.
  WriteHeader(nextNidIndex, nbt, bbt, fileEnd, kFirstAMap + (intervals - 1) * kInterval, fileEnd - endOfData);
  if (::close(fd_) != 0) {
    // The descriptor is cleared before throwing so the destructor does not close it a second time.
    fd_ = -1;
    throw PstError(path_ + ": cannot close: " + std::strerror(errno));
  }
  fd_ = -1;
  stats_.fileSize = fileEnd;
  finished_ = true;
}

}  // namespace pstwriter
