/*
 * Turns file paths into Jet-style connection strings and parses such strings back into a target
 * kind and path. On open, that kind picks a workbook or a database engine. TJetConnection owns at
 * most one engine, which Open creates and Close or Discard releases, and it routes parsed CREATE
 * TABLE and INSERT statements to that engine. Around it sit the export wizard's helpers: preparing
 * a target file, making a table name unique against existing tables and worksheets, and checking a
 * typed table name.
 */
#include "jet/Connection.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "export/ValueFormat.h"
#include "jet/JetError.h"
#include "platform/Charset.h"
#include "platform/Picture.h"

namespace jet {
namespace {

constexpr std::u16string_view kProvider = u"Microsoft.Jet.OLEDB.4.0";
constexpr std::u16string_view kExcelProperties = u"Excel 8.0";

struct ExtensionTarget {
  std::u16string_view extension;  // lower case, with the dot
  TargetKind kind;
};
// The known extensions and the kind of target each opens; any other extension yields no connection
// string.
constexpr ExtensionTarget kExtensions[] = {
    {u".xls", TargetKind::Workbook},     {u".mdb", TargetKind::Database},
    {u".sqlite", TargetKind::Database},  {u".sqlite3", TargetKind::Database},
    {u".db", TargetKind::Database},
};

const ExtensionTarget* TargetOfExtension(std::u16string_view path) {
  // Only a dot after the last slash or backslash starts an extension, so "dir.v2/file" has none;
  // the extension is folded with FoldName before it is compared with the lower-case table.
  const size_t dot = path.rfind(u'.');
  const size_t slash = path.find_last_of(u"/\\");
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return nullptr;
  const std::u16string extension = FoldName(path.substr(dot));
  for (const ExtensionTarget& entry : kExtensions)
    if (entry.extension == extension) return &entry;
  return nullptr;
}

// A value of the connection string, in double quotes when its text needs them.
std::u16string ConnectionValue(std::u16string_view value) {
  // A value stays bare unless it holds ";", a quote, or a leading or trailing blank; in that case
  // it is wrapped in double quotes with each inner double quote doubled, so say "hi" becomes "say
  // ""hi""".
  const bool plain = value.find_first_of(u";\"'") == std::u16string_view::npos &&
                     (value.empty() || (value.front() != u' ' && value.back() != u' '));
  if (plain) return std::u16string(value);
  std::u16string quoted = u"\"";
  for (char16_t c : value) {
    quoted += c;
    if (c == u'"') quoted += u'"';
  }
  return quoted + u"\"";
}

std::u16string Trimmed(std::u16string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] == u' ') ++first;
  while (last > first && text[last - 1] == u' ') --last;
  return std::u16string(text.substr(first, last - first));
}

