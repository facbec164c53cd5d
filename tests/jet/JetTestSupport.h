// Helpers of the Excel and Access tests: rows in memory, columns, scratch
// folders, and the independent readers: xlrd for workbooks, the sqlite3
// library for databases.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "contact/ContactItem.h"
#include "support/VectorRowSource.h"
#include "platform/Charset.h"
#include "support/RunProgram.h"

namespace jet::testing {

using testsupport::VectorRowSource;

// Rows made on demand, for large exports.
class GeneratedRowSource : public contact::RowSource {
 public:
  // make receives the 0-based index of each row, and count is the total number handed out.
  GeneratedRowSource(int32_t count, std::function<contact::Row(int32_t)> make)
      : FCount(count), FMake(std::move(make)) {}
  std::optional<contact::Row> ReadNextRow() override {
    if (FCounter >= FCount) return std::nullopt;
    // The post-increment raises the counter before make runs, so a row whose make throws is still
    // counted.
    return FMake(FCounter++);
  }
  int32_t RowCounter() const override { return FCounter; }

 private:
  int32_t FCount;
  std::function<contact::Row(int32_t)> FMake;
  int32_t FCounter = 0;
};

inline contact::TContactItem Column(const char16_t* name, int32_t type, int32_t size) {
  // Only the name, type and size vary, and every other field is fixed.
  return contact::TContactItem{"Caption", 0, 200, name, type, size, 36, 0, {}};
}

// The pointers refer to elements of columns, so that vector must outlive the list and must not
// grow after the call.
inline contact::FieldList Fields(const std::vector<contact::TContactItem>& columns) {
  contact::FieldList fields;
  for (const auto& column : columns) fields.push_back(&column);
  return fields;
}

inline std::u16string U16(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }
inline std::string U8(std::u16string_view utf16) { return platform::Utf16ToUtf8(utf16); }

class ScratchDir {
 public:
  // A fresh temporary directory per instance. The destructor removes the whole tree and ignores
  // any error.
  ScratchDir() : FPath(testsupport::MakeTempDir("tarnwick_jet")) {}
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  // Joins with "/", so name may include subpaths but must not be absolute.
  std::string Path(const std::string& name) const { return FPath + "/" + name; }
  std::u16string File(const std::string& name) const { return U16(Path(name)); }
  const std::string& Dir() const { return FPath; }

 private:
  std::string FPath;
};

inline std::string FixturePath(const std::string& name) {
  return std::string(TARNWICK_SOURCE_DIR) + "/tests/jet/fixtures/" + name;
}

// The workbook as xlrd reads it (see fixtures/read_xls.py).
inline nlohmann::json ReadWorkbook(const std::string& path) {
  // Runs the fixture script under python3 with the workbook path. A nonzero exit records a failure
  // and returns an empty object instead of parsing the output.
  const testsupport::ProgramResult result =
      testsupport::RunProgram("/usr/bin/python3", {FixturePath("read_xls.py"), path}, {}, "");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  if (result.exitStatus != 0) return nlohmann::json::object();
  return nlohmann::json::parse(result.out);
}

// Returns a pointer into book, or null when no sheet has that name.
inline const nlohmann::json* SheetNamed(const nlohmann::json& book, const std::string& name) {
  for (const auto& sheet : book["sheets"])
    if (sheet["name"] == name) return &sheet;
  return nullptr;
}

// One database value: type name ("null", "integer", "real", "text") and text.
struct DbValue {
  std::string type;
  std::string text;
  // Equality and PrintTo let EXPECT_EQ compare rows and print mismatches readably.
  bool operator==(const DbValue& other) const { return type == other.type && text == other.text; }
};
inline void PrintTo(const DbValue& value, std::ostream* os) { *os << value.type << ":" << value.text; }

// All rows of a query, read with the sqlite3 library.
inline std::vector<std::vector<DbValue>> QueryDatabase(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::vector<DbValue>> rows;
  // Opened read-only so checks cannot change the file. The handle is closed even on failure,
  // because sqlite3_open_v2 may still allocate one.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db);
  } else {
    // Indexed by sqlite3's type codes, where integer is 1 and null is 5, so index 0 is never used.
    static const char* const kTypes[] = {"", "integer", "real", "text", "blob", "null"};
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<DbValue> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const int type = sqlite3_column_type(statement, i);
        const unsigned char* text = sqlite3_column_text(statement, i);
        // A NULL column yields a null text pointer, which is stored as "".
        row.push_back({kTypes[type], text ? reinterpret_cast<const char*>(text) : ""});
      }
      rows.push_back(std::move(row));
    }
  }
  // Finalizing a null statement after a failed prepare is a no-op in sqlite3.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

inline void ExecDatabase(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // ASSERT in a void function returns early if the open fails.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The sqlite3 error text is shown on failure and then freed.
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

}  // namespace jet::testing
