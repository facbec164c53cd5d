// Structural checks of a PST file, written for the tests from the published
// format: header CRCs, the B-tree pages, every block's trailer, the
// allocation map pages, and the nodes' data and subnode trees.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace psttest {

struct NodeEntry {
  uint64_t nid, data, sub;
  uint32_t parent;
};

struct PstLayout {
  bool unicode = true;
  uint64_t fileEof = 0;
  std::vector<NodeEntry> nodes;
  std::map<uint64_t, std::pair<uint64_t, uint16_t>> blocks;  // bid -> (ib, cb)
};

// Reads and checks the file; every problem found is added to problems.
PstLayout CheckPstFile(const std::string& bytes, std::vector<std::string>& problems);

}  // namespace psttest
