// DevQueryPrintEx: whether the spooler can print a job with its devmode.
// Every test runs; the code of the last one that fails is the verdict.
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "ui/orqui.h"
#include "ui_internal.h"

namespace {

// The tests read the public fields up to dmDuplex; a devmode whose header
// is shorter does not carry them.
constexpr WORD kTestedBytes = offsetof(DEVMODEW, dmYResolution);

// Windows values of the tested fields.
constexpr SHORT kPortrait = 1, kLandscape = 2;
constexpr SHORT kMonochrome = 1, kColor = 2;
constexpr SHORT kSimplex = 1, kDuplexVertical = 2, kDuplexHorizontal = 3;

// Whether the printer prints in colour, asked of its defaults: a job's
// devmode may lack the private part that the configuration is loaded into.
bool PrinterIsColor(HANDLE printer) {
  tagDRVDEVMODE* defaults = ENV_GetPrinterDefaults(printer, nullptr, nullptr);
  bool color = defaults && IsColorDevice(defaults) != 0;
  ENV_FreeDevmode(defaults);
  return color;
}

// The size test accepts what the driver itself builds: no private part, a
// private part without plug-in data (548 bytes in all), or the private part
// and the plug-in data its own header counts.
bool DriverExtraFits(const DEVMODEW* dm) {
  if (dm->dmDriverExtra == 0) return true;
  if (DWORD{dm->dmSize} + dm->dmDriverExtra == kDevmodeSize) return true;
  if (dm->dmSize != kPublicDevmodeSize || dm->dmDriverExtra < kPrivateDevmodeSize) return false;
  const auto* own = reinterpret_cast<const tagDRVDEVMODE*>(dm);
  return DWORD{dm->dmDriverExtra} - kPrivateDevmodeSize == own->dwCustDataSize;
}

}  // namespace

DWORD CheckDevModeFields(HANDLE printer, const DEVMODEW* dm) {
  if (!dm) return 0;
  if (dm->dmSize < kTestedBytes) return kDQPDriverExtra;
  DWORD code = 0;
  if (dm->dmOrientation != kPortrait && dm->dmOrientation != kLandscape) code = kDQPOrientation;
  if ((dm->dmFields & DM_PAPERLENGTH) && (dm->dmFields & DM_PAPERWIDTH) &&
      (dm->dmPaperLength == 0 || dm->dmPaperWidth == 0)) {
    code = kDQPPaperSize;
  }
  if (dm->dmScale < 1 || dm->dmScale > 1000) code = kDQPScale;
  if (dm->dmCopies < 1 || dm->dmCopies > 9999) code = kDQPCopies;
  if (dm->dmColor != kMonochrome && dm->dmColor != kColor) code = kDQPColor;
  if (dm->dmColor == kColor && !PrinterIsColor(printer)) code = kDQPColorOnMonoPrinter;
  // A printer without duplex gets dmDuplex 0 and DM_DUPLEX cleared in its
  // defaults, as the settings API writes "no duplex".
  const bool no_duplex = dm->dmDuplex == 0 && !(dm->dmFields & DM_DUPLEX);
  if (dm->dmDuplex != kSimplex && dm->dmDuplex != kDuplexVertical && dm->dmDuplex != kDuplexHorizontal && !no_duplex) {
    code = kDQPDuplex;
  }
  if (!DriverExtraFits(dm)) code = kDQPDriverExtra;
  if (dm->dmPrintQuality < 0) code = kDQPPrintQuality;
  return code;
}

BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!info->pDevMode) return TRUE;
  return CheckDevModeFields(info->hPrinter, info->pDevMode) == 0;
}
