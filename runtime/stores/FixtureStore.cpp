/*
 * Loads a JSON fixture file into a StoreModel in one streaming pass. ChunkedReader feeds the file
 * through ReaderIterator to the JSON parser. The parser's callback, OnEvent, keeps a stack of
 * Levels that gives each object or array a role and records the lines of keys for error messages.
 * Each folder and message is turned into model objects as soon as its JSON object ends, and the
 * parser then drops it, so only the store's own keys reach EndStore. Finish then applies the code
 * page, re-encodes 8-bit strings, hangs the top folders under a fixed root and IPM subtree, checks
 * that IDs are unique and indexes the model.
 */
#include "stores/FixtureStore.h"

#include <iconv.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/Charset.h"
#include "stores/FixtureValues.h"

namespace tarnwick_runtime {

using namespace mapi;

namespace {

// Returns everything after the last '/', or the whole path when it has none: "a/b/store.json"
// gives "store.json".
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads a store file in chunks for the parser and counts the lines it has read.
class ChunkedReader {
 public:
  explicit ChunkedReader(std::ifstream& in) : in_(in), buffer_(1 << 16) {}

  // Refills the 64 KiB buffer once the current chunk is used up, so any check for the end may read
  // from the file; a read that brings no bytes, at end of file or on failure, is the end.
  bool AtEnd() {
    if (position_ < size_) return false;
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    size_ = static_cast<size_t>(in_.gcount());
    position_ = 0;
    return size_ == 0;
  }
  // Valid only after AtEnd() has returned false, which guarantees that a byte is loaded at
  // position_.
  char Current() const { return buffer_[position_]; }
  // Counts each newline as it is consumed, so Line() can place errors: after reading "a\nb" Line()
  // is 2, after reading only "a\n" it is still 1.
  void Advance() {
    last_ = buffer_[position_++];
    if (last_ == '\n') ++linesRead_;
  }
  // The line of the last character read (a newline belongs to the line it ends).
  int Line() const { return linesRead_ + 1 - (last_ == '\n' ? 1 : 0); }
  // Lets Load tell a failed read apart from a syntax error when the parser stops.
  bool Failed() const { return in_.bad(); }

 private:
  std::ifstream& in_;
  std::vector<char> buffer_;
  size_t position_ = 0;
  size_t size_ = 0;
  int linesRead_ = 0;
  char last_ = '\0';
};

// The parser's view of a ChunkedReader: an input iterator; every iterator at
// the end of the file equals the end iterator.
class ReaderIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  // A null reader makes the end iterator.
  explicit ReaderIterator(ChunkedReader* reader = nullptr) : reader_(reader) {}
  char operator*() const { return reader_->Current(); }
  ReaderIterator& operator++() {
    reader_->Advance();
    return *this;
  }
  ReaderIterator operator++(int) {
    ReaderIterator before = *this;
    ++*this;
    return before;
  }
  // Equality only asks whether each side is at the end, so two iterators that are not at the end
  // also compare equal; the parser only compares against the end iterator.
  bool operator==(const ReaderIterator& other) const { return AtEnd() == other.AtEnd(); }
  bool operator!=(const ReaderIterator& other) const { return !(*this == other); }

