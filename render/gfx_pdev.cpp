// The device record: made by DrvEnablePDEV from the devmode, the printer's
// driver data and the configuration, completed, reset onto a new record
// during a job, and freed with everything it owns.
#include <cstring>

#include "draw/dithers.h"
#include "draw/gfx_drawing.h"
#include "draw/xfers.h"
#include "gfx_config_internal.h"
#include "gfx_internal.h"
#include "job/spool_exports.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "render/engines.h"
#include "render/gfx_entry.h"
#include "render/pxl_operators.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"

namespace {

constexpr BYTE kUnknownByte = 255;
constexpr WORD kPatternResetValue = 1000;
constexpr DWORD kDriverInfoLevel = 2;
constexpr BYTE kFontMappingForceHost = 1;

// A colour job whose every object class maps to grayscale.  The job
// framing asks the printer for grayscale through PJL then, which a printer
// that does not read that line ignores; such a job is drawn as the
// monochrome variant of its language, so that the stream itself is gray.
bool GrayscaleJob(tagDRVDEVMODE* dm) {
  return (dm->wEmulation & kEmulationColor) && CfgAllObjectsGrayscale(dm);
}

// Minimum device step in 1/720 inch for a resolution in dots per inch.
BYTE StepOf(LONG dpi) {
  return dpi >= 720 ? 1 : static_cast<BYTE>(720 / dpi + 1);
}

// FillPCLDevData: the merged devmode, the configuration, the device state,
// the command buffer and the paper format.  FALSE leaves what was built in
// the record for FreePdevMemory.
BOOL FillPCLDevData(PDEV* pdev, DEVMODEW* pdmIn, LPCWSTR deviceName) {
  tagDRVDEVMODE* dm = pdmIn ? ENV_CreateInputDMExt(pdmIn, pdev->hPrinter, deviceName, 2, pdev->pDataFile)
                            : ENV_GetPrinterDefaults(pdev->hPrinter, pdev->pDataFile, const_cast<LPWSTR>(deviceName));
  if (!dm) return FALSE;
  pdev->pdm = dm;
  if (dm->hDeviceInfo != CfgCurrentHandle()) dm->hDeviceInfo = 0;
  // The plug-in data pointer is derived from the devmode's sizes where it
  // is used (ENV_CustData): there is nothing to set, and a devmode without
  // plug-in data has none.
  dm->pOwner = GlobalHandle(pdev);
  if (!LoadCfgInfo(dm, pdev->pDataFile)) {
    ENV_FreeDevmode(dm);
    pdev->pdm = nullptr;
    return FALSE;
  }
  pdev->cLayoutPages = 0;
  pdev->dwSignature = kPdevSignature;
  pdev->dwSignature2 = kPdevSignature;
  pdev->dwFlags = 0;
  pdev->cPages = 0;
  pdev->bSoftFontCount = 0;
  PCL6_InitWriter(&pdev->xl, nullptr, &PdevDevWrite, pdev);
  DefaultDevice(pdev, TRUE);
  pdev->xl.pCmdBuf = static_cast<BYTE*>(gfx::AllocBlock(kPxlCmdBufSize));
  if (!pdev->xl.pCmdBuf) return FALSE;
  // A devmode without a positive device resolution has no device pixels.
  const LONG xdpi = dm->dmPublic.dmPrintQuality;
  const LONG ydpi = dm->dmPublic.dmYResolution;
  if (xdpi <= 0 || ydpi <= 0) return FALSE;
  pdev->bStepX = StepOf(xdpi);
  pdev->bStepY = StepOf(ydpi);
  if (!GetPaperFormat(dm, &pdev->PaperFormat, dm->wPaperSize, static_cast<WORD>(dm->dmPublic.dmPaperSize),
                      dm->dmPublic.dmOrientation))
    return FALSE;
  InitDLFontMem(pdev);
  ClearDownloadedFonts(pdev, FALSE);
  return TRUE;
}

BOOL LoadDeviceFonts(PDEV* pdev) {
  const DWORD count = pdev->cROMFonts + pdev->cExtraFonts;
  if (count == 0) return TRUE;
  pdev->ppDevFonts = static_cast<void**>(gfx::AllocBlock(SIZE_T{count} * sizeof(void*)));
  if (!pdev->ppDevFonts) return FALSE;
  for (DWORD i = 1; i <= count; ++i) {
    pdev->ppDevFonts[i - 1] = GetFont(pdev, i);
    if (!pdev->ppDevFonts[i - 1]) return FALSE;
  }
  return TRUE;
}

// What a failed enable leaves: the palette, the engine lists, the record.
void DropRecord(PDEV* pdev) {
  if (pdev->hpalDefault) EngDeletePalette(pdev->hpalDefault);
  pdev->hpalDefault = 0;
  DRVENG_Disable(pdev);
  FreePdevMemory(pdev);
}

}  // namespace

