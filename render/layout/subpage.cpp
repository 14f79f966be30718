// Placing each logical page into its cell: which cell of which side, the
// scales, centring or zoom anchoring, rotation and the page origin; and the
// scaling and clipping helpers of the drawing code.
#include <algorithm>
#include <utility>

#include "layout_internal.h"
#include "render/layout.h"
#include "settings/cfg_access.h"

namespace {

using layout::Clamp32;
using layout::Div;
using layout::MulDiv;
using layout::ToPixels;

// While a zoom is set, scales are percentages over this base; without one they stay in
// thousandths. The base in force is in lScaleBase, so a scale means nothing without it.
constexpr LONG kZoomBase = 100;
// Indexed by the code argument of ScaleNupPosX and ScaleNupPosY: code 1 flips x, 2 flips both
// axes, 3 flips y, 0 neither.
constexpr LONG kSignX[4] = {1, -1, -1, 1};
constexpr LONG kSignY[4] = {1, 1, -1, -1};

bool OrientationsDiffer(const LAYOUTOWNER* lo) {
  return lo->pLayout->PaperSel.lOrientation != layout::Orientation(lo->pdm);
}

// A scale used as a divisor: at least 1.
int64_t Divisor(LONG v) { return v < 1 ? 1 : v; }

bool Ready(const LAYOUTOWNER* lo) { return lo && lo->pdm && lo->pLayout; }

// When this is false the scaling helpers below hand their input back unchanged. The test for a
// nonzero lScaleBase also protects their division.
bool Scaling(const LAYOUTOWNER* lo) {
  return Ready(lo) && IsNupOn(lo->pLayout) && (lo->pdm->dwDMFlags & kNupFlagScaling) && lo->pLayout->lScaleBase;
}

// A zoom placement 1 to 9; anything else (a raw devmode) is taken as 1.
LONG Placement(BYTE p) { return p >= 1 && p <= 9 ? p : 1; }

// The area the sub-page may fill: the cell less the printable origin's
// offset on both sides.
int64_t AvailableX(const Layout* L) {
  // RecalcNUPScaling centres the printable area, so the offset on one side stands for both. A cell
  // 3087 wide at 31 with its printable origin at 122 leaves 3087 - 2 x 91 = 2905.
  return int64_t{L->lCellWidth} - 2 * (int64_t{L->CurSubPage.lPrintOrgX} - L->lPosX);
}
int64_t AvailableY(const Layout* L) {
  return int64_t{L->lCellHeight} - 2 * (int64_t{L->CurSubPage.lPrintOrgY} - L->lPosY);
}

}  // namespace

// The index runs on over both sides of a duplex sheet, so dividing it by the pages per side gives
// the side. With 4 pages per side and duplex, page 13 gives 13 % 8 = 5, which is cell 1 of the
// second side. The unsigned cast keeps the result from going negative.
LONG GetSubPage(LAYOUTOWNER* lo, LONG pageNumber) {
  if (!Ready(lo)) return 0;
  const Layout* L = lo->pLayout;
  int64_t per = L->nPagesPerSheet > 0 ? L->nPagesPerSheet : 1;
  const LONG duplex = IsNupOn(L) ? L->PaperSel.lDuplex : lo->pdm->dmPublic.dmDuplex;
  if (duplex == 2 || duplex == 3) per *= 2;
  return static_cast<LONG>(static_cast<DWORD>(pageNumber) % static_cast<uint64_t>(per));
}

void EndSubPage(LAYOUTOWNER* lo) {
  if (Ready(lo) && IsNupOn(lo->pLayout)) lo->pLayout->bSubPageOpen = 0;
}

