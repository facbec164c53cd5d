/*
 * Builds the lookup maps that FindFolder and FindMessage read, which give null for unknown IDs;
 * Index must run again after the folder tree or any message vector changes.
 */
#include "stores/StoreModel.h"

namespace tarnwick_runtime {

const MessageModel* FolderModel::FindMessage(mapi::ULONG messageId) const {
  auto it = messagesById.find(messageId);
  return it == messagesById.end() ? nullptr : it->second;
}

const FolderModel* StoreModel::FindFolder(mapi::ULONG folderId) const {
  auto it = foldersById_.find(folderId);
  return it == foldersById_.end() ? nullptr : it->second;
}

namespace {

// Preorder walk that also sets each child's parent; a repeated ID keeps the last folder or message
// seen, with associated messages indexed after contents.
void IndexFolder(FolderModel& folder, std::unordered_map<mapi::ULONG, const FolderModel*>& index) {
  index[folder.id] = &folder;
  folder.messagesById.clear();
  for (const auto* list : {&folder.contents, &folder.associated})
    for (const MessageModel& message : *list) folder.messagesById[message.id] = &message;
  for (auto& child : folder.folders) {
    child->parent = &folder;
    IndexFolder(*child, index);
  }
}

}  // namespace

void StoreModel::Index() {
  foldersById_.clear();
  IndexFolder(root, foldersById_);
}

}  // namespace tarnwick_runtime