 private:
  // Asking may refill the reader's buffer.
  bool AtEnd() const { return !reader_ || reader_->AtEnd(); }
  ChunkedReader* reader_;
};

struct RejectableFlag {
  const char* name;
  ULONG flag;
};

// The names accepted in the store's "rejectFlags" list, each mapped to the flag bit it sets.
constexpr RejectableFlag kRejectableFlags[] = {
    {"MDB_ONLINE", MDB_ONLINE},   {"MAPI_NO_CACHE", MAPI_NO_CACHE},   {"MAPI_BEST_ACCESS", MAPI_BEST_ACCESS},
    {"MAPI_MODIFY", MAPI_MODIFY}, {"MAPI_DEFERRED_ERRORS", 0x00000008}, {"MAPI_UNICODE", MAPI_UNICODE},
};

// A code page counts as known only when iconv can open a converter from its charset name to
// UTF-16LE; the converter is closed straight away.
bool CodePageKnown(unsigned codePage) {
  const std::string name = platform::CharsetNameForCodePage(codePage);
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// What an object of the document is to the loader.
enum class Role { Store, FolderList, Folder, MessageList, Message, MessageProps, Other };

// Holds the state of a single Load call: the parse stack, the folders under construction, key
// lines and the model being filled.
class FixtureLoader {
 public:
  FixtureLoader(std::string path, std::optional<unsigned> codePage)
      : path_(std::move(path)), codePageOverride_(codePage), model_(std::make_shared<StoreModel>()) {}

  // reader_ points at a local reader, so CurrentLine() works only during this call. The catch
  // handles only the library's parse errors; a StoreLoadError thrown from the callback passes
  // through unchanged.
  std::shared_ptr<StoreModel> Load() {
    std::ifstream in(path_, std::ios::binary);
    if (!in) throw StoreLoadError(MAPI_E_NOT_FOUND, path_ + ": cannot open the store file: " + std::strerror(errno));
    ChunkedReader reader(in);
    reader_ = &reader;
    model_->path = path_;
    try {
      // Messages and folders are taken over as they end; what remains is the store's own keys.
      const Json remainder =
          Json::parse(ReaderIterator(&reader), ReaderIterator(),
                      [this](int, Json::parse_event_t event, Json& parsed) { return OnEvent(event, parsed); });
    } catch (const Json::parse_error& error) {
      // A parse error that follows a failed read is reported as an unreadable file
      // (MAPI_E_NOT_FOUND), not as a corrupt one.
      if (reader.Failed()) throw StoreLoadError(MAPI_E_NOT_FOUND, path_ + ": cannot read the store file");
      Throw(reader.Line(), SyntaxProblem(error.what()));
    }
    // Finish runs only after the whole document has parsed, because the code page override, the
    // string encoding and the ID checks need every folder.
    Finish();
    return model_;
  }

 private:
  // One open container on the parser's stack; role decides how its children are treated, and key
  // or index adds its step to the JSON path used in errors.
  struct Level {
    Role role;
    bool isArray;
    std::string key;  // of an object: the key being read
    size_t index = 0;  // of an array: the element being read
  };

  // A folder whose object has begun but not ended. documentNumber is its id when the file gives
  // none, nextMessageNumber is the default id of its next message, and path and line place it in
  // error messages.
  struct FolderUnderConstruction {
    std::unique_ptr<FolderModel> folder = std::make_unique<FolderModel>();
    ULONG documentNumber = 0;
    ULONG nextMessageNumber = 1;
    std::string path;
    int line = 0;
  };

  // ------------------------------------------------------------ errors
  [[noreturn]] void Throw(int line, const std::string& problem) const {
    // Builds "file: line N: problem"; a line of 0 or less means unknown and leaves the line part
    // out.
    std::string message = path_ + ": ";
    if (line > 0) message += "line " + std::to_string(line) + ": ";
    throw StoreLoadError(MAPI_E_CORRUPT_STORE, message + problem);
  }
  [[noreturn]] void ThrowAt(const std::string& jsonPath, int line, const std::string& problem) const {
    // An empty JSON path (the top level) adds no prefix.
    Throw(line, jsonPath.empty() ? problem : jsonPath + ": " + problem);
  }

  // Keeps only the text after "column N: " in the library's message; a message without a column is
  // kept whole.
  static std::string SyntaxProblem(const std::string& what) {
    // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ..."
    const size_t column = what.find("column ");
    const size_t colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
    return colon == std::string::npos ? what : what.substr(colon + 2);
  }

  int CurrentLine() const { return reader_->Line(); }

  // ------------------------------------------------------------ paths
  // "folders[0].contents[3]": the keys and indexes of the first levels - 1 containers.
  std::string PathTo(size_t levels) const {
    // The last level is left out, so at an end event PathTo(levels_.size()) names the container
    // being closed, while CurrentPath passes one more level to include the innermost container.
    // Array levels add "[i]" with no dot, and object levels add ".key".
    std::string path;
    for (size_t k = 0; k + 1 < levels && k < levels_.size(); ++k) {
      const Level& level = levels_[k];
      if (level.isArray) {
        path += '[';
        path += std::to_string(level.index);
        path += ']';
      } else {
        if (!path.empty()) path += '.';
        path += level.key;
      }
    }
    return path;
  }
  // Path of the value being read inside the innermost container.
  std::string CurrentPath() const { return PathTo(levels_.size() + 1); }
  static std::string Join(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
  }

  // Line of a key outside messages, by its path.
  int LineOfKey(const std::string& fullPath) const {
    // Returns 0 when the key was never recorded, and Throw then prints no line.
    auto outer = outerLines_.find(fullPath);
    return outer != outerLines_.end() ? outer->second : 0;
  }
  // Line of a key of the message being read.
  int LineOfMessageKey(const std::string& key) const {
    // Returns the first recorded line of that key, or 0 when it was not recorded.
    for (const auto& [name, line] : messageKeyLines_)
      if (name == key) return line;
    return 0;
  }

  // ------------------------------------------------------------ parse events
  Role ChildRole(bool isArray) {
    // The first container is the store itself, and it must be an object.
    if (levels_.empty()) {
      if (isArray) Throw(CurrentLine(), "the store must be a JSON object");
      return Role::Store;
    }
    const Level& parent = levels_.back();
    // Only a few positions have structure: an array under "folders" in the store or in a folder
    // holds folders, a folder's "contents" and "associated" arrays hold messages, and a message's
    // "props" object holds its properties. Everything else is Other and is left to the parser.
    switch (parent.role) {
      case Role::Store:
      case Role::Folder:
        if (!isArray) return Role::Other;
        if (parent.key == "folders") return Role::FolderList;
        if (parent.role == Role::Folder && (parent.key == "contents" || parent.key == "associated"))
          return Role::MessageList;
        return Role::Other;
      case Role::FolderList:
      case Role::MessageList:
        // Lists may hold only objects; the error names the element, e.g. folders[2].
        if (isArray) ThrowAt(CurrentPath(), CurrentLine(), "expected an object");
        return parent.role == Role::FolderList ? Role::Folder : Role::Message;
      case Role::Message: return !isArray && parent.key == "props" ? Role::MessageProps : Role::Other;
      default: return Role::Other;
    }
  }

  // Moves the enclosing array's index past the element just finished, so later paths name the next
  // element.
  void CompleteElement() {
    if (!levels_.empty() && levels_.back().isArray) ++levels_.back().index;
  }


  // Returning false for a finished message or folder makes the parser drop it. Memory then holds
  // the converted model plus the store's remaining top-level keys, not the whole document.
  bool OnEvent(Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start: {
        const bool isArray = event == Json::parse_event_t::array_start;
        const Role role = ChildRole(isArray);
        // The start hooks run before the new level is pushed, so CurrentPath() inside them still
        // names the element within its list, e.g. "folders[0]".
        if (role == Role::Folder) StartFolder();
        if (role == Role::Message) StartMessage();
        levels_.push_back(Level{role, isArray, {}, 0});
        return true;
      }
      case Json::parse_event_t::key: {
        Level& level = levels_.back();
        // The key is remembered so that ChildRole and the paths see which member is being read.
        level.key = parsed.get<std::string>();
        // Lines are kept for the keys errors can name: properties of messages
        // in order, the message's own keys, and everything outside messages.
        if (level.role == Role::MessageProps) propLines_.push_back(CurrentLine());
        else if (level.role == Role::Message) messageKeyLines_.emplace_back(level.key, CurrentLine());
        else if (!insideMessage_) outerLines_[CurrentPath()] = CurrentLine();
        return true;
      }
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end: {
        const Role role = levels_.back().role;
        // Taken before the pop, so this is the path of the object itself.
        const std::string path = PathTo(levels_.size());
        bool keep = true;
        if (role == Role::Message) keep = EndMessage(parsed, path);
        else if (role == Role::Folder) keep = EndFolder(parsed, path);
        else if (role == Role::Store) EndStore(parsed);
        // Popping the level and then advancing the parent's index keeps paths right for the next
        // sibling.
        levels_.pop_back();
        CompleteElement();
        return keep;
      }
      case Json::parse_event_t::value:
        // A scalar directly inside a folder list or message list is rejected, and so is a document
        // that is a bare scalar.
        if (!levels_.empty() && (levels_.back().role == Role::FolderList || levels_.back().role == Role::MessageList))
          ThrowAt(CurrentPath(), CurrentLine(), "expected an object");
        if (levels_.empty()) Throw(CurrentLine(), "the store must be a JSON object");
        CompleteElement();
        return true;
    }
    return true;
  }

  // ------------------------------------------------------------ structure
  void StartFolder() {
    // documentNumber counts folder objects in the order they open, depth first from 1, and becomes
    // the id of a folder that gives no "id".
    FolderUnderConstruction folder;
    folder.documentNumber = ++foldersSeen_;
    folder.path = CurrentPath();
    folder.line = CurrentLine();
    folders_.push_back(std::move(folder));
  }

  void StartMessage() {
    // Clears the line records of the previous message; a message's own key lines are kept apart
    // from outerLines_.
    insideMessage_ = true;
    propLines_.clear();
    messageKeyLines_.clear();
  }

  bool EndMessage(const Json& json, const std::string& path) {
    // The innermost folder under construction owns this message's list.
    FolderUnderConstruction& folder = folders_.back();
    // levels_: ..., folder object (keyed contents/associated), message list, this message
    const bool associated = levels_[levels_.size() - 3].key == "associated";
    insideMessage_ = false;
    MessageModel message;
    // Default ids number a folder's messages 1, 2, ... across both lists; an explicit "id"
    // replaces the default, and CheckUniqueIds later catches collisions.
    message.id = folder.nextMessageNumber++;
    for (const auto& [key, value] : json.items()) {
      const std::string keyPath = Join(path, key);
      try {
        if (key == "props") ReadProps(value, keyPath, LineOfMessageKey(key), message.props, &propLines_);
        else if (key == "id") message.id = ReadId(value);
        else if (key == "openError" || key == "failOnProvider" || key == "lastError") {
          // The behaviour object is created only when one of its keys appears.
          if (!message.behaviour) message.behaviour = std::make_unique<OpenBehaviour>();
          ReadBehaviour(key, value, *message.behaviour);
        }
      } catch (const ValueError& error) {
        // A value error gains the key's JSON path and line; keys not listed above are ignored.
        ThrowAt(keyPath, LineOfMessageKey(key), error.what());
      }
    }
    (associated ? folder.folder->associated : folder.folder->contents).push_back(std::move(message));
    return false;  // converted: the parser need not keep it
  }

  bool EndFolder(const Json& json, const std::string& path) {
    // Folders end innermost first, so the back of folders_ is this folder, and after the pop the
    // back, if any, is its parent.
    FolderUnderConstruction built = std::move(folders_.back());
    folders_.pop_back();
    FolderModel& folder = *built.folder;
    folder.id = built.documentNumber;
    for (const auto& [key, value] : json.items()) {
      const std::string keyPath = Join(path, key);
      try {
        if (key == "id") folder.id = ReadId(value);
        else if (key == "name") folder.name = ReadString(value);
        else if (key == "class") folder.containerClass = ReadString(value);
        else if (key == "props") ReadProps(value, keyPath, LineOfKey(keyPath), folder.props);
        else if (key == "longTermEntryIds") folder.longTermEntryIds = ReadBool(value);
        else if (key == "openError" || key == "failOnProvider" || key == "lastError")
          ReadBehaviour(key, value, folder.behaviour);
        else if ((key == "folders" || key == "contents" || key == "associated") && !value.is_array())
          throw ValueError("expected an array");
      } catch (const ValueError& error) {
        ThrowAt(keyPath, LineOfKey(keyPath), error.what());
      }
    }
    // Duplicate-id errors point at the "id" key when the folder has one, otherwise at the line
    // where the folder object began.
    const int idLine = LineOfKey(Join(path, "id"));
    folderLines_[&folder] = {path, idLine ? idLine : built.line};
    // A subfolder is attached to its parent, which is still under construction; folders outside
    // any folder go to topFolders_, which Finish places under the IPM subtree.
    auto& siblings = folders_.empty() ? topFolders_ : folders_.back().folder->folders;
    siblings.push_back(std::move(built.folder));
    return false;
  }

  void EndStore(const Json& json) {
    StoreModel& store = *model_;
    // These defaults come from the file path and are replaced by the keys below when present.
    store.displayName = BaseName(path_);
    store.recordKey = RecordKeyFromPath(path_);
    // Only keys the parser kept remain; the folder arrays are still there, but their folders were
    // dropped as they ended.
    for (const auto& [key, value] : json.items()) {
      try {
        if (key == "displayName") store.displayName = ReadString(value);
        else if (key == "recordKey") store.recordKey = ReadRecordKey(value);
        else if (key == "unicode") store.unicode = ReadBool(value);
        else if (key == "codepage") store.codePage = ReadCodePage(value);
        else if (key == "public") store.isPublic = ReadBool(value);
        else if (key == "largeValueThreshold") store.largeValueThreshold = ReadCount(value);
        else if (key == "rejectFlags") store.rejectFlags = ReadFlags(value);
        else if (key == "longTermEntryIds") store.longTermEntryIds = ReadBool(value);
        else if (key == "props") ReadProps(value, key, LineOfKey(key), store.props);
        else if (key == "openError" || key == "failOnProvider" || key == "lastError")
          ReadBehaviour(key, value, store.behaviour);
        else if (key == "folders" && !value.is_array()) throw ValueError("expected an array");
      } catch (const ValueError& error) {
        // Top-level keys use the bare key as both their path and their lookup key.
        ThrowAt(key, LineOfKey(key), error.what());
      }
    }
  }

  // ------------------------------------------------------------ values
  static std::string ReadString(const Json& value) {
    // Each Read helper throws ValueError, which the caller turns into a located StoreLoadError.
    if (!value.is_string()) throw ValueError("expected a string");
    return value.get<std::string>();
  }
  static bool ReadBool(const Json& value) {
    if (!value.is_boolean()) throw ValueError("expected true or false");
    return value.get<bool>();
  }
  static size_t ReadCount(const Json& value) {
    // Accepts only non-negative integers; negative or fractional numbers are rejected.
    if (!value.is_number_unsigned()) throw ValueError("expected a number of bytes");
    return value.get<size_t>();
  }
  static ULONG ReadId(const Json& value) {
    // Accepts 1 through 0x7FFFFFFF; 0 and anything larger are rejected.
    if (!value.is_number_unsigned() || value.get<uint64_t>() == 0 || value.get<uint64_t>() > 0x7FFFFFFF)
      throw ValueError("expected a positive integer below 2147483648");
    return value.get<ULONG>();
  }
  static unsigned ReadCodePage(const Json& value) {
    // The number must be at most 65535 and also convertible by iconv.
    if (!value.is_number_unsigned() || value.get<uint64_t>() > 65535) throw ValueError("expected a code page number");
    const unsigned codePage = value.get<unsigned>();
    if (!CodePageKnown(codePage)) throw ValueError("code page " + std::to_string(codePage) + " is not supported");
    return codePage;
  }
  static RecordKey ReadRecordKey(const Json& value) {
    RecordKey key{};
    // A non-string is treated as empty and so fails the length check; each pair of digits then
    // becomes one byte, first pair first.
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    if (text.size() != 32) throw ValueError("expected 32 hexadecimal digits");
    for (size_t k = 0; k < key.size(); ++k) {
      const std::string pair = text.substr(2 * k, 2);
      if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw ValueError("expected 32 hexadecimal digits");
      key[k] = static_cast<uint8_t>(std::stoul(pair, nullptr, 16));
    }
    return key;
  }
  static ULONG ReadFlags(const Json& value) {
    if (!value.is_array()) throw ValueError("expected a list of flag names");
    ULONG flags = 0;
    for (const Json& item : value) {
      // A non-string item becomes an empty name and fails as unknown; a repeated name only ORs the
      // same bit again.
      const std::string name = item.is_string() ? item.get<std::string>() : std::string();
      bool known = false;
      for (const RejectableFlag& flag : kRejectableFlags)
        if (name == flag.name) {
          flags |= flag.flag;
          known = true;
        }
      if (!known) throw ValueError("unknown flag name \"" + name + "\"");
    }
    return flags;
  }
  static void ReadBehaviour(const std::string& key, const Json& value, OpenBehaviour& behaviour) {
    if (key == "openError") {
      // An openError also becomes the last error's code. A "lastError" object sets the component
      // and the text, and any of them it omits keeps its value.
      behaviour.openError = ParseHResult(value);
      behaviour.lastError.code = behaviour.openError;
    } else if (key == "failOnProvider") {
      behaviour.failOnProvider = ReadBool(value);
    } else {  // lastError
      if (!value.is_object()) throw ValueError("expected {\"component\": ..., \"text\": ...}");
      if (value.contains("component")) behaviour.lastError.component = ReadString(value.at("component"));
      if (value.contains("text")) behaviour.lastError.text = ReadString(value.at("text"));
    }
  }

  // Tag of a property key; named properties take their IDs in order of first use.
  ULONG TagOf(const std::string& key) {
    // The cache is keyed by the key string, so a named key repeated anywhere in the file reuses
    // its ID, and named IDs are handed out in order of first use.
    auto cached = tags_.find(key);
    if (cached != tags_.end()) return cached->second;
    PropertyKey parsed = ParsePropertyKey(key);
    ULONG tag = parsed.tag;
    if (parsed.named) {
      // For a named key parsed.tag holds only the type; the ID comes from the store's name map,
      // which may be full.
      auto id = model_->names.FindOrCreate(parsed.name);
      if (!id) throw ValueError("too many named properties");
      tag = PROP_TAG(parsed.tag, *id);
    }
    tags_.emplace(key, tag);
    return tag;
  }

  // keyLines: the line of each key in document order, where known.
  void ReadProps(const Json& props, const std::string& path, int line, PropertyBag& bag,
                 const std::vector<int>* keyLines = nullptr) {
    if (!props.is_object()) throw ValueError("expected an object of properties");
    // When a key is repeated in a message's props, the parsed object holds one member but two
    // lines were recorded, so the counts differ.
    if (keyLines && keyLines->size() != props.size()) ThrowAt(path, line, "a property is given twice");
    size_t index = 0;
    for (const auto& [key, value] : props.items()) {
      const std::string keyPath = Join(path, key);
      // A message's properties take the recorded lines by position; elsewhere the line is looked
      // up by path.
      const int keyLine = keyLines ? (*keyLines)[index++] : LineOfKey(keyPath);
      try {
        const ULONG tag = TagOf(key);
        HRESULT code;
        // A property tagged PT_ERROR takes an HRESULT as its whole value; a property of any other
        // type may instead hold {"error": code}, stored as a PT_ERROR value with the same ID.
        if (PROP_TYPE(tag) == PT_ERROR) {
          bag.Append(StoredValue::Error(PROP_ID(tag), ParseHResult(value)));
          continue;
        }
        if (IsErrorValue(value, code)) {
          bag.Append(StoredValue::Error(PROP_ID(tag), code));
          continue;
        }
        bag.Append(StoredValue::Make(tag, ParsePropertyValue(value, PROP_TYPE(tag))));
        // Counts 8-bit strings, single or multi-valued, so Finish re-encodes only when some exist.
        if ((PROP_TYPE(tag) & ~MV_FLAG_BIT) == PT_STRING8) ++eightBitValues_;
      } catch (const ValueError& error) {
        ThrowAt(keyPath, keyLine, error.what());
      }
    }
    // Values were appended unsorted. Sorting exposes two keys that map to the same ID, such as a
    // PR_ name and its hex tag; %04X prints the ID as at least four hex digits.
    if (const ULONG duplicate = bag.SortAndCheck()) {
      char id[16];
      std::snprintf(id, sizeof id, "%04X", duplicate);
      ThrowAt(path, line, std::string("property ID 0x") + id + " is given twice");
    }
  }

  // ------------------------------------------------------------ completion
  void Finish() {
    StoreModel& store = *model_;
    // The override is applied before the encoding step, so 8-bit strings take the caller's code
    // page.
    if (codePageOverride_) store.codePage = *codePageOverride_;
    if (eightBitValues_) EncodeEightBitStrings();

    // The root and the IPM subtree have fixed ids, and the file's top-level folders become the
    // subtree's children.
    store.root.id = kRootFolderId;
    store.root.folderType = 0;  // FOLDER_ROOT
    auto subtree = std::make_unique<FolderModel>();
    subtree->id = kIpmSubtreeId;
    subtree->name = store.isPublic ? "All Public Folders" : "Top of Personal Folders";
    subtree->folders = std::move(topFolders_);
    // ipmSubtree stays valid after the push, because moving the unique_ptr does not move the
    // folder it owns.
    store.ipmSubtree = subtree.get();
    store.root.folders.push_back(std::move(subtree));
    // IDs are checked over the whole tree, the two fixed folders included, before store.Index()
    // runs.
    CheckUniqueIds(store.root);
    store.Index();
  }

  void CheckUniqueIds(const FolderModel& folder) {
    // Folder ids must be unique across the store; message ids only within one folder, across its
    // contents and associated lists together.
    if (!folderIds_.insert(folder.id).second) {
      auto where = folderLines_.find(&folder);
      const auto& [path, line] = where->second;
      ThrowAt(path, line, "folder id " + std::to_string(folder.id) + " is used twice");
    }
    std::unordered_set<ULONG> messageIds;
    for (const auto* list : {&folder.contents, &folder.associated})
      for (const MessageModel& message : *list)
        if (!messageIds.insert(message.id).second) {
          auto where = folderLines_.find(&folder);
          ThrowAt(where->second.first, where->second.second, "message id " + std::to_string(message.id) + " is used twice");
        }
    for (const auto& child : folder.folders) CheckUniqueIds(*child);
  }

  // 8-bit strings were read as UTF-8; now the code page is known they become its bytes.
  void EncodeEightBitStrings() {
    const unsigned codePage = model_->codePage;
    // Text parsed from JSON is UTF-8; it goes through UTF-16 into the bytes of the code page.
    auto encode = [codePage](std::string& text) {
      text = platform::WideToAnsi(platform::Utf8ToUtf16(text), codePage);
    };
    auto encodeBag = [&](PropertyBag& bag) {
      for (StoredValue& value : bag.Values()) {
        if (value.Type() == PT_STRING8) encode(std::get<std::string>(value.data));
        if (value.Type() == PT_MV_STRING8)
          for (std::string& item : std::get<std::vector<std::string>>(value.data)) encode(item);
      }
    };
    encodeBag(model_->props);
    // Walks the folder tree with an explicit stack. The walk starts from topFolders_, so Finish
    // must call it before those folders move under the subtree.
    std::vector<FolderModel*> pending;
    for (auto& folder : topFolders_) pending.push_back(folder.get());
    while (!pending.empty()) {
      FolderModel* folder = pending.back();
      pending.pop_back();
      encodeBag(folder->props);
      for (auto* list : {&folder->contents, &folder->associated})
        for (MessageModel& message : *list) encodeBag(message.props);
      for (auto& child : folder->folders) pending.push_back(child.get());
    }
  }

  std::string path_;
  std::optional<unsigned> codePageOverride_;
  std::shared_ptr<StoreModel> model_;
  ChunkedReader* reader_ = nullptr;

  std::vector<Level> levels_;
  std::vector<FolderUnderConstruction> folders_;
  std::vector<std::unique_ptr<FolderModel>> topFolders_;
  ULONG foldersSeen_ = 0;
  bool insideMessage_ = false;
  std::vector<int> propLines_;                                // the message's property keys, in order
  std::vector<std::pair<std::string, int>> messageKeyLines_;  // the message's own keys
  std::unordered_map<std::string, int> outerLines_;           // key paths outside messages
  std::unordered_map<std::string, ULONG> tags_;        // property key -> tag
  std::map<const FolderModel*, std::pair<std::string, int>> folderLines_;
  std::unordered_set<ULONG> folderIds_;
  size_t eightBitValues_ = 0;
};

}  // namespace

