// Run-time binding of the MAPI runtime (libtarnwick-mapi.so) and the start-up
// checks that belong to it.
//
// The runtime is found in this order: the full path in TARNWICK_MAPI_LIBRARY,
// then the program's own directory and ../lib beside it, then the plain name
// "libtarnwick-mapi.so" through the normal library search.  The first call of
// any entry point below loads it; each export is looked up on its first use
// and cached, and a lookup that fails is tried again at the next call.
//
// When no runtime can be loaded, the startup-failure handler is called with
// the caption "Compatible Warning!" and the text "This application requires
// Extended MAPI or Microsoft Office Outlook".  The default handler (the
// console's) prints the text to standard error and ends the process with exit
// code 0; the wizard installs one that shows a message box and exits.  Should
// a handler return, the entry point answers as for a missing export.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapi/MapiDefs.h"

namespace mapi {

// ---------------------------------------------------------------- entry points
// The runtime's functions under their own names.  A missing export gives:
// E_FAIL (with every out-parameter cleared first), nothing for MAPIUninitialize
// and FreeProws, null for PpropFindProp.
HRESULT MAPIInitialize(void* mapiInit);
void MAPIUninitialize();
HRESULT MAPILogonEx(ULONG_PTR uiParam, void* profileName, void* password, ULONG flags,
                    IMAPISession** session);
SCODE MAPIAllocateBuffer(ULONG cb, void** buffer);
SCODE MAPIAllocateMore(ULONG cb, void* parent, void** buffer);
ULONG MAPIFreeBuffer(void* buffer);
HRESULT MAPIAdminProfiles(ULONG flags, IProfAdmin** profAdmin);
HRESULT HrQueryAllRows(IMAPITable* table, LPSPropTagArray columns, LPSRestriction restriction,
                       LPSSortOrderSet sortOrder, LONG maxRows, LPSRowSet* rows);
void FreeProws(LPSRowSet rows);
HRESULT MAPIOpenFormMgr(IMAPISession* session, void** formMgr);
HRESULT HrGetOneProp(IMAPIProp* object, ULONG tag, LPSPropValue* value);
LPSPropValue PpropFindProp(LPSPropValue values, ULONG count, ULONG tag);
// This platform's extension: the last-error record of the latest failed
// MAPILogonEx or MAPIAdminProfiles (free it with MAPIFreeBuffer).
HRESULT MAPIGetLogonError(ULONG flags, LPMAPIERROR* error);

// Makes sure the runtime is loaded; the entry points call it themselves.
void LoadMapiLibrary();

// ---------------------------------------------------------------- handlers
// Shows a start-up failure to the user and, normally, ends the process.
using StartupFailureHandler =
    std::function<void(const std::u16string& caption, const std::u16string& text)>;

// Installs the handler for "runtime not found" and "runtime of the other word
// size"; an empty function restores the default.  Returns the previous one.
StartupFailureHandler SetStartupFailureHandler(StartupFailureHandler handler);

extern const char16_t* const kStartupCaption;     // "Compatible Warning!"
extern const char16_t* const kMapiNotFoundText;  // "This application requires ..."

// ---------------------------------------------------------------- binding state
enum class EntryPoint {
  MAPIInitialize,
  MAPILogonEx,
  MAPIAllocateBuffer,
  MAPIAllocateMore,
  MAPIFreeBuffer,
  MAPIAdminProfiles,
  MAPIUninitialize,
  HrQueryAllRows,
  FreeProws,
  MAPIOpenFormMgr,
  HrGetOneProp,
  PpropFindProp,
  MAPIGetLogonError,
  Count
};

// Export name looked up for an entry point.
const char* ExportName(EntryPoint entry);

// The places searched for the runtime, in order, given the value of
// TARNWICK_MAPI_LIBRARY (null or empty: not set) and the program's directory.
std::vector<std::string> MapiLibraryCandidates(const char* environmentPath,
                                               const std::string& programDirectory);

// One binding of a runtime: the library handle and the cached addresses.  The
// process has one (CurrentMapiBinding); tests may swap in another.
class MapiBinding {
 public:
  explicit MapiBinding(std::vector<std::string> candidates);
  ~MapiBinding();  // unloads the library
  MapiBinding(const MapiBinding&) = delete;
  MapiBinding& operator=(const MapiBinding&) = delete;

  // Loads the first candidate that loads (once; again after a failed attempt).
  // Calls the startup-failure handler when none does.  True when loaded.
  bool Load();
  // The address of an export: cached, else looked up (cached on success).
  // Null when the runtime or the export is missing.
  void* Address(EntryPoint entry);

  bool IsLoaded() const { return FHandle != nullptr; }
  bool LoadAttempted() const { return FLoadAttempted; }
  // The candidate that was loaded; empty before.
  const std::string& LibraryPath() const { return FLibraryPath; }
  const std::vector<std::string>& Candidates() const { return FCandidates; }

 private:
  std::vector<std::string> FCandidates;
  std::string FLibraryPath;
  void* FHandle = nullptr;
  bool FLoadAttempted = false;
  void* FAddresses[static_cast<int>(EntryPoint::Count)] = {};
};

// The process's binding, made from the environment on first use.
MapiBinding& CurrentMapiBinding();
// Replaces the process's binding (tests); returns the previous one.
std::unique_ptr<MapiBinding> SwapMapiBinding(std::unique_ptr<MapiBinding> binding);

// ---------------------------------------------------------------- start-up checks
// "x86 (32-bit)" and "x64 (64-bit)", indexed by "is 64-bit".
extern const char16_t* const PlatformNames[2];

// Word size (32 or 64) of an ELF file; 0 when the file is missing or no ELF.
int ElfWordSize(const std::string& path);
// Word size of this program.
constexpr int ProgramWordSize() { return static_cast<int>(sizeof(void*) * 8); }

// The first candidate of the binding that names an existing file; empty when
// only the library search is left.
std::string FindMapiLibraryFile(const MapiBinding& binding);

// True when the runtime that would be loaded is an ELF file of another word
// size than this program (so that it could never load).
bool IsOutlook64Bit();

// The message for a runtime of another word size.
std::u16string BitnessMessage(int programBits, int runtimeBits);

// Run once at start-up, before anything else: on a mismatch, the message goes
// to the startup-failure handler (which ends the process).
void CheckOutlookBitness();

// The file version text of the program ("1.0.0.0"); "Unknown" on a failure.
std::u16string GetModuleFileVersion();

}  // namespace mapi
