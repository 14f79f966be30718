// DrvConvertDevMode: the spooler's devmode conversions.  Every size it
// works with is checked against the buffer it was given before a byte is
// written: `needed` says how large `out` is, and a devmode from the caller
// is read no further than its own header claims.
#include <cstdint>
#include <cstring>

#include "platform/kernel.h"
#include "platform/spooler.h"
#include "settings/devmode.h"
#include "settings/oem_host.h"
#include "ui/orqui.h"
#include "ui_internal.h"

namespace {

// A devmode header must reach past dmDriverExtra to describe a buffer.
constexpr WORD kMinHeaderSize = offsetof(DEVMODEW, dmFields);
// The public part of an NT 3.51 devmode is this much shorter.
constexpr WORD kShorterBy351 = 32;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL Convert(const DEVMODEW* in, DEVMODEW* out, LONG* needed) {
  // `out`'s own header gives its layout; `needed` vouches for its buffer.
  if (!in || !out || *needed < 0 || !ENV_HeaderFits(out, static_cast<DWORD>(*needed))) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (ConvertDevmode(in, out) <= 0) return Fail(ERROR_INVALID_PARAMETER);
  *needed = static_cast<LONG>(ENV_TotalSize(reinterpret_cast<tagDRVDEVMODE*>(out)));
  return TRUE;
}

BOOL Convert351(const DEVMODEW* in, DEVMODEW* out, LONG* needed) {
  // The result's header must still describe a buffer.
  if (!in || in->dmSize < kMinHeaderSize + kShorterBy351) return Fail(ERROR_INVALID_PARAMETER);
  // Counted in 32 bits: a 16-bit count would wrap for large devmodes and
  // understate what is copied.
  const LONG need = LONG{in->dmSize} + in->dmDriverExtra - kShorterBy351;
  if (!out || *needed < need) {
    *needed = need;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  out->dmSpecVersion = 0x320;
  out->dmSize = static_cast<WORD>(in->dmSize - kShorterBy351);
  out->dmDriverVersion = 0x350;
  out->dmDriverExtra = in->dmDriverExtra;
  if (ConvertDevmode(in, out) <= 0) return Fail(ERROR_INVALID_PARAMETER);
  *needed = need;
  return TRUE;
}

BOOL DriverDefault(LPWSTR printer_name, DEVMODEW* out, LONG* needed) {
  HANDLE printer = 0;
  if (!OpenPrinterW(printer_name, &printer, nullptr)) return FALSE;
  const uint64_t need =
      uint64_t{kDevmodeSize} + OEMGetCustDataSize(printer_name) + OEMGetCustDataSizeEx(printer_name, printer);
  if (need > kMaxDevmodeTotal) {
    ClosePrinter(printer);
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (!out || *needed < static_cast<LONG>(need)) {
    ClosePrinter(printer);
    *needed = static_cast<LONG>(need);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  tagDRVDEVMODE* defaults = ENV_GetPrinterDefaults(printer, nullptr, nullptr);
  if (!defaults) {
    ClosePrinter(printer);
    return FALSE;
  }
  // Stored defaults keep the size they were written with, which differs
  // from today's plug-in sizes when the plug-in changed since: the answer
  // is the whole devmode of today's size, the stored settings with the
  // plug-in's data built afresh.  Should that fail, the copy is still
  // bounded by the buffer, not by the size computed above.
  if (ENV_TotalSize(defaults) != need && defaults->dmPublic.dmSize == kPublicDevmodeSize) {
    tagDRVDEVMODE* fresh = ENV_MakePrinterDefaults(printer);
    if (fresh && ENV_TotalSize(fresh) == need && fresh->dmPublic.dmSize == kPublicDevmodeSize) {
      const WORD extra = fresh->dmPublic.dmDriverExtra;
      const DWORD cust = fresh->dwCustDataSize;
      std::memcpy(fresh, defaults, kDevmodeSize);
      fresh->dmPublic.dmDriverExtra = extra;
      fresh->dwCustDataSize = cust;
      ENV_FreeDevmode(defaults);
      defaults = fresh;
    } else {
      ENV_FreeDevmode(fresh);
    }
  }
  const DWORD total = ENV_TotalSize(defaults);
  BOOL ok = FALSE;
  if (total > static_cast<DWORD>(*needed)) {
    *needed = static_cast<LONG>(total);
  } else {
    std::memcpy(out, defaults, total);
    if (total >= kDevmodeSize) {
      // The printer handle and the attached name end with this call.
      auto* copy = reinterpret_cast<tagDRVDEVMODE*>(out);
      copy->hPrinter = 0;
      copy->lpLongName = 0;
    }
    *needed = static_cast<LONG>(total);
    ok = TRUE;
  }
  ENV_FreeDevmode(defaults);
  ClosePrinter(printer);
  if (!ok) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return ok;
}

}  // namespace

BOOL CommonDrvConvertDevmode(LPWSTR printer_name, DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode) {
  if (!needed) return Fail(ERROR_INVALID_PARAMETER);
  switch (mode) {
    case CDM_CONVERT:
      return Convert(in, out, needed);
    case CDM_CONVERT351:
      return Convert351(in, out, needed);
    case CDM_DRIVER_DEFAULT:
      return DriverDefault(printer_name, out, needed);
    default:
      return FALSE;
  }
}

BOOL DrvConvertDevMode(LPWSTR printer_name, DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode) {
  return CommonDrvConvertDevmode(printer_name, in, out, needed, mode);
}
