// The messaging layer: a PST store written from folders and messages given
// one after another.  Messages go to the file as they come; the folders, their
// tables, the message store and the name-to-ID map are written by Finish().
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NamedProps.h"
#include "Value.h"
#include "pst/Ltp.h"
#include "pst/Ndb.h"

namespace pstwriter {

using RecordKey = std::array<uint8_t, 16>;

struct StoreSettings {
  Format format = Format::Unicode;
  unsigned codePage = 1252;  // of the file's 8-bit strings
  RecordKey recordKey{};
  std::string displayName = "Personal Folders";  // UTF-8
  const tarnwick_runtime::PropertyBag* storeProps = nullptr;  // extra store properties
  // Named properties: IDs 0x8000 and up, as the property bags use them.
  const tarnwick_runtime::NamedPropertyMap* names = nullptr;
};

struct FolderSpec {
  std::string name;            // UTF-8
  std::string containerClass;  // UTF-8, may be empty
  const tarnwick_runtime::PropertyBag* props = nullptr;
  // The NID wanted for the folder (a fixture's folder id); used when it is a
  // valid, free NID of a normal folder, otherwise the writer picks one.
  uint32_t wantedNid = 0;
};

struct FolderResult {
  std::string path;  // "Contacts/Suppliers", under the IPM subtree
  Nid nid = 0;
  uint32_t wantedNid = 0;
  size_t messages = 0;
  size_t associated = 0;
};

struct StoreSummary {
  std::vector<FolderResult> folders;
  size_t messages = 0;
  NdbStats ndb;
};

// Entry ID of a PST object: four flag bytes, the store's record key, the NID.
std::string PstEntryId(const RecordKey& key, Nid nid);

class PstStoreWriter {
 public:
  using FolderHandle = size_t;

  PstStoreWriter(const std::string& path, const StoreSettings& settings);
  ~PstStoreWriter();

  FolderHandle IpmSubtree() const { return ipmSubtree_; }
  // A folder under parent; folders may be added at any time before Finish().
  FolderHandle AddFolder(FolderHandle parent, const FolderSpec& spec);
  // A message of the folder (associated: a hidden message of its FAI table).
  void AddMessage(FolderHandle folder, const tarnwick_runtime::PropertyBag& props, bool associated = false);
  StoreSummary Finish();

  Nid FolderNid(FolderHandle folder) const;

 private:
  struct Folder;
  std::vector<PstProperty> EncodeBag(const tarnwick_runtime::PropertyBag& bag) const;
  std::vector<uint32_t> ContentsColumns() const;
  void WriteFolder(Folder& folder);
  void WriteStore();
  void WriteNameMap();
  void WriteTemplates();
  uint32_t StringType() const;
  PstProperty Text(uint16_t id, const std::string& utf8) const;

  StoreSettings settings_;
  std::unique_ptr<NdbWriter> ndb_;
  std::vector<std::unique_ptr<Folder>> folders_;
  FolderHandle root_ = 0, ipmSubtree_ = 0, searchRoot_ = 0, wastebasket_ = 0;
  bool wastebasketFromFixture_ = false;
  uint32_t nextFolderIndex_ = 0x404;
  uint32_t nextMessageIndex_ = 0x10001;
  uint32_t nextAssocIndex_ = 0x10001;
  size_t messageCount_ = 0;
  bool finished_ = false;
};

}  // namespace pstwriter
