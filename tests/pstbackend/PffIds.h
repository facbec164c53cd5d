// The identifiers of PST files as libpff reads them on its own: the store's
// record key and a folder's NID, made into entry IDs as Outlook writes them.
#pragma once

#include <libpff.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace pffids {

// Builds, with libpff alone, the hex entry IDs the tests give the store. RefOf opens a PST file
// and turns the store item's 16-byte entry of type 0x0FF9 into hex behind eight zero digits. It
// then searches the folder tree for a named folder and appends that folder's NID as four
// little-endian bytes. HexOf writes each byte as two uppercase digits, so 16 bytes make 32
// characters. PffFile and PffItem free their handles on leaving scope, so RefOf can return at any
// failed step.
inline std::string HexOf(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t k = 0; k < count; ++k) {
    text += digits[bytes[k] >> 4];
    text += digits[bytes[k] & 15];
  }
  return text;
}

// Both fields hold uppercase hex: storeId has 40 digits, and folderId has those 40 plus 8 more.
// Either one stays empty when it could not be read.
struct FolderRef {
  std::string storeId;
  std::string folderId;
};

// ------------------------------------------------------------ libpff on its own
struct PffFile {
  libpff_file_t* file = nullptr;
  ~PffFile() {
    if (file) {
      libpff_file_close(file, nullptr);
      libpff_file_free(&file, nullptr);
    }
  }
};

struct PffItem {
  libpff_item_t* item = nullptr;
  ~PffItem() {
    if (item) libpff_item_free(&item, nullptr);
  }
};

// Scans only the store's first record set. Returns "" if that set is missing or if no entry has
// type 0x0FF9 with exactly 16 bytes of data.
inline std::string RecordKeyHex(libpff_item_t* store) {
  libpff_record_set_t* set = nullptr;
  if (libpff_item_get_record_set_by_index(store, 0, &set, nullptr) != 1) return {};
  int count = 0;
  libpff_record_set_get_number_of_entries(set, &count, nullptr);
  std::string key;
  for (int k = 0; k < count && key.empty(); ++k) {
    libpff_record_entry_t* entry = nullptr;
    if (libpff_record_set_get_entry_by_index(set, k, &entry, nullptr) != 1) continue;
    uint32_t type = 0;
    size_t size = 0;
    libpff_record_entry_get_entry_type(entry, &type, nullptr);
    libpff_record_entry_get_data_size(entry, &size, nullptr);
    if (type == 0x0FF9 && size == 16) {
      uint8_t bytes[16];
      libpff_record_entry_get_data(entry, bytes, 16, nullptr);
      key = HexOf(bytes, 16);
    }
    libpff_record_entry_free(&entry, nullptr);
  }
  libpff_record_set_free(&set, nullptr);
  return key;
}

inline std::optional<uint32_t> FindFolderNid(libpff_item_t* folder, const std::string& name, int depth = 0) {
  int count = 0;
  // The search is depth-first: each child's name is checked before its own subfolders are
  // searched, and the first match in that order wins. Nothing is searched below depth 8.
  if (depth > 8 || libpff_folder_get_number_of_sub_folders(folder, &count, nullptr) != 1) return std::nullopt;
  for (int k = 0; k < count; ++k) {
    PffItem sub;
    if (libpff_folder_get_sub_folder(folder, k, &sub.item, nullptr) != 1) continue;
    size_t size = 0;
    std::string found;
    if (libpff_folder_get_utf8_name_size(sub.item, &size, nullptr) == 1 && size > 0) {
      found.resize(size);
      libpff_folder_get_utf8_name(sub.item, reinterpret_cast<uint8_t*>(found.data()), size, nullptr);
      // The name size counts the terminating NUL, so cutting at the first NUL leaves just the
      // text.
      found.resize(std::strlen(found.c_str()));
    }
    uint32_t nid = 0;
    if (found == name && libpff_item_get_identifier(sub.item, &nid, nullptr) == 1) return nid;
    if (auto below = FindFolderNid(sub.item, name, depth + 1)) return below;
  }
  return std::nullopt;
}

// The entry IDs of a PST store and of its folder `folderName`, as Outlook writes them.
inline FolderRef RefOf(const std::string& path, const std::string& folderName, int codePage = 1252) {
  PffFile file;
  FolderRef ref;
  if (libpff_file_initialize(&file.file, nullptr) != 1 ||
      libpff_file_open(file.file, path.c_str(), LIBPFF_OPEN_READ, nullptr) != 1)
    return ref;
  libpff_file_set_ascii_codepage(file.file, codePage, nullptr);
  // Declared after file, so both items are freed before the file is closed.
  PffItem store, root;
  if (libpff_file_get_message_store(file.file, &store.item, nullptr) != 1) return ref;
  if (libpff_file_get_root_folder(file.file, &root.item, nullptr) != 1) return ref;
  ref.storeId = "00000000" + RecordKeyHex(store.item);
  if (auto nid = FindFolderNid(root.item, folderName)) {
    // NID 0x8022 gives the bytes 22 80 00 00, which are appended as "22800000".
    const uint8_t bytes[4] = {static_cast<uint8_t>(*nid), static_cast<uint8_t>(*nid >> 8),
                              static_cast<uint8_t>(*nid >> 16), static_cast<uint8_t>(*nid >> 24)};
    ref.folderId = ref.storeId + HexOf(bytes, 4);
  }
  return ref;
}

}  // namespace pffids
