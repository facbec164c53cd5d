// MAPI profiles of this platform: an INI file, one section per profile.
//
//   [Personal]
//   Default = 1
//   Store1 = stores/personal.json      ; relative to the profiles file
//   Store2 = /srv/mail/archive.json
//   CodePage2 = 1251                   ; 8-bit strings of Store2
//   Unicode = 0                        ; refuse MAPI_UNICODE on the store table
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick_runtime {

struct ProfileStore {
  std::string path;  // absolute, or as given when the profiles file has no directory
  std::optional<unsigned> codePage;
};

struct Profile {
  std::string name;  // UTF-8
  bool isDefault = false;
  bool unicode = true;
  std::vector<ProfileStore> stores;
};

struct ProfileFile {
  std::string path;
  std::vector<Profile> profiles;

  const Profile* Find(const std::u16string& name) const;  // without regard to case
  const Profile* Default() const;
};

// A profiles file that cannot be used; what() names the file, the line and the problem.
class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// $TARNWICK_MAPI_PROFILES, else $XDG_CONFIG_HOME/tarnwick/profiles.ini, else ~/.config/tarnwick/profiles.ini.
std::string ProfilesPath();

ProfileFile ReadProfiles(const std::string& path);
ProfileFile ParseProfiles(const std::string& path, const std::string& text);

}  // namespace tarnwick_runtime