// Decides whether NewSubPage must set the layout up again. After paper, tray and bin, a custom
// paper is judged by its dimensions and any other paper by its orientation. A null argument forces
// nothing.
BOOL ForcedPageInit(const tagPAPERSELINFO* newPsi, const tagPAPERSELINFO* oldPsi) {
  if (!newPsi || !oldPsi) return FALSE;
  if (newPsi->lPaperID != oldPsi->lPaperID) return TRUE;
  // Another tray or output bin is another sheet even on the same paper.
  if (newPsi->lTraySelect != oldPsi->lTraySelect || newPsi->lBinSelect != oldPsi->lBinSelect) return TRUE;
  if (IsCustomPaperID(static_cast<WORD>(newPsi->lPaperID)))
    return newPsi->lPaperLength != oldPsi->lPaperLength || newPsi->lPaperWidth != oldPsi->lPaperWidth;
  return newPsi->lOrientation != oldPsi->lOrientation;
}

// Equal orientations need no turn; otherwise a sheet of orientation 1 gives one quarter turn (90)
// and any other sheet three (270).
void SetTransformation(Layout* layout, LONG orientation) {
  if (!layout) return;
  const LONG sheet = layout->PaperSel.lOrientation;
  layout->lRotation = sheet == orientation ? 0 : sheet == 1 ? 1 : 3;
  layout->lAngle = layout->lRotation * 90;
}

// Derives the origin that ScaleNupPosX and ScaleNupPosY add, so it must run after lPrintOrgX and
// lPrintOrgY have their final values.
void PDL_SetTranslation(LAYOUTOWNER* lo, Layout* layout) {
  if (!Ready(lo) || !layout) return;
  const SubPage& sub = layout->CurSubPage;
  if (!(lo->pdm->dwDMFlags & kNupFlagTranslation)) {
    layout->lOriginX = layout->lOriginY = 0;
  } else if (layout->PaperSel.lOrientation == layout::Orientation(lo->pdm)) {
    layout->lOriginX = sub.lPrintOrgX;
    layout->lOriginY = sub.lPrintOrgY;
  } else {
    // On a turned page the axes trade places: the x origin comes from the sheet's y, moved on by
    // the cell height, and the y origin from the sheet's x.
    layout->lOriginX = Clamp32(int64_t{sub.lPrintOrgY} + layout->lCellHeight);
    layout->lOriginY = sub.lPrintOrgX;
  }
}

// Fits the format into the current cell and centres it there. The scales come out in units of
// lScaleBase, so the caller must set that and the cell position first. usePaper chooses whether
// the whole paper or its printable area is fitted; both rectangles are then sized and placed with
// the same scales.
void RecalcNUPScaling(LAYOUTOWNER* lo, const tagPAPERFORMAT* f, BOOL usePaper, BOOL uniform) {
  if (!Ready(lo) || !f) return;
  Layout* L = lo->pLayout;
  SubPage& sub = L->CurSubPage;
  const LONG x = layout::XRes(lo->pdm), y = layout::YRes(lo->pdm);
  const int64_t b = L->lScaleBase;
  const int64_t cw = L->lCellWidth, ch = L->lCellHeight;
  const int64_t paperW = ToPixels(f->lPaperWidth, x), paperL = ToPixels(f->lPaperLength, y);
  const int64_t printW = ToPixels(f->lPrintWidth, x), printL = ToPixels(f->lPrintLength, y);
  const int64_t aw = usePaper ? paperW : printW, al = usePaper ? paperL : printL;
  int64_t sx, sy;
  if (aw <= 0 || al <= 0 || cw <= 0 || ch <= 0) {
    // Nothing to fit (a paper without printable area, an empty cell): the
    // page keeps its size.
    sx = sy = b;
  } else if (!uniform) {
    sx = MulDiv(cw, b, aw);
    sy = MulDiv(ch, b, al);
  } else {
    // Cross-multiplying compares cw / aw with ch / al without losing a fraction, and the tighter
    // axis sets both scales. For a 3087 x 4704 cell and a 5100 x 6600 paper, 3087 x 6600 is the
    // smaller product, so the scale is 3087 x 1000 / 5100 = 605.
    sx = sy = cw * al < ch * aw ? MulDiv(cw, b, aw) : MulDiv(ch, b, al);
  }
  // A scale is a divisor of the drawing code: never below 1.
  sx = Clamp32(sx < 1 ? 1 : sx);
  sy = Clamp32(sy < 1 ? 1 : sy);
  const int64_t pw = MulDiv(printW, sx, b), pl = MulDiv(printL, sy, b);
  const int64_t qw = MulDiv(paperW, sx, b), ql = MulDiv(paperL, sy, b);
  sub.lScaleX = static_cast<LONG>(sx);
  sub.lScaleY = static_cast<LONG>(sy);
  // The fit offset is measured from the cell's corner, for the rectangle that was fitted; the
  // origins below include the cell position. When the printable area was fitted, the larger paper
  // can start before the cell does.
  sub.lFitOffX = Clamp32((cw - (usePaper ? qw : pw)) / 2);
  sub.lFitOffY = Clamp32((ch - (usePaper ? ql : pl)) / 2);
  sub.lPrintOrgX = Clamp32(L->lPosX + (cw - pw) / 2);
  sub.lPrintOrgY = Clamp32(L->lPosY + (ch - pl) / 2);
  sub.lPaperOrgX = Clamp32(L->lPosX + (cw - qw) / 2);
  sub.lPaperOrgY = Clamp32(L->lPosY + (ch - ql) / 2);
  sub.lPrintWidth = Clamp32(pw);
  sub.lPrintLength = Clamp32(pl);
  sub.lPaperWidth = Clamp32(qw);
  sub.lPaperLength = Clamp32(ql);
}