void ClearJobState(PDEV* pdev, BOOL layoutReset) {
  PCL6InitializePageGS(&pdev->xl);
  pdev->xl.fCharScaleX = 1.0f;
  pdev->xl.fCharScaleY = 1.0f;
  std::memset(pdev->abDrawModeCaches, kUnknownByte, sizeof pdev->abDrawModeCaches);
  pdev->bColorObjectType = kUnknownByte;
  pdev->wPatternReset = kPatternResetValue;
  std::memset(&pdev->Layout.CurSubPage, 0, sizeof pdev->Layout.CurSubPage);
  std::memset(pdev->abTextState, 0, sizeof pdev->abTextState);
  std::memset(pdev->abTextState2, 0, sizeof pdev->abTextState2);
  if (layoutReset) InitLayout(&pdev->Layout, pdev->pdm ? (pdev->pdm->bPagesPerSheet & 0x3F) : 1);
}

void DefaultDevice(PDEV* pdev, BOOL layoutReset) {
  if (pdev) ClearJobState(pdev, layoutReset);
}

void ClearDownloadedFonts(PDEV* pdev, BOOL dropFonts) {
  if (!pdev) return;
  FreeTTGlyphMap(pdev);
  if (dropFonts) PCLClrFontDown(pdev);
}

BOOL InitDLFontMem(PDEV* pdev) {
  if (!pdev) return FALSE;
  pdev->dwDLFontMem = 0;
  return TRUE;
}

void FreeDLFontMem(PDEV* pdev) {
  if (pdev) PCLClrFontDown(pdev);
}

void FreePdevMemory(PDEV* pdev) {
  if (!pdev) return;
  ENV_FreeDevmode(pdev->pdm);
  pdev->pdm = nullptr;
  gfx::FreeBlock(pdev->pDocName);
  gfx::FreeBlock(pdev->pDataFile);
  if (pdev->ppDevFonts) {
    const DWORD count = pdev->cROMFonts + pdev->cExtraFonts;
    for (DWORD i = 0; i < count; ++i) FreeDeviceFont(pdev->ppDevFonts[i]);
    gfx::FreeBlock(pdev->ppDevFonts);
  }
  DestroyJobFontsInfo(pdev);
  FreeTTGlyphMap(pdev);
  FreeScanBuffers(pdev);
  gfx::FreeBlock(pdev->pStretchInfo);
  gfx::FreeBlock(pdev->LineStyle.pUserStyles);
  gfx::FreeBlock(pdev->xl.pCmdBuf);
  // A job that never reached DrvEndDoc leaves its tables and screens.
  FreeXfers(&pdev->apXfers[0], &pdev->apXfers[1], &pdev->apXfers[2]);
  FreeDeviceDither(pdev);
  gfx::FreeBlock(pdev);
}

