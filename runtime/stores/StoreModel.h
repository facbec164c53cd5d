// The store model: what a store back end delivers to the runtime's store,
// folder, message and table objects.  A back end (fixture files, PST files)
// fills it once; the objects only read it, so one model is shared by every
// object opened on it and lives as long as the last of them.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "EntryIds.h"
#include "LastError.h"
#include "NamedProps.h"
#include "Value.h"

namespace tarnwick_runtime {

// How an object answers when it is opened.
struct OpenBehaviour {
  mapi::HRESULT openError = mapi::S_OK;  // returned by every open, with lastError
  ErrorInfo lastError;
  bool failOnProvider = false;  // MAPI_E_FAILONEPROVIDER while optional flags are asked
};

struct MessageModel {
  mapi::ULONG id = 0;
  PropertyBag props;
  std::unique_ptr<OpenBehaviour> behaviour;  // usually none
};

struct FolderModel {
  mapi::ULONG id = 0;
  std::string name;             // UTF-8
  std::string containerClass;   // UTF-8
  mapi::ULONG folderType = 1;   // FOLDER_GENERIC; the root is FOLDER_ROOT (0)
  PropertyBag props;            // extra properties of the folder; the runtime adds its own
  std::vector<MessageModel> contents;
  std::vector<MessageModel> associated;
  std::vector<std::unique_ptr<FolderModel>> folders;
  FolderModel* parent = nullptr;
  OpenBehaviour behaviour;
  bool longTermEntryIds = false;  // rows of its hierarchy table carry PR_LONGTERM_ENTRYID_FROM_TABLE

  const MessageModel* FindMessage(mapi::ULONG messageId) const;
  // Index of messages by ID; built when the store is complete.
  std::unordered_map<mapi::ULONG, const MessageModel*> messagesById;
};

struct StoreModel {
  std::string path;
  std::string displayName;  // UTF-8
  RecordKey recordKey{};
  bool unicode = true;
  unsigned codePage = 1252;
  bool isPublic = false;
  size_t largeValueThreshold = 8192;
  mapi::ULONG rejectFlags = 0;  // flags answered with MAPI_E_UNKNOWN_FLAGS
  OpenBehaviour behaviour;
  bool longTermEntryIds = false;
  PropertyBag props;  // extra store properties from the back end

  FolderModel root;            // made by the runtime
  FolderModel* ipmSubtree = nullptr;  // made by the runtime, under the root
  mutable NamedPropertyMap names;

  const FolderModel* FindFolder(mapi::ULONG folderId) const;
  // Called by a back end when it has filled the model: makes the folder index.
  void Index();

 private:
  std::unordered_map<mapi::ULONG, const FolderModel*> foldersById_;
};

}  // namespace tarnwick_runtime
