// The inside of a connection: one engine per kind of target.  An engine is
// made by opening its file and ends with Close(), which makes the work
// durable; dropping an engine without Close() discards the work not yet made
// durable and never leaves a damaged file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jet/Statement.h"

namespace jet {

// A line the engine has to tell the user (such as a worksheet that is full).
using NoticeSink = std::function<void(const std::u16string& line)>;

class TJetEngine {
 public:
  virtual ~TJetEngine() = default;
  virtual void CreateTable(const CreateTableStatement& statement) = 0;
  virtual void Insert(const InsertStatement& statement) = 0;
  // The names the provider reports: user tables, and for workbooks every
  // worksheet as "Name$" ("'Name$'" when the name needs quotes).
  virtual std::vector<std::u16string> TableNames() = 0;
  virtual void Close() = 0;
};

std::unique_ptr<TJetEngine> OpenWorkbookEngine(const std::u16string& path, NoticeSink notices);
std::unique_ptr<TJetEngine> OpenDatabaseEngine(const std::u16string& path);
void CreateSqliteDatabase(std::u16string_view path);

}  // namespace jet
