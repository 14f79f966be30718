// The drawing and font entry points: each checks the device record and
// hands the call to the record's drawing-function table or the font code,
// the record added last.  An empty slot answers the failure value without
// an error code: the call is not drawn.
#include "draw/gfx_drawing.h"
#include "gfx_internal.h"
#include "render/drvfuncs.h"
#include "render/gfx_entry.h"
#include "settings/devmode.h"

namespace {

// The table slot of a checked record, or null (empty slot, or no table).
template <class Slot>
Slot SlotOf(const PDEV* pdev, Slot DRVFUNCS::*slot) {
  // Both ways of having no function end in the same null, so callers test one value. The record is
  // read without a null test, so a slot is looked up only after CheckPdev has passed.
  return pdev->pDrvFuncs ? pdev->pDrvFuncs->*slot : nullptr;
}

// Tests one flag in the emulation word of the record's devmode. It follows pdm directly, so it too
// belongs after CheckPdev.
bool HostRendered(const PDEV* pdev) {
  return (pdev->pdm->wEmulation & kEmulationHostRendered) != 0;
}

// With all bits set, the red, green and blue bytes are each 0xFF, whatever order the target stores
// them in.
constexpr ULONG kWhite24 = 0xFFFFFFFF;

}  // namespace

extern "C" {

// The source type picks the direction. A source that is not a plain bitmap means a read-back,
// which erases the target; a bitmap source is drawn through the table, and then the target must be
// a device surface.
BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
  // PdevOf accepts a null surface, but iType is read straight from both surfaces below, so null
  // has to be turned away first.
  if (!psoDest || !psoSrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Reading back from the device surface: the device cannot give its
  // pixels, so the target becomes white.
  if (psoSrc->iType != STYPE_BITMAP) {
    // In a read-back the device side is the source, so its record is the one checked; the target's
    // is not looked at.
    if (!gfx::CheckPdev(gfx::PdevOf(psoSrc))) return FALSE;
    return EngEraseSurface(psoDest, prclDest, kWhite24);
  }
  PDEV* pdev = gfx::PdevOf(psoDest);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  // The source is known to be a bitmap by now, so this refuses bitmap-to-bitmap copies. Unlike an
  // empty slot, the refusal sets an error code.
  if (psoDest->iType != STYPE_DEVICE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto fn = SlotOf(pdev, &DRVFUNCS::CopyBits);
  return fn ? fn(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc, pdev) : FALSE;
}

BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  // A null target gives a null record, which CheckPdev rejects with ERROR_INVALID_PARAMETER, so no
  // separate surface test is needed. The other drawing calls below rely on the same step.
  PDEV* pdev = gfx::PdevOf(psoTrg);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  auto fn = SlotOf(pdev, &DRVFUNCS::BitBlt);
  return fn ? fn(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4, pdev) : FALSE;
}

BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
  PDEV* pdev = gfx::PdevOf(psoDest);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  auto fn = SlotOf(pdev, &DRVFUNCS::StretchBlt);
  return fn ? fn(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pdev) : FALSE;
}

BOOL DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  PDEV* pdev = gfx::PdevOf(psoDest);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  // This slot is independent of StretchBlt: when it is empty the call fails, with no retry through
  // the plain stretch.
  auto fn = SlotOf(pdev, &DRVFUNCS::StretchBltROP);
  return fn ? fn(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pbo, rop4,
                 pdev)
            : FALSE;
}

BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix) {
  PDEV* pdev = gfx::PdevOf(pso);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  auto fn = SlotOf(pdev, &DRVFUNCS::StrokePath);
  return fn ? fn(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix, pdev) : FALSE;
}

BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
  PDEV* pdev = gfx::PdevOf(pso);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  auto fn = SlotOf(pdev, &DRVFUNCS::FillPath);
  return fn ? fn(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions, pdev) : FALSE;
}

BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
  PDEV* pdev = gfx::PdevOf(pso);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  // An empty slot is not replaced by separate stroke and fill calls here; the caller just gets
  // FALSE.
  auto fn = SlotOf(pdev, &DRVFUNCS::StrokeAndFillPath);
  return fn ? fn(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions, pdev) : FALSE;
}

BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                     ULONG iHatch) {
  // The record comes from the target surface; the pattern and mask surfaces are passed on
  // unchecked.
  PDEV* pdev = gfx::PdevOf(psoTarget);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  auto fn = SlotOf(pdev, &DRVFUNCS::RealizeBrush);
  return fn ? fn(pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch, pdev) : FALSE;
}

BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  PDEV* pdev = gfx::PdevOf(pso);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  // Tested before the slot lookup, so a missing string or font reports an error code even when the
  // table has no TextOut.
  if (!pstro || !pfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto fn = SlotOf(pdev, &DRVFUNCS::TextOut);
  return fn ? fn(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix, pdev) : FALSE;
}

PIFIMETRICS DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid) {
  // Font queries receive the record itself as the handle, so a cast takes the place of PdevOf. The
  // font code then gets it twice, as the handle and as the typed record.
  auto* pdev = static_cast<PDEV*>(dhpdev);
  if (!gfx::CheckPdev(pdev)) return nullptr;
  // Null without an error code, whereas a record that fails the check also sets
  // ERROR_INVALID_PARAMETER.
  if (HostRendered(pdev)) return nullptr;
  return PDLQueryFont(dhpdev, iFile, iFace, pid, pdev);
}

PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
  auto* pdev = static_cast<PDEV*>(dhpdev);
  if (!gfx::CheckPdev(pdev)) return nullptr;
  if (HostRendered(pdev)) return nullptr;
  return PDLQueryFontTree(dhpdev, iFile, iFace, iMode, pid, pdev);
}

LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize) {
  auto* pdev = static_cast<PDEV*>(dhpdev);
  if (!gfx::CheckPdev(pdev)) return FD_ERROR;
  // Zero, not FD_ERROR: host rendering is answered as no data, while a bad record is a failure.
  if (HostRendered(pdev)) return 0;
  return PDLQueryFontData(dhpdev, pfo, iMode, hg, pgd, pv, cjSize, pdev);
}

BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs) {
  auto* pdev = static_cast<PDEV*>(dhpdev);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  // No host-rendering test here, unlike the three queries above: widths are asked of the font code
  // in either mode.
  return PDLQueryAdvanceWidths(dhpdev, pfo, iMode, phg, pvWidths, cGlyphs, pdev);
}

ULONG DrvFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  // A call without a surface is allowed: both checks are skipped and the font code receives a null
  // record, which it must be ready for.
  PDEV* pdev = nullptr;
  if (pso) {
    pdev = gfx::PdevOf(pso);
    // FALSE and the host-rendered 0 are the same value to the caller; only the error code set by
    // CheckPdev tells them apart.
    if (!gfx::CheckPdev(pdev)) return FALSE;
    if (HostRendered(pdev)) return 0;
  }
  return PDLFontManagement(pso, pfo, iMode, cjIn, pvIn, cjOut, pvOut, pdev);
}

// The answer is the same for every font and device, so neither argument is read and no record
// check is needed.
ULONG DrvGetGlyphMode(DHPDEV, FONTOBJ*) {
  return FO_GLYPHBITS;
}

}  // extern "C"
