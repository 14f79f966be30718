// The Layout record's set-up and copy, and the paper formats of a sheet.
#include "render/layout.h"

#include <cstring>
#include <utility>

#include "render/rcfg.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"

namespace {

constexpr LONG kScaleBase = 1000;

void TurnFormat(PAPERFORMAT* f) {
  std::swap(f->lPaperWidth, f->lPaperLength);
  std::swap(f->lPrintWidth, f->lPrintLength);
  std::swap(f->lLeftMargin, f->lTopMargin);
}

}  // namespace

void InitLayout(LAYOUT* layout, LONG pagesPerSheet) {
  if (!layout) return;
  // Clearing the record also wipes the sub-page pointer, so the pointer and the scale defaults
  // have to be set after it.
  std::memset(layout, 0, sizeof *layout);
  layout->pSubPage = &layout->SubPage;
  layout->lScaleBase = kScaleBase;
  layout->lDefaultScaleX = kScaleBase;
  layout->lDefaultScaleY = kScaleBase;
  // Negative counts all collapse to -1, and 0 becomes one page.
  layout->nPagesPerSheet = pagesPerSheet < 0 ? -1 : (pagesPerSheet == 0 ? 1 : pagesPerSheet);
}

void CopyLayout(LAYOUT* dst, const LAYOUT* src) {
  if (!dst || !src || dst == src) return;
  std::memcpy(dst, src, sizeof *dst);
  // The byte copy leaves the pointer aimed at the source's SubPage; it must be redirected to the
  // copy's own.
  dst->pSubPage = &dst->SubPage;
}

BOOL GetCustPaperFormat(tagDRVDEVMODE* dm, PAPERFORMAT* format, LONG orientation) {
  if (!dm || !format) return FALSE;
  LONG left, top, right, bottom;
  if (!GetCustPaperMargins(dm, &left, &top, &right, &bottom)) return FALSE;
  // The shorter side is taken as the width whichever way the devmode holds the two: 5760 x 4320
  // gives w 4320 and len 5760.
  LONG w = dm->wCustomWidth < dm->wCustomHeight ? dm->wCustomWidth : dm->wCustomHeight;
  LONG len = dm->wCustomWidth < dm->wCustomHeight ? dm->wCustomHeight : dm->wCustomWidth;
  if (orientation == kOrientLandscape) {
    std::swap(w, len);
    // The margins turn with the paper.
    LONG l = top, t = left, r = bottom, b = right;
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  format->lPaperWidth = w;
  format->lPaperLength = len;
  // A width of 4320 with margins of 180 on both sides leaves 3960.
  format->lPrintWidth = w - (left + right);
  format->lPrintLength = len - (top + bottom);
  format->lLeftMargin = left;
  format->lTopMargin = top;
  return TRUE;
}

BOOL GetPaperFormat(tagDRVDEVMODE* dm, PAPERFORMAT* format, LONG paperIndex, WORD paperId, LONG orientation) {
  if (!dm || !format) return FALSE;
  // A paper id wins over the index (an id the list lacks is its first paper).
  const int index = paperId ? GetPaperIndex(dm, paperId) : static_cast<int>(paperIndex);
  // Work goes on in a copy, so a failure further down leaves the caller's format untouched.
  PAPERFORMAT f = *format;
  bool done = IsCustomPaperIndex(dm, index) && GetCustPaperFormat(dm, &f, orientation);
  if (!done) {
    if (!GetPaperDimensionsEx(dm, index, &f.lPaperWidth, &f.lPaperLength, &f.lPrintWidth, &f.lPrintLength,
                              &f.lLeftMargin, &f.lTopMargin, kOrientPortrait))
      return FALSE;
    // Only this path turns the format: GetCustPaperFormat has already applied the orientation.
    if (orientation == kOrientLandscape) TurnFormat(&f);
  }
  // The pixel sizes are requested in the wanted orientation, which is why TurnFormat leaves them
  // alone.
  if (!GetPaperPixels(dm, index, &f.lPrintWidthPx, &f.lPrintLengthPx, orientation)) return FALSE;
  *format = f;
  return TRUE;
}
