// The blit slots of the drawing-function table.

#include <cstring>

#include "blit_internal.h"
#include "gs_setters_internal.h"
#include "platform/kernel.h"
#include "raster_internal.h"
#include "render/drvfuncs.h"

namespace {

// The high byte of a ROP4 is the raster operation used where the mask is 0, the low byte the one
// used where it is 1. The entries ending in AA leave the target alone on one side of the mask, so
// PDLCheckRop4 sends them to the engine although they are listed here.
constexpr ROP4 kSourceCopyRops[] = {0x1111, 0x11AA, 0x2222, 0x22AA, 0x3333, 0x33AA, 0x4444, 0x44AA,
                                    0x6666, 0x66AA, 0x7777, 0x77AA, 0x8888, 0x88AA, 0x9999, 0x99AA,
                                    0xBBAA, 0xBBBB, 0xCCAA, 0xCCCC, 0xDDAA, 0xDDDD, 0xEEAA, 0xEEEE};
constexpr ROP4 kFillRops[] = {0x0000, 0x00AA, 0xFFAA, 0xFFFF};
constexpr ROP4 kPatternRops[] = {0x5A5A, 0x5AAA, 0xA0A0, 0xAAF0, 0xF0AA, 0xF0F0, 0xFAFA};
// These skip the surface type test that the source copies get: PDLCheckRop4 asks only that source
// and target exist.
constexpr ROP4 kNoMaskRops[] = {0xB8B8, 0xBABA, 0xE2E2};
// AA is the operation that keeps the target, so with AA in both bytes no pixel can change.
constexpr ROP4 kRopNop = 0xAAAA;

template <size_t N>
bool In(const ROP4 (&list)[N], ROP4 rop) {
  for (ROP4 r : list)
    if (r == rop) return true;
  return false;
}

// A source the image path cannot read: RLE-coded or upside-down sized.
bool Unreadable(const SURFOBJ* pso) {
  return pso->iBitmapFormat == BMF_4RLE || pso->iBitmapFormat == BMF_8RLE || pso->sizlBitmap.cy < 0;
}

// InitStretchInfo must succeed before pStretchInfo is read; null means there is no record to use.
STRETCHREC* RecordOf(PDEV* pdev) {
  return InitStretchInfo(pdev) ? static_cast<STRETCHREC*>(pdev->pStretchInfo) : nullptr;
}

// Runs before the operation is classified, so even a blit that changes nothing, or fails later,
// marks the page as drawn.
void BeginBlit(PDEV* pdev, const char* name) {
  WriteGDIFuncName(pdev, name);
  pdev->bPageState |= kPageDrawn;
}

// The geometry of a stretch: the source rectangle as given; the target
// drawn unmirrored, and flipped (the record's row order inverted) when its
// bottom is above its top.  Answers the stretcher's result.
LONG StretchImage(PDEV* pdev, STRETCHINFO* info, CLIPOBJ* pco, const ULONG* brushColour, const RECTL* prclDest,
                  const RECTL* prclSrc) {
  // A mirrored target is only normalised: left 200 and right 150 give dstX 150 and dstWidth 50,
  // and the image is not reversed.
  const LONG dstX = prclDest->left < prclDest->right ? prclDest->left : prclDest->right;
  const LONG dstWidth =
      prclDest->right > prclDest->left ? prclDest->right - prclDest->left : prclDest->left - prclDest->right;
  LONG dstY = prclDest->top;
  LONG dstHeight = prclDest->bottom - prclDest->top;
  // With top 100 and bottom 40, dstY becomes 40 and dstHeight 60. The flip toggles the bit in the
  // info's own copy of the flags, so the caller's surface keeps its row order.
  if (prclDest->bottom < prclDest->top) {
    dstY = prclDest->bottom;
    dstHeight = -dstHeight;
    info->fjBitmap ^= BMF_TOPDOWN;
  }
  return OutputRaster(pdev, pco, brushColour, prclSrc->left, prclSrc->top, dstX, dstY, prclSrc->right - prclSrc->left,
                      prclSrc->bottom - prclSrc->top, dstWidth, dstHeight, info, TRUE);
}

// Clears the info first so that no field from an earlier blit survives. It reads the source, which
// must not be null.
void Prepare(STRETCHINFO* info, SURFOBJ* source, XLATEOBJ* pxlo) {
  std::memset(info, 0, sizeof *info);
  info->pso = source;
  info->fjBitmap = source->fjBitmap;
  info->pxlo = pxlo;
}

}  // namespace