extern "C" {

DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                     ULONG cjDevInfo, DEVINFO* pdi, HDEV, LPWSTR pwszDeviceName, HANDLE hDriver) {
  auto* pdev = static_cast<PDEV*>(gfx::AllocBlock(sizeof(PDEV)));
  if (!pdev) return nullptr;
  pdev->hPrinter = hDriver;
  pdev->hModule = gfx::DriverModule();
  pdev->pDocName = nullptr;

  auto* driver = reinterpret_cast<DRIVER_INFO_2W*>(DRVLIB_GetPrinterDriver(hDriver, kDriverInfoLevel));
  if (!driver) {
    FreePdevMemory(pdev);
    return nullptr;
  }
  LPCWSTR deviceName = pwszDeviceName;
  if (driver->pName && driver->pName[0] && (!pwszDeviceName || lstrcmpW(driver->pName, pwszDeviceName) != 0))
    deviceName = driver->pName;
  pdev->pDataFile = gfx::CopyText(driver->pDataFile);
  BOOL filled = pdev->pDataFile && FillPCLDevData(pdev, pdm, deviceName);
  DRVLIB_FreeBlock(driver);
  if (!filled) {
    DropRecord(pdev);
    return nullptr;
  }

  tagDRVDEVMODE* dm = pdev->pdm;
  dm->bEmulationOverride = 0;
  if (GrayscaleJob(dm)) dm->wEmulation = static_cast<WORD>(dm->wEmulation & ~kEmulationColor);

  GDIINFO gi;
  FillGdiInfo(pdev, &gi);
  if (pdevcaps && cjCaps) std::memcpy(pdevcaps, &gi, cjCaps < sizeof gi ? cjCaps : sizeof gi);

  if (dm->bFontMapping == kFontMappingForceHost) {
    pdev->cROMFonts = 0;
  } else {
    const int rom = CfgGetROMFontCount(dm);
    pdev->cROMFonts = rom > 0 ? static_cast<DWORD>(rom) : 0;
  }
  pdev->cExtraFonts = 0;

  DEVINFO di;
  if (!FillDevInfo(pdev, &di)) {
    DropRecord(pdev);
    return nullptr;
  }
  if (pdi && cjDevInfo) std::memcpy(pdi, &di, cjDevInfo < sizeof di ? cjDevInfo : sizeof di);

  if (!LoadDeviceFonts(pdev)) {
    DropRecord(pdev);
    return nullptr;
  }
  if (phsurfPatterns) {
    for (ULONG i = 0; i < cPat; ++i) phsurfPatterns[i] = 0;
  }
  pdev->cPatterns = cPat;
  if (!DRVENG_Enable(pdev)) {
    DropRecord(pdev);
    return nullptr;
  }
  return pdev;
}

void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  auto* pdev = static_cast<PDEV*>(dhpdev);
  if (!gfx::CheckPdev(pdev)) return;
  pdev->hdev = hdev;
}

BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  auto* oldPdev = static_cast<PDEV*>(dhpdevOld);
  auto* newPdev = static_cast<PDEV*>(dhpdevNew);
  if (!bValidatePDEV(oldPdev) || !bValidatePDEV(newPdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BOOL ok = TRUE;
  if (oldPdev->dwFlags & kPdevJobStarted) {
    newPdev->cPages = oldPdev->cPages;
    newPdev->cLayoutPages = oldPdev->cLayoutPages;
    newPdev->bSoftFontCount = oldPdev->bSoftFontCount;
    std::memcpy(newPdev->szSoftFontName, oldPdev->szSoftFontName, sizeof newPdev->szSoftFontName);
    newPdev->bPageState = oldPdev->bPageState;
    newPdev->xl.dwClassLevel = oldPdev->xl.dwClassLevel;
    CopyLayout(&newPdev->Layout, &oldPdev->Layout);
    // What moves to the new record is no longer the old record's to free:
    // the open job, the job fonts, the screens and the stretcher table.
    newPdev->hJob = oldPdev->hJob;
    oldPdev->hJob = nullptr;
    newPdev->JobFont.hJobFonts = oldPdev->JobFont.hJobFonts;
    newPdev->JobFont.pJobFonts = oldPdev->JobFont.pJobFonts;
    oldPdev->JobFont.hJobFonts = 0;
    oldPdev->JobFont.pJobFonts = nullptr;
    newPdev->pDibFuncs = oldPdev->pDibFuncs;
    newPdev->pDithers = oldPdev->pDithers;
    oldPdev->pDithers = nullptr;
    newPdev->dwFlags |= kPdevTookOverJob | (oldPdev->dwFlags & (kPdevJobStarted | kPdevPageStarted));
    gfx::FreeBlock(newPdev->pDocName);
    newPdev->pDocName = nullptr;
    if (oldPdev->pDocName) {
      newPdev->pDocName = gfx::CopyText(oldPdev->pDocName);
      if (!newPdev->pDocName) ok = FALSE;
    }
  }
  if (!DRVENG_Reset(newPdev, oldPdev)) ok = FALSE;
  return ok;
}

void DrvDisablePDEV(DHPDEV dhpdev) {
  auto* pdev = static_cast<PDEV*>(dhpdev);
  if (!gfx::CheckPdev(pdev)) return;
  if (pdev->hpalDefault) EngDeletePalette(pdev->hpalDefault);
  pdev->hpalDefault = 0;
  DRVENG_Disable(pdev);
  // A job that never ended is closed, so that the job library lets go of
  // it; its document is not finished.
  if (pdev->hJob) {
    DrvSplClose(pdev->hJob);
    pdev->hJob = nullptr;
  }
  FreePdevMemory(pdev);
}

}  // extern "C"
