// Sessions (MAPILogonEx) and profile administration (MAPIAdminProfiles).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ComObject.h"
#include "LastError.h"
#include "Profiles.h"
#include "stores/StoreModel.h"

namespace tarnwick_runtime {

// One store of a session's profile.  Its file is read on first use and kept.
class StoreSlot {
 public:
  // Takes the profile's store by value and moves it in. The slot starts unloaded, with tried_
  // false and model_ empty.
  StoreSlot(ProfileStore store, bool isDefault) : store_(std::move(store)), isDefault_(isDefault) {}

  // The loaded model, or null with the failure in `error`.
  std::shared_ptr<StoreModel> Model(ErrorInfo& error);
  std::string EntryId();
  std::string DisplayName();  // UTF-8
  bool IsDefault() const { return isDefault_; }

 private:
  void Load();

  ProfileStore store_;
  bool isDefault_;
  bool tried_ = false;
  // Shared with callers of Model, so a model already handed out stays alive even if the slot is
  // later destroyed.
  std::shared_ptr<StoreModel> model_;
  ErrorInfo failure_;
  std::string entryId_;
};

// The IMAPISession object of a logon. ComObject is given Session itself as its second argument,
// and Implements decides which interface ids it answers.
class Session final : public ComObject<mapi::IMAPISession, Session> {
 public:
  // Takes the profile by const reference and keeps no reference member to it, only its own copies
  // such as profileName_ and slots_.
  explicit Session(const Profile& profile);

  // True only for IUnknown and IMAPISession.
  bool Implements(const mapi::IID& iid) const {
    return OneOf(iid, {&mapi::IID_IUnknown, &mapi::IID_IMAPISession});
  }

  mapi::HRESULT GetLastError(mapi::HRESULT hr, mapi::ULONG flags, mapi::LPMAPIERROR* error) override;
  mapi::HRESULT GetMsgStoresTable(mapi::ULONG flags, mapi::IMAPITable** table) override;
  mapi::HRESULT OpenMsgStore(mapi::ULONG_PTR uiParam, mapi::ULONG cbEntryId, mapi::LPENTRYID entryId,
                             mapi::LPCIID iid, mapi::ULONG flags, mapi::IMsgStore** store) override;
  mapi::HRESULT OpenEntry(mapi::ULONG cbEntryId, mapi::LPENTRYID entryId, mapi::LPCIID iid, mapi::ULONG flags,
                          mapi::ULONG* objectType, mapi::IUnknown** object) override;
  mapi::HRESULT CompareEntryIDs(mapi::ULONG cb1, mapi::LPENTRYID id1, mapi::ULONG cb2, mapi::LPENTRYID id2,
                                mapi::ULONG flags, mapi::ULONG* result) override;
  mapi::HRESULT Logoff(mapi::ULONG_PTR uiParam, mapi::ULONG flags, mapi::ULONG reserved) override;
  mapi::HRESULT PrepareForm(mapi::LPCIID iid, mapi::IMessage* message, mapi::ULONG* messageToken) override;
  mapi::HRESULT ShowForm(mapi::ULONG_PTR uiParam, mapi::IMsgStore* store, mapi::IMAPIFolder* parent,
                         mapi::LPCIID iid, mapi::ULONG messageToken, mapi::IMessage* sent, mapi::ULONG flags,
                         mapi::ULONG messageStatus, mapi::ULONG messageFlags, mapi::ULONG access,
                         mapi::LPSTR messageClass) override;

 private:
  // Returns a raw pointer into slots_, which the session owns. The pointer is only good while
  // slots_ is not resized or destroyed.
  StoreSlot* FindSlot(const uint8_t* entryId, size_t count);

  std::string profileName_;
  bool unicode_;
  std::mutex lock_;
  std::vector<StoreSlot> slots_;
  LastError error_;
};

// The IProfAdmin object. It owns its ProfileFile, moved in at construction, and answers only
// IUnknown and IProfAdmin.
class ProfAdmin final : public ComObject<mapi::IProfAdmin, ProfAdmin> {
 public:
  explicit ProfAdmin(ProfileFile profiles) : profiles_(std::move(profiles)) {}

  bool Implements(const mapi::IID& iid) const { return OneOf(iid, {&mapi::IID_IUnknown, &mapi::IID_IProfAdmin}); }

  mapi::HRESULT GetLastError(mapi::HRESULT hr, mapi::ULONG flags, mapi::LPMAPIERROR* error) override;
  mapi::HRESULT GetProfileTable(mapi::ULONG flags, mapi::IMAPITable** table) override;

 private:
  ProfileFile profiles_;
  LastError error_;
};

}  // namespace tarnwick_runtime
