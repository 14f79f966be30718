// The layout of a job: its records, the paper selection and layout options
// evaluated from the devmode, the job's SortWord, and the N-up and booklet
// grid of cells on the sheet.
#include <algorithm>
#include <cstring>
#include <utility>

#include "layout_internal.h"
#include "render/layout.h"
#include "render/rcfg.h"

namespace {

using layout::Clamp32;
using layout::Div;
using layout::MulDiv;
using layout::ToPixels;

// Sort modes of the devmode's booklet byte and what they are stored as.
constexpr DWORD kModeBooklet = 1;
constexpr DWORD kModeDuplicated = 2;
constexpr DWORD kModeCutAndStack = 3;
constexpr DWORD kModeBundles = 4;
constexpr DWORD kModeBookletReversed = 5;  // stored as 1
constexpr DWORD kModeBundlesReversed = 6;  // stored as 4
constexpr DWORD kModeInterleave = 7;
constexpr DWORD kModeInterleaveReversed = 8;  // stored as 7

constexpr WORD kCoverOn = 0x1000;
constexpr LONG kDoubleSizeTolerance = 10;  // 0.1 mm
constexpr LONG kBorderScale = 980;         // cells with a frame keep 98 %

// Pages per sheet to rows x columns on a portrait sheet; {0, 0} has none.
struct Grid {
  LONG rows;
  LONG columns;
};
// The index is the page count: 6 gives 3 rows x 2 columns. Counts 7, 11, 13 and 14 have no grid.
constexpr Grid kGrids[17] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {2, 2}, {5, 1}, {3, 2}, {0, 0}, {4, 2},
                             {3, 3}, {5, 2}, {0, 0}, {4, 3}, {0, 0}, {0, 0}, {5, 3}, {4, 4}};

LONG PageLayoutBits(tagDRVDEVMODE* dm) { return GetEnvironmentEntryNum(dm, "PageLayout"); }

LONG FlipOrientation(LONG o) { return o == 1 ? 2 : o == 2 ? 1 : o; }

// How a layout mode fills the options it does not keep.
enum class Fit { kAlways, kNone, kBit };

}  // namespace

void InitLayout(Layout* layout, LONG pagesPerSheet) {
  if (!layout) return;
  std::memset(static_cast<void*>(layout), 0, sizeof *layout);
  InitPosterSettings(&layout->Poster);
  layout->pCurSubPage = &layout->CurSubPage;
  layout->lScaleBase = 1000;
  layout->lDefScaleX = 1000;
  layout->lDefScaleY = 1000;
  // A count of -1 is the "N-up off" mark that IsNupOn tests; 0 is stored as one page, so N-up
  // starts out on.
  layout->nPagesPerSheet = pagesPerSheet == 0 ? 1 : pagesPerSheet < 0 ? -1 : pagesPerSheet;
}

void DefaultLayout(LAYOUTOWNER* lo) {
  if (lo && lo->pLayout) lo->pLayout->bSheetUnrotated = 1;
}

void CopyLayout(Layout* dst, const Layout* src) {
  if (!dst || !src || dst == src) return;
  std::memcpy(static_cast<void*>(dst), src, sizeof *dst);
  // Without this the copy would go on using the source's CurSubPage.
  dst->pCurSubPage = &dst->CurSubPage;
}

BOOL IsNupOn(const Layout* layout) { return layout && layout->nPagesPerSheet >= 0; }

// Tests the margins in device pixels, so one that truncates to 0 counts as none: 1/720 inch at 600
// dpi is 0 pixels.
BOOL IsMarginOn(const LayoutInfo* li) {
  return li && (li->lMarginLeft || li->lMarginTop || li->lMarginRight || li->lMarginBottom);
}