// Shows one zoomed page through a single window, stored as a poster grid of one tile so that the
// poster walk can serve it too. The scales in CurSubPage must still be in thousandths here. The
// window should be the layout's own Poster, because GetPosterCoordinates reads that one.
LONG SubpagePlacement(LAYOUTOWNER* lo, Layout* L, PosterSettings* window, LONG z, LONG base, LONG placement) {
  if (!Ready(lo) || !L || !window) return z;
  InitPosterSettings(window);
  if (z <= 0 || base <= 0) return z;
  SubPage& sub = L->CurSubPage;
  if (placement < 1 || placement > 9) placement = 1;
  // Placements count row by row through a 3 x 3 grid: 6 gives h = 2 and v = 1, the right edge at
  // middle height.
  const LONG h = (placement - 1) % 3, v = (placement - 1) / 3;
  const bool differ = OrientationsDiffer(lo);
  const int64_t ax = AvailableX(L), ay = AvailableY(L);
  // Dividing the area by its fit scale gives the page's unscaled size, which is then zoomed. An
  // area of 2905 at scale 605 and 100 % gives 2905 x 1000 / 605 = 4801 pixels.
  const int64_t nx = MulDiv(ax * 1000, z, Divisor(sub.lScaleX) * base);
  const int64_t ny = MulDiv(ay * 1000, z, Divisor(sub.lScaleY) * base);

  // Per axis of the sheet: a page larger than the area shows the part the
  // placement asks for (the window's first offset, in page units, on the
  // page's own axis); a smaller page is moved inside the area.
  auto axis = [&](int64_t a, int64_t n, LONG anchor, LONG* sheetFirst, LONG* rotatedFirst) -> int64_t {
    if (a < n) {
      // The hidden part is converted from sheet pixels to page units. With an area of 2400, a page
      // of 4800 and 200 %, the excess is 2400 x 100 / 200 = 1200, so a centred window starts at
      // 600.
      const int64_t excess = MulDiv(n - a, base, z);
      const int64_t first = anchor == 1 ? excess / 2 : anchor == 2 ? excess : 0;
      *(differ ? rotatedFirst : sheetFirst) = Clamp32(first);
      return 0;
    }
    // On a turned page the near and far anchors trade places, while the middle one stays.
    if (differ) anchor = 2 - anchor;
    return anchor == 1 ? (a - n) / 2 : anchor == 2 ? a - n : 0;
  };
  const int64_t cx = axis(ax, nx, h, &window->lFirstX, &window->lFirstY);
  const int64_t cy = axis(ay, ny, v, &window->lFirstY, &window->lFirstX);
  window->lBaseX = sub.lPrintOrgX;
  window->lBaseY = sub.lPrintOrgY;
  window->lStepX = Clamp32(MulDiv(ax, base, z));
  window->lStepY = Clamp32(MulDiv(ay, base, z));
  window->lCenterOffX = Clamp32(cx);
  window->lCenterOffY = Clamp32(cy);
  // The first tile loses the centring offset from its visible area, so the step to a second tile
  // would be shorter by that much.
  window->lSecondStepX = Clamp32(MulDiv(ax - cx, base, z));
  window->lSecondStepY = Clamp32(MulDiv(ay - cy, base, z));
  window->lColumns = 1;
  window->lRows = 1;

  // The window's start goes back to sheet pixels, and to the sheet's axes on a turned page, before
  // it is taken off the fit offset.
  int64_t fx = MulDiv(window->lFirstX, z, base), fy = MulDiv(window->lFirstY, z, base);
  if (differ) std::swap(fx, fy);
  sub.lPrintOrgX = Clamp32(sub.lPrintOrgX + cx);
  sub.lPrintOrgY = Clamp32(sub.lPrintOrgY + cy);
  sub.lFitOffX = Clamp32(sub.lFitOffX + cx - fx);
  sub.lFitOffY = Clamp32(sub.lFitOffY + cy - fy);

  ResetPosterPage(window);
  GetNextPosterPage(L, window);
  GetPosterCoordinates(lo, nullptr);
  // Zero means that no tile is current. NewSubPage takes any other value as a walk in progress and
  // would leave the next page unplaced.
  window->lCurColumn = window->lCurRow = 0;
  return z;
}

