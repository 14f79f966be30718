// Plug-in function tables: loading the plug-in beside the PDD file, looking
// its entry points up by name, and counting the references to each table.
//
// Every table this library builds is recorded with its global-memory
// handle.  Devmodes keep tables by that handle, so a handle whose table was
// freed (by force, by another holder) is stale: it is no longer recorded,
// its block is gone, and it resolves to nothing instead of to freed memory.
#include <mutex>
#include <vector>

#include "devmode_internal.h"
#include "oem_internal.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "settings/drvlib.h"
#include "settings/oem_host.h"

using devmode_internal::AllocLocked;
using devmode_internal::FreeLocked;

namespace {

// Cached answer of OEMHostModule: set ahead by OEMSetHostModule, else worked out on the first call
// and kept. Setting it back to 0 makes the next call work it out again.
HMODULE g_host_module = 0;

// Pairs a table's address with its global handle so either can be looked up from the other. An
// entry owns no reference; it is removed when the table is freed.
struct LiveTable {
  HGLOBAL handle;
  FTAB* table;
};

// The tables of this library.  Guarded, because the spooler may call into
// one process from several threads; the tables themselves belong to their
// holders.
std::mutex& TablesLock() {
  // A function-local static is built on first use, so a call made during another file's static
  // initialisation still finds it ready. The mutex is not recursive: code holding it must not call
  // another function here that takes it.
  static std::mutex m;
  return m;
}
std::vector<LiveTable>& Tables() {
  static std::vector<LiveTable> t;
  return t;
}

// Tries the current export name, then the older one if given, as with OEM_DevCaps and then
// OEMDevCaps. The slot is written even when neither exists, so a null slot means the plug-in lacks
// the entry and callers must test for it.
template <class Fn>
void Look(HMODULE module, Fn& slot, const char* name, const char* older = nullptr) {
  FARPROC p = GetProcAddress(module, name);
  if (!p && older) p = GetProcAddress(module, older);
  slot = reinterpret_cast<Fn>(p);
}

void LookUpEntryPoints(FTAB* t) {
  HMODULE m = t->hModule;
  Look(m, t->pfnAbortDoc, "OEM_AbortDoc");
  Look(m, t->pfnBeginSession, "OEM_BeginSession");
  Look(m, t->pfnDevCaps, "OEM_DevCaps", "OEMDevCaps");
  Look(m, t->pfnDevInstall, "OEM_DevInstall");
  Look(m, t->pfnEndDoc, "OEM_EndDoc");
  Look(m, t->pfnEndSession, "OEM_EndSession");
  Look(m, t->pfnGetCustDataSize, "OEM_GetCustDataSize", "OEMGetCustDataSize");
  Look(m, t->pfnGetCustDataSizeEx, "OEM_GetCustDataSizeEx", "OEMGetCustDataSizeEx");
  Look(m, t->pfnGetPropertyPages, "OEM_GetPropertyPages");
  Look(m, t->pfnDocPropSheets, "DrvDocumentPropertySheets");
  Look(m, t->pfnDevPropSheets, "DrvDevicePropertySheets");
  // An old entry point with a slot of its own, not a fallback for pfnDriverDialog, so a caller can
  // tell which of the two the plug-in exports.
  Look(m, t->pfnOldDriverDialog, "OEMDriverDialog");
  Look(m, t->pfnOldPropSheet, "OEMPropSheet");
  Look(m, t->pfnInitCustData, "OEM_InitCustData");
  Look(m, t->pfnInitCustDataEx, "OEM_InitCustDataEx");
  // The oldest name serves only a plug-in that has neither newer one.
  if (!t->pfnInitCustData && !t->pfnInitCustDataEx) Look(m, t->pfnInitCustData, "OEMInitCustData");
  Look(m, t->pfnPDLCustJobHeader, "OEM_PDLCustJobHeader");
  Look(m, t->pfnPDLCustPageHeader, "OEM_PDLCustPageHeader");
  Look(m, t->pfnPJLCustJobFooter, "OEM_PJLCustJobFooter");
  Look(m, t->pfnPJLCustJobHeader, "OEM_PJLCustJobHeader");
  Look(m, t->pfnOldPCLCustJobHeader, "OEMPCLCustJobHeader");
  Look(m, t->pfnOldPCLCustPageHeader, "OEMPCLCustPageHeader");
  Look(m, t->pfnOldPJLCustJobFooter, "OEMPJLCustJobFooter");
  Look(m, t->pfnOldPJLCustJobHeader, "OEMPJLCustJobHeader");
  Look(m, t->pfnReadCustData, "OEM_ReadCustData", "OEMReadCustData");
  Look(m, t->pfnStartDoc, "OEM_StartDoc");
  Look(m, t->pfnWriteCustData, "OEM_WriteCustData", "OEMWriteCustData");
  Look(m, t->pfnUpdateCustData, "OEM_UpdateCustData", "OEMUpdateCustData");
  Look(m, t->pfnGetWmarkParams, "OEM_GetWmarkParams");
  Look(m, t->pfnGetWmarkParamsEx, "OEM_GetWmarkParamsEx");
  Look(m, t->pfnGetIPPInfo, "OEM_GetIPPInfo");
  Look(m, t->pfnGetDiskFontList, "OEM_GetDiskFontList");
  Look(m, t->pfnDocumentEvent, "OEM_DocumentEvent");
  Look(m, t->pfnBidiGetPrinterData, "OEM_BidiGetPrinterData");
  Look(m, t->pfnDriverDialog, "OEM_DriverDialog");
  Look(m, t->pfnGetConfig, "OEM_GetConfig");
  t->pReserved = nullptr;
  Look(m, t->pfnInitUIData, "OEM_InitUIData");
  // For these four version values the slot is not looked up at all, even if the plug-in exports
  // the entry.
  int version = DRVLIB_GetWindowsVersion();
  if (version != 7 && version != 8 && version != 10 && version != 11) Look(m, t->pfnSetHPVList, "OEM_SetHPVList");
}

}  // namespace

