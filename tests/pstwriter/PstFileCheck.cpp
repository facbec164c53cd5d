/*
 * Checks a PST image held in memory against the format's structure and records each problem as a
 * line of text instead of stopping at the first one. Checker::Run reads the header to choose
 * between ANSI and Unicode offsets. It then walks the block B-tree, recording each block's offset
 * and size in layout.blocks and checking its trailer, and walks the node B-tree into layout.nodes.
 * Only after both walks does it follow each node's data and subnode trees, which find blocks
 * through layout.blocks. Last come the allocation map pages and two fixed pages, and CheckPstFile
 * returns whatever layout was gathered, even when problems were found.
 */
#include "PstFileCheck.h"

#include <cstring>
#include <set>

#include "pst/Ndb.h"

namespace psttest {

namespace {

// Reads size bytes at at as a little-endian unsigned value; it does no bounds check of its own and
// relies on the callers' InFile and count checks.
uint64_t Get(const std::string& b, size_t at, size_t size) {
  uint64_t v = 0;
  for (size_t k = 0; k < size; ++k) v |= uint64_t{static_cast<uint8_t>(b[at + k])} << (8 * k);
  return v;
}

// 24 bytes hold "0x", up to 16 hex digits and the terminator.
std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

// Holds the state for one check: file and problems refer to the caller's objects, and layout fills
// in as the walk proceeds. layout.unicode, set first in Run, chooses every format-dependent offset
// below.
struct Checker {
  const std::string& file;
  std::vector<std::string>& problems;
  PstLayout layout;
  // IDs and file offsets are 8 bytes wide in Unicode files and 4 in ANSI ones.
  size_t idSize() const { return layout.unicode ? 8 : 4; }

  // Tests ib first and then compares size with the bytes that remain, so ib + size is never
  // computed and cannot overflow.
  bool InFile(uint64_t ib, uint64_t size) { return ib <= file.size() && size <= file.size() - ib; }

  void CheckPageTrailer(uint64_t ib, uint8_t type, uint64_t bid, bool signedPage) {
    if (!InFile(ib, 512)) {
      problems.push_back("page at " + Hex(ib) + " outside the file");
      return;
    }
    // A page is 512 bytes, with its trailer after 496 data bytes in Unicode or 500 in ANSI. The
    // trailer holds the type twice, a 16-bit signature, then the CRC and the BID, CRC first in
    // Unicode and BID first in ANSI.
    const size_t dataSize = layout.unicode ? 496 : 500;
    const std::string page = file.substr(ib, 512);
    if (static_cast<uint8_t>(page[dataSize]) != type || static_cast<uint8_t>(page[dataSize + 1]) != type)
      problems.push_back("page at " + Hex(ib) + ": wrong page type");
    const uint16_t sig = static_cast<uint16_t>(Get(page, dataSize + 2, 2));
    const uint32_t crc = static_cast<uint32_t>(Get(page, layout.unicode ? dataSize + 4 : dataSize + 8, 4));
    const uint64_t pageBid = Get(page, layout.unicode ? dataSize + 8 : dataSize + 4, idSize());
    // The CRC covers only the data part in front of the trailer.
    if (crc != pstwriter::ComputeCrc(page.data(), dataSize)) problems.push_back("page at " + Hex(ib) + ": bad CRC");
    // A signed page must carry ComputeSig(ib, its BID); an unsigned map page must have a zero
    // signature and a BID equal to its own offset. Passing bid 0 skips the comparison with the
    // referring BREF.
    if (signedPage && sig != pstwriter::ComputeSig(ib, pageBid))
      problems.push_back("page at " + Hex(ib) + ": bad signature");
    if (!signedPage && (sig != 0 || pageBid != ib)) problems.push_back("map page at " + Hex(ib) + ": bad trailer");
    if (signedPage && bid && pageBid != bid) problems.push_back("page at " + Hex(ib) + ": BID differs from its BREF");
  }