void InitLayoutInfo(LAYOUTOWNER* lo, LayoutInfo* li) {
  if (!lo || !lo->pdm || !li) return;
  tagDRVDEVMODE* dm = lo->pdm;
  const DWORD flags = dm->dwDMFlags;
  const LONG x = layout::XRes(dm), y = layout::YRes(dm);
  std::memset(li, 0, sizeof *li);
  li->bRowsFirst = (flags & kNupFlagColumnsFirst) ? 0 : 1;
  li->bTopToBottom = (flags & kNupFlagBottomToTop) ? 0 : 1;
  li->bLeftToRight = (flags & kNupFlagRightToLeft) ? 0 : 1;
  li->bScaleToFit = 1;
  // The top bit of the pages-per-sheet byte asks for frames; InitPaperSelInfo takes the count from
  // the low six bits.
  li->bPageBorders = (dm->bPagesPerSheet & 0x80) ? 1 : 0;
  // The devmode keeps the margins as left, right, top, bottom, centre.
  li->lMarginLeft = ToPixels(dm->wNupMargin[0], x);
  li->lMarginTop = ToPixels(dm->wNupMargin[2], y);
  li->lMarginRight = ToPixels(dm->wNupMargin[1], x);
  li->lMarginBottom = ToPixels(dm->wNupMargin[3], y);
  li->lZoom = dm->wZoomPercent;
  li->lGap = ToPixels(dm->wNupMargin[4], x);
  // Creep and the poster overlaps are signed 16-bit values; without the cast a negative one would
  // turn into a large positive distance. At 600 dpi, -72 becomes -60 pixels.
  li->lCreep = ToPixels(static_cast<SHORT>(dm->wCreepValue), x);
  li->lGutter = ToPixels(dm->wCenterGutter, x);
  li->bCenter = dm->wCentering == 1 ? 1 : 0;
  li->lPosterOverlapX = ToPixels(static_cast<SHORT>(dm->wPosterHorzOverlap), x);
  li->lPosterOverlapY = ToPixels(static_cast<SHORT>(dm->wPosterVertOverlap), y);
  li->dwTileSelections = dm->dwPosterTileSelections;

  DWORD sort = dm->wBookletMode;
  // The cover word overrides the back-cover bit only when kCoverOn is set; otherwise the bit stays
  // as the booklet word holds it.
  if (dm->wBackCover & kCoverOn) {
    if ((dm->wBackCover >> 8) & 0x7)
      sort |= kSortBackCover;
    else
      sort &= ~kSortBackCover;
  }
  if (GetDstTrayStackOrder(dm, dm->wPaperDest)) {
    sort |= kSortReverseSheets;
    sort &= ~kSortSwapPages;
  }
  li->dwSortWord = sort;
}

// Replaces both order bits from the output bin's two flags. Staple 0 and stack 0 set both bits,
// staple 0 and stack 1 only kSortReverseSheets, staple 1 and stack 1 only kSortSwapPages, and
// staple 1 with stack 0 neither.
void DoJobReversalWithStapling(LAYOUTOWNER* lo, LayoutInfo* li) {
  if (!lo || !lo->pdm || !li) return;
  const LONG staple = GetDstTrayStapleDir(lo->pdm, lo->pdm->wPaperDest);
  const LONG stack = GetDstTrayStackOrder(lo->pdm, lo->pdm->wPaperDest);
  li->dwSortWord &= ~(kSortSwapPages | kSortReverseSheets);
  if (staple == stack) li->dwSortWord |= kSortSwapPages;
  if (staple == 0) li->dwSortWord |= kSortReverseSheets;
}