// Places the page numbered cLayoutPages: picks its cell, fits it in thousandths, applies any zoom,
// then derives rotation and origin. The order matters, since the zoom steps read the fit's scales
// and the origin reads the print origin that the zoom steps move.
void RecalcSubPage(LAYOUTOWNER* lo) {
  if (!Ready(lo) || !IsNupOn(lo->pLayout)) return;
  Layout* L = lo->pLayout;
  tagDRVDEVMODE* dm = lo->pdm;
  LayoutInfo& li = L->Info;
  SubPage& sub = L->CurSubPage;

  const LONG k = GetSubPage(lo, static_cast<LONG>(lo->cLayoutPages));
  const LONG per = L->nPagesPerSheet > 0 ? L->nPagesPerSheet : 1;
  const LONG side = k / per;
  L->pCurSubPage = &L->CurSubPage;
  // k counts across both sides, so the table holds separate cells for the back. An index beyond
  // its 32 entries falls back to the sheet's corner.
  const POINTL cell = k >= 0 && k < 32 ? L->aCellPos[k] : POINTL{0, 0};
  L->lPosX = cell.x;
  L->lPosY = cell.y;
  sub.lPrintOrgX = sub.lPaperOrgX = cell.x;
  sub.lPrintOrgY = sub.lPaperOrgY = cell.y;
  sub.lScaleX = L->lDefScaleX;
  sub.lScaleY = L->lDefScaleY;
  // Lets OutlineSubPage draw its frame again, as it does so once per page.
  if (lo->pbPageState) *lo->pbPageState &= static_cast<BYTE>(~kPageStateFrameDrawn);

  // The logical page; a page whose format cannot be read is taken as the
  // sheet's.
  tagPAPERFORMAT page = L->SheetFormat;
  if (!GetPaperFormat(dm, &page, dm->wPaperSize, static_cast<WORD>(dm->dmPublic.dmPaperSize),
                      layout::Orientation(dm)))
    page = L->SheetFormat;
  // Turns the format to the sheet's axes, so that widths are compared with cell widths.
  if (OrientationsDiffer(lo)) RotatePaperFormat(&page);

  L->lScaleBase = 1000;
  const BOOL usePaper = li.bFitPrintable ? FALSE : TRUE;
  // Without a zoom the page keeps its proportions; with one, each axis first gets its own fit
  // scale, which the zoom steps divide out again.
  RecalcNUPScaling(lo, &page, usePaper, li.lZoom == 0);

  LONG z = li.lZoom;
  if (z > 0) {
    LONG p = dm->bZoomPlacement[0] ? Placement(dm->bZoomPlacement[0]) : 1;
    if (side == 1 && dm->bZoomPlacement[1]) p = Placement(dm->bZoomPlacement[1]);
    LONG d = L->PaperSel.lDuplex;
    // A landscape sheet exchanges the two duplex modes for the margin swap below. A simplex job
    // also gets a value here, but its side is 0 and d is then not read.
    if (L->PaperSel.lOrientation == 2) d = d == 3 ? 2 : 3;
    if (dm->dwDMFlags & kNupFlagPoster) {
      // May return a smaller zoom than it was given, when overlaps or the tile limit require it.
      z = CalcPosterSettings(lo, L, &L->Poster, z, kZoomBase);
    } else if (li.dwSortWord & kSortModeMask) {
      if (!dm->bZoomPlacement[0] || li.bCenter) p = 5;
      RecalcNUPScaling(lo, &page, FALSE, FALSE);
      z = SubpagePlacement(lo, L, &L->Poster, z, kZoomBase, p);
      if (li.bCenter) {
        sub.lPrintWidth = Clamp32(MulDiv(ToPixels(page.lPrintWidth, layout::XRes(dm)), z, kZoomBase));
        sub.lPrintLength = Clamp32(MulDiv(ToPixels(page.lPrintLength, layout::YRes(dm)), z, kZoomBase));
      }
    } else if (L->nPagesPerSheet >= 2) {
      RecalcNUPScaling(lo, &page, usePaper, TRUE);
      z = SubpagePlacement(lo, L, &L->Poster, z, kZoomBase, p);
    } else if (dm->bZoomPlacement[0] || dm->bZoomPlacement[1]) {
      z = SubpagePlacement(lo, L, &L->Poster, z, kZoomBase, p);
    } else {
      // Margins anchor the zoomed page: a page with only a right (bottom)
      // margin grows towards the left (top).
      LONG left = li.lMarginLeft, top = li.lMarginTop, right = li.lMarginRight, bottom = li.lMarginBottom;
      if (side == 1) {
        if (d == 3) std::swap(top, bottom);
        if (d == 2) std::swap(left, right);
      }
      if (right && !left) {
        const int64_t a = AvailableX(L);
        // g is how much the zoomed page outgrows the area. An area of 4800 at fit scale 1000 and
        // 150 % gives 7200 - 4800 = 2400, so the origin moves 2400 to the left and the right edge
        // stays put. Below 100 % of that size g is negative and the origin moves right.
        const int64_t g = MulDiv(a * 1000, z, Divisor(sub.lScaleX) * kZoomBase) - a;
        sub.lPrintOrgX = Clamp32(sub.lPrintOrgX - g);
        sub.lPrintWidth = Clamp32(sub.lPrintWidth + g);
      }
      if (bottom && !top) {
        const int64_t a = AvailableY(L);
        const int64_t g = MulDiv(a * 1000, z, Divisor(sub.lScaleY) * kZoomBase) - a;
        sub.lPrintOrgY = Clamp32(sub.lPrintOrgY - g);
        sub.lPrintLength = Clamp32(sub.lPrintLength + g);
      }
    }
    // The switch to percentages has to wait until here, because the fit and zoom steps above work
    // in thousandths. Base and scales must change together.
    L->lScaleBase = kZoomBase;
    sub.lScaleX = sub.lScaleY = z > 0 ? z : 1;
  }

  SetTransformation(L, layout::Orientation(dm));

  PosterSettings& ps = L->Poster;
  if (!ps.lColumns || !ps.lRows) {
    PDL_SetTranslation(lo, L);
    return;
  }
  ResetPosterPage(&ps);
  GetNextPosterPage(L, &ps);
  POINTL origin{};
  // Rewrites the print origin with the centring offsets of the current tile, so the translation is
  // set after it.
  GetPosterCoordinates(lo, &origin);
  PDL_SetTranslation(lo, L);
  if (!(dm->dwDMFlags & kNupFlagPoster)) {
    L->lTileOffX = origin.x;
    L->lTileOffY = origin.y;
    if (OrientationsDiffer(lo)) {
      if (L->PaperSel.lOrientation == 2)
        L->lTileOffX = -origin.x;
      else
        L->lTileOffY = -origin.y;
    }
    // The window's start is in page units and is scaled before it is subtracted: 600 at 200 %
    // moves the origin back by 1200 pixels. A poster skips this, as its tiles get their origins
    // during the walk.
    L->lOriginX = Clamp32(int64_t{L->lOriginX} - ScaleNupWd(lo, origin.x));
    L->lOriginY = Clamp32(int64_t{L->lOriginY} - ScaleNupHt(lo, origin.y));
  }
  ps.lCurColumn = ps.lCurRow = 0;
}

