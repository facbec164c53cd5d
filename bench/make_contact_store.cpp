// make_contact_store <file.json> [contacts] [seed] [--ansi]: writes a fixture
// store of generated contacts (see ContactStoreGenerator.h).
#include <cstdlib>
#include <iostream>
#include <string>

#include "ContactStoreGenerator.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_contact_store <file.json> [contacts] [seed] [--ansi]\n";
    return 2;
  }
  benchdata::ContactStoreOptions options;
  int number = 0;
  // "--ansi" may appear anywhere. The first other argument sets the contact count and each later
  // one the seed, so the last number wins; non-numeric text parses as 0.
  for (int k = 2; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--ansi") options.unicode = false;
    else if (number++ == 0) options.contacts = std::strtoul(arg.c_str(), nullptr, 10);
    else options.seed = static_cast<unsigned>(std::strtoul(arg.c_str(), nullptr, 10));
  }
  // Exit status 2 means wrong usage and 1 means writing failed.
  try {
    benchdata::WriteContactStore(argv[1], options);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
