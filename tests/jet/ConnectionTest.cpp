/*
 * Tests for connection strings and the checks run before an export file is opened. Paths are
 * turned into connection strings by extension and parsed back into a path and kind, and malformed
 * strings must raise EJetError with a given code and message. CheckExclusiveAccess must refuse a
 * file that has a lock file beside it, an flock held on it, or an SQLite exclusive transaction
 * open on it. PrepareJetTarget creates a missing database or lists the tables of an existing one.
 * MakeUniqueTableName and TableNameProblem are checked against fixed names and a fixed clock.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include "jet/Connection.h"
#include "jet/JetError.h"
#include "JetTestSupport.h"
#include "platform/Picture.h"

namespace jet {
namespace {

using testing::U16;
using testing::U8;

// An empty expected string marks a path for which no connection string is produced.
struct StringCase {
  const char16_t* path;
  const char16_t* expected;
};

class ConnectionStringTest : public ::testing::TestWithParam<StringCase> {};

// Both sides are converted to UTF-8 so that a failing comparison prints readable text.
TEST_P(ConnectionStringTest, FollowsTheExtension) {
  EXPECT_EQ(U8(JetConnectionString(GetParam().path)), U8(GetParam().expected));
}

// The extension is matched without regard to case ("XLS", "Sqlite"). Only workbook paths get the
// password and extended properties parts. An .accdb file, a name without an extension, and an
// extension that belongs to a directory all give an empty string. A path containing ';' or '"' is
// wrapped in quotes, with each inner quote doubled.
INSTANTIATE_TEST_SUITE_P(
    Extensions, ConnectionStringTest,
    ::testing::Values(
        StringCase{u"/data/Book.XLS",
                   u"Provider=Microsoft.Jet.OLEDB.4.0;Password=\"\";Data Source=/data/Book.XLS;Extended "
                   u"Properties=Excel 8.0;Persist Security Info=True"},
        StringCase{u"/data/contacts.xls",
                   u"Provider=Microsoft.Jet.OLEDB.4.0;Password=\"\";Data Source=/data/contacts.xls;Extended "
                   u"Properties=Excel 8.0;Persist Security Info=True"},
        StringCase{u"/data/contacts.mdb", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/contacts.mdb"},
        StringCase{u"/data/contacts.Sqlite", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/contacts.Sqlite"},
        StringCase{u"/data/contacts.sqlite3", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/contacts.sqlite3"},
        StringCase{u"/data/contacts.db", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/contacts.db"},
        StringCase{u"/data/contacts.accdb", u""}, StringCase{u"/data/contacts", u""},
        StringCase{u"/data.xls/contacts", u""},
        StringCase{u"/data/a;b \"c\".mdb", u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/data/a;b \"\"c\"\".mdb\""}));

TEST(ConnectionStringTest, ParsingGivesBackTheTarget) {
  // The apostrophe in the last path needs no quoting, unlike the ';' and '"' path before it.
  for (const char16_t* path : {u"/data/Book.XLS", u"/data/contacts.mdb", u"/data/a;b \"c\".mdb", u"/x/it's.db"}) {
    const ConnectionTarget target = ParseConnectionString(JetConnectionString(path));
    EXPECT_EQ(U8(target.path), U8(path));
    // Of these four paths only "/data/Book.XLS" ends in "XLS", so it alone is expected to parse as
    // a Workbook.
    EXPECT_EQ(target.kind, std::u16string_view(path).ends_with(u"XLS") ? TargetKind::Workbook : TargetKind::Database);
  }
}

struct BadStringCase {
  const char16_t* text;
  uint32_t code;
  const char* messagePart;
};

class BadConnectionStringTest : public ::testing::TestWithParam<BadStringCase> {};

// If parsing returns, FAIL reports the input text. Only EJetError is caught, so any other
// exception escapes and fails the case.
TEST_P(BadConnectionStringTest, IsRefused) {
  try {
    ParseConnectionString(GetParam().text);
    FAIL() << U8(GetParam().text);
  } catch (const EJetError& error) {
    EXPECT_EQ(error.ErrorCode(), GetParam().code);
    EXPECT_NE(U8(error.Message()).find(GetParam().messagePart), std::string::npos) << U8(error.Message());
  }
}

// An empty string and a foreign provider both give the provider-not-found code. A known provider
// with an unknown key or another Excel version gives the ISAM message under E_FAIL_CODE, as do a
// missing Data Source and an unterminated quote.
INSTANTIATE_TEST_SUITE_P(
    Strings, BadConnectionStringTest,
    ::testing::Values(BadStringCase{u"", E_PROVIDERNOTFOUND, "names no provider"},
                      BadStringCase{u"Provider=SQLOLEDB;Data Source=x.mdb", E_PROVIDERNOTFOUND, "Provider cannot be found"},
                      BadStringCase{u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Colour=red", E_FAIL_CODE,
                                    "Could not find installable ISAM."},
                      BadStringCase{u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.xls;Extended Properties=Excel 12.0",
                                    E_FAIL_CODE, "Could not find installable ISAM."},
                      BadStringCase{u"Provider=Microsoft.Jet.OLEDB.4.0", E_FAIL_CODE, "names no Data Source"},
                      BadStringCase{u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"x.mdb", E_FAIL_CODE,
                                    "not a valid connection string"}));

TEST(ConnectionTest, AClosedConnectionRunsNothing) {
  TJetConnection connection;
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_THROW(connection.Execute(u"CREATE TABLE [t] ([a] bit)"), EJetError);
  // Closing a connection that was never opened must not throw.
  EXPECT_NO_THROW(connection.Close());
}

TEST(ExclusiveAccessTest, AFreeOrMissingFilePasses) {
  testing::ScratchDir dir;
  EXPECT_NO_THROW(CheckExclusiveAccess(dir.File("missing.xls")));
  testsupport::WriteFileBytes(dir.Path("free.xls"), "x");
  EXPECT_NO_THROW(CheckExclusiveAccess(dir.File("free.xls")));
}

// Returns the EFOpenError message, or "(passed)" when the check does not throw. Any other
// exception type propagates to the test.
std::string InUseMessage(const std::u16string& path) {
  try {
    CheckExclusiveAccess(path);
  } catch (const EFOpenError& error) {
    return U8(error.Message());
  }
  return "(passed)";
}

TEST(ExclusiveAccessTest, ALibreOfficeLockFileMeansTheFileIsOpen) {
  testing::ScratchDir dir;
  testsupport::WriteFileBytes(dir.Path("book.xls"), "x");
  // The lock file is named ".~lock." + file name + "#" and sits beside the file. Elsewhere in this
  // file a lock file holding only "x" also makes the target count as open.
  testsupport::WriteFileBytes(dir.Path(".~lock.book.xls#"), ",Ann,host,01.01.2024 10:00,file:///home/ann/.config;");
  EXPECT_EQ(InUseMessage(dir.File("book.xls")),
            "The file \"" + dir.Path("book.xls") +
                "\" is open in another program (lock file \".~lock.book.xls#\").\r\nIf file is opened, please first close it!");
}

TEST(ExclusiveAccessTest, ALockHeldElsewhereMeansTheFileIsOpen) {
  testing::ScratchDir dir;
  testsupport::WriteFileBytes(dir.Path("book.xls"), "x");
  // flock locks belong to the open file description, so this descriptor conflicts with the check's
  // own open even inside the same process.
  const int holder = ::open(dir.Path("book.xls").c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  EXPECT_EQ(InUseMessage(dir.File("book.xls")),
            "The process cannot access the file \"" + dir.Path("book.xls") +
                "\" because it is being used by another process.\r\nIf file is opened, please first close it!");
  ::close(holder);
  // Closing the descriptor releases the lock, so the same check now passes.
  EXPECT_EQ(InUseMessage(dir.File("book.xls")), "(passed)");
}

TEST(ExclusiveAccessTest, ADatabaseInATransactionOfAnotherConnectionIsOpen) {
  testing::ScratchDir dir;
  CreateAccessDatabase(dir.File("c.mdb"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.Path("c.mdb").c_str(), &db), SQLITE_OK);
  // BEGIN EXCLUSIVE takes SQLite's exclusive lock on the file, and the check must report it as in
  // use. ROLLBACK and close release the lock before the final check.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_NE(InUseMessage(dir.File("c.mdb")).find("being used by another process"), std::string::npos);
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(InUseMessage(dir.File("c.mdb")), "(passed)");
}

TEST(PrepareTargetTest, AMissingDatabaseIsCreatedAndAMissingWorkbookIsNot) {
  testing::ScratchDir dir;
  TJetConnection connection;
  // A new database yields an empty table list, and its first 16 bytes are the SQLite header.
  EXPECT_TRUE(PrepareJetTarget(connection, dir.File("new.mdb"), exporting::ExportType::Access).empty());
  EXPECT_EQ(testsupport::ReadFileBytes(dir.Path("new.mdb")).substr(0, 16), std::string("SQLite format 3\0", 16));
  // A missing workbook is not created, and the connection is left closed in both cases.
  EXPECT_TRUE(PrepareJetTarget(connection, dir.File("new.xls"), exporting::ExportType::Excel).empty());
  EXPECT_FALSE(std::filesystem::exists(dir.Path("new.xls")));
  EXPECT_FALSE(connection.IsOpen());
}

TEST(PrepareTargetTest, ListsTheTablesOfAFreeFileAndRefusesAHeldOne) {
  testing::ScratchDir dir;
  CreateAccessDatabase(dir.File("c.mdb"));
  testing::ExecDatabase(dir.Path("c.mdb"), "CREATE TABLE [Old Contacts] (a); CREATE TABLE Sheet$ (a); CREATE VIEW v AS SELECT 1");
  TJetConnection connection;
  // The view is listed, while the table named Sheet$ is not.
  EXPECT_EQ(PrepareJetTarget(connection, dir.File("c.mdb"), exporting::ExportType::Access),
            (std::vector<std::u16string>{u"Old Contacts", u"v"}));
  testsupport::WriteFileBytes(dir.Path(".~lock.c.mdb#"), "x");
  // The same free file is refused once a lock file appears beside it.
  EXPECT_THROW(PrepareJetTarget(connection, dir.File("c.mdb"), exporting::ExportType::Access), EFOpenError);
}

TEST(CreateDatabaseTest, RefusesAnExistingFileAndAnotherExtension) {
  testing::ScratchDir dir;
  testsupport::WriteFileBytes(dir.Path("old.mdb"), "keep me");
  try {
    // An existing file must be refused with DB_E_DATABASEEXISTS and its bytes left as they were.
    // An .accdb target must be refused without creating a file.
    CreateAccessDatabase(dir.File("old.mdb"));
    FAIL();
  } catch (const EJetError& error) {
    EXPECT_EQ(error.ErrorCode(), DB_E_DATABASEEXISTS);
    EXPECT_EQ(error.Message(), u"Database already exists.");
  }
  EXPECT_EQ(testsupport::ReadFileBytes(dir.Path("old.mdb")), "keep me");
  EXPECT_THROW(CreateAccessDatabase(dir.File("new.accdb")), EJetError);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("new.accdb")));
}

// A fixed clock for MakeUniqueTableName, so the 17-digit stamp (four-digit year, then two digits
// each for month, day, hour, minute and second, then three for milliseconds) is predictable.
double FixedNow() { return platform::EncodeDateTime(2024, 1, 2, 3, 4, 5, 6); }

struct UniqueCase {
  const char* what;
  std::vector<std::string> taken;
  std::string wanted;
  std::string expected;
};

class UniqueNameTest : public ::testing::TestWithParam<UniqueCase> {};

// The taken names exist as tables first. The unique name is written back into
// options.ExcelTableName and must never exceed 31 characters.
TEST_P(UniqueNameTest, GivesAFreeNameOfAtMost31Characters) {
  testing::ScratchDir dir;
  CreateAccessDatabase(dir.File("c.mdb"));
  for (const std::string& name : GetParam().taken) testing::ExecDatabase(dir.Path("c.mdb"), "CREATE TABLE [" + name + "] (a)");
  exporting::ExportOptions options;
  options.ExportFileName = dir.File("c.mdb");
  options.ExcelTableName = U16(GetParam().wanted);
  MakeUniqueTableName(options, FixedNow);
  EXPECT_EQ(U8(options.ExcelTableName), GetParam().expected) << GetParam().what;
  EXPECT_LE(options.ExcelTableName.size(), 31u);
}

// Exactly 31 characters, the full length allowed.
const std::string k31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde";

// The suffix "_" plus the 17-digit stamp takes 18 characters, leaving 31 - 18 = 13 of k31
// ("ABCDEFGHIJKLM"). When that name is also taken, the extra "_2" costs 2 more, leaving 11. A
// 30-character name whose underscore form is taken still ends up with the 13-character prefix.
// Name comparison ignores case.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueNameTest,
    ::testing::Values(
        UniqueCase{"free", {"Other"}, "Contacts", "Contacts"},
        UniqueCase{"40 characters are cut", {}, "0123456789012345678901234567890123456789", "0123456789012345678901234567890"},
        UniqueCase{"taken gets the time", {"Contacts"}, "Contacts", "Contacts_20240102030405006"},
        UniqueCase{"taken in another case", {"CONTACTS"}, "contacts", "contacts_20240102030405006"},
        UniqueCase{"31 taken characters leave room for the time", {k31}, k31, "ABCDEFGHIJKLM_20240102030405006"},
        UniqueCase{"and count when that is taken too", {k31, "ABCDEFGHIJKLM_20240102030405006"}, k31,
                   "ABCDEFGHIJK_20240102030405006_2"},
        UniqueCase{"30 characters whose underscore form is taken", {k31.substr(0, 30), k31.substr(0, 30) + "_"},
                   k31.substr(0, 30), "ABCDEFGHIJKLM_20240102030405006"}));

struct TableNameCase {
  std::u16string name;
  std::u16string problem;
};

class TableNameTest : public ::testing::TestWithParam<TableNameCase> {};

// TableNameProblem returns an empty string for an acceptable name and the message otherwise.
TEST_P(TableNameTest, FollowsTheWizardsRules) { EXPECT_EQ(U8(TableNameProblem(GetParam().name)), U8(GetParam().problem)); }

// Compared verbatim, including its CRLF breaks.
const std::u16string kForbiddenMessage =
    u"Table name can include any combination \r\nof letters, numbers, spaces, and special characters \r\n"
    u"except a period (.), an exclamation point (!), \r\nan accent grave (`),an quotation mark (\"), and brackets "
    u"([ ])!\r\nThe following symbols must not be used as part of a table name:\r\n./*;:!#&-?\"''$%[]";

// Thirty characters pass and 31 fail. Non-ASCII letters and spaces are allowed, while a hyphen,
// period, quote or backtick each give the forbidden-symbol message.
INSTANTIATE_TEST_SUITE_P(Names, TableNameTest,
                         ::testing::Values(TableNameCase{std::u16string(30, u'a'), u""},
                                           TableNameCase{std::u16string(31, u'a'),
                                                         u"Table name can be up to 30 characters long!"},
                                           TableNameCase{u"Kontakte Zoë 2024", u""},
                                           TableNameCase{u"My-Contacts", kForbiddenMessage},
                                           TableNameCase{u"a.b", kForbiddenMessage},
                                           TableNameCase{u"a\"b", kForbiddenMessage},
                                           TableNameCase{u"`", kForbiddenMessage},
                                           TableNameCase{u"", u"Table name can't be empty!"}));

}  // namespace
}  // namespace jet