// Opens the next page: either the paper selection has changed and the whole layout is set up
// again, or RecalcSubPage places the page in the existing one.
void NewSubPage(LAYOUTOWNER* lo) {
  if (!Ready(lo) || !IsNupOn(lo->pLayout)) return;
  Layout* L = lo->pLayout;
  const PosterSettings& ps = L->Poster;
  // While poster tiles are walked the page stays where it is.
  if (ps.lColumns && ps.lRows && (ps.lCurColumn || ps.lCurRow)) return;
  L->bSubPageOpen = 1;
  {
    // The selection is evaluated into copies; the layout changes only when
    // the paper, tray or output bin did.  A single page scaled to fit keeps
    // its paper; pages scaled to one sheet of several still follow a
    // change of paper, tray or bin on a later page with a sheet of its own.
    tagPAPERSELINFO psi = L->PaperSel;
    LayoutInfo li = L->Info;
    // These two live in the layout itself rather than in the copies, so they are saved apart and
    // put back when no new setup follows.
    const LONG savedPages = L->nPagesPerSheet;
    const tagPAPERFORMAT savedSheet = L->SheetFormat;
    const LONG n = InitPaperSelInfo(lo, &psi, &li);
    if (L->Info.bScaleToFit && savedPages == 1) {
      psi.lPaperID = L->PaperSel.lPaperID;
      psi.lPaperIndex = L->PaperSel.lPaperIndex;
      psi.lPaperLength = L->PaperSel.lPaperLength;
      psi.lPaperWidth = L->PaperSel.lPaperWidth;
    }
    if (n && ForcedPageInit(&psi, &L->PaperSel)) {
      L->PaperSel = psi;
      L->Info = li;
      InitSubPagesEx(lo, &L->PaperSel, &L->Info, n);
      return;
    }
    L->nPagesPerSheet = savedPages;
    L->SheetFormat = savedSheet;
  }
  RecalcSubPage(lo);
}

