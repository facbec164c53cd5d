// Errors of the job-file reader and writer.  The console prints them as
// ClassName() + ": " + Message().
#pragma once

#include <string>

#include "platform/Exception.h"

namespace job {

// A value that should be an integer is not: "'abc' is not a valid integer value".
class EConvertError : public platform::Exception {
 public:
  using platform::Exception::Exception;
  std::u16string ClassName() const override { return u"EConvertError"; }
};

// The job file cannot be read: "Cannot open file "<path>". <reason>".
class EFOpenError : public platform::Exception {
 public:
  using platform::Exception::Exception;
  std::u16string ClassName() const override { return u"EFOpenError"; }
};

// The job file cannot be written: "Cannot create file "<path>". <reason>".
class EFCreateError : public platform::Exception {
 public:
  using platform::Exception::Exception;
  std::u16string ClassName() const override { return u"EFCreateError"; }
};

}  // namespace job
