/*
 * Loads the MAPI shared library at run time and forwards each MAPI entry point to it. A
 * MapiBinding tries candidate paths in order, keeps the first handle dlopen gives, resolves each
 * export by name on first use and caches the address. A process-wide binding is created on first
 * use and can be swapped out. Each wrapper clears its out-parameter and returns E_FAIL or null
 * when the library or export is missing. Start-up checks compare the library file's ELF class with
 * the program's word size and report a mismatch through a replaceable handler that by default
 * prints the text and exits.
 */
#include "mapi/ExtendedMapi.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "platform/Charset.h"
#include "platform/ProgramInfo.h"

namespace mapi {

const char16_t* const kStartupCaption = u"Compatible Warning!";
const char16_t* const kMapiNotFoundText = u"This application requires Extended MAPI or Microsoft Office Outlook";
const char16_t* const PlatformNames[2] = {u"x86 (32-bit)", u"x64 (64-bit)"};

namespace {

constexpr const char* kLibraryName = "libtarnwick-mapi.so";

constexpr const char* kExportNames[] = {
    "MAPIInitialize", "MAPILogonEx",  "MAPIAllocateBuffer", "MAPIAllocateMore", "MAPIFreeBuffer",
    "MAPIAdminProfiles", "MAPIUninitialize", "HrQueryAllRows", "FreeProws", "MAPIOpenFormMgr",
    "HrGetOneProp", "PpropFindProp", "MAPIGetLogonError"};
// Export names are indexed by EntryPoint, so the list must hold exactly one name per enumerator,
// in enumerator order.
static_assert(std::size(kExportNames) == static_cast<size_t>(EntryPoint::Count));

// The caption is ignored; the text goes to stderr as UTF-8 and the process ends with status 0.
void DefaultStartupFailure(const std::u16string&, const std::u16string& text) {
  std::fprintf(stderr, "%s\n", platform::Utf16ToUtf8(text).c_str());
  std::fflush(stderr);
  std::exit(0);
}

StartupFailureHandler& Handler() {
  static StartupFailureHandler handler = DefaultStartupFailure;
  return handler;
}

void ReportStartupFailure(const std::u16string& text) {
  // Copied, so that a handler replacing itself stays alive while it runs.
  StartupFailureHandler handler = Handler();
  handler(kStartupCaption, text);
}

std::unique_ptr<MapiBinding>& Binding() {
  static std::unique_ptr<MapiBinding> binding;
  return binding;
}

bool FileExists(const std::string& path) {
  // Only a regular file counts; a directory or a missing path gives false.
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The bound function of an entry point, or null.
template <typename Fn>
Fn Bound(EntryPoint entry) {
  // A null address becomes a null function pointer, which every wrapper tests before calling.
  return reinterpret_cast<Fn>(CurrentMapiBinding().Address(entry));
}

}  // namespace

const char* ExportName(EntryPoint entry) { return kExportNames[static_cast<int>(entry)]; }

std::vector<std::string> MapiLibraryCandidates(const char* environmentPath,
                                               const std::string& programDirectory) {
  std::vector<std::string> candidates;
  // An environment path that is set and non-empty is tried first.
  if (environmentPath && *environmentPath) candidates.emplace_back(environmentPath);
  // With program directory /p/bin the next two candidates are /p/bin/<library> and
  // /p/bin/../lib/<library>. The bare name comes last and is left to the dynamic loader's search.
  if (!programDirectory.empty()) {
    candidates.push_back(programDirectory + "/" + kLibraryName);
    candidates.push_back(programDirectory + "/../lib/" + kLibraryName);
  }
  candidates.emplace_back(kLibraryName);
  return candidates;
}

// ---------------------------------------------------------------- MapiBinding

MapiBinding::MapiBinding(std::vector<std::string> candidates) : FCandidates(std::move(candidates)) {}

MapiBinding::~MapiBinding() {
  if (FHandle) dlclose(FHandle);
}

bool MapiBinding::Load() {
  // Once a handle is held this returns at once; without one, each call walks the candidates again
  // and reports the failure again.
  if (FLoadAttempted && FHandle) return true;
  for (const std::string& candidate : FCandidates) {
    // A name with a slash is opened as a path; a plain name goes through the search.
    if (candidate.find('/') != std::string::npos && !FileExists(candidate)) continue;
    // RTLD_NOW resolves every symbol now, so a library with unmet dependencies fails here and not
    // at a later call. RTLD_LOCAL keeps its symbols out of the global namespace.
    FHandle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (FHandle) {
      FLibraryPath = candidate;
      break;
    }
  }
  FLoadAttempted = true;
  // The default handler exits; a replacement handler that returns lets this return false.
  if (!FHandle) ReportStartupFailure(kMapiNotFoundText);
  return FHandle != nullptr;
}

void* MapiBinding::Address(EntryPoint entry) {
  if (!Load()) return nullptr;
  // The cache slot is a reference, so a found address is stored in it; a missing export stays null
  // and is looked up again on the next call.
  void*& cached = FAddresses[static_cast<int>(entry)];
  if (!cached) cached = dlsym(FHandle, ExportName(entry));
  return cached;
}

MapiBinding& CurrentMapiBinding() {
  std::unique_ptr<MapiBinding>& binding = Binding();
  // Created on first use from the environment variable and the program directory; later calls
  // reuse it until SwapMapiBinding replaces it.
  if (!binding)
    binding = std::make_unique<MapiBinding>(
        MapiLibraryCandidates(std::getenv("TARNWICK_MAPI_LIBRARY"), platform::ProgramDirectory()));
  return *binding;
}

std::unique_ptr<MapiBinding> SwapMapiBinding(std::unique_ptr<MapiBinding> binding) {
  std::swap(Binding(), binding);
  return binding;
}

StartupFailureHandler SetStartupFailureHandler(StartupFailureHandler handler) {
  // A null handler restores the default, so Handler() never holds an empty handler.
  if (!handler) handler = DefaultStartupFailure;
  std::swap(Handler(), handler);
  return handler;
}

void LoadMapiLibrary() { CurrentMapiBinding().Load(); }

// ---------------------------------------------------------------- entry points

HRESULT MAPIInitialize(void* mapiInit) {
  // Each wrapper resolves through the current binding on every call, so a swapped binding takes
  // effect at once.
  auto fn = Bound<PFN_MAPIInitialize>(EntryPoint::MAPIInitialize);
  return fn ? fn(mapiInit) : E_FAIL;
}

void MAPIUninitialize() {
  if (auto fn = Bound<PFN_MAPIUninitialize>(EntryPoint::MAPIUninitialize)) fn();
}

HRESULT MAPILogonEx(ULONG_PTR uiParam, void* profileName, void* password, ULONG flags,
                    IMAPISession** session) {
  // Out-parameters are cleared before the call, so callers see null when the entry point is
  // unbound.
  if (session) *session = nullptr;
  auto fn = Bound<PFN_MAPILogonEx>(EntryPoint::MAPILogonEx);
  return fn ? fn(uiParam, profileName, password, flags, session) : E_FAIL;
}

SCODE MAPIAllocateBuffer(ULONG cb, void** buffer) {
  if (buffer) *buffer = nullptr;
  auto fn = Bound<PFN_MAPIAllocateBuffer>(EntryPoint::MAPIAllocateBuffer);
  return fn ? fn(cb, buffer) : E_FAIL;
}

SCODE MAPIAllocateMore(ULONG cb, void* parent, void** buffer) {
  if (buffer) *buffer = nullptr;
  auto fn = Bound<PFN_MAPIAllocateMore>(EntryPoint::MAPIAllocateMore);
  return fn ? fn(cb, parent, buffer) : E_FAIL;
}

ULONG MAPIFreeBuffer(void* buffer) {
  auto fn = Bound<PFN_MAPIFreeBuffer>(EntryPoint::MAPIFreeBuffer);
  // The function returns ULONG, so the failure code is cast to fit.
  return fn ? fn(buffer) : static_cast<ULONG>(E_FAIL);
}

HRESULT MAPIAdminProfiles(ULONG flags, IProfAdmin** profAdmin) {
  if (profAdmin) *profAdmin = nullptr;
  auto fn = Bound<PFN_MAPIAdminProfiles>(EntryPoint::MAPIAdminProfiles);
  return fn ? fn(flags, profAdmin) : E_FAIL;
}

HRESULT HrQueryAllRows(IMAPITable* table, LPSPropTagArray columns, LPSRestriction restriction,
                       LPSSortOrderSet sortOrder, LONG maxRows, LPSRowSet* rows) {
  if (rows) *rows = nullptr;
  auto fn = Bound<PFN_HrQueryAllRows>(EntryPoint::HrQueryAllRows);
  return fn ? fn(table, columns, restriction, sortOrder, maxRows, rows) : E_FAIL;
}

void FreeProws(LPSRowSet rows) {
  if (auto fn = Bound<PFN_FreeProws>(EntryPoint::FreeProws)) fn(rows);
}

HRESULT MAPIOpenFormMgr(IMAPISession* session, void** formMgr) {
  if (formMgr) *formMgr = nullptr;
  auto fn = Bound<PFN_MAPIOpenFormMgr>(EntryPoint::MAPIOpenFormMgr);
  return fn ? fn(session, formMgr) : E_FAIL;
}

HRESULT HrGetOneProp(IMAPIProp* object, ULONG tag, LPSPropValue* value) {
  if (value) *value = nullptr;
  auto fn = Bound<PFN_HrGetOneProp>(EntryPoint::HrGetOneProp);
  return fn ? fn(object, tag, value) : E_FAIL;
}

LPSPropValue PpropFindProp(LPSPropValue values, ULONG count, ULONG tag) {
  auto fn = Bound<PFN_PpropFindProp>(EntryPoint::PpropFindProp);
  // Without the export no property is found, which callers see as null.
  return fn ? fn(values, count, tag) : nullptr;
}

HRESULT MAPIGetLogonError(ULONG flags, LPMAPIERROR* error) {
  if (error) *error = nullptr;
  auto fn = Bound<PFN_MAPIGetLogonError>(EntryPoint::MAPIGetLogonError);
  return fn ? fn(flags, error) : E_FAIL;
}

// ---------------------------------------------------------------- start-up checks

int ElfWordSize(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char ident[5] = {};
  // A missing file or fewer than five readable bytes give 0.
  if (!file.read(ident, sizeof ident)) return 0;
  if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') return 0;
  // Any class byte other than 1 or 2 gives 0, meaning unknown.
  switch (ident[4]) {  // EI_CLASS
    case 1: return 32;
    case 2: return 64;
    default: return 0;
  }
}

std::string FindMapiLibraryFile(const MapiBinding& binding) {
  // A loaded library reports the path it was opened from. Otherwise the first existing candidate
  // containing a slash is used, since a bare name has no file to inspect without loading it.
  if (binding.IsLoaded()) return binding.LibraryPath();
  for (const std::string& candidate : binding.Candidates())
    if (candidate.find('/') != std::string::npos && FileExists(candidate)) return candidate;
  return {};
}

bool IsOutlook64Bit() {
  std::string path = FindMapiLibraryFile(CurrentMapiBinding());
  if (path.empty()) return false;
  int bits = ElfWordSize(path);
  // True only when the word size is known and differs from the program's: a 32-bit library under a
  // 64-bit program gives true, as does the reverse; an unknown size gives false.
  return bits != 0 && bits != ProgramWordSize();
}

std::u16string BitnessMessage(int programBits, int runtimeBits) {
  return std::u16string(
             u"The version of this application is not compatible with the version of Microsoft "
             u"Office Outlook (or MAPI) you're running.\r\nCheck your Microsoft Office Outlook "
             u"version information to see whether you need an x86 (32-bit) or x64 (64-bit) "
             u"version of the program.\r\n\r\nThe version of this application is ") +
         PlatformNames[programBits == 64] +
         u"\r\nThe version of Microsoft Office Outlook (or MAPI) is " + PlatformNames[runtimeBits == 64];
}

void CheckOutlookBitness() {
  if (!IsOutlook64Bit()) return;
  // The file is read a second time to get its word size for the message.
  int runtimeBits = ElfWordSize(FindMapiLibraryFile(CurrentMapiBinding()));
  ReportStartupFailure(BitnessMessage(ProgramWordSize(), runtimeBits));
}

std::u16string GetModuleFileVersion() {
  try {
    return platform::FileVersionText();
  } catch (...) {
    // Any exception from the version lookup gives the text Unknown instead of propagating.
    return u"Unknown";
  }
}

}  // namespace mapi