  // Walks a B-tree from the page at ib; leaf entries go to onLeaf.
  template <class OnLeaf>
  void WalkTree(uint64_t ib, uint64_t bid, uint8_t type, int depth, OnLeaf onLeaf) {
    // The depth limit keeps a looping tree from recursing without end; each page must also start
    // on a 512-byte boundary.
    if (depth > 8 || !InFile(ib, 512) || ib % 512) {
      problems.push_back("B-tree page outside the file: " + Hex(ib));
      return;
    }
    CheckPageTrailer(ib, type, bid, true);
    // The entry count, the maximum, the entry size and the level sit just before the trailer, at
    // 488 in Unicode or 496 in ANSI.
    const size_t countAt = layout.unicode ? 488 : 496;
    const uint8_t count = static_cast<uint8_t>(file[ib + countAt]);
    const uint8_t max = static_cast<uint8_t>(file[ib + countAt + 1]);
    const uint8_t size = static_cast<uint8_t>(file[ib + countAt + 2]);
    const uint8_t level = static_cast<uint8_t>(file[ib + countAt + 3]);
    // All max entries of size bytes must fit before the count field; the uint8_t operands are
    // promoted to int, so the product cannot wrap.
    if (count > max || size * max > countAt) {
      problems.push_back("B-tree page " + Hex(ib) + ": bad counts");
      return;
    }
    uint64_t previous = 0;
    for (size_t k = 0; k < count; ++k) {
      const size_t at = ib + k * size;
      const uint64_t key = Get(file, at, idSize());
      // Keys must rise strictly within a page, so two equal keys are reported as out of order.
      if (k && key <= previous) problems.push_back("B-tree page " + Hex(ib) + ": keys out of order");
      previous = key;
      // An intermediate entry holds the key, then the child's BID, then the child's offset, each
      // idSize wide. Example: with 24-byte entries in Unicode, entry 2 starts at ib + 48 and its
      // child offset is read at ib + 64. Leaf entries are handed to onLeaf by their file offset.
      if (level > 0) WalkTree(Get(file, at + 2 * idSize(), idSize()), Get(file, at + idSize(), idSize()), type, depth + 1, onLeaf);
      else onLeaf(at);
    }
  }

  void CheckBlock(uint64_t bid, uint64_t ib, uint16_t cb) {
    const size_t trailer = layout.unicode ? 16 : 12;
    // The data plus the trailer is rounded up to 64 bytes. Example: 100 data bytes in Unicode take
    // 100 + 16 = 116, rounded to 128, which puts the trailer at ib + 112.
    const uint64_t total = (cb + trailer + 63) / 64 * 64;
    if (ib % 64 || !InFile(ib, total)) {
      problems.push_back("block " + Hex(bid) + " outside the file");
      return;
    }
    const size_t t = ib + total - trailer;
    const uint16_t cbTrailer = static_cast<uint16_t>(Get(file, t, 2));
    const uint16_t sig = static_cast<uint16_t>(Get(file, t + 2, 2));
    // The trailer holds the size (u16) and the signature (u16), then the CRC and BID in the same
    // order as in a page trailer; the CRC covers only the cb data bytes.
    const uint32_t crc = static_cast<uint32_t>(Get(file, layout.unicode ? t + 4 : t + 8, 4));
    const uint64_t trailerBid = Get(file, layout.unicode ? t + 8 : t + 4, idSize());
    if (cbTrailer != cb) problems.push_back("block " + Hex(bid) + ": size differs from the BBT");
    if (trailerBid != bid) problems.push_back("block " + Hex(bid) + ": BID differs in its trailer");
    if (sig != pstwriter::ComputeSig(ib, bid)) problems.push_back("block " + Hex(bid) + ": bad signature");
    if (crc != pstwriter::ComputeCrc(file.data() + ib, cb)) problems.push_back("block " + Hex(bid) + ": bad CRC");
  }

