// Exports 100,000 generated contacts with the 24 default fields to a new
// workbook and to a new database, each in a child process, and prints the
// wall and processor time, the child's peak memory and the file size.
//
//   bench_jet [contacts] [folder]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "contact/Catalogue.h"
#include "export/JetWriter.h"
#include "platform/Charset.h"
#include "platform/Picture.h"

namespace {

using mapi::Variant;

// FindContactItem looks up these 24 catalogue ids in the child; their count matches the "24
// default fields" printed by main.
constexpr int32_t kDefaultFieldIds[] = {0,  2,  3,  4,  6,  7,  8,  9,  10, 11, 14, 27,
                                        28, 35, 38, 54, 55, 56, 74, 76, 77, 80, 87, 90};

std::u16string Text(const std::string& text) { return platform::Utf8ToUtf16(text); }

// Values like a real folder's: names and addresses differ per contact,
// companies, departments and countries repeat, a few fields stay empty.
class ContactRows : public contact::RowSource {
 public:
  // fields is held by reference and must outlive the source. count is how many rows ReadNextRow
  // yields before it returns nullopt.
  ContactRows(const contact::FieldList& fields, int32_t count) : FFields(fields), FCount(count) {}

  // Yields rows 0 to count-1 in order, with one value per field built by Value from the row number
  // and column index. RowCounter reports how many rows have been produced.
  std::optional<contact::Row> ReadNextRow() override {
    if (FCounter >= FCount) return std::nullopt;
    const int32_t n = FCounter++;
    contact::Row row;
    for (size_t c = 0; c < FFields.size(); ++c) row.push_back(Value(*FFields[c], n, static_cast<int>(c)));
    return row;
  }
  int32_t RowCounter() const override { return FCounter; }

 private:
  static Variant Value(const contact::TContactItem& column, int32_t n, int c) {
    // About one cell in eleven stays empty, along diagonals: row 0 column 0, row 10 column 1, row
    // 9 column 2.
    if ((n + c) % 11 == 0) return Variant();
    switch (column.Type_) {
      case contact::adBoolean: return Variant::Bool(n % 3 == 0);
      // Years cycle over 1950 to 1999, and days stop at 28 so every month is valid.
      case contact::adDate: return Variant::Date(platform::EncodeDateTime(1950 + n % 50, 1 + n % 12, 1 + n % 28));
      case contact::adLongVarWChar:
        return Variant::Text(Text("Met at the conference in " + std::to_string(2000 + n % 24) +
                                  ".\r\nCall back about order " + std::to_string(n * 7)));
      default: break;
    }
    const std::string name(platform::Utf16ToUtf8(column.FieldName));
    // Every third column repeats 50 distinct values; rows 3, 53 and 103 share "<field name> 3".
    // The other columns are unique per row.
    if (c % 3 == 0) return Variant::Text(Text(name + " " + std::to_string(n % 50)));  // repeats
    return Variant::Text(Text(name + " of contact " + std::to_string(n)));
  }

  const contact::FieldList& FFields;
  int32_t FCount;
  int32_t FCounter = 0;
};

struct Result {
  double seconds = 0;
  double cpuSeconds = 0;
  long peakKb = 0;
  uintmax_t fileBytes = 0;
  bool ok = false;
};

// Runs one export in a forked child, so getrusage(RUSAGE_SELF) there covers that child and not
// earlier runs. The child sends its Result back through a pipe, and the parent adds the file size.
// A pipe or read failure returns a Result with ok false.
Result RunInChild(exporting::ExportType type, const std::string& file, int32_t contacts) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    contact::FieldList fields;
    for (int32_t id : kDefaultFieldIds) fields.push_back(contact::FindContactItem(id));
    ContactRows rows(fields, contacts);
    exporting::ExportOptions options;
    options.ExportType = static_cast<int32_t>(type);
    options.ExportFileName = Text(file);
    options.ExcelTableName = u"Contacts";
    const auto start = std::chrono::steady_clock::now();
    Result result;
    try {
      exporting::ExportJet(options, fields, rows, {}, nullptr);
      result.ok = true;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    result.peakKb = usage.ru_maxrss;
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // The struct is sent as raw bytes; both ends are the same program image, so the layout
    // matches.
    if (write(pipeFds[1], &result, sizeof result) != sizeof result) _exit(2);
    // _exit skips atexit handlers and stdio flushing, so the child neither repeats the parent's
    // buffered output nor runs its static destructors.
    _exit(0);
  }
  close(pipeFds[1]);
  Result result;
  // A short read, such as from a child that died before writing, leaves the result invalid.
  const bool read = ::read(pipeFds[0], &result, sizeof result) == sizeof result;
  close(pipeFds[0]);
  int status = 0;
  // Reaps the child so it does not linger as a zombie.
  waitpid(pid, &status, 0);
  if (!read) return {};
  std::error_code error;
  // The error_code overload keeps a missing file from throwing.
  result.fileBytes = std::filesystem::file_size(file, error);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Contacts and output folder come from the optional arguments, defaulting to 100000 and the
  // system temporary directory.
  const int32_t contacts = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
  struct Target {
    const char* label;
    exporting::ExportType type;
    std::string file;
  };
  const std::vector<Target> targets = {{"workbook (.xls)", exporting::ExportType::Excel, folder + "/bench_jet.xls"},
                                       {"database (.mdb)", exporting::ExportType::Access, folder + "/bench_jet.mdb"}};
  std::printf("%d contacts, 24 default fields\n", contacts);
  bool allOk = true;
  for (const Target& target : targets) {
    // Removing the file first makes each export create a new one; removing it afterwards leaves
    // the folder as it was.
    std::filesystem::remove(target.file);
    const Result result = RunInChild(target.type, target.file, contacts);
    allOk = allOk && result.ok;
    // peakKb is treated as kilobytes. peak/file is peak memory over file size in bytes, so a
    // 204800 KB peak with a 100 MB file gives 2.00.
    std::printf("%-16s %s  %.2f s (cpu %.2f s)  %.1f us/contact  peak %.1f MB  file %.1f MB  peak/file %.2f\n",
                target.label, result.ok ? "ok    " : "FAILED", result.seconds, result.cpuSeconds,
                result.seconds * 1e6 / contacts, result.peakKb / 1024.0,
                result.fileBytes / 1048576.0, result.fileBytes ? result.peakKb * 1024.0 / result.fileBytes : 0.0);
    std::filesystem::remove(target.file);
  }
  // Exits with status 1 if either export failed.
  return allOk ? 0 : 1;
}
