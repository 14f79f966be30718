// Poster tiles: the grid that cuts one zoomed logical page into sheets,
// the walk over its selected tiles and each tile's origin; and the frame
// and drop shadow drawn round N-up sub-pages.
#include <algorithm>

#include "layout_internal.h"
#include "render/layout.h"
#include "render/pxl_operators.h"

namespace {

using layout::CeilDiv;
using layout::Clamp32;
using layout::MulDiv;

// The zoom fit converges in a few passes (the zoom only ever shrinks);
// the bound only guards against a pathological configuration.
constexpr int kMaxZoomPasses = 64;

constexpr BYTE kColorSpaceGray = 1;
constexpr BYTE kColorSpaceRGB = 2;
constexpr BYTE kKindGray = 3;     // the drawing code's source kind of a plain gray
constexpr BYTE kRopCopyPen = 0xF0;  // ROP2 13 (copy pen) as a PCL XL raster operation
constexpr DWORD kFrameScale = 980;
constexpr DWORD kPageFlagsStarted = 0x10;

bool Ready(const LAYOUTOWNER* lo) { return lo && lo->pdm && lo->pLayout; }

// Tile i is printed: every tile when there are no selections; tiles past
// the 32 bits of the selections only then.
bool TileSelected(DWORD selections, int64_t i) {
  if (!selections) return true;
  return i >= 0 && i < 32 && ((selections >> i) & 1u);
}

int64_t Divisor(LONG v) { return v < 1 ? 1 : v; }

}  // namespace

void InitPosterSettings(PosterSettings* ps) {
  if (ps) *ps = PosterSettings{};
}

void ResetPosterPage(PosterSettings* ps) {
  if (!ps) return;
  ps->lCurColumn = 0;
  ps->lCurRow = 1;
}

void GetNextPosterPage(const Layout* layout, PosterSettings* ps) {
  if (!layout || !ps) return;
  if (ps->lColumns <= 0 || ps->lRows <= 0) {
    // No grid: the walk is over at once.
    ps->lCurColumn = 1;
    ps->lCurRow = (ps->lRows > 0 ? ps->lRows : 0) + 1;
    return;
  }
  const int64_t columns = ps->lColumns, total = columns * ps->lRows;
  const DWORD selections = layout->Info.dwTileSelections;
  int64_t i = (int64_t{ps->lCurRow} - 1) * columns + ps->lCurColumn;
  if (i < 0) i = 0;
  while (i < total && !TileSelected(selections, i)) ++i;
  if (i > total) i = total;
  ps->lCurColumn = static_cast<LONG>(i % columns + 1);
  ps->lCurRow = static_cast<LONG>(i / columns + 1);
}

void GetPosterCoordinates(LAYOUTOWNER* lo, POINTL* origin) {
  if (!Ready(lo)) return;
  const PosterSettings& ps = lo->pLayout->Poster;
  SubPage& sub = lo->pLayout->CurSubPage;
  if (ps.lCurRow > ps.lRows || ps.lCurRow < 1 || ps.lCurColumn < 1) {
    if (origin) *origin = POINTL{-1, -1};
    return;
  }
  // The centring offsets belong to the first column and the first row.
  sub.lPrintOrgX = Clamp32(int64_t{ps.lBaseX} + (ps.lCurColumn == 1 ? ps.lCenterOffX : 0));
  sub.lPrintOrgY = Clamp32(int64_t{ps.lBaseY} + (ps.lCurRow == 1 ? ps.lCenterOffY : 0));
  if (!origin) return;
  int64_t x = ps.lFirstX, y = ps.lFirstY;
  if (ps.lCurColumn > 1) x += ps.lSecondStepX + (int64_t{ps.lCurColumn} - 2) * ps.lStepX;
  if (ps.lCurRow > 1) y += ps.lSecondStepY + (int64_t{ps.lCurRow} - 2) * ps.lStepY;
  *origin = POINTL{Clamp32(x), Clamp32(y)};
}