// key=value pairs separated by ";"; a value may be quoted with " or ', the
// quote doubled inside.
std::vector<std::pair<std::u16string, std::u16string>> ConnectionPairs(std::u16string_view text) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  size_t pos = 0;
  // Each pass consumes one segment up to the next ";". A segment with no "=" before its ";" must
  // be blank, so ";;" is accepted and "abc;" throws.
  while (pos < text.size()) {
    const size_t equals = text.find(u'=', pos);
    const size_t semicolon = text.find(u';', pos);
    if (equals == std::u16string_view::npos || equals > semicolon) {
      if (!Trimmed(text.substr(pos, semicolon - pos)).empty())
        throw EJetError(E_FAIL_CODE, u"The initialization string is not a valid connection string.");
      pos = semicolon == std::u16string_view::npos ? text.size() : semicolon + 1;
      continue;
    }
    // Keys are trimmed and folded, and ParseConnectionString compares them against lower-case
    // names.
    std::u16string key = FoldName(Trimmed(text.substr(pos, equals - pos)));
    pos = equals + 1;
    while (pos < text.size() && text[pos] == u' ') ++pos;
    std::u16string value;
    // Inside a quoted value a doubled quote stands for one, and only blanks may follow the closing
    // quote before ";": Data Source='a;b.xls' yields a;b.xls.
    if (pos < text.size() && (text[pos] == u'"' || text[pos] == u'\'')) {
      const char16_t quote = text[pos++];
      for (;;) {
        if (pos >= text.size())
          throw EJetError(E_FAIL_CODE, u"The initialization string is not a valid connection string.");
        if (text[pos] == quote) {
          if (pos + 1 < text.size() && text[pos + 1] == quote) {
            value += quote;
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        value += text[pos++];
      }
      const size_t end = text.find(u';', pos);
      if (!Trimmed(text.substr(pos, end - pos)).empty())
        throw EJetError(E_FAIL_CODE, u"The initialization string is not a valid connection string.");
      pos = end == std::u16string_view::npos ? text.size() : end + 1;
    } else {
      // An unquoted value runs to the next ";" and loses its outer blanks.
      const size_t end = text.find(u';', pos);
      value = Trimmed(text.substr(pos, end - pos));
      pos = end == std::u16string_view::npos ? text.size() : end + 1;
    }
    pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

std::string FileSystemPath(std::u16string_view path) { return platform::Utf16ToUtf8(path); }

bool EndsWith(std::u16string_view text, std::u16string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool IsWorksheetName(std::u16string_view name) { return EndsWith(name, u"$") || EndsWith(name, u"$'"); }

// A worksheet name as the provider reports it, without "$" and quotes.
std::u16string WorksheetOf(std::u16string_view name) {
  // "'My Sheet$'" gives My Sheet, and "Sheet1$" gives Sheet1.
  if (EndsWith(name, u"$'") && name.size() >= 3 && name.front() == u'\'')
    return std::u16string(name.substr(1, name.size() - 3));
  return std::u16string(name.substr(0, name.size() - 1));
}

std::u16string Cut(std::u16string_view text, size_t n) { return std::u16string(platform::CutUtf16(text, n)); }

std::u16string Decimal(size_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Names that ExportJet must not use for a new table: the user tables and the
// worksheets, compared folded.
std::set<std::u16string> TakenNames(TJetConnection& connection) {
  std::set<std::u16string> taken;
  // Worksheet entries are reduced to the sheet name, so a new table cannot share its name with a
  // sheet either.
  for (const std::u16string& name : connection.TableNames())
    taken.insert(FoldName(IsWorksheetName(name) ? WorksheetOf(name) : name));
  return taken;
}

// While the name is taken, "_" plus the current time in kTableStampPicture form is appended and
// the result cut to kMaxTableNameLength. If the cut leaves the name unchanged, the suffix no
// longer fits. The base is then shortened to make room for it and, from the second try on, "_2",
// "_3" and so on are added after the stamp until a free name turns up.
std::u16string UniqueName(std::u16string candidate, const std::set<std::u16string>& taken, double (*now)()) {
  auto isTaken = [&taken](const std::u16string& name) { return taken.count(FoldName(name)) > 0; };
  while (isTaken(candidate)) {
    // now() is called again on each retry, so a later stamp can differ from the first.
    const std::u16string suffix = u"_" + platform::FormatDateTime(exporting::kTableStampPicture, now());
    std::u16string next = Cut(Cut(candidate, kMaxTableNameLength) + suffix, kMaxTableNameLength);
    if (next != candidate) {
      candidate = std::move(next);
      continue;
    }
    // The cut removed the whole suffix: keep room for it, then count.
    for (size_t counter = 1;; ++counter) {
      const std::u16string ending = counter == 1 ? suffix : suffix + u"_" + Decimal(counter);
      std::u16string name = Cut(candidate, kMaxTableNameLength - ending.size()) + ending;
      if (!isTaken(name)) return name;
    }
  }
  return candidate;
}

std::u16string SystemText(int error) { return platform::Utf8ToUtf16(std::strerror(error)); }

[[noreturn]] void ThrowInUse(std::u16string reason) {
  throw EFOpenError(std::move(reason) + u"\r\nIf file is opened, please first close it!");
}

// ".~lock.NAME#" beside the file: LibreOffice holds the document open.
void CheckOfficeLockFile(const std::filesystem::path& file) {
  // For report.xls the lock file looked for is .~lock.report.xls#; an error while checking counts
  // as no lock.
  const std::filesystem::path lock = file.parent_path() / (".~lock." + file.filename().string() + "#");
  std::error_code error;
  if (std::filesystem::exists(lock, error))
    ThrowInUse(u"The file \"" + platform::Utf8ToUtf16(file.string()) + u"\" is open in another program (lock file \"" +
               platform::Utf8ToUtf16(lock.filename().string()) + u"\").");
}

// Closes the descriptor when it leaves scope, including when ThrowInUse throws.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : FFd(fd) {}
  ~FileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }

 private:
  int FFd;
};

}  // namespace

std::u16string JetConnectionString(std::u16string_view path) {
  const ExtensionTarget* target = TargetOfExtension(path);
  if (!target) return {};
  // A workbook gets an empty password and the Excel 8.0 extended properties, while the database
  // kinds get only provider and source. An unknown extension returns the empty string, which
  // ParseConnectionString rejects because it names no provider.
  if (target->kind == TargetKind::Workbook)
    return u"Provider=Microsoft.Jet.OLEDB.4.0;Password=\"\";Data Source=" + ConnectionValue(path) +
           u";Extended Properties=Excel 8.0;Persist Security Info=True";
  return u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + ConnectionValue(path);
}

ConnectionTarget ParseConnectionString(std::u16string_view connectionString) {
  std::u16string provider, source, properties;
  bool hasSource = false;
  // Password, persist security info, user id and mode are accepted and ignored, and any other
  // unknown key throws; a repeated key overwrites the earlier value.
  for (auto& [key, value] : ConnectionPairs(connectionString)) {
    if (key == u"provider") {
      provider = value;
    } else if (key == u"data source") {
      source = value;
      hasSource = true;
    } else if (key == u"extended properties") {
      properties = value;
    } else if (key != u"password" && key != u"persist security info" && key != u"user id" && key != u"mode") {
      throw EJetError(E_FAIL_CODE, u"Could not find installable ISAM.");
    }
  }
  if (provider.empty())
    throw EJetError(E_PROVIDERNOTFOUND, u"The connection string names no provider: the file must end in .xls or .mdb.");
  if (!SameName(provider, kProvider))
    throw EJetError(E_PROVIDERNOTFOUND, u"Provider cannot be found. It may not be properly installed.");
  if (!hasSource || source.empty()) throw EJetError(E_FAIL_CODE, u"The connection string names no Data Source.");
  ConnectionTarget target;
  target.path = source;
  // No extended properties means a database, "Excel 8.0" under SameName means a workbook, and
  // anything else is refused.
  if (properties.empty()) {
    target.kind = TargetKind::Database;
  } else if (SameName(properties, kExcelProperties)) {
    target.kind = TargetKind::Workbook;
  } else {
    throw EJetError(E_FAIL_CODE, u"Could not find installable ISAM.");
  }
  return target;
}

TJetConnection::TJetConnection() = default;

TJetConnection::~TJetConnection() = default;

void TJetConnection::Open(std::u16string_view connectionString) {
  Close();
  const ConnectionTarget target = ParseConnectionString(connectionString);
  // The sink reads FNotices as each notice arrives rather than when the engine opens, so a later
  // change of FNotices still takes effect.
  NoticeSink notices = [this](const std::u16string& line) {
    if (FNotices) FNotices(line);
  };
  FEngine = target.kind == TargetKind::Workbook ? OpenWorkbookEngine(target.path, std::move(notices))
                                                : OpenDatabaseEngine(target.path);
}

void TJetConnection::Close() {
  // FEngine is emptied before the engine's Close runs, so the connection counts as closed even if
  // that Close throws; the engine is destroyed on leaving either way.
  if (!FEngine) return;
  std::unique_ptr<TJetEngine> engine = std::move(FEngine);
  engine->Close();
}

// Drops the engine without calling its Close.
void TJetConnection::Discard() { FEngine.reset(); }

void TJetConnection::RequireOpen() const {
  if (!FEngine) throw EJetError(E_FAIL_CODE, u"Operation is not allowed when the object is closed.");
}

void TJetConnection::Execute(std::u16string_view statement) {
  RequireOpen();
  Statement parsed = ParseStatement(statement);
  // Every statement that is not a CREATE TABLE is passed on as an INSERT.
  if (auto* create = std::get_if<CreateTableStatement>(&parsed)) {
    FEngine->CreateTable(*create);
  } else {
    FEngine->Insert(std::get<InsertStatement>(parsed));
  }
}

std::vector<std::u16string> TJetConnection::TableNames() const {
  RequireOpen();
  return FEngine->TableNames();
}

void CreateAccessDatabase(std::u16string_view path) {
  const ExtensionTarget* target = TargetOfExtension(path);
  if (!target || target->kind != TargetKind::Database)
    throw EJetError(E_PROVIDERNOTFOUND, u"Cannot create a database as \"" + std::u16string(path) +
                                            u"\": the file must end in .mdb, .sqlite, .sqlite3 or .db.");
  CreateSqliteDatabase(path);
}

std::vector<std::u16string> ListExistingTables(TJetConnection& connection, std::u16string_view path) {
  // Reopens the connection for path and closes it again afterwards; entries ending in "$" are
  // worksheets and are left out.
  connection.Close();
  connection.Open(JetConnectionString(path));
  std::vector<std::u16string> tables;
  for (std::u16string& name : connection.TableNames())
    if (!IsWorksheetName(name)) tables.push_back(std::move(name));
  connection.Close();
  return tables;
}

std::vector<std::u16string> ListExistingTables(std::u16string_view path) {
  TJetConnection connection;
  return ListExistingTables(connection, path);
}

void MakeUniqueTableName(exporting::ExportOptions& options, double (*now)()) {
  TJetConnection connection;
  connection.Open(JetConnectionString(options.ExportFileName));
  const std::set<std::u16string> taken = TakenNames(connection);
  // The name is first cut to kMaxTableNameLength; a null clock falls back to the current time.
  options.ExcelTableName = UniqueName(Cut(options.ExcelTableName, kMaxTableNameLength), taken,
                                      now ? now : platform::NowAsDateTime);
  connection.Close();
}

void CheckExclusiveAccess(std::u16string_view path) {
  const std::filesystem::path file(FileSystemPath(path));
  std::error_code error;
  // A missing file needs no check, and an error from exists also counts as missing.
  if (!std::filesystem::exists(file, error)) return;
  CheckOfficeLockFile(file);
  FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
  // The file is opened read-write, so a file that cannot be written is reported as in use too.
  if (fd.Get() < 0) ThrowInUse(u"Cannot open file \"" + std::u16string(path) + u"\". " + SystemText(errno));
  // An open-file-description lock conflicts with the record locks of other
  // programs (and of this one's own open connections) without disturbing them.
  struct flock whole = {};
  // l_start and l_len stay zero from the initializer, and in POSIX that range covers the whole
  // file.
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  const bool recordLockFree = ::fcntl(fd.Get(), F_OFD_SETLK, &whole) == 0;
  // Both kinds of lock are tried, and both are dropped when the descriptor closes.
  const bool fileLockFree = ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
  if (!recordLockFree || !fileLockFree)
    ThrowInUse(u"The process cannot access the file \"" + std::u16string(path) +
               u"\" because it is being used by another process.");
}

std::vector<std::u16string> PrepareJetTarget(TJetConnection& connection, std::u16string_view path,
                                             exporting::ExportType type) {
  connection.Close();
  // The connection is closed first in every case; an empty path yields no tables.
  if (path.empty()) return {};
  std::error_code error;
  // An existing file must be free of other users, and a missing Access file is created before its
  // tables are listed.
  if (std::filesystem::exists(FileSystemPath(path), error)) {
    CheckExclusiveAccess(path);
  } else if (type == exporting::ExportType::Access) {
    CreateAccessDatabase(path);
  } else {
    return {};  // a new workbook has no tables yet
  }
  return ListExistingTables(connection, path);
}

std::u16string TableNameProblem(std::u16string_view name) {
  constexpr size_t kWizardMaxLength = 30;
  constexpr std::u16string_view kForbidden = u"./*;:#&-?$%'!`[]\"";
  // Length is checked first and counts UTF-16 units, so a 31-character name gets the length
  // message even when it holds forbidden characters; an empty name passes both earlier checks.
  if (name.size() > kWizardMaxLength) return u"Table name can be up to 30 characters long!";
  if (name.find_first_of(kForbidden) != std::u16string_view::npos)
    return u"Table name can include any combination \r\n"
           u"of letters, numbers, spaces, and special characters \r\n"
           u"except a period (.), an exclamation point (!), \r\n"
           u"an accent grave (`),an quotation mark (\"), and brackets ([ ])!\r\n"
           u"The following symbols must not be used as part of a table name:\r\n"
           u"./*;:!#&-?\"''$%[]";
  if (name.empty()) return u"Table name can't be empty!";
  return {};
}

}  // namespace jet