  // Follows a data or subnode tree, counting the blocks that are used.
  void FollowTree(uint64_t bid, std::set<uint64_t>& used, int depth) {
    // A zero BID means the node has no tree of this kind.
    if (!bid) return;
    auto it = layout.blocks.find(bid);
    if (it == layout.blocks.end()) {
      problems.push_back("tree refers to missing block " + Hex(bid));
      return;
    }
    // Only BIDs found in the BBT are inserted, and a block reached from several places is counted
    // once.
    used.insert(bid);
    // Bit 1 of the BID is read as the mark of an internal block. A data block ends the walk, and a
    // depth beyond 4 stops recursion through looping references.
    if (!(bid & 2) || depth > 4) return;  // a data block
    const auto [ib, cb] = it->second;
    if (cb < 8 || !InFile(ib, cb)) {
      problems.push_back("internal block " + Hex(bid) + " outside the file or too small");
      return;
    }
    const uint8_t type = static_cast<uint8_t>(file[ib]);
    const uint8_t level = static_cast<uint8_t>(file[ib + 1]);
    const uint16_t count = static_cast<uint16_t>(Get(file, ib + 2, 2));
    // In a level-1 XBLOCK the children are data blocks, and their sizes from the BBT are summed.
    // At level 2 the children are XBLOCKs, and their own totals at offset 4 are summed. The sum
    // must equal this block's total at offset 4.
    if (type == 0x01) {  // XBLOCK / XXBLOCK
      uint64_t total = 0;
      for (size_t k = 0; k < count && 8 + (k + 1) * idSize() <= cb; ++k) {
        const uint64_t child = Get(file, ib + 8 + k * idSize(), idSize());
        FollowTree(child, used, depth + 1);
        auto c = layout.blocks.find(child);
        if (c != layout.blocks.end() && InFile(c->second.first, 8))
          total += level == 1 ? c->second.second : Get(file, c->second.first + 4, 4);
      }
      if (total != Get(file, ib + 4, 4)) problems.push_back("XBLOCK " + Hex(bid) + ": wrong total size");
    } else if (type == 0x02) {  // SLBLOCK / SIBLOCK
      // The header is 8 bytes in Unicode and 4 in ANSI. Level-0 entries hold the NID, the data BID
      // and the subnode BID; higher levels hold a key and a child BID. So the field idSize past
      // the entry start is the data BID in a leaf and the child in an intermediate block.
      const size_t header = layout.unicode ? 8 : 4;
      const size_t entry = level == 0 ? 3 * idSize() : 2 * idSize();
      if (header + count * entry > cb) problems.push_back("subnode block " + Hex(bid) + ": too many entries");
      for (size_t k = 0; k < count && header + (k + 1) * entry <= cb; ++k) {
        const size_t at = ib + header + k * entry;
        FollowTree(Get(file, at + idSize(), idSize()), used, depth + 1);
        if (level == 0) FollowTree(Get(file, at + 2 * idSize(), idSize()), used, depth + 1);
      }
    } else {
      problems.push_back("internal block " + Hex(bid) + " of unknown type");
    }
  }

