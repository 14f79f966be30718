// Paper formats of the layout: a paper in one orientation in 1/720 inch
// with its printable size in device pixels, the custom paper's format, and
// the paper selection's "nothing selected" mark.
#include <algorithm>
#include <utility>

#include "layout_internal.h"
#include "render/layout.h"
#include "render/paper_access.h"
#include "settings/cfg_access.h"

BOOL GetCustPaperFormat(tagDRVDEVMODE* dm, tagPAPERFORMAT* format, LONG orientation) {
  if (!dm || !format) return FALSE;
  // A custom size not yet chosen is completed from the paper record by
  // GetPaperDimensionsEx; this format needs both lengths.
  if (!dm->wCustomWidth || !dm->wCustomHeight) return FALSE;
  LONG left = 0, top = 0, right = 0, bottom = 0;
  if (!GetCustPaperMargins(dm, &left, &top, &right, &bottom)) return FALSE;
  const LONG shorter = std::min<LONG>(dm->wCustomWidth, dm->wCustomHeight);
  const LONG longer = std::max<LONG>(dm->wCustomWidth, dm->wCustomHeight);
  tagPAPERFORMAT f = *format;
  f.lPaperWidth = orientation == 2 ? longer : shorter;
  f.lPaperLength = orientation == 2 ? shorter : longer;
  if (orientation == 2) {
    // The margins turn with the paper.
    std::swap(left, top);
    std::swap(right, bottom);
  }
  f.lPrintWidth = layout::Clamp32(int64_t{f.lPaperWidth} - left - right);
  f.lPrintLength = layout::Clamp32(int64_t{f.lPaperLength} - top - bottom);
  f.lLeftMargin = left;
  f.lTopMargin = top;
  *format = f;
  return TRUE;
}

BOOL GetPaperFormat(tagDRVDEVMODE* dm, tagPAPERFORMAT* format, LONG paperIndex, LONG paperId, LONG orientation) {
  if (!dm || !format) return FALSE;
  if (paperId) paperIndex = GetPaperIndex(dm, static_cast<WORD>(paperId));
  // Written only when the whole format could be read.
  tagPAPERFORMAT f = *format;
  bool custom = IsCustomPaperIndex(dm, paperIndex) && GetCustPaperFormat(dm, &f, orientation);
  if (!custom) {
    LONG w = 0, l = 0, pw = 0, pl = 0, left = 0, top = 0;
    if (!GetPaperDimensionsEx(dm, paperIndex, &w, &l, &pw, &pl, &left, &top, orientation)) return FALSE;
    if (orientation == 2) {
      std::swap(w, l);
      std::swap(pw, pl);
      std::swap(left, top);
    }
    f.lPaperWidth = w;
    f.lPaperLength = l;
    f.lPrintWidth = pw;
    f.lPrintLength = pl;
    f.lLeftMargin = left;
    f.lTopMargin = top;
    LONG wpx = 0, lpx = 0;
    if (!GetPaperPixels(dm, paperIndex, &wpx, &lpx, orientation)) return FALSE;
    f.lPrintWidthPx = wpx;
    f.lPrintLengthPx = lpx;
  } else {
    // The custom format may have turned the devmode's width and height
    // (the shorter side is the width): its pixels come from its own
    // printable size, so that both describe the same area.
    LONG xdpi = 0, ydpi = 0;
    if (!GetResolutionDpi(dm, &xdpi, &ydpi)) return FALSE;
    f.lPrintWidthPx = layout::ToPixels(f.lPrintWidth, xdpi);
    f.lPrintLengthPx = layout::ToPixels(f.lPrintLength, ydpi);
  }
  *format = f;
  return TRUE;
}

LONG ValidateCurrPaperIndex(tagDRVDEVMODE* dm) {
  if (!dm) return 0;
  const WORD id = static_cast<WORD>(dm->dmPublic.dmPaperSize);
  if (GetPaperID(dm, dm->wPaperSize) == id) return dm->wPaperSize;
  return GetPaperIndex(dm, id);
}

void RotatePaperFormat(tagPAPERFORMAT* format) {
  if (!format) return;
  std::swap(format->lPaperWidth, format->lPaperLength);
  std::swap(format->lPrintWidth, format->lPrintLength);
  std::swap(format->lLeftMargin, format->lTopMargin);
}

void SetPaperInfoToUnknown(tagPAPERSELINFO* psi) {
  if (!psi) return;
  psi->lPaperID = -1;
  psi->lPaperIndex = -1;
  psi->lPaperLength = -1;
  psi->lPaperWidth = -1;
  psi->lOrientation = -1;
  psi->lDuplex = -1;
  psi->lTraySelect = -1;
  psi->lBinSelect = -1;
}
