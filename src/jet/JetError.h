// Errors of the database layer.  Like the provider errors they stand in for,
// each carries a result code and a text; the console prints the code as eight
// hexadecimal digits when a table cannot be created.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Exception.h"

namespace jet {

// Result codes, taken from the OLE DB and COM codes of the same meaning.
constexpr uint32_t E_FAIL_CODE = 0x80004005;            // file, format and engine failures
constexpr uint32_t DB_E_ERRORSINCOMMAND = 0x80040E14;  // a statement that cannot run
constexpr uint32_t DB_E_CANTCONVERTVALUE = 0x80040E07; // a value that does not fit its column
constexpr uint32_t DB_E_NOTABLE = 0x80040E37;          // no such table
constexpr uint32_t DB_E_DATABASEEXISTS = 0x80040E17;   // CreateAccessDatabase on an existing file
constexpr uint32_t E_PROVIDERNOTFOUND = 0x800A0E7A;    // the connection string names no engine

class EJetError : public platform::Exception {
 public:
  EJetError(uint32_t code, std::u16string message)
      : platform::Exception(std::move(message)), FErrorCode(code) {}
  uint32_t ErrorCode() const { return FErrorCode; }
  std::u16string ClassName() const override { return u"EOleException"; }

 private:
  uint32_t FErrorCode;
};

// A file that another program holds open: the system's text, a line break and
// "If file is opened, please first close it!".
class EFOpenError : public platform::Exception {
 public:
  using platform::Exception::Exception;
  std::u16string ClassName() const override { return u"EFOpenError"; }
};

}  // namespace jet

namespace jet {

// A failure after which the engine cannot go on safely (the database rolled
// back work it had accepted): it ends the run instead of losing one row.
class EJetFatalError : public platform::Exception {
 public:
  EJetFatalError(uint32_t code, std::u16string message)
      : platform::Exception(std::move(message)), FErrorCode(code) {}
  uint32_t ErrorCode() const { return FErrorCode; }
  std::u16string ClassName() const override { return u"EOleException"; }

 private:
  uint32_t FErrorCode;
};

}  // namespace jet
