// The device capabilities the engine gets from DrvEnablePDEV: GDIINFO and
// DEVINFO, field by field from the devmode and the paper format.
#include <cstring>

#include "gfx_internal.h"
#include "platform/text.h"
#include "settings/devmode.h"

namespace {

constexpr ULONG kGdiInfoVersion = 0x51C;
constexpr FLONG kTextCaps = TC_OP_CHARACTER | TC_OP_STROKE | TC_CP_STROKE | TC_CR_ANY | TC_SF_X_YINDEP | TC_SA_DOUBLE |
                            TC_SA_INTEGER | TC_SA_CONTIN | TC_UA_ABLE | TC_SO_ABLE;
// Pins the combined value: a changed flag definition or an edit to the list stops the build until
// this number is changed as well.
static_assert(kTextCaps == 0x19F7);
constexpr FLONG kGraphicsCaps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL |
                                GCAPS_HALFTONE | GCAPS_OPAQUERECT | GCAPS_MONO_DITHER | GCAPS_DONTJOURNAL |
                                GCAPS_ARBRUSHOPAQUE;
static_assert(kGraphicsCaps == 0xA51F);

constexpr BYTE kFixedModern = 0x31;    // FIXED_PITCH | FF_MODERN
constexpr BYTE kVariableRoman = 0x12;  // VARIABLE_PITCH | FF_ROMAN
constexpr LONG kNormalWeight = 400;

// Fixed colorimetry of the device.
constexpr COLORINFO kColorInfo = {
    {6380, 3350, 0},
    {2345, 6075, 0},
    {1410, 932, 0},
    {2000, 2450, 0},
    {5210, 2100, 0},
    {4750, 5100, 0},
    {3127, 3290, 0},
    12500,
    12500,
    12500,
    585,
    120,
    0,
    0,
    0,
    10000,
};

// Converts 1/720 inch to pixels, truncating toward zero. The product is formed in 64 bits before
// the division: 6120 at 600 dpi gives 3672000 / 720 = 5100.
LONG ToPixels(LONG v720, LONG dpi) {
  return static_cast<LONG>(int64_t{v720} * dpi / 720);
}

void DefaultFont(LOGFONTW* lf, LONG height, BYTE pitchAndFamily, const char16_t* face) {
  std::memset(lf, 0, sizeof *lf);
  lf->lfHeight = height;
  lf->lfWeight = kNormalWeight;
  lf->lfPitchAndFamily = pitchAndFamily;
  // lstrcpynW cuts a longer name so that it fits LF_FACESIZE characters including the terminator.
  lstrcpynW(lf->lfFaceName, face, LF_FACESIZE);
}

}  // namespace

// Works in float and truncates toward zero; a unit of 0 answers 0 instead of dividing. For
// example, 5760 at 600 dpi with unit 720 gives 4800.
LONG PCLRealToPixel(LONG value, LONG resolution, LONG unit) {
  if (unit == 0) return 0;
  return static_cast<LONG>(static_cast<float>(value) * static_cast<float>(resolution) / static_cast<float>(unit));
}

LONG PCLRealToMicron(LONG value, LONG unit) {
  if (unit == 0) return 0;
  return static_cast<LONG>(static_cast<float>(value) * 2540.0f / static_cast<float>(unit) / 100.0f);
}

