// TarnwickPst: writes a PST file from a fixture store, or generates a store
// of realistic contacts as a PST file or as fixture JSON.
//
//   TarnwickPst STORE.json OUT.pst [--ansi | --unicode] [--codepage N]
//   TarnwickPst --generate N OUT.pst|OUT.json [--ansi] [--codepage N] [--seed S]
#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/Charset.h"
#include "pst/ContactGenerator.h"
#include "pst/FixtureJson.h"
#include "pst/FixtureSource.h"
#include "stores/FixtureStore.h"

namespace {

constexpr const char* kUsage =
    "usage: TarnwickPst STORE.json OUT.pst [--ansi | --unicode] [--codepage N]\n"
    "       TarnwickPst --generate N OUT.pst|OUT.json [--ansi] [--codepage N] [--seed S]\n";

// Later occurrences of an option overwrite earlier ones; positional arguments gather in files in
// their order.
struct Arguments {
  std::vector<std::string> files;
  std::optional<uint64_t> generate;
  bool ansi = false, unicode = false;
  std::optional<unsigned> codePage;
  uint64_t seed = 1;
};

// Accepts only plain decimal text: empty text, trailing characters such as 12x, overflow reported
// through errno and a leading minus, which strtoull would otherwise wrap to a huge value, are all
// rejected.
bool ParseNumber(const char* text, uint64_t& value) {
  if (!*text) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0' && text[0] != '-';
}

// A code page counts as known when iconv can convert from its charset name to UTF-16LE; the
// converter is opened only for this test and closed again.
bool CodePageKnown(unsigned codePage) {
  const std::string name = platform::CharsetNameForCodePage(codePage);
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

std::optional<Arguments> Parse(int argc, char** argv, std::string& problem) {
  Arguments args;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    uint64_t number = 0;
    // Consumes the argument after the option by advancing k, or records what was missing and
    // returns null when the option comes last.
    auto value = [&](const char* what) -> const char* {
      if (k + 1 >= argc) {
        problem = arg + " needs " + what;
        return nullptr;
      }
      return argv[++k];
    };
    if (arg == "--ansi") {
      args.ansi = true;
    } else if (arg == "--unicode") {
      args.unicode = true;
    } else if (arg == "--codepage") {
      const char* text = value("a code page number");
      if (!text) return std::nullopt;
      // Zero, values above 65535 and code pages with no converter are all reported as unknown.
      if (!ParseNumber(text, number) || number == 0 || number > 65535 || !CodePageKnown(static_cast<unsigned>(number))) {
        problem = std::string("unknown code page ") + text;
        return std::nullopt;
      }
      args.codePage = static_cast<unsigned>(number);
    } else if (arg == "--seed") {
      const char* text = value("a number");
      if (!text) return std::nullopt;
      if (!ParseNumber(text, args.seed)) {
        problem = std::string("bad seed ") + text;
        return std::nullopt;
      }
    } else if (arg == "--generate") {
      const char* text = value("a number of contacts");
      if (!text) return std::nullopt;
      if (!ParseNumber(text, number)) {
        problem = std::string("bad number of contacts ") + text;
        return std::nullopt;
      }
      args.generate = number;
    } else if (arg.size() > 1 && arg[0] == '-') {
      problem = "unknown option " + arg;
      return std::nullopt;
    } else {
      args.files.push_back(arg);
    }
  }
  // The combination is checked only after every argument is read, and the first failing rule sets
  // the message: generating takes one output file, converting takes a store and an output.
  if (args.ansi && args.unicode) problem = "--ansi and --unicode exclude each other";
  else if (args.generate && args.files.size() != 1) problem = "--generate needs one output file";
  else if (args.generate && args.unicode) problem = "--unicode is the default of --generate";
  else if (!args.generate && args.files.size() != 2) problem = "expected a store file and an output file";
  if (!problem.empty()) return std::nullopt;
  return args;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Each byte becomes two uppercase hex digits; the three-byte buffer holds them plus the
// terminator.
std::string Hex(const uint8_t* bytes, size_t size) {
  std::string text;
  char pair[3];
  for (size_t k = 0; k < size; ++k) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[k]);
    text += pair;
  }
  return text;
}

