// The path slots of the drawing-function table: stroke, fill, stroke and
// fill, and the pattern copy of rectangles.

#include <algorithm>
#include <cstring>

#include "color_correct_internal.h"
#include "draw/paths.h"
#include "gstate_internal.h"
#include "path_encoder_internal.h"
#include "render/drvfuncs.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"

namespace {

constexpr ULONG kNoSolidColor = 0xFFFFFFFF;
constexpr ULONG kPatternPenColor = 0x7F7F7F;
// ROP4s whose pattern-copy rectangles stay as they are under N-up
// scaling (pattern invert).
constexpr ROP4 kPatInvert = 0x5A5A;
constexpr ROP4 kPatInvertMasked = 0x5AAA;

// The device pixels the path's points cover, right and bottom exclusive.
RECTL PathBounds(PATHOBJ* ppo) {
  RECTFX fx{};
  PATHOBJ_vGetBounds(ppo, &fx);
  return RECTL{FixToPixel(fx.xLeft), FixToPixel(fx.yTop), FixToPixel(fx.xRight) + 1, FixToPixel(fx.yBottom) + 1};
}

// The bounds of a stroke: the path's, widened by how far the pen reaches
// past the points (half the width, a miter join up to its limit), so that
// a stroke near a clip edge keeps its clip.
RECTL StrokeBounds(PDEV* pdev, PATHOBJ* ppo, const LINEATTRS* pla) {
  RECTL r = PathBounds(ppo);
  const DRAWGS& c = gs::Caches(pdev);
  LONG reach = c.wPenWidth;
  if (pla && pla->iJoin == JOIN_MITER) reach *= std::max<LONG>(c.wMiterLimit, 1);
  reach = reach / 2 + 1;
  r.left -= reach;
  r.top -= reach;
  r.right += reach;
  r.bottom += reach;
  return r;
}

void Paint(PDEV* pdev) {
  WriteOperator(gs::Xl(pdev), pxl::op::PaintPath);
}

BYTE FillMode(FLONG options) {
  return (options & FP_WINDINGMODE) ? pxl::eNonZeroWinding : pxl::eEvenOdd;
}

// A colour-correction object type for the call (vector graphics).
void ObjectType(PDEV* pdev) {
  DRVCC_SetObjectType(pdev, kObjectTypeVector);
}

// At least `min` wide from the left edge (or top), so that a thin
// rectangle survives the N-up reduction.
void Widen(LONG* from, LONG* to, LONG min) {
  if (*to - *from < min) *to = *from + min;
}

LONG CeilDiv(LONG a, LONG b) {
  return b > 0 ? (a + b - 1) / b : a;
}

}  // namespace

void WriteComment(PDEV* pdev, const char* text) {
  if (!pdev->bWritePDLComment || !text) return;
  PCLComment(gs::Xl(pdev), reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text)));
}

void WriteGDIFuncName(PDEV* pdev, const char* name) {
  WriteComment(pdev, name);
}

BOOL DrvCommonPath(PDEV* pdev, PATHOBJ* ppo, BOOL stroke) {
  pdev->bPageState |= kPageDrawn;
  return EncodePath(gs::Xl(pdev), ppo, !stroke);
}

BOOL PDLStrokePath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL*, LINEATTRS* pla, MIX mix,
                   PDEV* pdev) {
  if (!ppo) return FALSE;
  WriteGDIFuncName(pdev, "PDLStrokePath");
  ObjectType(pdev);
  PrepHPGLStroke(pdev, mix, pbo, TRUE);
  PCLSetNullBrush(gs::Xl(pdev));
  PCLSetLineAttrs(pdev, pla, pxo);
  const RECTL bounds = StrokeBounds(pdev, ppo, pla);
  bDoHPGLClipObj(pdev, pco, &bounds, nullptr, TRUE);
  DrvCommonPath(pdev, ppo, TRUE);
  Paint(pdev);
  return TRUE;
}

BOOL PDLFillPath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL*, MIX mix, FLONG flOptions, PDEV* pdev) {
  if (!ppo) return FALSE;
  WriteGDIFuncName(pdev, "PDLFillPath");
  ObjectType(pdev);
  PrepHPGLFill(pdev, mix, pbo, TRUE);
  PCLSetNullPen(gs::Xl(pdev));
  PCLSetFillMode(gs::Xl(pdev), FillMode(flOptions));
  const RECTL bounds = PathBounds(ppo);
  bDoHPGLClipObj(pdev, pco, &bounds, nullptr, TRUE);
  DrvCommonPath(pdev, ppo, FALSE);
  Paint(pdev);
  return TRUE;
}

BOOL PDLStrokeAndFillPath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke, LINEATTRS* pla,
                          BRUSHOBJ* pboFill, POINTL*, MIX mixFill, FLONG flOptions, PDEV* pdev) {
  if (!ppo) return FALSE;
  WriteGDIFuncName(pdev, "PDLStrokeAndFillPath");
  ObjectType(pdev);
  ULONG pen = pboStroke ? pboStroke->iSolidColor : kNoSolidColor;
  if (pen == kNoSolidColor) pen = kPatternPenColor;
  SetHPGLPenColor(pdev, 0, pen, FALSE);
  PrepHPGLFill(pdev, mixFill, pboFill, TRUE);
  PCLSetFillMode(gs::Xl(pdev), FillMode(flOptions));
  PCLSetLineAttrs(pdev, pla, pxo);
  const RECTL bounds = StrokeBounds(pdev, ppo, pla);
  bDoHPGLClipObj(pdev, pco, &bounds, nullptr, TRUE);
  DrvCommonPath(pdev, ppo, FALSE);
  Paint(pdev);
  return TRUE;
}

BOOL PDL_PatCopy(SURFOBJ*, CLIPOBJ* pco, RECTL* prclTrg, BRUSHOBJ* pbo, POINTL*, ROP4 rop4, PDEV* pdev) {
  if (!prclTrg) return FALSE;
  pdev->bPageState |= kPageDrawn;
  RECTL r = *prclTrg;
  bDoHPGLClipObj(pdev, pco, &r, nullptr, TRUE);
  ObjectType(pdev);
  // The raster operation is the ROP4's background byte as it is.
  PrepHPGLFill(pdev, rop4, pbo, FALSE);
  PCLSetNullPen(gs::Xl(pdev));
  if (gs::NupActive(pdev) && rop4 != kPatInvert && rop4 != kPatInvertMasked) {
    LONG sx, sy, base;
    gs::SubPageScale(pdev, &sx, &sy, &base);
    Widen(&r.left, &r.right, CeilDiv(base, sx));
    Widen(&r.top, &r.bottom, CeilDiv(base, sy));
  }
  PCLRectangle(gs::Xl(pdev), r.left, r.top, r.right, r.bottom);
  return TRUE;
}
