// Reading and storing the printer's default devmode, and the printer-data
// value that names the spooler-side library.
//
// A stored devmode is outside input: anyone with the rights to the printer
// (or another driver) can have written it.  It is taken only when its
// header describes the driver's own layout and fits the record it came in.
#include <cstring>

#include "devmode_internal.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"
#include "settings/oem_host.h"
#include "settings/variant.h"

using devmode_internal::AllocLocked;
using devmode_internal::FreeLocked;

namespace {

// hSem: the process's one lock around reading and rebuilding the stored
// defaults.  Created on first use and kept for the life of the library.
struct DefaultsLock {
  CRITICAL_SECTION cs;
  DefaultsLock() { InitializeCriticalSection(&cs); }
};

DefaultsLock& Lock() {
  static DefaultsLock lock;
  return lock;
}

constexpr int kPlugInNameChars = 64;

bool IsVersion2000ToServer2003(int code) {
  return code == 8 || code == 10 || code == 11;
}

// Whether the stored printer information holds a devmode of the driver's
// layout that lies wholly inside the information block.
bool StoredDevmodeFits(const PRINTER_INFO_2W* info, const tagDRVDEVMODE* dm) {
  HGLOBAL block = GlobalHandle(info);
  SIZE_T block_bytes = block ? GlobalSize(block) : 0;
  auto start = reinterpret_cast<uintptr_t>(info);
  auto at = reinterpret_cast<uintptr_t>(dm);
  if (at < start || at - start > block_bytes) return false;
  SIZE_T room = block_bytes - (at - start);
  if (room < offsetof(DEVMODEW, dmFields)) return false;
  if (dm->dmPublic.dmSize != kPublicDevmodeSize) return false;
  DWORD total = ENV_TotalSize(dm);
  if (total < kDevmodeSize || total > room) return false;
  return dm->wDevmodeSize == kDevmodeSize;
}

}  // namespace

CRITICAL_SECTION* ENV_DefaultsLock() {
  return &Lock().cs;
}

void ClearReferences(tagDRVDEVMODE* dm) {
  if (!dm) return;
  dm->pOwner = 0;
  dm->dwCustDataSlot = 0;
  dm->hJobName = 0;
  dm->bEmulationOverride = 0;
  dm->hDeviceInfo = 0;
  dm->hFontSubTable = 0;
  dm->bFontSubsOpen = 0;
  dm->wHostFontCount = 0;
  dm->wDevFontCount = 0;
  dm->lpDevFontNames = 0;
  dm->lpHostFontNames = 0;
  dm->lpFontSubsIndex = 0;
  dm->lpLongName = 0;
  dm->hOEMSession = 0;
  dm->lpOEMFuncs = 0;
  dm->hOEMSavedSession = 0;
  dm->lpSavedDM = 0;
}

ORQ_REPLACEABLE BOOL ENV_RefreshPrinterDefaults(tagDRVDEVMODE* dm, HANDLE printer, LPCWSTR printer_name, void*) {
  if (!dm) return FALSE;
  ClearReferences(dm);
  dm->hPrinter = printer;
  if (!ENV_AttachLongPrinterName(dm, printer_name)) return FALSE;
  RetrieveDeviceInfo(dm, nullptr);
  OEMReadCustData(dm);
  return TRUE;
}

tagDRVDEVMODE* ENV_GetRegDefaults(HANDLE printer, void*) {
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(printer, 2));
  if (!info) return nullptr;
  tagDRVDEVMODE* copy = nullptr;
  auto* stored = reinterpret_cast<const tagDRVDEVMODE*>(info->pDevMode);
  if (stored && StoredDevmodeFits(info, stored)) {
    DWORD total = ENV_TotalSize(stored);
    copy = static_cast<tagDRVDEVMODE*>(AllocLocked(total));
    if (copy) {
      std::memcpy(copy, stored, total);
      if (!ENV_RefreshPrinterDefaults(copy, printer, info->pPrinterName, nullptr)) {
        ENV_FreeDevmode(copy);
        copy = nullptr;
      }
    }
  }
  FreeLocked(info);
  return copy;
}

ORQ_REPLACEABLE tagDRVDEVMODE* ENV_GetPrinterDefaults(HANDLE printer, void*, void*) {
  CRITICAL_SECTION* lock = ENV_DefaultsLock();
  // A second caller does not wait: it gets fresh defaults, not stored.
  if (!TryEnterCriticalSection(lock)) return ENV_MakePrinterDefaults(printer);
  tagDRVDEVMODE* dm = ENV_GetRegDefaults(printer, nullptr);
  if (!dm || dm->dmPublic.dmDriverVersion != kDevmodeDriverVersion) {
    ENV_FreeDevmode(dm);
    dm = ENV_MakePrinterDefaults(printer);
    if (dm) ENV_SetPrinterDefaults(printer, dm);
  }
  LeaveCriticalSection(lock);
  return dm;
}