// Prints one line per folder, with the entry ID built from the store's record key and the folder's
// node ID, then a total line; the fixture ID appears only when it is nonzero.
void Report(const pstwriter::StoreSummary& summary, const pstwriter::RecordKey& key, double seconds) {
  for (const auto& folder : summary.folders) {
    const std::string entryId = pstwriter::PstEntryId(key, folder.nid);
    std::printf("folder \"%s\": nid 0x%08X", folder.path.c_str(), folder.nid);
    if (folder.wantedNid) std::printf(" (fixture id %u)", folder.wantedNid);
    std::printf(", entry ID %s, %zu messages, %zu hidden\n",
                Hex(reinterpret_cast<const uint8_t*>(entryId.data()), entryId.size()).c_str(), folder.messages,
                folder.associated);
  }
  std::printf("wrote %zu messages, %llu blocks, %llu nodes, %llu bytes in %.2f s\n", summary.messages,
              static_cast<unsigned long long>(summary.ndb.blocks), static_cast<unsigned long long>(summary.ndb.nodes),
              static_cast<unsigned long long>(summary.ndb.fileSize), seconds);
}

}  // namespace

int main(int argc, char** argv) {
  std::string problem;
  const std::optional<Arguments> args = Parse(argc, argv, problem);
  if (!args) {
    // Exit status 2 marks a usage error, 1 a failure while loading or writing, 0 success.
    std::fprintf(stderr, "TarnwickPst: %s\n%s", problem.c_str(), kUsage);
    return 2;
  }
  // Timing starts after argument parsing, so it covers only loading or generating and writing.
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  try {
    if (args->generate) {
      pstwriter::GeneratorOptions options;
      options.count = *args->generate;
      options.seed = args->seed;
      options.ansi = args->ansi;
      // Generated stores default to code page 1252 when none was given.
      options.codePage = args->codePage.value_or(1252);
      const pstwriter::ContactGenerator generator(options);
      const std::string& out = args->files[0];
      // The suffix chooses the form: a name ending in .json gets fixture JSON, anything else a
      // PST.
      if (EndsWith(out, ".json")) {
        pstwriter::WriteGeneratedJson(generator, out);
        std::printf("wrote %llu contacts to %s in %.2f s\n", static_cast<unsigned long long>(options.count), out.c_str(),
                    elapsed());
      } else {
        const pstwriter::StoreSummary summary = pstwriter::WriteGeneratedPst(generator, out);
        Report(summary, generator.StoreRecordKey(), elapsed());
      }
      return 0;
    }
    // A given code page is passed to loading as well as to writing; a format is set only when its
    // flag was given, otherwise OutputChoice keeps its default.
    const auto store = tarnwick_runtime::LoadFixtureStore(args->files[0], args->codePage);
    pstwriter::OutputChoice choice;
    if (args->ansi) choice.format = pstwriter::Format::Ansi;
    if (args->unicode) choice.format = pstwriter::Format::Unicode;
    choice.codePage = args->codePage;
    const pstwriter::StoreSummary summary = pstwriter::WriteStoreModel(*store, args->files[1], choice);
    pstwriter::RecordKey key;
    // The store's record key is copied into the fixed-size key that Report uses to build entry
    // IDs.
    std::copy(store->recordKey.begin(), store->recordKey.end(), key.begin());
    Report(summary, key, elapsed());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "TarnwickPst: %s\n", error.what());
    // The output is the only file argument when generating and the second one otherwise.
    const std::string& out = args->generate ? args->files[0] : args->files[1];
    std::remove(out.c_str());  // never leave a half-written file behind
    return 1;
  }
}
