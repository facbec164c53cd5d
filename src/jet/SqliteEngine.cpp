// The "Access" engine: an SQLite 3 database.  The statements run as they are:
// CREATE TABLE through SQLite's own parser, INSERT as one prepared statement
// per table and column list with the values bound, which stores exactly what
// the literal text would.  All statements of a connection form one
// transaction, committed by Close(): no disk sync per row, and an export that
// fails leaves the database as it was.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "jet/Engine.h"
#include "jet/JetError.h"
#include "platform/Charset.h"

namespace jet {
namespace {

// Milliseconds that SQLite retries a locked database before a statement fails as busy.
constexpr int kBusyTimeoutMs = 2000;

struct ColumnTypeText {
  ColumnKind kind;
  std::u16string_view text;
};
// SQLite derives a column's affinity from these texts: "Integer" gives INTEGER, "Double" REAL,
// "LongText" and "varChar(n)" TEXT, and "money", "datetime" and "bit" NUMERIC.
constexpr ColumnTypeText kColumnTypeTexts[] = {
    {ColumnKind::Integer, u"Integer"}, {ColumnKind::Double, u"Double"},     {ColumnKind::Money, u"money"},
    {ColumnKind::DateTime, u"datetime"}, {ColumnKind::Bit, u"bit"},        {ColumnKind::LongText, u"LongText"},
};

// For example, VarChar of size 50 gives "varChar(50)". A kind missing from the table falls back to
// LongText.
std::u16string TypeText(const ColumnDefinition& column) {
  if (column.kind == ColumnKind::VarChar) {
    const std::string size = std::to_string(column.size);
    return u"varChar(" + std::u16string(size.begin(), size.end()) + u")";
  }
  for (const ColumnTypeText& entry : kColumnTypeTexts)
    if (entry.kind == column.kind) return std::u16string(entry.text);
  return u"LongText";
}

std::u16string Bracketed(std::u16string_view name) { return u"[" + std::u16string(name) + u"]"; }

// A null message pointer becomes empty text.
std::u16string Utf16(const char* text) { return platform::Utf8ToUtf16(text ? text : ""); }

// An owned prepared statement.
class SqlStatement {
 public:
  // The move constructor leaves the source null, which lets the map hold statements.
  // sqlite3_finalize on null is a no-op.
  explicit SqlStatement(sqlite3_stmt* statement) : FStatement(statement) {}
  SqlStatement(SqlStatement&& other) noexcept : FStatement(other.FStatement) { other.FStatement = nullptr; }
  SqlStatement& operator=(SqlStatement&&) = delete;
  ~SqlStatement() { sqlite3_finalize(FStatement); }
  sqlite3_stmt* Get() const { return FStatement; }

 private:
  sqlite3_stmt* FStatement = nullptr;
};

class SqliteEngine : public TJetEngine {
 public:
  explicit SqliteEngine(const std::u16string& path) : FPath(path) {
    const std::string file = platform::Utf16ToUtf8(path);
    std::error_code error;
    // Checked first because the open below, lacking the create flag, would fail anyway; this check
    // gives the provider-style message.
    if (!std::filesystem::exists(file, error))
      throw EJetError(E_FAIL_CODE, u"Could not find file '" + path + u"'.");
    // NOMUTEX drops SQLite's per-connection mutex, so the connection must stay on one thread.
    const int rc = sqlite3_open_v2(file.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // sqlite3_open_v2 can return a handle even on failure. Its message is preferred, and the
      // handle is closed either way.
      const std::u16string reason = Utf16(FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc));
      sqlite3_close(FDb);
      FDb = nullptr;
      throw EJetError(E_FAIL_CODE, u"Could not open file '" + path + u"': " + reason);
    }
    sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
    // Reading the schema proves the file is a database.
    if (sqlite3_exec(FDb, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
      // Tells a file that is not a database apart from other failures, such as a lock that
      // outlasts the busy timeout.
      const bool notDatabase = sqlite3_errcode(FDb) == SQLITE_NOTADB;
      const std::u16string reason = Utf16(sqlite3_errmsg(FDb));
      sqlite3_close(FDb);
      FDb = nullptr;
      throw EJetError(E_FAIL_CODE, notDatabase ? u"Unrecognized database format '" + path + u"'."
                                               : u"Could not use '" + path + u"': " + reason);
    }
  }