BOOL StoreDefaultDevmode(tagDRVDEVMODE* dm, HANDLE printer) {
  if (!dm) return FALSE;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(printer, 2));
  if (!info) return FALSE;
  info->pDevMode = &dm->dmPublic;
  // Only the devmode changes: the driver read with the record may have
  // been replaced since.
  info->pDriverName = nullptr;
  BOOL ok = SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), 0);
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  FreeLocked(info);
  if (!ok) SetLastError(error);  // the spooler's reason, not the unlock's
  return ok;
}

BOOL ENV_SetRegDefaults(HANDLE printer, tagDRVDEVMODE* dm) {
  BOOL stored = StoreDefaultDevmode(dm, printer);
  const DWORD store_error = stored ? ERROR_SUCCESS : GetLastError();
  OEMWriteCustData(dm);
  BOOL named = Reg_CreateUMPDKey(printer, dm, TRUE);
  // The defaults are stored only when the spooler took them; the library
  // name written afterwards does not make up for a failed store, and the
  // caller learns why the store failed.
  if (!stored) SetLastError(store_error);
  return stored && named;
}

BOOL ENV_SetPrinterDefaults(HANDLE printer, tagDRVDEVMODE* dm) {
  return ENV_SetRegDefaults(printer, dm);
}

BOOL DrvSetEnvironment(tagDRVDEVMODE* dm) {
  return dm ? ENV_SetPrinterDefaults(dm->hPrinter, dm) : FALSE;
}

BOOL Reg_CreateUMPDKey(HANDLE printer, tagDRVDEVMODE* dm, BOOL force) {
  if (IsVersion2000ToServer2003(DRVLIB_GetWindowsVersion())) {
    auto* driver = reinterpret_cast<DRIVER_INFO_2W*>(DRVLIB_GetPrinterDriver(printer, 2));
    if (driver) {
      DWORD version = driver->cVersion;
      FreeLocked(driver);
      if (version > 2) {
        BOOL r = StoreUMPDNameAtKey(printer, dm, nullptr, kUMPDStubName, force);
        // A PostScript devmode needs the driver's own spooler-side library.
        if (r && dm && (dm->wEmulation & kEmulationPostScript)) {
          r = StoreUMPDNameAtKey(printer, dm, nullptr, nullptr, force);
        }
        return r;
      }
    }
  }
  return StoreUMPDNameAtKey(printer, dm, nullptr, nullptr, force);
}

BOOL StoreUMPDNameAtKey(HANDLE printer, tagDRVDEVMODE* dm, LPCWSTR value_name, LPCWSTR dll_name, BOOL force) {
  if (!value_name || !value_name[0]) value_name = kUMPDValueName;
  WCHAR plug_in[kPlugInNameChars + 1] = {};
  if (!dll_name || !dll_name[0]) {
    if (!dm || GetPlugInName(dm, plug_in) <= 0) return FALSE;
    // The spooler loads the library this value names: a PDD text with a
    // path in it is refused, the name must be a bare file name.
    for (const WCHAR* p = plug_in; *p; ++p) {
      if (*p == u'\\' || *p == u'/' || *p == u':') return FALSE;
    }
    dll_name = plug_in;
  }
  int len = lstrlenW(dll_name);
  if (len == 0) return FALSE;

  if (!force) {
    DWORD type = 0;
    DWORD size = 0;
    auto* stored = reinterpret_cast<WCHAR*>(DRVLIB_GetPrinterData(printer, value_name, &type, &size));
    bool same = false;
    if (stored) {
      // The stored text need not be terminated: compare within its size.
      int chars = static_cast<int>(size / sizeof(WCHAR));
      int n = 0;
      while (n < chars && stored[n]) ++n;
      same = n == len && OrqStrNICmpW(stored, dll_name, len) == 0;
      FreeLocked(stored);
    }
    if (same) return TRUE;
  }
  DWORD bytes = static_cast<DWORD>((len + 1) * sizeof(WCHAR));
  DWORD err = DRVLIB_SetPrinterData(printer, value_name, REG_SZ, reinterpret_cast<const BYTE*>(dll_name), bytes);
  return err == ERROR_SUCCESS || err == ERROR_ACCESS_DENIED;
}
