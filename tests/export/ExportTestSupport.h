// Shared helpers of the export tests: a row source over a vector, columns, a
// fixed locale and scratch files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "contact/ContactItem.h"
#include "support/VectorRowSource.h"
#include "platform/Charset.h"
#include "platform/Locale.h"

namespace exporting::testing {

using testsupport::VectorRowSource;

inline contact::TContactItem Column(const char16_t* name, int32_t type, int32_t size,
                                    const char* caption = "Caption") {
  return contact::TContactItem{caption, 0, 200, name, type, size, 36, 0, {}};
}

// A locale that differs from the C locale in every separator, so that tests see
// which one is used.
inline platform::LocaleFormats TestLocale() {
  platform::LocaleFormats f;
  f.ShortDateFormat = u"dd/mm/yyyy";
  f.LongTimeFormat = u"hh:nn:ss";
  f.DateSeparator = u".";
  f.TimeSeparator = u":";
  f.DecimalSeparator = u",";
  f.ThousandSeparator = u".";
  f.CurrencyString = u"€";
  f.CurrencyFormat = 3;
  return f;
}

// Installs a locale for one test and the test locale again afterwards.
class ScopedLocale {
 public:
  explicit ScopedLocale(const platform::LocaleFormats& formats) { platform::SetLocaleFormats(formats); }
  ~ScopedLocale() { platform::SetLocaleFormats(TestLocale()); }
};

// A fresh scratch directory per test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("tarnwick_export_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';  // parameterised test names
    FPath = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  std::u16string File(const std::string& name) const {
    return platform::Utf8ToUtf16((FPath / name).string());
  }

 private:
  std::filesystem::path FPath;
};

inline std::string ReadBytes(const std::u16string& path) {
  std::ifstream in(platform::Utf16ToUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace exporting::testing