  ~SqliteEngine() override {
    // Prepared statements are finalized first, because sqlite3_close refuses to close, with
    // SQLITE_BUSY, while any remain.
    FInserts.clear();
    sqlite3_close(FDb);  // rolls back a transaction that Close() did not commit
  }

  void CreateTable(const CreateTableStatement& statement) override {
    // Checked before BEGIN, so a rejected name opens no transaction.
    if (HasTable(statement.table))
      throw EJetError(DB_E_ERRORSINCOMMAND, u"Table '" + statement.table + u"' already exists.");
    BeginTransaction();
    // For example, table T with a as Integer and b as varChar(10) gives CREATE TABLE [T] ([a]
    // Integer,[b] varChar(10)).
    std::u16string sql = u"CREATE TABLE " + Bracketed(statement.table) + u" (";
    for (size_t i = 0; i < statement.columns.size(); ++i) {
      if (i > 0) sql += u",";
      sql += Bracketed(statement.columns[i].name) + u" " + TypeText(statement.columns[i]);
    }
    sql += u")";
    Run(sql);
  }

  void Insert(const InsertStatement& statement) override {
    // Prepared before BEGIN, so a missing table throws DB_E_NOTABLE without starting a
    // transaction.
    sqlite3_stmt* insert = PreparedInsert(statement);
    BeginTransaction();
    for (size_t i = 0; i < statement.values.size(); ++i) Bind(insert, static_cast<int>(i + 1), statement.values[i]);
    const int rc = sqlite3_step(insert);
    // Reset and unbound before rc is checked, so the cached statement is ready for the next row
    // even after a failure.
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
    if (rc != SQLITE_DONE) {
      // Some errors make SQLite roll back the whole transaction and return to autocommit, which
      // loses the rows accepted earlier. That case ends the run. Other failures, such as a
      // constraint, lose only this row.
      if (FInTransaction && sqlite3_get_autocommit(FDb)) {
        FInTransaction = false;
        throw EJetFatalError(E_FAIL_CODE, u"The database gave up the export: " + Utf16(sqlite3_errmsg(FDb)));
      }
      throw EJetError(E_FAIL_CODE, Utf16(sqlite3_errmsg(FDb)));
    }
  }

