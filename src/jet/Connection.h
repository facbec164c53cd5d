// Our stand-in for the ADO connection with the Jet provider: it takes the
// connection strings of JetConnectionString, runs the writer's statements,
// lists tables and creates databases.  Workbooks (.xls) are real BIFF8 files;
// "Access" databases are SQLite 3 files.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/ExportOptions.h"
#include "jet/Engine.h"

namespace jet {

enum class TargetKind { Workbook, Database };

struct ConnectionTarget {
  TargetKind kind = TargetKind::Database;
  std::u16string path;
};

// By the extension, without regard to case: ".xls" gives the Excel string,
// ".mdb" (and ".sqlite", ".sqlite3", ".db") the Access one, anything else
// empty text.  A path with ";" or a leading or trailing blank is written in
// double quotes (doubled inside), so that it survives the string's syntax.
std::u16string JetConnectionString(std::u16string_view path);

// The target a connection string names.  Throws EJetError for an empty
// string, another provider or an unknown key.
ConnectionTarget ParseConnectionString(std::u16string_view connectionString);

class TJetConnection {
 public:
  TJetConnection();
  ~TJetConnection();  // discards what Close() did not make durable
  TJetConnection(const TJetConnection&) = delete;
  TJetConnection& operator=(const TJetConnection&) = delete;

  // Closes an open connection first.  Throws EJetError.
  void Open(std::u16string_view connectionString);
  // Makes the work durable and releases the file; harmless when closed.
  void Close();
  // Releases the file without making the work durable: the target stays as
  // it was when the connection opened.
  void Discard();
  bool IsOpen() const { return FEngine != nullptr; }

  // Runs one CREATE TABLE or INSERT INTO statement.  Throws EJetError.
  void Execute(std::u16string_view statement);
  // The provider's table list (worksheets included, as "Name$").
  std::vector<std::u16string> TableNames() const;

  // Where notices of the engine go (a worksheet that is full); none by default.
  void SetNoticeSink(NoticeSink sink) { FNotices = std::move(sink); }

 private:
  void RequireOpen() const;

  std::unique_ptr<TJetEngine> FEngine;
  NoticeSink FNotices;
};

// Creates an empty database (an SQLite 3 file).  Throws EJetError when the
// file exists or cannot be created.
void CreateAccessDatabase(std::u16string_view path);

// The target's user tables less every name ending in "$" or "$'".
std::vector<std::u16string> ListExistingTables(TJetConnection& connection, std::u16string_view path);
std::vector<std::u16string> ListExistingTables(std::u16string_view path);

// Console: cuts ExcelTableName to 31 characters and, while the name is taken
// (compared without regard to case), appends "_" and the local time as
// yyyymmddhhnnsszzz, cutting to 31 characters again.  Worksheet names count as
// taken too.  When the cut would leave a taken name unchanged, the name keeps
// as many leading characters as leave room for the suffix, and a counter
// ("_2", "_3", ...) follows the time when even that is taken, so the search
// always ends with a free name of at most 31 characters.
constexpr size_t kMaxTableNameLength = 31;
void MakeUniqueTableName(exporting::ExportOptions& options, double (*now)() = nullptr);

// Wizard: the file must not be held by another program: an exclusive lock on
// it must be available and no LibreOffice lock file (".~lock.NAME#") may lie
// beside it.  Throws EFOpenError: the system's text, a line break and
// "If file is opened, please first close it!".  A missing file passes.
void CheckExclusiveAccess(std::u16string_view path);

// Wizard: prepares the target when the file name is set: creates a missing
// Access database, checks exclusive access to an existing file and returns
// ListExistingTables.  Excel: a missing workbook lists no tables.
std::vector<std::u16string> PrepareJetTarget(TJetConnection& connection, std::u16string_view path,
                                             exporting::ExportType type);

// The table-name rules of the wizard's Excel/Access page: the message for an
// invalid name, or empty text when the name is acceptable.
std::u16string TableNameProblem(std::u16string_view name);

}  // namespace jet