LONG CalcPosterSettings(LAYOUTOWNER* lo, Layout* L, PosterSettings* ps, LONG z, LONG base) {
  if (!Ready(lo) || !L || !ps) return z;
  SubPage& sub = L->CurSubPage;
  if (ps->lColumns && ps->lRows && (ps->lCurColumn || ps->lCurRow)) {
    // A grid is being walked: only the centring moves the page.
    sub.lPrintOrgX = Clamp32(int64_t{sub.lPrintOrgX} + ps->lCenterOffX);
    sub.lPrintOrgY = Clamp32(int64_t{sub.lPrintOrgY} + ps->lCenterOffY);
    return z;
  }
  InitPosterSettings(ps);
  const int64_t a[2] = {int64_t{L->lCellWidth} - 2 * (int64_t{sub.lPrintOrgX} - L->lPosX),
                        int64_t{L->lCellHeight} - 2 * (int64_t{sub.lPrintOrgY} - L->lPosY)};
  // No area to tile, or no zoom: no grid (the page prints as one sheet).
  if (z <= 0 || base <= 0 || a[0] <= 0 || a[1] <= 0) return z;
  const int64_t s[2] = {Divisor(sub.lScaleX), Divisor(sub.lScaleY)};
  const int64_t B = Divisor(L->lScaleBase);
  // The overlap is what two neighbouring tiles both print, in sheet
  // pixels; it must leave each tile something new to print.
  int64_t ov[2] = {L->Info.lPosterOverlapX, L->Info.lPosterOverlapY};
  for (int i = 0; i < 2; ++i) ov[i] = std::clamp<int64_t>(ov[i], -(a[i] - 1), a[i] - 1);
  auto needed = [&](int i) { return MulDiv(a[i] * B, z, s[i] * base); };
  auto zoomFor = [&](int i, int64_t n) { return Clamp32(std::max<int64_t>(1, MulDiv(n, s[i] * base, a[i] * B))); };

  // A zoom that needs more tiles than a grid may hold is reduced first.
  for (int i = 0; i < 2; ++i)
    if (CeilDiv(needed(i), a[i]) > kMaxPosterTilesPerAxis)
      z = std::min(z, zoomFor(i, kMaxPosterTilesPerAxis * a[i] - (kMaxPosterTilesPerAxis - 1) * ov[i]));

  // Each tile after the first repeats the overlap of its neighbour; when
  // that needs one more tile than the page alone, the zoom shrinks until
  // the tiles suffice.  The overlap counts in sheet pixels here, like the
  // page it is added to.
  int64_t n[2] = {0, 0};
  for (int pass = 0; pass < kMaxZoomPasses; ++pass) {
    const LONG before = z;
    for (int i = 0; i < 2; ++i) {
      n[i] = needed(i);
      const int64_t t = std::max<int64_t>(1, CeilDiv(n[i], a[i]));
      n[i] += (t - 1) * ov[i];
      if (CeilDiv(n[i], a[i]) > t) {
        n[i] = a[i] * t - (t - 1) * ov[i];
        z = zoomFor(i, n[i]);
      }
    }
    if (z == before) break;
  }

  LONG tiles[2];
  for (int i = 0; i < 2; ++i) tiles[i] = Clamp32(std::max<int64_t>(1, CeilDiv(n[i], a[i])));
  ps->lColumns = tiles[0];
  ps->lRows = tiles[1];
  const int64_t origin[2] = {sub.lPrintOrgX, sub.lPrintOrgY};
  LONG center[2];
  for (int i = 0; i < 2; ++i) {
    // Steps between tiles are in page units: a tile shows a x base / z of
    // the page, less the overlap in page units.
    const int64_t o = MulDiv(ov[i], base, z);
    const int64_t u = MulDiv(a[i], base, z);
    const int64_t c = (a[i] * tiles[i] - n[i]) / 2;
    center[i] = Clamp32(c);
    const LONG second = Clamp32(MulDiv(a[i] - c, base, z) - o);
    const LONG step = Clamp32(u - o);
    if (i == 0) {
      ps->lBaseX = Clamp32(origin[0]);
      ps->lCenterOffX = center[0];
      ps->lSecondStepX = second;
      ps->lStepX = step;
    } else {
      ps->lBaseY = Clamp32(origin[1]);
      ps->lCenterOffY = center[1];
      ps->lSecondStepY = second;
      ps->lStepY = step;
    }
  }
  sub.lPrintOrgX = Clamp32(origin[0] + center[0]);
  sub.lPrintOrgY = Clamp32(origin[1] + center[1]);
  sub.lFitOffX = Clamp32(int64_t{sub.lFitOffX} + center[0]);
  sub.lFitOffY = Clamp32(int64_t{sub.lFitOffY} + center[1]);

  // Selections that name no tile of this grid would print nothing: every
  // tile is printed instead.
  const int64_t total = int64_t{ps->lColumns} * ps->lRows;
  bool any = false;
  for (int64_t i = 0; i < total && i < 32 && !any; ++i) any = TileSelected(L->Info.dwTileSelections, i);
  if (!any) L->Info.dwTileSelections = 0;

  ResetPosterPage(ps);
  GetNextPosterPage(L, ps);
  GetPosterCoordinates(lo, nullptr);
  ps->lCurColumn = ps->lCurRow = 0;
  return z;
}

