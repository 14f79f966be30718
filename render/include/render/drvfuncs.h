// The device record's table of drawing functions: ten slots, each taking
// the arguments of the graphics-engine call it serves and the device record
// last.  The forwarding entry points reach the drawing code only through
// it; an empty slot means "not drawn" (the entry point answers FALSE).
#pragma once

#include "platform/engine.h"
#include "render/pdev.h"

using PFN_PDLCopyBits = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                 POINTL* pptlSrc, PDEV* pdev);
using PFN_PDLBitBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                               ROP4 rop4, PDEV* pdev);
using PFN_PDLStretchBlt = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                   POINTL* pptlMask, ULONG iMode, PDEV* pdev);
using PFN_PDLStrokePath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix, PDEV* pdev);
using PFN_PDLFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                                 FLONG flOptions, PDEV* pdev);
using PFN_PDLStrokeAndFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                          FLONG flOptions, PDEV* pdev);
using PFN_PDLRealizeBrush = BOOL (*)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                     XLATEOBJ* pxlo, ULONG iHatch, PDEV* pdev);
using PFN_PDLTextOut = BOOL (*)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix,
                                PDEV* pdev);
// A pattern copy of the blit code: the target, the clip, the target
// rectangle, the brush and its origin, the raster operation.
using PFN_PDLPatCopy = BOOL (*)(SURFOBJ* psoTrg, CLIPOBJ* pco, RECTL* prclTrg, BRUSHOBJ* pbo, POINTL* pptlBrush,
                                ROP4 rop4, PDEV* pdev);
using PFN_PDLStretchBltROP = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                      POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4, PDEV* pdev);

// The output-function engine owns this table through its pPrivate pointer, and InitDrvFuncs fills
// it by the devmode's language: all ten slots for PCL XL, none for PCL 5, PCL 5e and GDI. An empty
// slot is therefore a normal state, and a caller has to test it before the call. Eight slots match
// the hook flags DrvEnableSurface can set; RealizeBrush and PatCopy have no flag there.
struct tagDRVFUNCS {
  PFN_PDLCopyBits CopyBits;
  PFN_PDLBitBlt BitBlt;
  PFN_PDLStretchBlt StretchBlt;
  PFN_PDLStrokePath StrokePath;
  PFN_PDLFillPath FillPath;
  PFN_PDLStrokeAndFillPath StrokeAndFillPath;
  PFN_PDLRealizeBrush RealizeBrush;
  PFN_PDLTextOut TextOut;
  PFN_PDLPatCopy PatCopy;
  PFN_PDLStretchBltROP StretchBltROP;
};
using DRVFUNCS = tagDRVFUNCS;
// Ten pointers and nothing else, 80 bytes where a pointer takes 8; a slot added or removed must
// change this count too.
static_assert(sizeof(DRVFUNCS) == 10 * sizeof(void*));

// The drawing code's functions for the slots (each answers FALSE, "not
// drawn", until its drawing code is in).
BOOL PDLCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc,
                 PDEV* pdev);
// A ROP4 holds two raster operations: the low byte applies where the mask is set, the next byte
// where it is clear. With 0xAACC, set mask pixels copy the source (0xCC) and clear ones keep the
// target (0xAA).
BOOL PDLBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4, PDEV* pdev);
// Takes neither a brush nor a raster operation; a stretch that needs them goes through the
// StretchBltROP slot. The corners of prclDest may come in reverse order, which asks for a mirrored
// image.
BOOL PDLStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode, PDEV* pdev);
// The path arrives in device coordinates already; pxo is there for geometric lines, whose width is
// given in world units.
BOOL PDLStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix, PDEV* pdev);
// flOptions selects the fill rule, alternate or winding, which decides whether overlapping parts
// of a path are filled or left open.
BOOL PDLFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions, PDEV* pdev);
// Both brushes share the one origin, while mixFill belongs to the fill alone; there is no separate
// mix for the stroke.
BOOL PDLStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions,
                          PDEV* pdev);
// Prepares a brush rather than marking the page: the engine asks for it when drawing code requests
// a brush's realization and none exists yet.
BOOL PDLRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                     ULONG iHatch, PDEV* pdev);
// A null prclOpaque means that no background rectangle is painted, so pboOpaque matters only when
// one is given. pptlOrg is the brush origin, not the text position, which comes with pstro.
BOOL PDLTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix, PDEV* pdev);
// With no source or mask passed, only operations on the pattern and the target make sense here,
// such as 0xF0F0 (copy the pattern) or 0x5A5A (combine the two by exclusive or).
BOOL PDL_PatCopy(SURFOBJ* psoTrg, CLIPOBJ* pco, RECTL* prclTrg, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4,
                 PDEV* pdev);
// The arguments of PDLStretchBlt, with the brush and rop4 placed between iMode and the record. No
// brush origin is passed separately.
BOOL PDLStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4, PDEV* pdev);
