// The MAPI runtime over a generated store of 100,000 contacts: loading,
// sorting, restricting and reading one row at a time, as the programs do.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "pst/ContactGenerator.h"
#include "pst/FixtureJson.h"
#include "Exports.h"
#include "mapi/MapiDefs.h"

namespace {

using namespace mapi;

// Must equal the count the Fixture passes to the generator, because reports use it as the row
// count.
constexpr size_t kContacts = 100000;
constexpr ULONG kFileAs = 0x8000001F;  // the first named property the generated file uses

// Divides ru_maxrss by 1024, treating it as kilobytes, to give the process's peak so far in
// megabytes.
double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// A unique_ptr deleter that calls Release instead of delete, so Owned drops one interface
// reference at scope end.
template <class T>
struct Released {
  void operator()(T* object) const { object->Release(); }
};
template <class T>
using Owned = std::unique_ptr<T, Released<T>>;

// Laid out as a count followed by up to eight tags, and cast to LPSPropTagArray where a tag array
// is needed.
struct TagArray {
  ULONG count;
  ULONG tags[8];
};

// The generated store, its profile and an open folder, made once for all benchmarks.
class Fixture {
 public:
  // Built on first use, so the first benchmark to call Get pays for generating and loading the
  // store. It is destroyed at program exit.
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }
  IMAPISession* Session() { return session_.get(); }
  IMAPIFolder* Folder() { return folder_.get(); }
  double LoadSeconds() const { return loadSeconds_; }
  double PeakAfterLoad() const { return peakAfterLoad_; }

  // Each call opens a new session on the "Bench" profile; any failure aborts the run.
  Owned<IMAPISession> Logon() {
    IMAPISession* session = nullptr;
    char16_t profile[] = u"Bench";
    if (MAPILogonEx(0, profile, nullptr, MAPI_UNICODE, &session) != S_OK) std::abort();
    return Owned<IMAPISession>(session);
  }
  Owned<IMAPIFolder> OpenFolder(IMAPISession* session) {
    // The store entry ID is four zero bytes followed by the record key, and the folder ID appends
    // 01 00 00 00. The lengths 20 and 24 passed below hold when the key is 16 bytes.
    std::string storeId = std::string(4, '\0') + key_;
    IMsgStore* store = nullptr;
    if (session->OpenMsgStore(0, 20, reinterpret_cast<LPENTRYID>(storeId.data()), nullptr, MAPI_BEST_ACCESS, &store) !=
        S_OK)
      std::abort();
    // Owns the store so it is released when this function returns; only the folder is handed back.
    Owned<IMsgStore> storeOwner(store);
    std::string folderId = storeId + std::string("\x01\0\0\0", 4);
    ULONG type = 0;
    IUnknown* folder = nullptr;
    if (store->OpenEntry(24, reinterpret_cast<LPENTRYID>(folderId.data()), &IID_IMAPIFolder, MAPI_BEST_ACCESS, &type,
                         &folder) != S_OK)
      std::abort();
    return Owned<IMAPIFolder>(static_cast<IMAPIFolder*>(folder));
  }

  // Releases folder and session before MAPIUninitialize, then deletes the temporary directory.
  ~Fixture() {
    folder_.reset();
    session_.reset();
    MAPIUninitialize();
    std::filesystem::remove_all(dir_);
  }

 private:
  Fixture() {
    // mkdtemp replaces XXXXXX in place, so the pattern must be a writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    pstwriter::GeneratorOptions options;
    options.count = kContacts;
    const pstwriter::ContactGenerator generator(options);
    const auto recordKey = generator.StoreRecordKey();
    // The key is kept so OpenFolder can build entry IDs from it on every later call.
    key_.assign(reinterpret_cast<const char*>(recordKey.data()), recordKey.size());
    pstwriter::WriteGeneratedJson(generator, dir_ + "/contacts.json");
    std::ofstream(dir_ + "/profiles.ini") << "[Bench]\nDefault = 1\nStore1 = contacts.json\n";
    // Set before MAPIInitialize and the logon that follows.
    setenv("TARNWICK_MAPI_PROFILES", (dir_ + "/profiles.ini").c_str(), 1);
    MAPIInitialize(nullptr);
    // The timer covers logon and folder opening only, not generating the file.
    const auto start = std::chrono::steady_clock::now();
    session_ = Logon();
    folder_ = OpenFolder(session_.get());
    loadSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakAfterLoad_ = PeakMegabytes();
  }

  std::string dir_;
  std::string key_;
  Owned<IMAPISession> session_;
  Owned<IMAPIFolder> folder_;
  double loadSeconds_ = 0;
  double peakAfterLoad_ = 0;
};

// Returns a contents table with one column, the entry ID by default; the caller owns it.
Owned<IMAPITable> ContentsTable(ULONG column = PR_ENTRYID) {
  IMAPITable* table = nullptr;
  if (Fixture::Get().Folder()->GetContentsTable(MAPI_UNICODE, &table) != S_OK) std::abort();
  TagArray columns{1, {column}};
  table->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), TBL_BATCH);
  return Owned<IMAPITable>(table);
}

void SortByDisplayName(IMAPITable* table) {
  // One ascending sort key on the Unicode display name, with no categories.
  SSortOrderSet order{1, 0, 0, {{PR_DISPLAY_NAME_W, TABLE_SORT_ASCEND}}};
  table->SortTable(&order, TBL_BATCH);
}