// Reads the options through InitLayoutInfo, picks one layout mode, fills the sheet's selection and
// then resets the options that mode does not keep. Answers the pages per sheet, or 0 when there is
// nothing to lay out. It also writes to the layout (page count, sheet format) and to the devmode's
// paper index.
LONG InitPaperSelInfo(LAYOUTOWNER* lo, tagPAPERSELINFO* psi, LayoutInfo* li) {
  if (!lo || !lo->pdm || !lo->pLayout || !psi || !li) return 0;
  tagDRVDEVMODE* dm = lo->pdm;
  Layout* L = lo->pLayout;
  // Once the job's SortWord is settled, every later evaluation keeps it:
  // a change half-way would send some pages straight to the printer and
  // record the others for reordering.
  const bool sortFixed = L->dwSortWordFixed != 0;
  // Must be read before InitLayoutInfo runs: li may be the layout's own Info, which that call
  // clears.
  const DWORD jobSort = L->Info.dwSortWord;
  // Returns past this point go through here. The first evaluation into the layout's own Info fixes
  // the SortWord; one into another record gets the fixed word if there is one but does not fix it.
  auto settle = [&](LONG answer) {
    if (sortFixed)
      li->dwSortWord = jobSort;
    else if (li == &L->Info)
      L->dwSortWordFixed = 1;
    return answer;
  };

  LONG n = dm->bPagesPerSheet & 0x3F;
  const LONG pageLayout = PageLayoutBits(dm);
  InitLayoutInfo(lo, li);
  const DWORD flags = dm->dwDMFlags;
  const bool zoomOn = (flags & kNupFlagZoom) != 0;
  // With both placement bytes 0, zoom cancels the N-up count, so the job falls to the single-page
  // zoom row below unless a booklet, duplicate or poster mode comes first.
  if (!dm->bZoomPlacement[0] && !dm->bZoomPlacement[1] && zoomOn) n = 0;

  // The reversed modes are folded into their base mode plus a flag, so the tests below see only
  // the base: 5 becomes 1 with bBooklet56 set, 8 becomes 7 with bBooklet8 set.
  DWORD mode = li->dwSortWord & kSortModeMask;
  if (mode == kModeBookletReversed) {
    mode = kModeBooklet;
    li->bBooklet56 = 1;
  } else if (mode == kModeBundlesReversed) {
    mode = kModeBundles;
    li->bBooklet56 = 1;
  } else if (mode == kModeInterleaveReversed) {
    mode = kModeInterleave;
    li->bBooklet8 = 1;
  }
  li->dwSortWord = (li->dwSortWord & ~kSortModeMask) | mode;

  // The layout mode: the first row that applies.
  LONG duplex = 0;  // 0: no override
  bool booklet = false, keepBinding = false, keepPoster = false, keepZoom = false, clearBorders = true;
  LONG zoom = 0;
  Fit fit = Fit::kAlways;
  DWORD fitBit = 0;
  if (mode == kModeBooklet || mode == kModeBundles) {
    n = 2;
    duplex = 3;
    booklet = keepBinding = true;
    // Only the booklet mode derives its order bits from the bin's stapling; bundles keep those
    // InitLayoutInfo set.
    if (mode == kModeBooklet) DoJobReversalWithStapling(lo, li);
    keepZoom = zoomOn;
  } else if (mode == kModeDuplicated || mode == kModeCutAndStack) {
    n = 2;
    const SHORT d = dm->dmPublic.dmDuplex;
    // The two duplex values change places; anything else gives 0, which leaves the devmode's
    // duplex in force.
    duplex = d == 2 ? 3 : d == 3 ? 2 : 0;
    booklet = true;
    keepZoom = zoomOn;
  } else if (flags & kNupFlagPoster) {
    n = 1;
    duplex = 1;
    keepPoster = keepZoom = true;
    fit = Fit::kNone;
  } else if (n < 2 && zoomOn) {
    n = 1;
    keepZoom = true;
    fit = Fit::kBit;
    fitBit = kNupFlagFitZoom;
  } else if (n < 2 && (flags & kNupFlagPaperFitMask)) {
    n = 1;
  } else if (n < 2 && !IsMarginOn(li)) {
    // One page with no zoom, paper fit or margin needs no layout: the count turns N-up off, and
    // the selection record is left unfilled.
    L->nPagesPerSheet = -1;
    return settle(0);
  } else if (n < 2) {
    n = 1;
    // Margins alone keep the page at 100 percent, unless the fit flag is set; then the zoom is 0
    // and bScaleToFit takes over.
    zoom = (flags & kNupFlagFitMargins) ? 0 : 100;
    fit = Fit::kBit;
    fitBit = kNupFlagFitMargins;
  } else {
    keepZoom = zoomOn;
    fit = Fit::kBit;
    fitBit = kNupFlagFitNup;
    // This is the only row that lets page frames through.
    clearBorders = false;
  }

  // The sheet's selection.
  psi->lPaperID = static_cast<WORD>(dm->dmPublic.dmPaperSize);
  psi->lPaperIndex = ValidateCurrPaperIndex(dm);
  // The index is written back so that the devmode agrees with the paper id it was checked against.
  dm->wPaperSize = static_cast<WORD>(psi->lPaperIndex);
  psi->lPaperLength = dm->dmPublic.dmPaperLength;
  psi->lPaperWidth = dm->dmPublic.dmPaperWidth;
  psi->lOrientation = dm->dmPublic.dmOrientation;
  psi->lDuplex = dm->dmPublic.dmDuplex;
  // A selection number of -1 is replaced by 1.
  auto selection = [](LONG v) { return v == -1 ? 1 : v; };
  psi->lTraySelect = selection(GetTraySelect(dm, dm->wPaperSource));
  psi->lSourceIndex = dm->wPaperSource;
  psi->lBinSelect = selection(GetDstTraySelect(dm, dm->wPaperDest));
  psi->lInterleaveSelect = selection(GetTraySelect(dm, dm->wInterleaveTray));

  // Landscape N-up is laid out on a portrait sheet with turned margins.
  if (!(pageLayout & kPageLayoutNoLandscapeTurn) && n > 1 && dm->dmPublic.dmOrientation == 2) {
    const LONG left = li->lMarginLeft;
    // A quarter turn of the margins: left 10, top 20, right 30, bottom 40 become 20, 30, 40, 10.
    // The old left is saved first because it is overwritten before the bottom needs it.
    li->lMarginLeft = li->lMarginTop;
    li->lMarginTop = li->lMarginRight;
    li->lMarginRight = li->lMarginBottom;
    li->lMarginBottom = left;
    // The filling order turns too. The default (rows first, top to bottom, left to right) becomes
    // columns first, bottom to top, left to right, so page one lands in the bottom left cell.
    std::swap(li->bTopToBottom, li->bLeftToRight);
    li->bTopToBottom = !li->bTopToBottom;
    li->bRowsFirst = !li->bRowsFirst;
    psi->lOrientation = 1;
  }
  if (duplex) psi->lDuplex = duplex;

  // Paper-fit modes choose the sheet.  A paper index the configuration
  // does not list leaves the current paper in place.
  LONG sheetIndex = -1;
  if ((flags & kNupFlagPaperFitMask) == kNupFlagPaperFitSize) {
    sheetIndex = dm->bOutputPaperSize;
  } else if ((flags & kNupFlagPaperFitMask) == kNupFlagPaperFitDouble) {
    // The paper that holds two logical pages side by side.  The smaller
    // side is passed as the width, so the search compares portrait sizes
    // whatever the job's orientation.
    tagPAPERFORMAT cur{};
    LONG found = -1;
    if (GetPaperFormat(dm, &cur, psi->lPaperIndex, 0, 1)) {
      // 508 is 2 x 254, so this is twice the width in 0.1 mm. A4 (5953 x 8419) gives w 4200 and l
      // 2970, and the search for 2970 x 4200 finds A3 (8419 x 11906).
      const LONG w = Clamp32(MulDiv(cur.lPaperWidth, 508, 720));
      const LONG l = Clamp32(MulDiv(cur.lPaperLength, 254, 720));
      found = layout::FindPortraitPaper(dm, std::min(w, l), std::max(w, l), kDoubleSizeTolerance);
    }
    // Without a double-size paper the layout is switched off and the sort mode dropped, though
    // settle puts a SortWord fixed earlier back.
    if (found < 0) {
      L->nPagesPerSheet = -1;
      li->dwSortWord &= ~kSortModeMask;
      return settle(0);
    }
    sheetIndex = found;
  }
  if (sheetIndex >= 0) {
    tagPAPERFORMAT sheet = L->SheetFormat;
    // Selection and format change together, and only when the format could be read.
    if (GetPaperFormat(dm, &sheet, sheetIndex, 0, dm->dmPublic.dmOrientation)) {
      psi->lPaperIndex = sheetIndex;
      psi->lPaperID = GetPaperID(dm, sheetIndex);
      L->SheetFormat = sheet;
    }
  }

  if (keepPoster)
    li->bScaleToFit = 0;
  else
    li->bScaleToFit = fit == Fit::kAlways ? 1 : fit == Fit::kBit && (flags & fitBit) ? 1 : 0;
  if (clearBorders) li->bPageBorders = 0;
  // Comes after the landscape turn on purpose: two-page modes fill in the plain order even if the
  // turn changed these flags.
  if (booklet) li->bRowsFirst = li->bTopToBottom = li->bLeftToRight = 1;
  if (!keepZoom) li->lZoom = zoom;
  if (!keepBinding) li->lCreep = li->lGutter = li->bCenter = 0;
  if (!keepPoster) {
    li->lPosterOverlapX = li->lPosterOverlapY = 0;
    li->dwTileSelections = 0;
  }
  // The flag is otherwise still 0 from InitLayoutInfo's clearing.
  if ((n == 1 && !li->bPageBorders) || booklet) li->bFitPrintable = 1;
  return settle(n);
}

