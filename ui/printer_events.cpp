// DrvPrinterEvent and DrvUpgradePrinter: installing a printer (its default
// devmode, one spooler form per paper of its description, the plug-in's
// installation hook) and bringing its stored defaults up to date after a
// driver upgrade.
#include <cstdint>

#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"
#include "settings/oem_host.h"
#include "settings/settings_api.h"
#include "ui/orqui.h"
#include "ui_internal.h"

namespace {

// Paper names of the spooler forms: at most this many characters.
constexpr int kFormNameChars = 64;

// 1/720 inch to micrometres, in the integer steps the forms always had:
// first to 0.1 mm, then to micrometres.
LONG ToMicrometres(LONG v720) {
  return static_cast<LONG>(int64_t{v720} * 254 / 720 * 100);
}

HANDLE OpenWithAllAccess(LPCWSTR name) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = 0;
  if (!name || !OpenPrinterW(name, &printer, &defaults)) return 0;
  return printer;
}

}  // namespace

BOOL FormsAlreadyPresent(HANDLE printer) {
  BYTE value[kModelValueBytes] = {};
  DWORD type = 0, needed = 0;
  DWORD err = GetPrinterDataW(printer, kModelValueName, &type, value, sizeof value, &needed);
  // A value too long for the buffer is not empty either: the forms were
  // added when it was written.
  if (err == ERROR_MORE_DATA) return needed >= sizeof(WCHAR);
  if (err != ERROR_SUCCESS || needed < sizeof(WCHAR)) return FALSE;
  return (value[0] | value[1]) != 0;
}

void MarkFormsPresent(tagDRVDEVMODE* dm, HANDLE printer) {
  // dmDeviceName fills its 32 characters without a terminator for long
  // names: the value takes at most those and always ends in one.
  WCHAR name[kDeviceNameChars + 1] = {};
  int n = 0;
  while (n < kDeviceNameChars && dm->dmPublic.dmDeviceName[n]) {
    name[n] = dm->dmPublic.dmDeviceName[n];
    ++n;
  }
  SetPrinterDataW(printer, kModelValueName, REG_SZ, reinterpret_cast<const BYTE*>(name),
                  static_cast<DWORD>((n + 1) * sizeof(WCHAR)));
}

BOOL AddPrinterForms(tagDRVDEVMODE* dm, HANDLE printer) {
  if (FormsAlreadyPresent(printer)) return TRUE;
  RetrieveDeviceInfo(dm, nullptr);
  const LONG count = DDIGetPaperSizeCount(dm);
  if (count <= 0) return FALSE;
  for (LONG i = 0; i < count; ++i) {
    LONG width = 0, length = 0, image_width = 0, image_length = 0, left = 0, top = 0;
    if (!DDIGetPaperDimensions(dm, i, &width, &length, &image_width, &image_length, &left, &top, nullptr)) continue;
    WCHAR name[kFormNameChars + 1] = {};
    if (DDIGetPaperSizeName(dm, name, kFormNameChars + 1, i) <= 0 || name[0] == 0) continue;
    FORM_INFO_1W form{};
    form.Flags = FORM_PRINTER;
    form.pName = name;
    form.Size = {ToMicrometres(width), ToMicrometres(length)};
    form.ImageableArea = {ToMicrometres(left), ToMicrometres(top), ToMicrometres(left + image_width),
                          ToMicrometres(top + image_length)};
    // A form of that name may exist already (another printer added it, or
    // it is built in): the spooler refuses it, and that is fine.
    AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form));
  }
  MarkFormsPresent(dm, printer);
  return TRUE;
}

BOOL DrvPrinterEvent(LPWSTR printer_name, INT event, DWORD /*flags*/, LPARAM /*lparam*/) {
  if (event != PRINTER_EVENT_INITIALIZE) return TRUE;
  HANDLE printer = OpenWithAllAccess(printer_name);
  if (!printer) return TRUE;

  // A second installer in this process holds the lock: this one still
  // builds the defaults, adds the forms and runs the plug-in's hook, but
  // leaves the storing to the holder.
  CRITICAL_SECTION* lock = ENV_DefaultsLock();
  const BOOL locked = TryEnterCriticalSection(lock);
  tagDRVDEVMODE* defaults = ENV_MakePrinterDefaults(printer);
  if (!defaults) {
    if (locked) LeaveCriticalSection(lock);
    ClosePrinter(printer);
    return FALSE;
  }
  if (locked) {
    ENV_SetPrinterDefaults(printer, defaults);
    LeaveCriticalSection(lock);
  }
  AddPrinterForms(defaults, printer);
  OEMDevInstall(defaults, printer_name, printer, OEMHostModule());
  ENV_FreeDevmode(defaults);
  ClosePrinter(printer);
  return TRUE;
}

BOOL DrvUpgradePrinter(DWORD level, LPBYTE info) {
  const auto* upgrade = reinterpret_cast<const DRIVER_UPGRADE_INFO_1*>(info);
  HANDLE printer = level == 1 && upgrade ? OpenWithAllAccess(upgrade->pPrinterName) : 0;
  if (!printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Reading the defaults rebuilds and stores them when they are missing or
  // were written by another driver version.
  tagDRVDEVMODE* defaults = ENV_GetPrinterDefaults(printer, nullptr, nullptr);
  ClosePrinter(printer);
  ENV_FreeDevmode(defaults);
  return defaults != nullptr;
}
