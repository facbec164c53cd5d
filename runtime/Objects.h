// The runtime's message stores, folders and messages over a store model.
#pragma once

#include <memory>

#include "PropObject.h"

namespace tarnwick_runtime {

constexpr mapi::ULONG CONVENIENT_DEPTH = 0x00000001;

// What an open of an object answers to the flags asked: the store's rejected
// flags, the object's failOnProvider and openError.  S_OK when it opens.
mapi::HRESULT CheckOpen(const StoreModel& store, const OpenBehaviour& behaviour, mapi::ULONG flags,
                        ErrorInfo& error);

// OpenEntry of a store or folder: the store itself, a folder or a message of
// the store by entry ID; no entry ID opens the root folder.
mapi::HRESULT OpenEntryIn(const std::shared_ptr<StoreModel>& store, LastError& error, mapi::ULONG cbEntryId,
                          mapi::LPENTRYID entryId, mapi::LPCIID iid, mapi::ULONG flags, mapi::ULONG* objectType,
                          mapi::IUnknown** object);

class MsgStore final : public PropObject<mapi::IMsgStore, MsgStore> {
 public:
  explicit MsgStore(std::shared_ptr<StoreModel> store) : PropObject(std::move(store)), view_(*store_) {}

  bool Implements(const mapi::IID& iid) const {
    return OneOf(iid, {&mapi::IID_IUnknown, &mapi::IID_IMAPIProp, &mapi::IID_IMsgStore});
  }

  mapi::HRESULT OpenEntry(mapi::ULONG cbEntryId, mapi::LPENTRYID entryId, mapi::LPCIID iid, mapi::ULONG flags,
                          mapi::ULONG* objectType, mapi::IUnknown** object) override;
  mapi::HRESULT CompareEntryIDs(mapi::ULONG cb1, mapi::LPENTRYID id1, mapi::ULONG cb2, mapi::LPENTRYID id2,
                                mapi::ULONG flags, mapi::ULONG* result) override;
  mapi::HRESULT StoreLogoff(mapi::ULONG* flags) override;

 protected:
  const PropertyView& View() const override { return view_; }

 private:
  StoreView view_;
};

class Folder final : public PropObject<mapi::IMAPIFolder, Folder> {
 public:
  Folder(std::shared_ptr<StoreModel> store, const FolderModel& folder)
      : PropObject(std::move(store)), folder_(folder), view_(*store_, folder) {}

  bool Implements(const mapi::IID& iid) const {
    return OneOf(iid, {&mapi::IID_IUnknown, &mapi::IID_IMAPIProp, &mapi::IID_IMAPIContainer, &mapi::IID_IMAPIFolder});
  }

  mapi::HRESULT GetContentsTable(mapi::ULONG flags, mapi::IMAPITable** table) override;
  mapi::HRESULT GetHierarchyTable(mapi::ULONG flags, mapi::IMAPITable** table) override;
  mapi::HRESULT OpenEntry(mapi::ULONG cbEntryId, mapi::LPENTRYID entryId, mapi::LPCIID iid, mapi::ULONG flags,
                          mapi::ULONG* objectType, mapi::IUnknown** object) override;
  mapi::HRESULT GetMessageStatus(mapi::ULONG cbEntryId, mapi::LPENTRYID entryId, mapi::ULONG flags,
                                 mapi::ULONG* status) override;

 protected:
  const PropertyView& View() const override { return view_; }

 private:
  const FolderModel& folder_;
  FolderView view_;
};

class Message final : public PropObject<mapi::IMessage, Message> {
 public:
  Message(std::shared_ptr<StoreModel> store, const FolderModel& folder, const MessageModel& message)
      : PropObject(std::move(store)), view_(*store_, folder, message) {}

  bool Implements(const mapi::IID& iid) const {
    return OneOf(iid, {&mapi::IID_IUnknown, &mapi::IID_IMAPIProp, &mapi::IID_IMessage});
  }

 protected:
  const PropertyView& View() const override { return view_; }

 private:
  MessageView view_;
};

}  // namespace tarnwick_runtime