LONG InitSubPages(LAYOUTOWNER* lo) {
  if (!lo || !lo->pLayout) return 0;
  Layout* L = lo->pLayout;
  // Evaluates straight into the layout's own records, which is what fixes the job's SortWord; a
  // result of 0 skips the grid.
  const LONG n = InitPaperSelInfo(lo, &L->PaperSel, &L->Info);
  if (n) InitSubPagesEx(lo, &L->PaperSel, &L->Info, n);
  return n;
}

LONG GetRowsAndColsPerSheet(LAYOUTOWNER* /*lo*/, LONG n, LONG orientation, LONG* rows, LONG* columns) {
  // Counts outside the table are sent to its empty row, so they answer -1 with 0 rows and 0
  // columns, just like 7 or 11.
  if (n < 0 || n > 16) n = 0;
  Grid g = kGrids[n];
  // The table is for portrait: two pages are 2 rows x 1 column there and 1 row x 2 columns in
  // landscape.
  if (orientation != 1) std::swap(g.rows, g.columns);
  if (rows) *rows = g.rows;
  if (columns) *columns = g.columns;
  return g.rows ? n : -1;
}

// Chooses between the sheet as it is and the sheet turned, so that cells keep the shape of the
// original page. Rows, columns and the printable size go back through the pointers, and
// SheetFormat and bSheetUnrotated record the turn. Two pages on portrait Letter (4800 x 6300
// pixels) give cells of 4800 x 3150, wider than tall, so the sheet is turned: 6300 x 4800 with
// cells of 3150 x 4800.
void DetermineBestFit(LAYOUTOWNER* lo, LONG* columns, LONG* rows, LONG* width, LONG* height) {
  if (!lo || !lo->pdm || !lo->pLayout || !columns || !rows || !width || !height) return;
  Layout* L = lo->pLayout;
  tagDRVDEVMODE* dm = lo->pdm;
  const bool fixedRule = (PageLayoutBits(dm) & kPageLayoutFixedRotation) != 0;
  L->bSheetUnrotated = 1;
  for (int pass = 0; pass < 2; ++pass) {
    *width = L->SheetFormat.lPrintWidthPx;
    *height = L->SheetFormat.lPrintLengthPx;
    const int64_t W = ToPixels(L->SheetFormat.lPaperWidth, layout::XRes(dm));
    const int64_t Lp = ToPixels(L->SheetFormat.lPaperLength, layout::YRes(dm));
    const int64_t cw = Div(*width, *columns), ch = Div(*height, *rows);
    bool accept;
    if (fixedRule) {
      const int64_t cells = int64_t{*rows} * *columns;
      // The fixed rule ignores cell shapes: grids of 2 or 6 cells turn the sheet, the others do
      // not.
      accept = (cells == 2 || cells == 6) ? pass == 1 : pass == 0;
    } else if (pass == 0) {
      // Unturned, the cell must be long in the same direction as the sheet.
      accept = (Lp <= W && ch <= cw) || (W <= Lp && cw <= ch);
    } else {
      // The sheet is now turned, so the cell must be long across it to match the original page.
      accept = (W <= Lp && ch <= cw) || (Lp <= W && cw <= ch);
    }
    if (accept) return;
    tagPAPERFORMAT turned = L->SheetFormat;
    const LONG o = L->PaperSel.lOrientation == 1 ? 2 : 1;
    if (GetPaperFormat(dm, &turned, L->PaperSel.lPaperIndex, 0, o)) L->SheetFormat = turned;
    // PaperSel's orientation is not changed; InitNUPSubPages works out the real one from this
    // flag.
    L->bSheetUnrotated = 0;
    std::swap(*rows, *columns);
  }
}

