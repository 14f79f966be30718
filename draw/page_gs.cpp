// The drawing code's part of the device record: the device facts it reads
// and the page reset of its caches.

#include "color_correct_internal.h"
#include "draw/gfx_drawing.h"
#include "draw/paths.h"
#include "gfx_internal.h"
#include "gstate_internal.h"
#include "render/layout.h"
#include "render/pxl_operators.h"
#include "settings/devmode.h"
#include "text_output_internal.h"

namespace {

// A resolution the devmode does not give is taken as the hatch patterns'.
constexpr LONG kFallbackDpi = 300;
constexpr BYTE kNoHatch = 255;

// Every valid bit of the graphics-state word that this code owns.
constexpr DWORD kGsValidBits =
    kGsPenWidthSent | kGsDashSent | kGsLineCapSent | kGsLineJoinSent | kGsMiterSent | kGsRopSent | kGsTextColorSet;

}  // namespace

namespace gs {

bool ColorDevice(const PDEV* pdev) {
  return pdev->pdm && (pdev->pdm->wEmulation & kEmulationColor);
}

LONG XResolution(const PDEV* pdev) {
  const LONG dpi = pdev->pdm ? pdev->pdm->dmPublic.dmPrintQuality : 0;
  return dpi > 0 ? dpi : kFallbackDpi;
}

LONG YResolution(const PDEV* pdev) {
  const LONG dpi = pdev->pdm ? pdev->pdm->dmPublic.dmYResolution : 0;
  return dpi > 0 ? dpi : XResolution(pdev);
}

BYTE Gray(const PDEV* pdev, ULONG colour) {
  const BYTE r = static_cast<BYTE>(colour);
  const BYTE g = static_cast<BYTE>(colour >> 8);
  const BYTE b = static_cast<BYTE>(colour >> 16);
  if (pdev->apXfers[0] && pdev->apXfers[1] && pdev->apXfers[2]) {
    const unsigned sum = pdev->apXfers[0][r] + pdev->apXfers[1][g] + pdev->apXfers[2][b];
    return static_cast<BYTE>(sum > 255 ? 255 : sum);
  }
  return static_cast<BYTE>((r * 30 + g * 59 + b * 11) / 100);
}

BOOL NupClip(PDEV* pdev, RECTL* out, const RECTL* in) {
  LAYOUTOWNER lo = LayoutOwnerOf(pdev);
  return AdjustClippingForNUP(&lo, out, in);
}

bool NupActive(const PDEV* pdev) {
  return IsNupOn(&pdev->Layout);
}

void SubPageScale(const PDEV* pdev, LONG* sx, LONG* sy, LONG* base) {
  const SUBPAGE& sub = pdev->Layout.CurSubPage;
  *sx = sub.lScaleX;
  *sy = sub.lScaleY;
  *base = pdev->Layout.lScaleBase;
}

}  // namespace gs

void DrawPageReset(PDEV* pdev) {
  if (!pdev) return;
  pdev->wPatternBrush = 0;
  pdev->bColorObjectType = kGsUnknownByte;
  PDL_ResetPaletteArray(pdev);
  gs::Mode(pdev, kModeSourceTx) = kGsUnknownByte;
  gs::Mode(pdev, kModePaintTx) = kGsUnknownByte;
  TextPageReset(pdev);
}

void PCL6InitializePageGS(PDEV* pdev) {
  PCL6InitializePageGS(&pdev->xl);
  DrawPageReset(pdev);
  // The printer starts the page with its defaults; nothing sent before
  // holds.
  gs::Mode(pdev, kModeRop) = kGsUnknownByte;
  DRAWGS& c = gs::Caches(pdev);
  c.dwHatch = kNoHatch;
  c.dwClipId = 0;
  c.dwPenStyle = kPenStyleSolid;
  gs::DropStyle(pdev);
  gs::Flags(pdev) = (gs::Flags(pdev) & ~kGsValidBits) | kGsClipActive;
}