void OEMSetHostModule(HMODULE module) {
  g_host_module = module;
}

HMODULE OEMHostModule() {
  // The library this host is linked into (the program itself in tests).
  if (!g_host_module) g_host_module = OrqModuleFromAddress(reinterpret_cast<const void*>(&OEMHostModule));
  return g_host_module;
}

// Size and version must match exactly, and a table without a loaded module does not count as
// valid.
BOOL FTAB_Valid(const FTAB* table) {
  return table && table->cbSize == kFtabSize && table->dwVersion == kFtabVersion && table->hModule != 0;
}

BOOL FTAB_ThisDevice(const FTAB* table, LPCWSTR printer_name) {
  if (!table || !table->pPrinterName || !printer_name) return FALSE;
  // lstrcmpW compares by locale rules, under which strings of different length can be equal, so
  // the lengths are checked first. Case matters.
  return lstrlenW(table->pPrinterName) == lstrlenW(printer_name) && lstrcmpW(table->pPrinterName, printer_name) == 0;
}

HGLOBAL FTAB_Handle(const FTAB* table) {
  if (!table) return 0;
  std::lock_guard<std::mutex> g(TablesLock());
  for (const LiveTable& t : Tables()) {
    if (t.table == table) return t.handle;
  }
  return 0;
}

// Adds no reference: the pointer is good only while some holder keeps the table. AddRefKept is the
// form that also takes one.
FTAB* FTAB_FromHandle(HGLOBAL handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> g(TablesLock());
  for (const LiveTable& t : Tables()) {
    if (t.handle == handle) return t.table;
  }
  return nullptr;
}

// Counts tables, not references: one table with three holders counts as 1.
DWORD OEMLiveTableCount() {
  std::lock_guard<std::mutex> g(TablesLock());
  return static_cast<DWORD>(Tables().size());
}