// Computes the cell size and the cell positions in device pixels. The first rows x columns entries
// of aCellPos are one side of the sheet, the next as many the other side.
void InitNUPSubPages(LAYOUTOWNER* lo, LONG rows, LONG columns, LayoutInfo* li, LONG scale, LONG duplex) {
  if (!lo || !lo->pLayout || !li || rows <= 0 || columns <= 0 || int64_t{rows} * columns > 16) return;
  Layout* L = lo->pLayout;
  LONG width = 0, height = 0;
  // Must come before any cell arithmetic, since it may exchange rows and columns and supplies the
  // printable size.
  DetermineBestFit(lo, &columns, &rows, &width, &height);
  int64_t left = li->lMarginLeft, top = li->lMarginTop, right = li->lMarginRight, bottom = li->lMarginBottom;
  int64_t gap = li->lGap;
  auto cell = [&](int64_t extent, int64_t a, int64_t b, LONG count) {
    // Extent 4800 with margins of 100 on both sides, a gap of 50 and two cells: (4800 - 200 - 50)
    // / 2 = 2275.
    return Div(extent - (a + b) - (count - 1) * gap, count);
  };
  int64_t w = cell(width, left, right, columns), h = cell(height, top, bottom, rows);
  if (w < 1 || h < 1) {
    // Margins and gaps that leave no room for a cell are not applied.
    left = top = right = bottom = gap = 0;
    w = cell(width, 0, 0, columns);
    h = cell(height, 0, 0, rows);
  }
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  // Framed cells shrink within their place: at scale 980 a width of 2400 becomes 2352, and the
  // centring offset is half the difference, 24.
  const int64_t rw = li->bPageBorders ? MulDiv(w, scale, 1000) : w;
  const int64_t rh = li->bPageBorders ? MulDiv(h, scale, 1000) : h;
  L->lCellWidth = Clamp32(rw);
  L->lCellHeight = Clamp32(rh);
  L->lCenterOffX = Clamp32((w - rw) / 2);
  L->lCenterOffY = Clamp32((h - rh) / 2);

  LONG orientation = L->PaperSel.lOrientation;
  if (!L->bSheetUnrotated) orientation = FlipOrientation(orientation);
  // On a landscape sheet the duplex value is exchanged: 3 becomes 2 and anything else, simplex
  // included, becomes 3. This local copy only picks the margins of the second side.
  if (orientation == 2) duplex = duplex == 3 ? 2 : 3;

  const LONG n = rows * columns;
  const LONG outer = li->bRowsFirst ? rows : columns, inner = li->bRowsFirst ? columns : rows;
  LONG k = 0;
  for (LONG i = 0; i < outer; ++i) {
    for (LONG j = 0; j < inner; ++j, ++k) {
      const LONG r = li->bRowsFirst ? i : j, c = li->bRowsFirst ? j : i;
      // Right to left mirrors the column: with three columns, cell 0 goes to column 2.
      const int64_t column = li->bLeftToRight ? c : columns - 1 - c;
      const int64_t row = li->bTopToBottom ? r : rows - 1 - r;
      // The step is the unshrunk cell plus the gap, so frames do not move the grid: with w 2400,
      // offset 24 and gap 50, column 1 starts at 2474 before the margin.
      const int64_t x = w * column + L->lCenterOffX + column * gap;
      const int64_t y = h * row + L->lCenterOffY + row * gap;
      L->aCellPos[k] = {Clamp32(x + left), Clamp32(y + top)};
      // The second side starts from the opposite margin because turning the sheet over exchanges
      // two edges: bottom stands in for top when duplex is 3, otherwise right for left.
      L->aCellPos[n + k] = duplex == 3 ? POINTL{Clamp32(x + left), Clamp32(y + bottom)}
                                       : POINTL{Clamp32(x + right), Clamp32(y + top)};
    }
  }
}