// Needs the devmode and PaperFormat of the record to be settled first, since sizes and resolutions
// are derived from them.
void FillGdiInfo(const PDEV* pdev, GDIINFO* gi) {
  const tagDRVDEVMODE* dm = pdev->pdm;
  const PAPERFORMAT& pf = pdev->PaperFormat;
  // Used directly as dots per inch, so it must hold a real resolution here and not one of the
  // negative DMRES_ quality codes.
  const LONG xres = dm->dmPublic.dmPrintQuality;
  const LONG yres = dm->dmPublic.dmYResolution;
  const bool color = (dm->wEmulation & kEmulationColor) != 0;
  std::memset(gi, 0, sizeof *gi);
  gi->ulVersion = kGdiInfoVersion;
  gi->ulTechnology = DT_RASPRINTER;
  // Size and resolution describe the printable area; the whole sheet and the offset of that area
  // on it go into szlPhysSize and ptlPhysOffset below.
  gi->ulHorzSize = static_cast<ULONG>(PCLRealToMicron(pf.lPrintWidth, 720));
  gi->ulVertSize = static_cast<ULONG>(PCLRealToMicron(pf.lPrintLength, 720));
  gi->ulHorzRes = static_cast<ULONG>(PCLRealToPixel(pf.lPrintWidth, xres, 720));
  gi->ulVertRes = static_cast<ULONG>(PCLRealToPixel(pf.lPrintLength, yres, 720));
  gi->ulPanningHorzRes = gi->ulHorzRes;
  gi->ulPanningVertRes = gi->ulVertRes;
  gi->cBitsPixel = color ? 24 : 8;
  gi->cPlanes = 1;
  gi->ulNumColors = 8;
  gi->ulLogPixelsX = static_cast<ULONG>(xres);
  gi->ulLogPixelsY = static_cast<ULONG>(yres);
  gi->flTextCaps = (dm->bOutputFlags & kOutputNoTextHooks) ? 0 : kTextCaps;
  gi->ulAspectX = static_cast<ULONG>(xres);
  gi->ulAspectY = static_cast<ULONG>(yres);
  // Approximates the diagonal as 1.414 times the horizontal resolution in integers, multiplying
  // first: 600 gives 848400 / 1000 = 848.
  gi->ulAspectXY = static_cast<ULONG>(xres) * 1414u / 1000u;
  gi->xStyleStep = 1;
  gi->yStyleStep = 1;
  gi->denStyleStep = xres / 25;
  gi->ptlPhysOffset.x = ToPixels(pf.lLeftMargin, xres);
  gi->ptlPhysOffset.y = ToPixels(pf.lTopMargin, yres);
  gi->szlPhysSize.cx = ToPixels(pf.lPaperWidth, xres);
  gi->szlPhysSize.cy = ToPixels(pf.lPaperLength, yres);
  gi->ciDevice = kColorInfo;
  gi->ulDevicePelsDPI = 0;
  gi->ulPrimaryOrder = PRIMARY_ORDER_ABC;
  // Colour output derives the pattern from the resolution; monochrome output takes the one chosen
  // in the devmode.
  gi->ulHTPatternSize =
      color ? PickDefaultHTPatSize(static_cast<DWORD>(xres), static_cast<DWORD>(yres), FALSE) : dm->dwHalftonePattern;
  gi->ulHTOutputFormat = HT_FORMAT_24BPP;
  gi->flHTFlags = 0;
}

BOOL FillDevInfo(PDEV* pdev, DEVINFO* di) {
  const tagDRVDEVMODE* dm = pdev->pdm;
  const LONG yres = dm->dmPublic.dmYResolution;
  // A negative lfHeight asks for character height, not cell height. Points become pixels at 72 to
  // the inch: 10 points at 600 dpi give -6000 / 72 = -83.
  const LONG height = -(yres * static_cast<LONG>(dm->bFontSize)) / 72;
  std::memset(di, 0, sizeof *di);
  di->flGraphicsCaps = kGraphicsCaps;
  DefaultFont(&di->lfDefaultFont, height, kFixedModern, u"Courier");
  DefaultFont(&di->lfAnsiVarFont, height, kVariableRoman, u"CG Times");
  DefaultFont(&di->lfAnsiFixFont, height, kFixedModern, u"Courier");
  di->cFonts = 0;
  di->iDitherFormat = BMF_24BPP;
  // A record may be filled more than once; without this the earlier palette's handle would be
  // overwritten and lost.
  if (pdev->hpalDefault) {
    EngDeletePalette(pdev->hpalDefault);
    pdev->hpalDefault = 0;
  }
  pdev->hpalDefault = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  // The engine gets the same handle that the record keeps, so the palette must not be deleted
  // while the engine still uses it.
  di->hpalDefault = pdev->hpalDefault;
  di->flGraphicsCaps2 = 0;
  return pdev->hpalDefault != 0;
}