LPWSTR AllocAndCopyString(LPCWSTR name) {
  if (!name) return nullptr;
  int len = lstrlenW(name);
  // Room for the terminator is included: 6 characters take 14 bytes. Only the characters are
  // copied, so the ending zero depends on AllocLocked returning zeroed memory.
  auto* copy = static_cast<WCHAR*>(AllocLocked(static_cast<DWORD>(2 * (len + 1))));
  if (copy) std::memcpy(copy, name, static_cast<size_t>(len) * sizeof(WCHAR));
  return copy;
}

BOOL GetOEMDLLName(LPCWSTR printer_name, LPWSTR path, DWORD capacity) {
  if (!printer_name || !path || capacity == 0) return FALSE;
  path[0] = 0;
  HANDLE printer = 0;
  if (!OpenPrinterW(printer_name, &printer, nullptr)) return FALSE;
  WCHAR pdd[MAX_PATH + 1] = {};
  BOOL ok = GetPrinterDriverDataFile(printer, pdd);
  ClosePrinter(printer);
  if (!ok) return FALSE;
  // The result is as long as the data file's path, and the terminator needs one more place: a
  // 12-character path needs a capacity of at least 13. On failure from here on, path is left
  // empty.
  int len = lstrlenW(pdd);
  // The last three characters give way to "DLL": MODEL.PDD gives MODEL.DLL.
  // A path too short to have them names no plug-in.
  if (len < 3 || static_cast<DWORD>(len) >= capacity) return FALSE;
  std::memcpy(path, pdd, static_cast<size_t>(len - 3) * sizeof(WCHAR));
  path[len - 3] = u'D';
  path[len - 2] = u'L';
  path[len - 1] = u'L';
  path[len] = 0;
  return TRUE;
}

FTAB* FillFunctionTableEx(tagDRVDEVMODE* dm, LPCWSTR printer_name, HGLOBAL kept_table) {
  if (!dm && !printer_name) return nullptr;
  oem_internal::CallName name(dm, printer_name);
  if (name.empty()) return nullptr;

  // A kept handle that no longer names a live table of ours is ignored.
  bool other_printer = false;
  if (FTAB* kept = oem_internal::AddRefKept(kept_table, name.text, &other_printer)) return kept;
  // The devmode now names another printer, so the table it kept is freed whatever its count. Other
  // holders' handles to it then resolve to nothing.
  if (other_printer) FreeFunctionTable(FTAB_FromHandle(kept_table), TRUE);

  auto* t = static_cast<FTAB*>(AllocLocked(kFtabSize));
  if (!t) return nullptr;
  t->cbSize = kFtabSize;
  t->dwVersion = kFtabVersion;
  t->pPrinterName = AllocAndCopyString(name.text);
  WCHAR path[oem_internal::kDllPathChars] = {};
  if (t->pPrinterName && GetOEMDLLName(name.text, path, oem_internal::kDllPathChars)) {
    t->hModule = DRVLIB_LoadLibrary(path);
  }
  if (!t->hModule) {
    FreeLocked(t->pPrinterName);
    FreeLocked(t);
    return nullptr;
  }
  LookUpEntryPoints(t);
  t->dwRefCount = 1;
  // The table is recorded only once it is complete, so no other thread can find it half filled.
  // Loading the plug-in and looking up its entries happen before the lock is taken.
  std::lock_guard<std::mutex> g(TablesLock());
  Tables().push_back({GlobalHandle(t), t});
  return t;
}

FTAB* FillFunctionTable(tagDRVDEVMODE* dm, LPCWSTR printer_name) {
  // With no kept handle there is nothing to reuse, so each successful call builds a separate table
  // with a count of 1, even for the same printer.
  return FillFunctionTableEx(dm, printer_name, 0);
}

