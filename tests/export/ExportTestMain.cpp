// Every export test runs in the fixed test locale, whatever the machine's.
#include "ExportTestSupport.h"

namespace {

class FixedLocaleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { platform::SetLocaleFormats(exporting::testing::TestLocale()); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FixedLocaleEnvironment);

}  // namespace
