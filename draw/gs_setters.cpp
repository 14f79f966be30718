// Cached graphics-state setters shared by every drawing call.

#include <cstring>

#include "color_correct_internal.h"
#include "draw/xfers.h"
#include "gs_setters_internal.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "settings/devmode.h"

namespace {

// ROP2 1..16 to the PCL XL raster operation; entry 0 is 0.
constexpr BYTE kRop2ToLogicalOp[17] = {0x00, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                       0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
constexpr BYTE kUnknown = 255;

bool Colour(const PDEV* pdev) {
  return pdev->pdm && (pdev->pdm->wEmulation & kEmulationColor);
}

}  // namespace

void SetLogicalOperator(PDEV* pdev, DWORD value, BOOL rop2) {
  if (rop2) {
    if (value > 16) return;
    value = kRop2ToLogicalOp[value];
  }
  const BYTE rop = static_cast<BYTE>(value);
  if ((pdev->xl.dwPageFlags & kGsRopSent) && pdev->abDrawModeCaches[kCacheRop] == rop) return;
  PCLSetROP(&pdev->xl, rop);
  pdev->abDrawModeCaches[kCacheRop] = rop;
  pdev->xl.dwPageFlags |= kGsRopSent;
}

void SetPDLTransparency(PDEV* pdev, BYTE source, BYTE paint) {
  if (pdev->abDrawModeCaches[kCacheSourceTx] != source) {
    PCLSetSourceTxMode(&pdev->xl, source);
    pdev->abDrawModeCaches[kCacheSourceTx] = source;
  }
  if (pdev->abDrawModeCaches[kCachePaintTx] != paint) {
    PCLSetPaintTxMode(&pdev->xl, paint);
    pdev->abDrawModeCaches[kCachePaintTx] = paint;
  }
}

void SetPDLForeColor(PDEV* pdev, ULONG colour) {
  PXLWRITER* xl = &pdev->xl;
  if (Colour(pdev)) {
    if (!(xl->bColorSpace == pxl::eRGB && xl->dwForeColor == colour && xl->bBrushKind == kPxlSourceRGB)) {
      PCLSetColorSpace(xl, pxl::eRGB);
      PCLSetColorBrush(xl, static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour >> 16));
    }
  } else {
    const ULONG rgb = colour & 0xFFFFFF;
    const BYTE kind = rgb == 0xFFFFFF || rgb == 0 ? 3 : 1;
    if (!(xl->bColorSpace == pxl::eGray && xl->dwForeColor == colour && xl->bBrushKind == kind)) {
      BYTE level = rgb == 0xFFFFFF ? 255 : 0;
      if (kind == 1 && pdev->apXfers[0]) level = XferGray(pdev->apXfers[0], pdev->apXfers[1], pdev->apXfers[2], rgb);
      PCLSetColorSpace(xl, pxl::eGray);
      PCLSetGrayBrush(xl, level, kind);
    }
  }
  xl->dwForeColor = colour;
  xl->dwPageFlags |= kGsTextColour;
}

void ClearHPGLClipping(PDEV* pdev) {
  if (!(pdev->xl.dwPageFlags & kGsClipActive)) return;
  WriteOperator(&pdev->xl, pxl::op::SetClipToPage);
  pdev->xl.dwPageFlags &= ~kGsClipActive;
}

BOOL bDoHPGLClipObj(PDEV* pdev, CLIPOBJ* pco, const RECTL* bounds, BOOL* pathClipSent, BOOL setClipMode) {
  if (pathClipSent) *pathClipSent = FALSE;
  const BYTE complexity = pco ? pco->iDComplexity : DC_TRIVIAL;
  if (complexity == DC_TRIVIAL) {
    ClearHPGLClipping(pdev);
    return FALSE;
  }
  if (complexity != DC_RECT && complexity != DC_COMPLEX) {
    ClearHPGLClipping(pdev);
    return FALSE;
  }
  // A region is clipped to its bounding rectangle here; the region's own
  // outline is the paths code's to send.
  const RECTL& r = pco->rclBounds;
  if (bounds && bounds->left >= r.left && bounds->top >= r.top && bounds->right <= r.right &&
      bounds->bottom <= r.bottom) {
    ClearHPGLClipping(pdev);
    return FALSE;
  }
  if (setClipMode) PCLSetClipMode(&pdev->xl, pxl::eEvenOdd);
  PCLSetClipRectangle(&pdev->xl, r.left, r.top, r.right, r.bottom, pxl::eInterior);
  pdev->xl.dwPageFlags |= kGsClipActive;
  return TRUE;
}

void WriteComment(PDEV* pdev, const char* text) {
  if (!pdev->bWritePDLComment || !text) return;
  PCLComment(&pdev->xl, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text)));
}

void WriteGDIFuncName(PDEV* pdev, const char* name) {
  WriteComment(pdev, name);
}

void DrawPageReset(PDEV* pdev) {
  if (!pdev) return;
  pdev->wPatternBrush = 0;
  pdev->bColorObjectType = kUnknown;
  PDL_ResetPaletteArray(pdev);
  pdev->abDrawModeCaches[kCacheSourceTx] = kUnknown;
  pdev->abDrawModeCaches[kCachePaintTx] = kUnknown;
}
