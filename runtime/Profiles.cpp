/*
 * Reads the INI profiles file into a ProfileFile. ParseProfiles walks the text line by line,
 * starts a Profile at each [name] line and hands each key line to a SectionReader bound to that
 * profile; the reader sets Default and Unicode at once but keeps StoreN and CodePageN until Finish
 * pairs them into ProfileStore entries. Every problem throws ProfileError naming the file and
 * line. ProfilesPath picks the file from the environment and ReadProfiles loads it.
 */
#include "Profiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <cctype>
#include <map>
#include <memory>
#include <sstream>

#include "CaseFold.h"
#include "platform/Charset.h"

namespace tarnwick_runtime {

namespace {

std::string Trim(std::string_view text) {
  const char* spaces = " \t\r\n";
  const size_t first = text.find_first_not_of(spaces);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(spaces) - first + 1));
}

std::string Lower(std::string text) {
  // The cast to unsigned char keeps bytes above 127 valid for tolower; only ASCII letters change.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// At most nine digits, so the value fits a 32-bit unsigned and stoul cannot throw; signs, spaces
// and empty text are refused.
std::optional<unsigned> Number(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return static_cast<unsigned>(std::stoul(text));
}

// Matched after lowering, so "Yes" and "TRUE" are accepted.
std::optional<bool> Boolean(const std::string& text) {
  static const std::map<std::string, bool> kWords = {{"1", true},     {"0", false},   {"true", true},
                                                    {"false", false}, {"yes", true}, {"no", false}};
  auto it = kWords.find(Lower(text));
  if (it == kWords.end()) return std::nullopt;
  return it->second;
}

// Keeps the trailing slash: "conf/profiles.ini" gives "conf/", and a name without a slash gives
// "", leaving relative store paths as given.
std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Reads one profile section's keys; the numbered keys are kept until the section ends.
class SectionReader {
 public:
  // profile_ refers into ProfileFile::profiles, so this section must be finished before the next
  // profile is pushed.
  SectionReader(const std::string& file, Profile& profile) : file_(file), profile_(profile) {}

  // Keys are compared lowered, so "STORE2" and "store2" are the same key.
  void Read(int line, const std::string& key, const std::string& value) {
    const std::string lower = Lower(key);
    if (lower == "default") profile_.isDefault = Flag(line, key, value);
    else if (lower == "unicode") profile_.unicode = Flag(line, key, value);
    else if (auto n = Numbered(lower, "store")) Put(line, key, stores_, *n, Path(line, key, value));
    else if (auto n = Numbered(lower, "codepage")) {
      auto codePage = Number(value);
      if (!codePage) Fail(line, key + ": expected a code page number, found \"" + value + "\"");
      codePages_[*n] = {line, *codePage};
    } else
      Fail(line, "unknown key \"" + key + "\" (expected Default, Unicode, StoreN or CodePageN)");
  }

  // std::map orders by N, so stores are appended in ascending N whatever their order in the file,
  // and gaps such as Store1 and Store5 are kept. A CodePageN without its StoreN is reported at the
  // CodePage line.
  void Finish() {
    for (const auto& [n, codePage] : codePages_)
      if (!stores_.count(n)) Fail(codePage.first, "CodePage" + std::to_string(n) + " without Store" + std::to_string(n));
    for (const auto& [n, path] : stores_) {
      ProfileStore store{path, std::nullopt};
      if (auto it = codePages_.find(n); it != codePages_.end()) store.codePage = it->second.second;
      profile_.stores.push_back(std::move(store));
    }
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& problem) const {
    throw ProfileError(file_ + ": line " + std::to_string(line) + ": " + problem);
  }
  bool Flag(int line, const std::string& key, const std::string& value) const {
    auto flag = Boolean(value);
    if (!flag) Fail(line, key + ": expected 1 or 0, found \"" + value + "\"");
    return *flag;
  }
  // "store12" with stem "store" gives 12; "store", "store0" and "storex" give nothing and fall
  // through to the unknown-key error.
  static std::optional<unsigned> Numbered(const std::string& key, const std::string& stem) {
    if (key.rfind(stem, 0) != 0) return std::nullopt;
    auto n = Number(key.substr(stem.size()));
    return n && *n > 0 ? n : std::nullopt;
  }
  // Example: "stores/a.json" in "/etc/t/profiles.ini" gives "/etc/t/stores/a.json".
  std::string Path(int line, const std::string& key, const std::string& value) const {
    if (value.empty()) Fail(line, key + ": no store file given");
    return value.front() == '/' ? value : Directory(file_) + value;
  }
  // A repeated StoreN fails at its second line.
  void Put(int line, const std::string& key, std::map<unsigned, std::string>& map, unsigned n, std::string value) {
    if (!map.emplace(n, std::move(value)).second) Fail(line, key + " is given twice");
  }

  const std::string& file_;
  Profile& profile_;
  std::map<unsigned, std::string> stores_;
  std::map<unsigned, std::pair<int, unsigned>> codePages_;  // n -> line, code page
};

}  // namespace

