// Stand-ins for the page layout of a job (N-up and booklet sub-pages,
// poster tiles, sub-page frames), until it is written; this file is
// replaced then.  With them every job prints with N-up off: one page per
// sheet, unscaled, never reordered.
#include "gfx_internal.h"

void DefaultLayout(PDEV* pdev) {
  if (pdev) pdev->Layout.bSheetUnrotated = 1;
}

LONG InitSubPages(PDEV* pdev) {
  if (pdev) pdev->Layout.nPagesPerSheet = -1;
  return 0;
}

void NewSubPage(PDEV*) {}
void EndSubPage(PDEV*) {}
void OutlineSubPage(PDEV*) {}

void ResetPosterPage(POSTERSETTINGS* ps) {
  if (!ps) return;
  ps->lCurrentColumn = 0;
  ps->lCurrentRow = 1;
}

void GetNextPosterPage(LAYOUT*, POSTERSETTINGS* ps) {
  if (ps) ps->lCurrentRow = ps->lRows + 1;
}

void GetPosterCoordinates(PDEV*, POINTL* origin) {
  if (origin) *origin = POINTL{-1, -1};
}

void PDL_SetTranslation(PDEV*, LAYOUT*) {}
