// TarnwickCMD: runs the exports of a job file unattended.
#include <clocale>
#include <optional>
#include <string>

#include "console/ConsoleDriver.h"
#include "mapi/ExtendedMapi.h"

int main(int argc, char** argv) {
  // The charset of the locale is the programs' 8-bit charset; numbers and
  // dates are formatted by our own pictures, so only LC_CTYPE is taken.
  std::setlocale(LC_CTYPE, "");
  mapi::CheckOutlookBitness();
  std::optional<std::string> jobArgument;
  if (argc > 1) jobArgument = argv[1];
  console::ConsoleDriver(std::move(jobArgument)).Run();
  return 0;
}