void InitSubPagesEx(LAYOUTOWNER* lo, tagPAPERSELINFO* psi, LayoutInfo* li, LONG n) {
  if (!lo || !lo->pdm || !lo->pLayout || !psi || !li || n == 0) return;
  Layout* L = lo->pLayout;
  // The grid is built on the layout's own records.
  if (psi != &L->PaperSel) L->PaperSel = *psi;
  // InitNUPSubPages and DetermineBestFit read these records, so a caller's own selection or
  // options are copied in first.
  if (li != &L->Info) L->Info = *li;
  LONG rows = 0, columns = 0;
  L->nPagesPerSheet = GetRowsAndColsPerSheet(lo, n, L->PaperSel.lOrientation, &rows, &columns);
  tagPAPERFORMAT sheet = L->SheetFormat;
  // Reads the format again because the selection may by now name another paper or a portrait
  // orientation. It has to precede the grid, which is measured from SheetFormat; a failed read
  // keeps the previous one.
  if (GetPaperFormat(lo->pdm, &sheet, L->PaperSel.lPaperIndex, 0, L->PaperSel.lOrientation)) L->SheetFormat = sheet;
  if (L->nPagesPerSheet > 0)
    InitNUPSubPages(lo, rows, columns, &L->Info, L->Info.bPageBorders ? kBorderScale : 1000, L->PaperSel.lDuplex);
  // Runs even for a count without a grid, where nPagesPerSheet is -1 and no cells were computed.
  RecalcSubPage(lo);
}
