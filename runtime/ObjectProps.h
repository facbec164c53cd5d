// The properties of stores, folders and messages as callers see them: what
// the back end holds plus what the runtime derives (entry IDs, counts, masks).
#pragma once

#include <vector>

#include "stores/StoreModel.h"

namespace tarnwick_runtime {

// Property support bits of PR_STORE_SUPPORT_MASK.
constexpr mapi::ULONG STORE_ENTRYID_UNIQUE = 0x00000001;
constexpr mapi::ULONG STORE_READONLY = 0x00000002;
constexpr mapi::ULONG STORE_MV_PROPS_OK = 0x00000200;
constexpr mapi::ULONG STORE_RESTRICTION_OK = 0x00001000;
constexpr mapi::ULONG STORE_SORT_OK = 0x00002000;
constexpr mapi::ULONG STORE_PUBLIC_FOLDERS = 0x00004000;
constexpr mapi::ULONG STORE_ANSI_OK = 0x00020000;

// Tags the runtime derives that MapiDefs.h does not name.
constexpr mapi::ULONG PR_STORE_ENTRYID = 0x0FFB0102;
constexpr mapi::ULONG PR_STORE_RECORD_KEY = 0x0FFA0102;
constexpr mapi::ULONG PR_ASSOC_CONTENT_COUNT = 0x36170003;
constexpr mapi::ULONG PR_DEPTH = 0x30050003;
constexpr mapi::ULONG PR_RESOURCE_FLAGS = 0x30090003;
constexpr mapi::ULONG PR_INSTANCE_KEY_TAG = 0x0FF60102;

// PR_MDB_PROVIDER of the stores whose back end names no provider of its own
// (16 bytes, no terminator used).
inline constexpr char kPrivateStoreProvider[] = "TARNWICK-FIXTURE";

mapi::ULONG StoreSupportMask(const StoreModel& store);

// A view of one object's properties.  Find may build a derived value in
// `scratch` and return its address.
class PropertyView {
 public:
  virtual ~PropertyView() = default;
  virtual const StoredValue* Find(mapi::ULONG id, StoredValue& scratch) const = 0;
  // Every property, derived ones included.
  virtual std::vector<StoredValue> All() const = 0;
};

struct StoreView final : PropertyView {
  explicit StoreView(const StoreModel& store) : store(store) {}
  const StoredValue* Find(mapi::ULONG id, StoredValue& scratch) const override;
  std::vector<StoredValue> All() const override;
  const StoreModel& store;
};

struct FolderView final : PropertyView {
  FolderView(const StoreModel& store, const FolderModel& folder) : store(store), folder(folder) {}
  const StoredValue* Find(mapi::ULONG id, StoredValue& scratch) const override;
  std::vector<StoredValue> All() const override;
  const StoreModel& store;
  const FolderModel& folder;
};

struct MessageView final : PropertyView {
  MessageView(const StoreModel& store, const FolderModel& folder, const MessageModel& message)
      : store(store), folder(folder), message(message) {}
  const StoredValue* Find(mapi::ULONG id, StoredValue& scratch) const override;
  std::vector<StoredValue> All() const override;
  const StoreModel& store;
  const FolderModel& folder;
  const MessageModel& message;
};

// The display name of a store or folder in the store's string width.
StoredValue NameValue(const StoreModel& store, mapi::ULONG id, const std::string& utf8);

}  // namespace tarnwick_runtime