int PDLCheckRop4(SURFOBJ* source, SURFOBJ* target, ROP4* rop4) {
  // Written back through the pointer, so the caller passes on the rewritten value as well.
  if (*rop4 == 0xAAA0) *rop4 = 0xA0A0;
  const ROP4 rop = *rop4;
  int cls;
  if (In(kSourceCopyRops, rop))
    cls = source && source->iType == STYPE_BITMAP && (rop & 0xFF) != 0xAA ? kRopSourceCopy : kRopEngine;
  else if (In(kFillRops, rop))
    cls = kRopFill;
  else if (In(kPatternRops, rop))
    cls = kRopPattern;
  else if (rop == kRopNop)
    cls = kRopNothing;
  else if (In(kNoMaskRops, rop))
    cls = kRopSourceNoMask;
  else
    cls = kRopEngine;
  // Fill, pattern and nothing are exempt because they read no source. 0xCCCC with a null source is
  // classed for the engine just above and turned into kRopInvalid here.
  if ((cls == kRopSourceCopy || cls == kRopSourceNoMask || cls == kRopEngine) && (!source || !target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kRopInvalid;
  }
  return cls;
}

// The source must not be null; it is read without a test.
LONG DrvRasterBlt(PDEV* pdev, SURFOBJ* source, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg, BRUSHOBJ* pbo, ROP4 rop4,
                  POINTL* pptlSrc) {
  STRETCHINFO* info = InitStretchInfo(pdev);
  if (!info) return -1;
  Prepare(info, source, pxlo);
  SetLogicalOperator(pdev, rop4 & 0xFF, FALSE);
  const LONG srcX = pptlSrc ? pptlSrc->x : 0, srcY = pptlSrc ? pptlSrc->y : 0;
  const LONG trgWidth = prclTrg->right - prclTrg->left, trgHeight = prclTrg->bottom - prclTrg->top;
  // A negative cy marks the row order, so its absolute value is the number of rows.
  const LONG srcHeight = source->sizlBitmap.cy < 0 ? -source->sizlBitmap.cy : source->sizlBitmap.cy;
  // The copy stops at the source's edge: a source 100 wide read from x 90 into a target 20 wide
  // copies 10 pixels. The full target size still goes to OutputRaster, so those 10 are spread over
  // 20.
  const LONG copyWidth = source->sizlBitmap.cx - srcX < trgWidth ? source->sizlBitmap.cx - srcX : trgWidth;
  const LONG copyHeight = srcHeight - srcY < trgHeight ? srcHeight - srcY : trgHeight;
  return OutputRaster(pdev, pco, pbo ? &pbo->iSolidColor : nullptr, srcX, srcY, prclTrg->left, prclTrg->top, copyWidth,
                      copyHeight, trgWidth, trgHeight, info, FALSE);
}

BOOL PDLBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4, PDEV* pdev) {
  if (!pdev || !prclTrg) return FALSE;
  BeginBlit(pdev, "PDLBitBlt");
  switch (PDLCheckRop4(psoSrc, psoTrg, &rop4)) {
    case kRopSourceCopy:
    case kRopSourceNoMask:
      // Both 0 (nothing drawn) and -1 (no stretch record) count as failure here.
      return DrvRasterBlt(pdev, psoSrc, pco, pxlo, prclTrg, pbo, rop4, pptlSrc) >= 1;
    case kRopFill: {
      // The caller's brush is ignored; 0xFFFF and 0xFFAA fill with 0xFFFFFF, 0x0000 and 0x00AA
      // with 0.
      BRUSHOBJ solid{};
      solid.iSolidColor = rop4 == 0xFFFF || rop4 == 0xFFAA ? 0xFFFFFF : 0;
      return pdev->pDrvFuncs && pdev->pDrvFuncs->PatCopy
                 ? pdev->pDrvFuncs->PatCopy(psoTrg, pco, prclTrg, &solid, pptlBrush, rop4, pdev)
                 : FALSE;
    }
    case kRopPattern:
      return pdev->pDrvFuncs && pdev->pDrvFuncs->PatCopy
                 ? pdev->pDrvFuncs->PatCopy(psoTrg, pco, prclTrg, pbo, pptlBrush, rop4, pdev)
                 : FALSE;
    case kRopNothing:
      return TRUE;
    case kRopEngine:
      return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
    // Reached for kRopInvalid, with the last error already set by PDLCheckRop4.
    default:
      return FALSE;
  }
}