// ---- Scaling helpers ----

LONG ScaleNupWd(LAYOUTOWNER* lo, LONG w) {
  if (!Scaling(lo)) return w;
  return Clamp32(MulDiv(w, lo->pLayout->CurSubPage.lScaleX, lo->pLayout->lScaleBase));
}

LONG ScaleNupHt(LAYOUTOWNER* lo, LONG h) {
  if (!Scaling(lo)) return h;
  return Clamp32(MulDiv(h, lo->pLayout->CurSubPage.lScaleY, lo->pLayout->lScaleBase));
}

// Scales both ends and subtracts, so neighbouring spans meet without gaps despite truncation. At
// 605 / 1000, x = 1 and w = 1 give 1 - 0 = 1, whereas scaling the width alone would give 0.
LONG CalScaledWd(LAYOUTOWNER* lo, LONG x, LONG w) {
  if (!Scaling(lo)) return w;
  const int64_t s = lo->pLayout->CurSubPage.lScaleX, b = lo->pLayout->lScaleBase;
  return Clamp32(MulDiv(int64_t{x} + w, s, b) - MulDiv(x, s, b));
}

LONG CalScaledHt(LAYOUTOWNER* lo, LONG y, LONG h) {
  if (!Scaling(lo)) return h;
  const int64_t s = lo->pLayout->CurSubPage.lScaleY, b = lo->pLayout->lScaleBase;
  return Clamp32(MulDiv(int64_t{y} + h, s, b) - MulDiv(y, s, b));
}

