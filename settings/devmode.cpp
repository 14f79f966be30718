// Sizes of the driver devmode, its attached long printer name, and the
// halftone pattern-size choice of a new devmode.
#include "settings/devmode.h"

#include "devmode_internal.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "settings/drvlib.h"
#include "platform/text.h"

using devmode_internal::AllocLocked;
using devmode_internal::FieldLength;
using devmode_internal::FreeLocked;

DWORD ENV_DevmodeSize() {
  return kDevmodeSize;
}

DWORD ENV_CustDataOffset() {
  return kDevmodeSize;
}

BOOL ENV_AttachLongPrinterName(tagDRVDEVMODE* dm, LPCWSTR name) {
  if (!dm) return FALSE;
  dm->lpLongName = 0;
  if (!name) return TRUE;
  int len = lstrlenW(name);
  if (len < kDeviceNameChars) return TRUE;
  auto* copy = static_cast<WCHAR*>(AllocLocked(static_cast<DWORD>(2 * (len + 1))));
  if (!copy) return FALSE;
  std::memcpy(copy, name, static_cast<size_t>(len) * sizeof(WCHAR));
  // The block stays locked while attached; the devmode keeps its handle.
  dm->lpLongName = GlobalHandle(copy);
  return TRUE;
}

BOOL ENV_FreeLongPrinterName(tagDRVDEVMODE* dm) {
  if (!dm) return FALSE;
  if (dm->lpLongName) {
    // Only a live global block is freed; a stale id (a copied or stored
    // devmode) fails to resolve and is just dropped.
    void* p = GlobalLock(dm->lpLongName);
    if (p) {
      GlobalUnlock(dm->lpLongName);
      FreeLocked(p);
    }
  }
  dm->lpLongName = 0;
  return TRUE;
}

int ENV_GetPrinterName(const tagDRVDEVMODE* dm, LPWSTR out, int capacity) {
  if (!dm || !out || capacity <= 0) return 0;
  out[0] = 0;
  if (dm->lpLongName) {
    HGLOBAL h = dm->lpLongName;
    auto* name = static_cast<const WCHAR*>(GlobalLock(h));
    if (name) {
      // The block is ours and terminated, but bound the scan by its size.
      SIZE_T max_chars = GlobalSize(h) / sizeof(WCHAR);
      int len = 0;
      while (static_cast<SIZE_T>(len) < max_chars && name[len]) ++len;
      bool fits = static_cast<SIZE_T>(len) < max_chars && len < capacity;
      if (fits) {
        std::memcpy(out, name, static_cast<size_t>(len) * sizeof(WCHAR));
        out[len] = 0;
      }
      GlobalUnlock(h);
      if (fits) return len;
      return 0;
    }
  }
  int len = FieldLength(dm->dmPublic.dmDeviceName, kDeviceNameChars);
  // A name that fills the field may have been cut to it (a devmode whose
  // long name was dropped): the printer's own handle knows the whole one,
  // when it begins with the field's text.
  if (len >= kDeviceNameChars - 1 && dm->hPrinter) {
    if (auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(dm->hPrinter, 2))) {
      int whole = info->pPrinterName ? lstrlenW(info->pPrinterName) : 0;
      const bool same = whole > len && whole < capacity &&
                        std::memcmp(info->pPrinterName, dm->dmPublic.dmDeviceName,
                                    static_cast<size_t>(len) * sizeof(WCHAR)) == 0;
      if (same) {
        std::memcpy(out, info->pPrinterName, static_cast<size_t>(whole) * sizeof(WCHAR));
        out[whole] = 0;
      }
      DRVLIB_FreeBlock(info);
      if (same) return whole;
    }
  }
  if (len >= capacity) return 0;
  std::memcpy(out, dm->dmPublic.dmDeviceName, static_cast<size_t>(len) * sizeof(WCHAR));
  out[len] = 0;
  return len;
}

void ENV_FreeDevmode(tagDRVDEVMODE* dm) {
  if (!dm) return;
  ENV_FreeLongPrinterName(dm);
  FreeLocked(dm);
}

DWORD PickDefaultHTPatSize(DWORD x_dpi, DWORD y_dpi, BOOL eight_bit) {
  DWORD r = x_dpi < y_dpi ? x_dpi : y_dpi;
  DWORD code;
  if (r >= 2400) {
    code = 15;
  } else if (r >= 1800) {
    code = 13;
  } else if (r >= 1200) {
    code = 11;
  } else if (r >= 900) {
    code = 9;
  } else if (r >= 400) {
    code = 7;
  } else if (r < 180) {
    code = 3;
  } else {
    code = 5;
  }
  return eight_bit ? code - 2 : code;
}