  void Run() {
    // A file shorter than 0x4600 bytes, or one without the "!BDN" magic, is rejected before any
    // other offset is read.
    if (file.size() < 0x4600 || file.compare(0, 4, "!BDN") != 0) {
      problems.push_back("not a PST file");
      return;
    }
    const uint16_t version = static_cast<uint16_t>(Get(file, 10, 2));
    // Version 23 or above is treated as Unicode, which selects 8-byte IDs and the Unicode offsets.
    layout.unicode = version >= 23;
    // The partial CRC covers 471 bytes from offset 8 and is stored at 4. Unicode headers also keep
    // a full CRC over 516 bytes from offset 8, stored at 524.
    if (Get(file, 4, 4) != pstwriter::ComputeCrc(file.data() + 8, 471)) problems.push_back("bad header CRC (partial)");
    if (layout.unicode && Get(file, 524, 4) != pstwriter::ComputeCrc(file.data() + 8, 516))
      problems.push_back("bad header CRC (full)");
    const size_t root = layout.unicode ? 180 : 164;
    const size_t w = idSize();
    // The root starts at 180 (Unicode) or 164 (ANSI) with 4 bytes, then the EOF offset, the last
    // AMap offset, two fields not read here, the NBT and BBT BID-offset pairs and the AMap-valid
    // byte. Each of these between the first 4 bytes and the valid byte is idSize wide. Example,
    // Unicode: the NBT BID is at 180 + 4 + 32 = 216.
    layout.fileEof = Get(file, root + 4, w);
    if (layout.fileEof != file.size()) problems.push_back("ibFileEof differs from the file size");
    const uint64_t amapLast = Get(file, root + 4 + w, w);
    const uint64_t nbtBid = Get(file, root + 4 + 4 * w, w), nbtIb = Get(file, root + 4 + 5 * w, w);
    const uint64_t bbtBid = Get(file, root + 4 + 6 * w, w), bbtIb = Get(file, root + 4 + 7 * w, w);
    if (file[root + 4 + 8 * w] != 0x02) problems.push_back("AMap not marked valid");
    if (static_cast<uint8_t>(file[layout.unicode ? 512 : 460]) != 0x80) problems.push_back("bad sentinel");

    // The BBT is walked first because FollowTree finds blocks only through layout.blocks.
    WalkTree(bbtIb, bbtBid, 0x80, 0, [&](size_t at) {
      const uint64_t bid = Get(file, at, w);
      const uint64_t ib = Get(file, at + w, w);
      const uint16_t cb = static_cast<uint16_t>(Get(file, at + 2 * w, 2));
      layout.blocks[bid] = {ib, cb};
      CheckBlock(bid, ib, cb);
    });
    WalkTree(nbtIb, nbtBid, 0x81, 0, [&](size_t at) {
      // A leaf NBT entry holds the NID, the data BID and the subnode BID, each idSize wide,
      // followed by a 4-byte parent NID.
      NodeEntry node{Get(file, at, w), Get(file, at + w, w), Get(file, at + 2 * w, w),
                     static_cast<uint32_t>(Get(file, at + 3 * w, 4))};
      layout.nodes.push_back(node);
    });
    std::set<uint64_t> used;
    for (const NodeEntry& node : layout.nodes) {
      FollowTree(node.data, used, 0);
      FollowTree(node.sub, used, 0);
    }
    // Every block listed in the BBT must be reached from some node's tree.
    if (used.size() != layout.blocks.size()) problems.push_back("blocks that no node uses");

    // Allocation maps: one AMap every 253,952 bytes from 0x4400; the space in
    // use (every block and page) must be marked.
    const uint64_t interval = 253952;
    uint64_t lastSeen = 0;
    // 253,952 is 496 bitmap bytes × 8 bits × 64 bytes per bit. The bitmap starts at the page's
    // first byte in Unicode and after 4 leading bytes in ANSI.
    for (uint64_t ib = 0x4400; ib < file.size(); ib += interval) {
      CheckPageTrailer(ib, 0x84, 0, false);
      lastSeen = ib;
      const size_t lead = layout.unicode ? 0 : 4;
      auto marked = [&](uint64_t at) {
        // Bits run from the high bit down. Example: a block at ib + 0x1040 is unit 65, which is
        // byte 8 with mask 0x40. Only the unit where a block starts is tested.
        const uint64_t unit = (at - ib) / 64;
        return (static_cast<uint8_t>(file[ib + lead + unit / 8]) & (0x80 >> (unit % 8))) != 0;
      };
      for (const auto& [bid, place] : layout.blocks)
        if (place.first >= ib && place.first < ib + interval && InFile(ib, 512) && !marked(place.first))
          problems.push_back("block " + Hex(bid) + " not marked in its AMap");
    }
    // The header's last-AMap offset must equal the last map page this loop visited.
    if (lastSeen != amapLast) problems.push_back("ibAMapLast is not the last AMap");
    // Two pages sit at fixed offsets: a signed page of type 0x86 at 0x4200, checked only in
    // Unicode, and an unsigned map page of type 0x83 at 0x4600.
    if (layout.unicode) CheckPageTrailer(0x4200, 0x86, 0, true);
    CheckPageTrailer(0x4600, 0x83, 0, false);
  }
};

}  // namespace

// Runs one Checker over bytes and appends to problems. The layout keeps its defaults when the file
// is rejected as not a PST; otherwise it holds whatever was read.
PstLayout CheckPstFile(const std::string& bytes, std::vector<std::string>& problems) {
  Checker checker{bytes, problems, {}};
  checker.Run();
  return checker.layout;
}

}  // namespace psttest