// Both names are case-folded in UTF-16; the first match wins.
const Profile* ProfileFile::Find(const std::u16string& name) const {
  const std::u16string wanted = FoldCase(name);
  for (const Profile& profile : profiles)
    if (FoldCase(platform::Utf8ToUtf16(profile.name)) == wanted) return &profile;
  return nullptr;
}

// With several Default = 1 sections the first is returned; none gives nullptr.
const Profile* ProfileFile::Default() const {
  for (const Profile& profile : profiles)
    if (profile.isDefault) return &profile;
  return nullptr;
}

std::string ProfilesPath() {
  // Empty variables count as unset; without HOME the path starts at "/".
  if (const char* path = std::getenv("TARNWICK_MAPI_PROFILES"); path && *path) return path;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::string(config) + "/tarnwick/profiles.ini";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/tarnwick/profiles.ini";
}

ProfileFile ReadProfiles(const std::string& path) {
  // Binary mode keeps carriage returns, which Trim removes from each line.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ProfileError(path + ": cannot open the profiles file: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return ParseProfiles(path, text.str());
}

ProfileFile ParseProfiles(const std::string& path, const std::string& text) {
  ProfileFile file{path, {}};
  // Drops that three-byte prefix when the text starts with it, so the first line parses as if it
  // were absent.
  std::istringstream lines(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
  std::unique_ptr<SectionReader> section;
  std::string raw;
  // line counts every line, blank and comment ones included, so errors name the real line of the
  // file.
  for (int line = 1; std::getline(lines, raw); ++line) {
    const std::string content = Trim(raw);
    if (content.empty() || content[0] == ';' || content[0] == '#') continue;
    auto fail = [&](const std::string& problem) {
      throw ProfileError(path + ": line " + std::to_string(line) + ": " + problem);
    };
    // Duplicate names are caught case-insensitively; the previous section is finished before
    // push_back, which may move the profiles its reader refers to.
    if (content.front() == '[') {
      if (content.back() != ']') fail("a section name must end with ']'");
      const std::string name = Trim(std::string_view(content).substr(1, content.size() - 2));
      if (name.empty()) fail("empty profile name");
      if (file.Find(platform::Utf8ToUtf16(name))) fail("profile \"" + name + "\" is given twice");
      if (section) section->Finish();
      file.profiles.push_back(Profile{name, false, true, {}});
      section = std::make_unique<SectionReader>(file.path, file.profiles.back());
      continue;
    }
    // Split at the first '=', so a value may itself contain '='.
    const size_t equals = content.find('=');
    if (equals == std::string::npos) fail("expected \"key = value\" or \"[profile name]\"");
    if (!section) fail("a key before the first [profile] section");
    const std::string key = Trim(std::string_view(content).substr(0, equals));
    if (key.empty()) fail("a line without a key");
    section->Read(line, key, Trim(std::string_view(content).substr(equals + 1)));
  }
  if (section) section->Finish();
  return file;
}

}  // namespace tarnwick_runtime