// Drops one reference and frees the table at zero, or at once when forced. From a count of 2, a
// plain call leaves 1 and the table stays; a forced call frees it although a holder remains.
void FreeFunctionTable(FTAB* table, BOOL force) {
  if (!table) return;
  {
    std::lock_guard<std::mutex> g(TablesLock());
    auto& tables = Tables();
    size_t i = 0;
    while (i < tables.size() && tables[i].table != table) ++i;
    // The search compares addresses only; the table's fields are read only after it is found in
    // the record.
    if (i == tables.size()) return;  // not one of ours, or already freed
    if (table->dwRefCount > 0) table->dwRefCount--;
    if (table->dwRefCount > 0 && !force) return;
    tables.erase(tables.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // The lock is released by now, so the plug-in's unload code does not run under it. The entry is
  // already gone, so no lookup can return the table while it is torn down.
  FreeLibrary(table->hModule);
  FreeLocked(table->pPrinterName);
  FreeLocked(table);
}

// One slot, not a stack: a second push replaces the first. A zero session is not saved and leaves
// the slot as it was.
void PushSession(tagDRVDEVMODE* dm, DWORD session) {
  if (dm && session) dm->hOEMSavedSession = session;
}

void PopSession(tagDRVDEVMODE* dm) {
  if (!dm) return;
  dm->hOEMSession = dm->hOEMSavedSession;
  dm->hOEMSavedSession = 0;
}

namespace oem_internal {

// Finding the table and counting the reference happen under one lock; otherwise another thread
// could free it in between. A table failing FTAB_Valid gives null without setting other_printer,
// so FillFunctionTableEx does not free it.
FTAB* AddRefKept(HGLOBAL handle, LPCWSTR name, bool* other_printer) {
  if (other_printer) *other_printer = false;
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> g(TablesLock());
  for (const LiveTable& t : Tables()) {
    if (t.handle != handle) continue;
    if (!FTAB_Valid(t.table)) return nullptr;
    if (!FTAB_ThisDevice(t.table, name)) {
      if (other_printer) *other_printer = true;
      return nullptr;
    }
    t.table->dwRefCount++;
    return t.table;
  }
  return nullptr;
}

CallName::CallName(const tagDRVDEVMODE* dm, LPCWSTR name) {
  // A given name wins even when it is an empty string; the devmode is then not consulted. Longer
  // names are cut to kNameChars - 1 characters plus the terminator.
  if (name) {
    lstrcpynW(text, name, kNameChars);
  } else if (dm) {
    ENV_GetPrinterName(dm, text, kNameChars);
  }
}

CallTable::CallTable(tagDRVDEVMODE* dm, LPCWSTR name) {
  CallName call_name(dm, name);
  if (call_name.empty()) return;
  // Unlike FillFunctionTableEx, a kept table of another printer is passed over, not freed, and the
  // devmode's handle stays as it is.
  table_ = dm ? AddRefKept(dm->lpOEMFuncs, call_name.text, nullptr) : nullptr;
  if (!table_) table_ = FillFunctionTable(nullptr, call_name.text);
}

CallTable::~CallTable() {
  // A fresh table drops from 1 to 0 and is unloaded here; a kept one returns to its earlier count.
  // Null is ignored.
  FreeFunctionTable(table_, FALSE);
}

// True also when there is no such export, and no session is opened then. With save, a current
// session 5 moves to the saved slot; if the plug-in answers 9, 9 is current and 5 waits for
// EndSession. If it answers 0, 5 is put back and the result is false.
bool BeginSession(const FTAB* table, tagDRVDEVMODE* dm, HMODULE module, LPCWSTR name, DWORD reason, bool save) {
  if (!table->pfnBeginSession) return true;
  if (save) PushSession(dm, dm->hOEMSession);
  dm->hOEMSession = table->pfnBeginSession(dm, module, name, 0, reason);
  if (dm->hOEMSession) return true;
  if (save) PopSession(dm);
  return false;
}

void EndSession(const FTAB* table, tagDRVDEVMODE* dm) {
  if (!table->pfnEndSession) return;
  // The plug-in is called while hOEMSession still holds the session being ended; PopSession then
  // overwrites it, so the order matters.
  table->pfnEndSession(dm);
  PopSession(dm);
}

}  // namespace oem_internal