// The sign is applied before the origin is added: x = 1000 at 200 % with code 1 and origin 5000
// gives -2000 + 5000 = 3000. Codes outside 0 to 3 do not flip.
LONG ScaleNupPosX(LAYOUTOWNER* lo, LONG x, LONG code) {
  if (!Scaling(lo)) return x;
  const Layout* L = lo->pLayout;
  const LONG sign = code >= 0 && code < 4 ? kSignX[code] : 1;
  return Clamp32(MulDiv(x, L->CurSubPage.lScaleX, L->lScaleBase) * sign + L->lOriginX);
}

LONG ScaleNupPosY(LAYOUTOWNER* lo, LONG y, LONG code) {
  if (!Scaling(lo)) return y;
  const Layout* L = lo->pLayout;
  const LONG sign = code >= 0 && code < 4 ? kSignY[code] : 1;
  return Clamp32(MulDiv(y, L->CurSubPage.lScaleY, L->lScaleBase) * sign + L->lOriginY);
}

// ---- Clipping ----

void ISectRect(RECTL* out, const RECTL* a, const RECTL* b) {
  if (!out || !a || !b) return;
  // Rectangles that merely share an edge pass this test and give a result of zero width or height
  // at that edge; separate ones give all zeros.
  if (a->right < b->left || b->right < a->left || a->bottom < b->top || b->bottom < a->top) {
    *out = RECTL{0, 0, 0, 0};
    return;
  }
  *out = RECTL{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
               std::min(a->bottom, b->bottom)};
}

// Returns TRUE when the page is smaller than the device's printable area on either axis and so
// needs clipping. On FALSE, out is left untouched. A null in asks for the whole page, and a null
// out for the answer alone.
BOOL AdjustClippingForNUP(LAYOUTOWNER* lo, RECTL* out, const RECTL* in) {
  if (!Ready(lo) || !IsNupOn(lo->pLayout)) return FALSE;
  const Layout* L = lo->pLayout;
  const SubPage& sub = L->CurSubPage;
  int64_t w = sub.lPrintWidth, l = sub.lPrintLength;
  if (OrientationsDiffer(lo)) std::swap(w, l);
  // Undoes the scale to get page units: a printed width of 2904 at 605 / 1000 is 4800.
  const LONG W = Clamp32(MulDiv(w, L->lScaleBase, Divisor(sub.lScaleX)));
  const LONG Lp = Clamp32(MulDiv(l, L->lScaleBase, Divisor(sub.lScaleY)));
  const LONG ox = L->Info.bCenter ? 0 : L->lTileOffX, oy = L->Info.bCenter ? 0 : L->lTileOffY;
  const LONG deviceW = lo->pDeviceFormat ? lo->pDeviceFormat->lPrintWidthPx : 0;
  const LONG deviceL = lo->pDeviceFormat ? lo->pDeviceFormat->lPrintLengthPx : 0;
  if (W >= deviceW && Lp >= deviceL) return FALSE;
  if (out) {
    const RECTL page{0, 0, W, Lp};
    if (!in) {
      *out = page;
    } else {
      // The input is shifted by the tile offset into the page's frame, cut there and shifted back.
      // With ox = 600 and W = 4800, a span of 0 to 5000 becomes -600 to 4400, is cut to 0 to 4400
      // and returns as 600 to 5000.
      const RECTL moved{Clamp32(int64_t{in->left} - ox), Clamp32(int64_t{in->top} - oy),
                        Clamp32(int64_t{in->right} - ox), Clamp32(int64_t{in->bottom} - oy)};
      ISectRect(out, &moved, &page);
    }
    *out = RECTL{Clamp32(int64_t{out->left} + ox), Clamp32(int64_t{out->top} + oy),
                 Clamp32(int64_t{out->right} + ox), Clamp32(int64_t{out->bottom} + oy)};
  }
  return TRUE;
}
