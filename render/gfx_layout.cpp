// The page layout of a job on the graphics library's device record: the
// shared layout functions seen through the record's devmode, layout, page
// count, page state, paper format and writer.
#include "draw/paths.h"
#include "gfx_internal.h"

LAYOUTOWNER LayoutOwnerOf(PDEV* pdev) {
  if (!pdev) return LAYOUTOWNER{};
  return LAYOUTOWNER{pdev->pdm, &pdev->Layout, pdev->cLayoutPages, &pdev->bPageState, &pdev->PaperFormat, &pdev->xl};
}

void DefaultLayout(PDEV* pdev) {
  LAYOUTOWNER lo = LayoutOwnerOf(pdev);
  DefaultLayout(&lo);
}

LONG InitSubPages(PDEV* pdev) {
  LAYOUTOWNER lo = LayoutOwnerOf(pdev);
  return InitSubPages(&lo);
}

void NewSubPage(PDEV* pdev) {
  LAYOUTOWNER lo = LayoutOwnerOf(pdev);
  NewSubPage(&lo);
}

void EndSubPage(PDEV* pdev) {
  LAYOUTOWNER lo = LayoutOwnerOf(pdev);
  EndSubPage(&lo);
}

void OutlineSubPage(PDEV* pdev) {
  LAYOUTOWNER lo = LayoutOwnerOf(pdev);
  // The frame lies outside the page's drawing: whatever clip the page
  // left set goes first (marked set, so that the printer is told even when
  // the cache does not know it), and the drawing code's clip cache with it.
  if (pdev && pdev->Layout.Info.bPageBorders && (pdev->bPageState & kPageStateStarted) &&
      !(pdev->bPageState & kPageStateFrameDrawn)) {
    FlushCmdBuf(&pdev->xl);
    pdev->xl.dwPageFlags |= kGsClipActive;
    ClearHPGLClipping(pdev);
  }
  OutlineSubPage(&lo);
}

void GetPosterCoordinates(PDEV* pdev, POINTL* origin) {
  LAYOUTOWNER lo = LayoutOwnerOf(pdev);
  GetPosterCoordinates(&lo, origin);
}

void PDL_SetTranslation(PDEV* pdev, LAYOUT* layout) {
  LAYOUTOWNER lo = LayoutOwnerOf(pdev);
  PDL_SetTranslation(&lo, layout);
}
