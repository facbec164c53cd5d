// The base of the programs' exception classes: a UTF-16 message and the class
// name that the console prints in front of it ("EMapiError: ...").
#pragma once

#include <exception>
#include <string>

#include "platform/Charset.h"

namespace platform {

class Exception : public std::exception {
 public:
  explicit Exception(std::u16string message)
      : FMessage(std::move(message)), FWhat(Utf16ToUtf8(FMessage)) {}

  const std::u16string& Message() const { return FMessage; }
  virtual std::u16string ClassName() const { return u"Exception"; }
  // The message as UTF-8.
  const char* what() const noexcept override { return FWhat.c_str(); }

 private:
  std::u16string FMessage;
  std::string FWhat;
};

}  // namespace platform
