/*
 * Writes a fixture store model as a PST. SettingsFor combines the store's own format and code page
 * with any explicit choice. WriteStoreModel then adds each folder under the IPM subtree
 * depth-first, with its messages, before calling Finish.
 */
#include "pst/FixtureSource.h"

namespace pstwriter {

using tarnwick_runtime::FolderModel;
using tarnwick_runtime::StoreModel;

// Explicit choices win over the store's values. The settings hold pointers into store, so store
// must stay alive while they are in use.
StoreSettings SettingsFor(const StoreModel& store, const OutputChoice& choice) {
  StoreSettings settings;
  settings.format = choice.format.value_or(store.unicode ? Format::Unicode : Format::Ansi);
  settings.codePage = choice.codePage.value_or(store.codePage);
  std::copy(store.recordKey.begin(), store.recordKey.end(), settings.recordKey.begin());
  settings.displayName = store.displayName;
  settings.storeProps = &store.props;
  settings.names = &store.names;
  return settings;
}

namespace {

// A folder is added before its messages and subfolders, because both need its handle. Associated
// messages are added with the flag true, contents messages with it false.
void WriteFolderTree(PstStoreWriter& writer, PstStoreWriter::FolderHandle parent, const FolderModel& folder) {
  FolderSpec spec;
  spec.name = folder.name;
  spec.containerClass = folder.containerClass;
  spec.props = &folder.props;
  spec.wantedNid = folder.id;
  const PstStoreWriter::FolderHandle handle = writer.AddFolder(parent, spec);
  for (const auto& message : folder.contents) writer.AddMessage(handle, message.props, false);
  for (const auto& message : folder.associated) writer.AddMessage(handle, message.props, true);
  for (const auto& child : folder.folders) WriteFolderTree(writer, handle, *child);
}

}  // namespace

StoreSummary WriteStoreModel(const StoreModel& store, const std::string& pstPath, const OutputChoice& choice) {
  PstStoreWriter writer(pstPath, SettingsFor(store, choice));
  // A store without an IPM subtree is written with no folders of its own.
  if (store.ipmSubtree)
    for (const auto& folder : store.ipmSubtree->folders) WriteFolderTree(writer, writer.IpmSubtree(), *folder);
  return writer.Finish();
}

}  // namespace pstwriter