FLOAT dividefloat(LONG a, LONG b) { return b ? static_cast<FLOAT>(a) / static_cast<FLOAT>(b) : 0.0f; }

BOOL DoScaling(LAYOUTOWNER* lo, BOOL undo) {
  if (!Ready(lo) || !lo->pWriter) return FALSE;
  const Layout* L = lo->pLayout;
  const LONG sx = std::max<LONG>(1, L->CurSubPage.lScaleX), sy = std::max<LONG>(1, L->CurSubPage.lScaleY);
  const LONG b = L->lScaleBase;
  BOOL ok = undo ? PCLSetPageScale(lo->pWriter, dividefloat(b, sx), dividefloat(b, sy))
                 : PCLSetPageScale(lo->pWriter, dividefloat(sx, b), dividefloat(sy, b));
  return PCLSetPageScale(lo->pWriter, 1.0f, 1.0f) && ok;
}

void OutlineSubPage(LAYOUTOWNER* lo) {
  if (!Ready(lo) || !lo->pWriter || !lo->pbPageState) return;
  Layout* L = lo->pLayout;
  BYTE& state = *lo->pbPageState;
  if (!L->Info.bPageBorders || !(state & kPageStateStarted) || (state & kPageStateFrameDrawn)) return;
  state |= kPageStateFrameDrawn;
  PXLWRITER* ctx = lo->pWriter;
  const SubPage& sub = L->CurSubPage;

  FlushCmdBuf(ctx);
  PCLSetSourceTxMode(ctx, 0);
  PCLSetPaintTxMode(ctx, 0);
  PCLSetROP(ctx, kRopCopyPen);
  PCLSetPenWidth(ctx, 2);
  PCLSetLineDash(ctx, nullptr, 0, 0, TRUE);
  ctx->dwPageFlags |= kPageFlagsStarted;

  // The sub-page's paper, and a shadow of a quarter of the 2 % border.
  const int64_t w = int64_t{L->lCellWidth} - 2 * (int64_t{sub.lPaperOrgX} - L->lPosX);
  const int64_t h = int64_t{L->lCellHeight} - 2 * (int64_t{sub.lPaperOrgY} - L->lPosY);
  const int64_t dx = (w * 1000 / kFrameScale - w) / 4;
  const int64_t dy = (h * 1000 / kFrameScale - h) / 4;
  const int64_t h2 = h + 2 * dy;
  int64_t ystart = (int64_t{sub.lPaperOrgY} - sub.lPrintOrgY) - dy;
  int64_t ox = L->lTileOffX, oy = L->lTileOffY;
  const bool rotated = L->PaperSel.lOrientation != layout::Orientation(lo->pdm);
  if (rotated) {
    PCLSetPageRotation(ctx, -90);
    ystart = -ystart - h2;
    const int64_t tx = ox;
    if (L->PaperSel.lOrientation == 2) {
      ox = -oy;
      oy = tx;
    } else {
      ox = oy;
      oy = -tx;
    }
  }
  const int64_t B = std::max<LONG>(1, L->lScaleBase);
  const LONG left = Clamp32((int64_t{sub.lPaperOrgX} - sub.lPrintOrgX) - dx + MulDiv(ox, sub.lScaleX, B));
  const LONG top = Clamp32(ystart + MulDiv(oy, sub.lScaleY, B));
  const LONG right = Clamp32(int64_t{left} + w + 2 * dx);
  const LONG bottom = Clamp32(int64_t{top} + h2);
  const LONG shadow = Clamp32(dx);

  DoScaling(lo, TRUE);
  const bool color = (lo->pdm->wEmulation & kEmulationColor) != 0;
  PCLSetColorSpace(ctx, color ? kColorSpaceRGB : kColorSpaceGray);
  if (color)
    PCLSetColorPen(ctx, 0, 0, 0);
  else
    PCLSetGrayPen(ctx, 0, kKindGray);
  PCLSetNullBrush(ctx);
  PCLRectangle(ctx, left, top, right, bottom);
  if (color)
    PCLSetColorBrush(ctx, 0, 0, 0);
  else
    PCLSetGrayBrush(ctx, 0, kKindGray);
  PCLSetNullPen(ctx);
  PCLRectangle(ctx, right, Clamp32(int64_t{top} + shadow), Clamp32(int64_t{right} + shadow),
               Clamp32(int64_t{bottom} + shadow));
  PCLRectangle(ctx, Clamp32(int64_t{left} + shadow), bottom, Clamp32(int64_t{right} + shadow),
               Clamp32(int64_t{bottom} + shadow));
  if (rotated) PCLSetPageRotation(ctx, 90);
  DoScaling(lo, FALSE);
}