ULONG RowCount(IMAPITable* table) {
  ULONG count = 0;
  table->GetRowCount(0, &count);
  return count;
}

// rows is per iteration. ns_per_row multiplies it by the iteration count and marks it as an
// inverted rate, so the library reports elapsed time divided by total rows.
void Report(benchmark::State& state, double rows) {
  state.counters["rows"] = rows;
  state.counters["ns_per_row"] =
      benchmark::Counter(rows * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
  state.counters["peak_MB"] = PeakMegabytes();
}

// Reading the file into a session's store: once per session.
void BM_LoadStore(benchmark::State& state) {
  Fixture& fixture = Fixture::Get();
  // Each iteration opens a new session and folder, measuring a repeated load rather than the first
  // load reported below.
  for (auto _ : state) {
    auto session = fixture.Logon();
    auto folder = fixture.OpenFolder(session.get());
    benchmark::DoNotOptimize(folder.get());
  }
  Report(state, kContacts);
  state.counters["first_load_s"] = fixture.LoadSeconds();
  state.counters["peak_MB_after_first_load"] = fixture.PeakAfterLoad();
}
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortByDisplayName(benchmark::State& state) {
  for (auto _ : state) {
    auto table = ContentsTable();
    SortByDisplayName(table.get());
    benchmark::DoNotOptimize(RowCount(table.get()));
  }
  Report(state, kContacts);
}
BENCHMARK(BM_SortByDisplayName)->Unit(benchmark::kMillisecond);

void BM_RestrictSubstringOfName(benchmark::State& state) {
  char16_t text[] = u"son";
  SPropValue value{};
  value.ulPropTag = PR_DISPLAY_NAME_W;
  value.Value.lpszW = text;
  SRestriction restriction{};
  restriction.rt = RES_CONTENT;
  // Case-insensitive substring match of "son" in the display name. matches keeps the row count of
  // the last iteration.
  restriction.res.resContent = {FL_SUBSTRING | FL_IGNORECASE, PR_DISPLAY_NAME_W, &value};
  ULONG matches = 0;
  for (auto _ : state) {
    auto table = ContentsTable();
    table->Restrict(&restriction, TBL_BATCH);
    matches = RowCount(table.get());
  }
  Report(state, kContacts);
  state.counters["matches"] = matches;
}
BENCHMARK(BM_RestrictSubstringOfName)->Unit(benchmark::kMillisecond);

// The row reader's loop: QueryRows(1) of the entry ID, table sorted by name.
void BM_QueryRowsOneAtATime(benchmark::State& state) {
  auto table = ContentsTable();
  SortByDisplayName(table.get());
  RowCount(table.get());  // sorted before the timing starts
  size_t rows = 0;
  for (auto _ : state) {
    // Rewinds to the first row each iteration. rows counts only the final pass, so Report gets one
    // pass's count.
    table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr);
    rows = 0;
    for (;;) {
      LPSRowSet set = nullptr;
      // The loop ends when QueryRows returns an empty set; any error aborts.
      if (table->QueryRows(1, 0, &set) != S_OK) std::abort();
      const ULONG count = set->cRows;
      FreeProws(set);
      if (count == 0) break;
      ++rows;
    }
  }
  Report(state, static_cast<double>(rows));
}
BENCHMARK(BM_QueryRowsOneAtATime)->Unit(benchmark::kMillisecond);

// A whole export's MAPI work per contact: next row, open the contact, GetProps of ten columns.
void BM_ReadContacts(benchmark::State& state) {
  IMAPIFolder* folder = Fixture::Get().Folder();
  auto table = ContentsTable();
  // The count of eight must not exceed TagArray's capacity of eight tags.
  TagArray tags{8,
                {PR_DISPLAY_NAME_W, 0x3A06001F, 0x3A11001F, kFileAs, 0x3A16001F, PR_BODY_W, 0x3A420040,
                 PR_LAST_MODIFICATION_TIME}};
  size_t rows = 0;
  for (auto _ : state) {
    table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr);
    rows = 0;
    for (;;) {
      LPSRowSet set = nullptr;
      if (table->QueryRows(1, 0, &set) != S_OK) std::abort();
      if (set->cRows == 0) {
        FreeProws(set);
        break;
      }
      // The table's only column is PR_ENTRYID, so the row's first property holds the binary entry
      // ID.
      const SBinary& entryId = set->aRow[0].lpProps[0].Value.bin;
      ULONG type = 0;
      IUnknown* contact = nullptr;
      folder->OpenEntry(entryId.cb, entryId.lpb, &IID_IMAPIProp, MAPI_BEST_ACCESS, &type, &contact);
      // The row set is freed only after OpenEntry has used the entry ID bytes that point into it.
      FreeProws(set);
      ULONG count = 0;
      LPSPropValue values = nullptr;
      static_cast<IMAPIProp*>(contact)->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &count,
                                                 &values);
      // GetProps allocates the values for the caller, who frees them with MAPIFreeBuffer.
      MAPIFreeBuffer(values);
      contact->Release();
      ++rows;
    }
  }
  Report(state, static_cast<double>(rows));
}
BENCHMARK(BM_ReadContacts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
