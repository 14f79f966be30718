// Paper formats of the layout: a paper in one orientation in 1/720 inch
// with its printable size in device pixels, the custom paper's format, and
// the paper selection's "nothing selected" mark.
#include <algorithm>
#include <utility>

#include "layout_internal.h"
#include "render/layout.h"
#include "render/rcfg.h"
#include "settings/bdd_format.h"
#include "settings/cfg_access.h"

using layout::MulDiv;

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

BOOL GetPaperFormat(tagDRVDEVMODE* dm, tagPAPERFORMAT* format, LONG paperIndex, WORD paperId, LONG orientation) {
  if (!dm || !format) return FALSE;
  if (paperId) paperIndex = GetPaperIndex(dm, paperId);
  // Written only when the whole format could be read.
  tagPAPERFORMAT f = *format;
  const bool customIndex = IsCustomPaperIndex(dm, paperIndex) != FALSE;
  if (!customIndex || !GetCustPaperFormat(dm, &f, orientation)) {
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
  }
  // The description's page-pixel table gives the pixels of its papers'
  // first imageable area.  The custom paper (whose format may have turned
  // the devmode's width and height) and full-bleed areas take theirs from
  // the format itself, so that pixels and 1/720-inch sizes always describe
  // the same area.
  const bool table = !customIndex && !(dm->dwDMFlags & kDMFullBleed) && SECTINFO_GetEntryCount(dm, kSectPagePixels);
  LONG wpx = 0, lpx = 0;
  if (table) {
    if (!GetPaperPixels(dm, paperIndex, &wpx, &lpx, orientation)) return FALSE;
  } else {
    BDDPAIR dpi{};
    if (!DDI_GetCfgSectDataByIndex(dm, kSectResDpi, dm->wResolution, &dpi, sizeof dpi)) return FALSE;
    wpx = layout::ToPixels(f.lPrintWidth, dpi.x);
    lpx = layout::ToPixels(f.lPrintLength, dpi.y);
  }
  f.lPrintWidthPx = wpx;
  f.lPrintLengthPx = lpx;
  *format = f;
  return TRUE;
}

LONG layout::FindPortraitPaper(tagDRVDEVMODE* dm, LONG width, LONG length, LONG tolerance) {
  if (!dm || !RetrieveDeviceInfo(dm, nullptr)) return -1;
  const LONG papers = static_cast<LONG>(SECTINFO_GetEntryCount(dm, kSectPaperGeom));
  for (LONG i = 0; i < papers; ++i) {
    if (IsCustomPaperIndex(dm, i)) continue;
    LONG w = 0, l = 0;
    if (!GetPaperDimensionsEx(dm, i, &w, &l, nullptr, nullptr, nullptr, nullptr, 1)) continue;
    const int64_t dw = MulDiv(w, 254, 720) - width, dl = MulDiv(l, 254, 720) - length;
    if ((dw < 0 ? -dw : dw) <= tolerance && (dl < 0 ? -dl : dl) <= tolerance) return i;
  }
  return -1;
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