std::shared_ptr<StoreModel> LoadFixtureStore(const std::string& path, std::optional<unsigned> codePage) {
  // Builds a fresh loader per call, because its state serves a single file.
  return FixtureLoader(path, codePage).Load();
}

std::optional<RecordKey> PeekRecordKey(const std::string& path) {
  // Never throws for bad content: the final false turns parse exceptions off, and a file that
  // cannot be opened gives nullopt.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Reads up to the first error: a key given before it is still found.
  std::string text;
  bool atRecordKey = false;
  const Json ignored = Json::parse(
      in,
      [&](int depth, Json::parse_event_t event, Json& parsed) {
        // Events at depth 0, the store object, are kept; returning false at depth 1 and deeper
        // discards every member, so nothing accumulates in memory.
        if (depth != 1) return depth < 1;
        // Notes whether the latest top-level key is "recordKey"; only the first string value read
        // after such a key is used.
        if (event == Json::parse_event_t::key) atRecordKey = parsed == "recordKey";
        else if (event == Json::parse_event_t::value && atRecordKey && parsed.is_string() && text.empty())
          text = parsed.get<std::string>();
        return false;
      },
      false);
  // The same rule as the full loader: exactly 32 hexadecimal digits.
  if (text.size() != 32 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return std::nullopt;
  RecordKey key{};
  for (size_t k = 0; k < key.size(); ++k) key[k] = static_cast<uint8_t>(std::stoul(text.substr(2 * k, 2), nullptr, 16));
  return key;
}

RecordKey RecordKeyFromPath(const std::string& path) {
  // Two FNV-1a hashes with different offsets make 16 stable bytes.
  RecordKey key{};
  // Each hash runs over every byte of the path. The memcpy copies the raw bytes of both 64-bit
  // results, so the key's byte order is the machine's.
  uint64_t hashes[2] = {0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL};
  for (uint64_t& hash : hashes)
    for (unsigned char c : path) hash = (hash ^ c) * 0x100000001b3ULL;
  std::memcpy(key.data(), hashes, key.size());
  return key;
}

}  // namespace tarnwick_runtime