BOOL PDLCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc,
                 PDEV* pdev) {
  if (!pdev || !psoSrc || !prclDest) return FALSE;
  BeginBlit(pdev, "PDLCopyBits");
  if (Unreadable(psoSrc)) return -1;
  STRETCHREC* rec = RecordOf(pdev);
  if (!rec) return -1;
  const LONG result = DrvRasterBlt(pdev, psoSrc, pco, pxlo, prclDest, nullptr, 0xCCCC, pptlSrc);
  // Only 0 goes on to the engine; any other result is returned as it is.
  if (result != 0) return static_cast<BOOL>(result);
  // Nothing was drawn (a source the image path cannot write, such as 16-bit
  // pixels in a colour job): the engine draws it through a bitmap of the
  // device's own format, which comes back here.  Once only.
  if (rec->bFallback) return FALSE;
  // EngCopyBits may call this function again for the same device. The nested call finds the flag
  // set and returns FALSE when it draws nothing, which ends the recursion.
  rec->bFallback = 1;
  const BOOL drawn = EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
  // Cleared so that the next copy can use the engine again.
  rec->bFallback = 0;
  return drawn;
}

BOOL PDLStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode, PDEV* pdev) {
  if (!pdev || !psoSrc || !prclDest || !prclSrc) return FALSE;
  BeginBlit(pdev, "PDLStretchBlt");
  if (Unreadable(psoSrc)) return -1;
  STRETCHINFO* info = InitStretchInfo(pdev);
  if (!info) return -1;
  Prepare(info, psoSrc, pxlo);
  // The image path takes no mask, so a masked stretch goes straight to the engine, as does one
  // that drew nothing.
  if (!psoMask) {
    SetLogicalOperator(pdev, 0xCC, FALSE);
    const LONG result = StretchImage(pdev, info, pco, nullptr, prclDest, prclSrc);
    if (result != 0) return static_cast<BOOL>(result);
  }
  return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

BOOL PDLStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4, PDEV* pdev) {
  // The source may be null here, since some operations need none.
  if (!pdev || !prclDest || !prclSrc) return FALSE;
  BeginBlit(pdev, "PDLStretchBltROP");
  ROP4 rop = rop4;
  const int cls = PDLCheckRop4(psoSrc, psoDest, &rop);
  if (cls == kRopInvalid) return FALSE;
  // Only the image classes are drawn here, and for them PDLCheckRop4 has established that the
  // source exists. Fills and patterns go to the engine, unlike in PDLBitBlt, where they use the
  // PatCopy slot.
  if ((cls == kRopSourceCopy || cls == kRopSourceNoMask) && !psoMask) {
    if (Unreadable(psoSrc)) return -1;
    STRETCHINFO* info = InitStretchInfo(pdev);
    if (!info) return -1;
    Prepare(info, psoSrc, pxlo);
    SetLogicalOperator(pdev, rop & 0xFF, FALSE);
    // The target's geometry as for a plain stretch (mirrored and flipped
    // targets included).
    const LONG result = StretchImage(pdev, info, pco, pbo ? &pbo->iSolidColor : nullptr, prclDest, prclSrc);
    if (result != 0) return static_cast<BOOL>(result);
  }
  // Passes rop, not rop4, so the engine sees 0xA0A0 where the caller gave 0xAAA0.
  return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pbo,
                          rop);
}
