// The clip of a drawing call into the printer's clip path.

#include "draw/paths.h"
#include "gstate_internal.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"

namespace {

// Turns the clip of a drawing call into printer clip operators: none, one rectangle, or the path
// of a complex region. bDoHPGLClipObj picks the form by complexity and returns TRUE when a clip
// applies to the call, while ClearHPGLClipping goes back to the whole page. Both maintain
// kGsClipActive, which says that a clip is set, and dwClipId, which names the complex clip last
// loaded so that its path is not sent twice in a row.
bool Inside(const RECTL& inner, const RECTL& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

void ClearHPGLClipping(PDEV* pdev) {
  // With the clip the printer's region path goes too.
  gs::Caches(pdev).dwClipId = 0;
  if (!(gs::Flags(pdev) & kGsClipActive)) return;
  WriteOperator(gs::Xl(pdev), pxl::op::SetClipToPage);
  gs::Flags(pdev) &= ~kGsClipActive;
}

BOOL bDoHPGLClipObj(PDEV* pdev, CLIPOBJ* pco, const RECTL* bounds, BOOL* pathClipSent, BOOL setClipMode) {
  PXLWRITER* xl = gs::Xl(pdev);
  DRAWGS& c = gs::Caches(pdev);
  RECTL cell{};
  const BOOL nup = gs::NupClip(pdev, &cell, nullptr);
  const BYTE complexity = pco ? pco->iDComplexity : DC_TRIVIAL;
  if (pathClipSent) *pathClipSent = FALSE;

  switch (complexity) {
    case DC_TRIVIAL:
    case DC_RECT: {
      if (complexity == DC_TRIVIAL) {
        c.dwClipId = 0;
        if (!nup) {
          ClearHPGLClipping(pdev);
          return FALSE;
        }
      }
      if (setClipMode) PCLSetClipMode(xl, pxl::eEvenOdd);
      RECTL rect = cell;
      if (complexity == DC_RECT) {
        // The clip limited to the N-up cell when one applies.
        if (!gs::NupClip(pdev, &rect, &pco->rclBounds)) rect = pco->rclBounds;
        // A drawing wholly inside the clip rectangle needs no clip. This shortcut is barred under
        // N-up, where the cell must still limit it.
        if (bounds && !nup && Inside(*bounds, pco->rclBounds)) {
          ClearHPGLClipping(pdev);
          return FALSE;
        }
      }
      PCLSetClipRectangle(xl, rect.left, rect.top, rect.right, rect.bottom, pxl::eInterior);
      gs::Flags(pdev) |= kGsClipActive;
      c.dwClipId = 0;
      return TRUE;
    }

    case DC_COMPLEX: {
      if (setClipMode) PCLSetClipMode(xl, pxl::eEvenOdd);
      // An iUniq of 0 identifies nothing and never matches, so such a clip is sent each time.
      if (pco->iUniq && pco->iUniq == c.dwClipId && (gs::Flags(pdev) & kGsClipActive)) return TRUE;
      PATHOBJ* ppo = CLIPOBJ_ppoGetPath(pco);
      if (!ppo) {
        // Without its outline the call is drawn unclipped, not under an
        // earlier clip.
        ClearHPGLClipping(pdev);
        return FALSE;
      }
      if (pathClipSent) *pathClipSent = TRUE;
      // The cell has to be set first, because the path is then intersected with it instead of
      // replacing it.
      if (nup) PCLSetClipRectangle(xl, cell.left, cell.top, cell.right, cell.bottom, pxl::eInterior);
      DrvCommonPath(pdev, ppo, FALSE);
      if (nup)
        PCLSetClipIntersect(xl, pxl::eInterior);
      else
        PCLSetClipReplace(xl, pxl::eInterior);
      gs::Flags(pdev) |= kGsClipActive;
      c.dwClipId = pco->iUniq;
      // The path from CLIPOBJ_ppoGetPath belongs to this function and must be freed once sent.
      EngDeletePath(ppo);
      return TRUE;
    }

    default:
      ClearHPGLClipping(pdev);
      return FALSE;
  }
}