  std::vector<std::u16string> TableNames() override {
    std::vector<std::u16string> names;
    // Views count as tables. The escape makes "_" literal, so only names starting with "sqlite_"
    // are left out.
    SqlStatement query = Prepare(
        u"SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        u"ORDER BY name");
    while (sqlite3_step(query.Get()) == SQLITE_ROW) {
      const void* text = sqlite3_column_text16(query.Get(), 0);
      const int bytes = sqlite3_column_bytes16(query.Get(), 0);
      // sqlite3_column_bytes16 counts bytes, so halving gives UTF-16 units. The text is copied
      // before the next step frees it.
      names.emplace_back(static_cast<const char16_t*>(text), static_cast<size_t>(bytes) / 2);
    }
    return names;
  }

  // A connection that ran no statement has no transaction and commits nothing.
  void Close() override {
    FInserts.clear();
    Commit();
  }

 private:
  // Queries sqlite_master on each call. PreparedInsert calls it only when a statement is not yet
  // cached.
  bool HasTable(std::u16string_view table) {
    for (const std::u16string& name : TableNames())
      if (SameName(name, table)) return true;
    return false;
  }

  SqlStatement Prepare(const std::u16string& sql) {
    sqlite3_stmt* statement = nullptr;
    // The length is passed in bytes: two per UTF-16 unit.
    if (sqlite3_prepare16_v2(FDb, sql.data(), static_cast<int>(sql.size() * 2), &statement, nullptr) != SQLITE_OK)
      throw EJetError(DB_E_ERRORSINCOMMAND, Utf16(sqlite3_errmsg(FDb)));
    return SqlStatement(statement);
  }

  void Run(const std::u16string& sql) {
    SqlStatement statement = Prepare(sql);
    if (sqlite3_step(statement.Get()) != SQLITE_DONE) throw EJetError(E_FAIL_CODE, Utf16(sqlite3_errmsg(FDb)));
  }

  // The cache key is the table and column names joined by NUL characters. For example, table T
  // with columns a and b gives "T\0a\0b".
  sqlite3_stmt* PreparedInsert(const InsertStatement& statement) {
    std::u16string key = statement.table;
    for (const std::u16string& column : statement.columns) key += u'\0' + column;
    auto found = FInserts.find(key);
    if (found != FInserts.end()) return found->second.Get();

    if (!HasTable(statement.table))
      throw EJetError(DB_E_NOTABLE, u"Could not find output table '" + statement.table + u"'.");
    std::u16string sql = u"INSERT INTO " + Bracketed(statement.table) + u" (";
    std::u16string parameters;
    for (size_t i = 0; i < statement.columns.size(); ++i) {
      sql += (i > 0 ? u"," : u"") + Bracketed(statement.columns[i]);
      parameters += i > 0 ? u",?" : u"?";
    }
    sql += u") VALUES (" + parameters + u")";
    // The returned pointer stays valid, because unordered_map nodes do not move when the map
    // grows.
    return FInserts.emplace(std::move(key), Prepare(sql)).first->second.Get();
  }

  void Bind(sqlite3_stmt* insert, int index, const Literal& value) {
    switch (value.kind) {
      case Literal::Kind::Null:
        sqlite3_bind_null(insert, index);
        break;
      case Literal::Kind::Number:
        // An integral value is bound as an integer, so 5 is stored as 5 and not 5.0.
        if (value.integral)
          sqlite3_bind_int64(insert, index, value.integer);
        else
          sqlite3_bind_double(insert, index, value.number);
        break;
      case Literal::Kind::Text:
        // SQLITE_TRANSIENT makes SQLite copy the text at once.
        sqlite3_bind_text16(insert, index, value.text.data(), static_cast<int>(value.text.size() * 2),
                            SQLITE_TRANSIENT);
        break;
    }
  }

  // Once per connection. After a fatal rollback the flag is false, so the next statement begins a
  // new transaction.
  void BeginTransaction() {
    if (FInTransaction) return;
    if (sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
      throw EJetError(E_FAIL_CODE, Utf16(sqlite3_errmsg(FDb)));
    FInTransaction = true;
  }

  void Commit() {
    if (!FInTransaction) return;
    // Cleared first, so a failed commit is not tried again by a later Close.
    FInTransaction = false;
    if (sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      const std::u16string reason = Utf16(sqlite3_errmsg(FDb));
      // Rolls back to the state at opening, and the fatal error ends the run.
      sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
      throw EJetFatalError(E_FAIL_CODE, u"Could not save the rows in '" + FPath + u"': " + reason);
    }
  }

  std::u16string FPath;
  sqlite3* FDb = nullptr;
  std::unordered_map<std::u16string, SqlStatement> FInserts;
  bool FInTransaction = false;
};

}  // namespace

std::unique_ptr<TJetEngine> OpenDatabaseEngine(const std::u16string& path) {
  return std::make_unique<SqliteEngine>(path);
}

void CreateSqliteDatabase(std::u16string_view path) {
  const std::string file = platform::Utf16ToUtf8(path);
  // O_EXCL creates the file only if it is absent, failing with EEXIST otherwise, which becomes
  // DB_E_DATABASEEXISTS. The umask trims the mode 0666.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) throw EJetError(DB_E_DATABASEEXISTS, u"Database already exists.");
    throw EJetError(E_FAIL_CODE, u"Cannot create file \"" + std::u16string(path) + u"\". " +
                                     platform::Utf8ToUtf16(std::strerror(errno)));
  }
  ::close(fd);
  sqlite3* db = nullptr;
  // No create flag is needed, since the file now exists, and SQLite treats an empty file as an
  // empty database.
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  // VACUUM writes the database header, so the new file is a database from the start.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
  // The message is taken before closing, while the handle is still valid.
  const std::u16string reason = rc == SQLITE_OK ? std::u16string() : Utf16(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    std::error_code ignored;
    // Removes the half-made file, so that a later attempt can create it again.
    std::filesystem::remove(file, ignored);
    throw EJetError(E_FAIL_CODE, u"Cannot create database \"" + std::u16string(path) + u"\". " + reason);
  }
}

}  // namespace jet
