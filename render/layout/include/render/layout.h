// Page layout: on which sheet, in which cell and how each logical page of a
// job lands.  The records below are the formats of the layout (`Layout`,
// its `LayoutInfo`, the sheet's `tagPAPERSELINFO` and the `SortWord` that
// selects the job's reordering); the functions are shared by the graphics
// library (on its device record) and the job library (on its per-job
// record), which see their owner through a LAYOUTOWNER view.
//
// Units: 1/720 inch for paper formats; device pixels (x at dmPrintQuality,
// y at dmYResolution) in `LayoutInfo`, the cell grid and the sub-page;
// 0.1 mm for the paper length and width of the paper selection.
//
// Every number that comes from the devmode (margins, gap, zoom, overlap,
// counts) is outside input: the arithmetic below is done in 64 bits, every
// divisor is checked, and settings that leave no room are corrected as
// each function says.
#pragma once

#include <cstddef>

#include "platform/win_types.h"
#include "render/pxl_writer.h"
// The driver devmode (settings/devmode.h).
struct tagDRVDEVMODE;

// ---- dwDMFlags bits that page layout reads ----
inline constexpr DWORD kNupFlagColumnsFirst = 0x08;   // fill down the columns first
inline constexpr DWORD kNupFlagRightToLeft = 0x10;    // columns run right to left
inline constexpr DWORD kNupFlagBottomToTop = 0x20;    // rows run bottom to top
inline constexpr DWORD kNupFlagPaperFitMask = 0xC0;   // destination paper
inline constexpr DWORD kNupFlagPaperFitSize = 0x40;   //   the paper at bOutputPaperSize
inline constexpr DWORD kNupFlagPaperFitDouble = 0x80; //   the paper twice as wide
inline constexpr DWORD kNupFlagFitZoom = 0x800;       // scale to fit with zoom
inline constexpr DWORD kNupFlagFitMargins = 0x2000;   // scale to fit inside margins
inline constexpr DWORD kNupFlagFitNup = 0x4000;       // scale to fit the N-up cell
inline constexpr DWORD kNupFlagScaling = 0x8000;      // the driver scales the drawing
inline constexpr DWORD kNupFlagTranslation = 0x10000; // the driver moves the page origin
inline constexpr DWORD kNupFlagZoom = 0x20000;
inline constexpr DWORD kNupFlagPoster = 0x40000;
inline constexpr DWORD kNupFlagFullBleed = 0x2000000;

// ---- SortWord bits (stored in LayoutInfo and read by the job library) ----
inline constexpr DWORD kSortModeMask = 0xFF;         // booklet or sheet-order mode: 0, 1, 2, 3, 4, 7
inline constexpr DWORD kSortSwapPages = 0x400;       // the two pages of every sheet change places
inline constexpr DWORD kSortReverseSheets = 0x800;   // the sheets of every bundle in reverse order
inline constexpr DWORD kSortBackCover = 0x8000;      // a printed back cover

// Bits of the "PageLayout" environment entry of the configuration.
inline constexpr LONG kPageLayoutFixedRotation = 0x01;
inline constexpr LONG kPageLayoutNoLandscapeTurn = 0x02;

// Bits of the owner's page-state byte that page layout uses.
inline constexpr BYTE kPageStateFrameDrawn = 0x08;
inline constexpr BYTE kPageStateStarted = 0x10;

// The poster grid holds at most this many tiles along either axis; a zoom
// that would need more is reduced until it fits.
inline constexpr LONG kMaxPosterTilesPerAxis = 64;

// The records below hold only 32-bit values (and one byte array), so their
// natural layout has no padding; the sizes are checked.

// A paper in one orientation: ten 32-bit values.  Also the device record's
// paper format.
struct tagPAPERFORMAT {
  LONG lPaperWidth;      // 1/720 inch, in the requested orientation
  LONG lPaperLength;
  LONG lPrintWidth;      // printable area, 1/720 inch
  LONG lPrintLength;
  LONG lLeftMargin;
  LONG lTopMargin;
  LONG lPrintWidthPx;    // printable area in device pixels
  LONG lPrintLengthPx;
  LONG alSpare[2];
};
static_assert(sizeof(tagPAPERFORMAT) == 40);

// The paper selection of a page or sheet: a stored format (the job library
// writes it into its sort files), 88 bytes, 22 32-bit values.
struct tagPAPERSELINFO {
  LONG lPaperID;          // 0: dmPaperSize, or the paper a paper-fit mode chose
  LONG lPaperIndex;       // 4: index in the configuration's paper list
  LONG lPaperLength;      // 8: 0.1 mm
  LONG lPaperWidth;       // 12: 0.1 mm
  BYTE abMediaName[40];   // 16: filled by the job library
  LONG lDevmodeValue;     // 56: filled by the job library
  LONG lOrientation;      // 60: 1 portrait, 2 landscape
  LONG lDuplex;           // 64: 1 none, 2 long edge, 3 short edge
  LONG lTraySelect;       // 68: input tray selection number
  LONG lSourceIndex;      // 72: paper source index
  LONG lBinSelect;        // 76: output bin selection number
  LONG lInterleaveSelect; // 80: interleave tray selection number
  LONG lInsertCategory;   // 84: filled by the job library
};
static_assert(sizeof(tagPAPERSELINFO) == 88);
static_assert(offsetof(tagPAPERSELINFO, abMediaName) == 16 && offsetof(tagPAPERSELINFO, lDevmodeValue) == 56);
static_assert(offsetof(tagPAPERSELINFO, lOrientation) == 60 && offsetof(tagPAPERSELINFO, lTraySelect) == 68);
static_assert(offsetof(tagPAPERSELINFO, lInterleaveSelect) == 80 && offsetof(tagPAPERSELINFO, lInsertCategory) == 84);

// The layout options of a job in device units, 22 32-bit values.
struct LayoutInfo {
  LONG bRowsFirst;        // 0: fill across, then down
  LONG bTopToBottom;      // 1
  LONG bLeftToRight;      // 2
  LONG bScaleToFit;       // 3
  LONG bPageBorders;      // 4: frame and shadow round each page
  LONG lReserved5;        // 5
  LONG lMarginLeft;       // 6: x pixels
  LONG lMarginTop;        // 7: y pixels
  LONG lMarginRight;      // 8: x pixels
  LONG lMarginBottom;     // 9: y pixels
  LONG lZoom;             // 10: percent, 0 no zoom
  LONG lGap;              // 11: between cells, x pixels
  LONG lCreep;            // 12: booklet creep, x pixels (signed)
  LONG lGutter;           // 13: booklet centre gutter, x pixels
  LONG bBooklet56;        // 14: the booklet mode was 5 or 6
  LONG bBooklet8;         // 15: the booklet mode was 8
  LONG bCenter;           // 16: centre the page
  LONG bFitPrintable;     // 17: fit the printable area (1) rather than the paper (0)
  DWORD dwSortWord;       // 18
  LONG lPosterOverlapX;   // 19: x pixels (signed)
  LONG lPosterOverlapY;   // 20: y pixels (signed)
  DWORD dwTileSelections; // 21: bit i prints tile i; 0 prints all
};
static_assert(sizeof(LayoutInfo) == 88 && offsetof(LayoutInfo, dwSortWord) == 72);

// The placement of the current logical page on the sheet, device pixels.
struct SubPage {
  LONG lScaleX;       // relative to the layout's scale base
  LONG lScaleY;
  LONG lPrintOrgX;    // origin of the page's printable area on the sheet
  LONG lPrintOrgY;
  LONG lPaperOrgX;    // origin of the page's paper on the sheet
  LONG lPaperOrgY;
  LONG lPrintWidth;   // scaled printable size
  LONG lPrintLength;
  LONG lPaperWidth;   // scaled paper size
  LONG lPaperLength;
  LONG lFitOffX;      // offset of the fitted area inside the cell
  LONG lFitOffY;
};
static_assert(sizeof(SubPage) == 48);

// The poster grid, also the one-tile window of a zoom placement.  Lengths
// in the logical page's device pixels unless said otherwise.
struct PosterSettings {
  LONG lColumns;
  LONG lRows;
  LONG lFirstX;       // x offset into the page of column 1
  LONG lSecondStepX;  // from column 1 to column 2
  LONG lStepX;        // from each further column to the next
  LONG lFirstY;
  LONG lSecondStepY;
  LONG lStepY;
  LONG lCenterOffX;   // sheet pixels
  LONG lCenterOffY;
  LONG lBaseX;        // printable origin of the sub-page when the grid was made (sheet pixels)
  LONG lBaseY;
  LONG lCurColumn;    // 1-based; 0 and 0 when no tile is current
  LONG lCurRow;       // a row beyond the last: the walk is over
};
static_assert(sizeof(PosterSettings) == 56);

// The page-layout record inside the device record, copied by the job
// library with every device record.  A process-local record: both
// libraries use this one definition, never byte offsets.  The fields keep
// their order; the sub-page pointer has the native width and alignment.
struct Layout {
  LONG lDefScaleX;            // 1000 after initialisation
  LONG lDefScaleY;
  LONG bSheetUnrotated;       // 0 when the best-fit search turned the sheet
  tagPAPERFORMAT SheetFormat;
  LONG lCellWidth;            // after the reduction for page borders
  LONG lCellHeight;
  LONG lPosX;                 // position of the current cell
  LONG lPosY;
  POINTL aCellPos[32];        // front positions 0..n-1, back positions at n + i
  LONG nPagesPerSheet;        // -1: N-up is off
  LONG lRotation;             // 0, 1 or 3
  LONG lAngle;                // 0, 90 or 270 degrees
  LONG lOriginX;              // page origin
  LONG lOriginY;
  LONG lScaleBase;            // 1000, or 100 while a zoom applies
  SubPage CurSubPage;
  SubPage* pCurSubPage;       // always &CurSubPage of the same record
  tagPAPERSELINFO PaperSel;   // the current sheet
  LayoutInfo Info;
  LONG bSubPageOpen;
  LONG lCenterOffX;           // of the reduced page inside its cell
  LONG lCenterOffY;
  PosterSettings Poster;
  // The first reserved word holds 1 once the job's SortWord is settled:
  // later evaluations of the paper selection keep it, so that the job is
  // recorded (or not) from its first page to its last.
  DWORD dwSortWordFixed;
  DWORD dwReserved;
  LONG lTileOffX;
  LONG lTileOffY;
};
// 660 bytes with a 4-byte pointer; with an 8-byte one the pointer moves to
// its alignment and the record grows to match.
inline constexpr size_t kLayoutPointerAt = sizeof(void*) == 4 ? 396 : 400;
static_assert(offsetof(Layout, SheetFormat) == 12 && offsetof(Layout, aCellPos) == 68);
static_assert(offsetof(Layout, nPagesPerSheet) == 324 && offsetof(Layout, lScaleBase) == 344);
static_assert(offsetof(Layout, CurSubPage) == 348 && offsetof(Layout, pCurSubPage) == kLayoutPointerAt);
static_assert(offsetof(Layout, PaperSel) == kLayoutPointerAt + sizeof(SubPage*));
static_assert(offsetof(Layout, lTileOffY) - offsetof(Layout, PaperSel) == 656 - 400);
static_assert(sizeof(void*) != 4 || sizeof(Layout) == 660);

// The names the device record and the job channel use.
using LAYOUT = Layout;
using PAPERFORMAT = tagPAPERFORMAT;
using PAPERSELINFO = tagPAPERSELINFO;
using LAYOUTINFO = LayoutInfo;
using SUBPAGE = SubPage;
using POSTERSETTINGS = PosterSettings;

// The SortWord of a layout: non-zero means the job library records the job
// and plays it back reordered.
inline DWORD LayoutSortWord(const Layout* layout) { return layout->Info.dwSortWord; }
// N-up work (sub-page placement) runs while pages per sheet is not negative.
inline bool LayoutNupOn(const Layout* layout) { return layout->nPagesPerSheet >= 0; }

// What page layout needs of its owner (the graphics library's device
// record, the job library's per-job record).  The owner fills a view for
// each call; nothing in it is kept.
struct LAYOUTOWNER {
  tagDRVDEVMODE* pdm;                   // the owner's merged devmode
  Layout* pLayout;                      // the owner's layout record
  DWORD cLayoutPages;                   // pages ended since the layout was set up
  BYTE* pbPageState;                    // page-state byte; may be null
  const tagPAPERFORMAT* pDeviceFormat;  // the device's own paper format; may be null
  PXLWRITER* pWriter;                   // writer of the page's operators; may be null
};

// ---- Records ----

void InitLayout(Layout* layout, LONG pagesPerSheet);
void DefaultLayout(LAYOUTOWNER* lo);
// Copies the whole record, then points the copy at its own sub-page.
void CopyLayout(Layout* dst, const Layout* src);
void SetPaperInfoToUnknown(tagPAPERSELINFO* psi);
BOOL IsNupOn(const Layout* layout);

// ---- Paper selection and grid ----

// Evaluates the paper selection into the layout's own records and builds
// the grid; answers the pages per sheet (0 when N-up is off).
LONG InitSubPages(LAYOUTOWNER* lo);
LONG InitPaperSelInfo(LAYOUTOWNER* lo, tagPAPERSELINFO* psi, LayoutInfo* li);
void InitLayoutInfo(LAYOUTOWNER* lo, LayoutInfo* li);
void DoJobReversalWithStapling(LAYOUTOWNER* lo, LayoutInfo* li);
BOOL IsMarginOn(const LayoutInfo* li);
void InitSubPagesEx(LAYOUTOWNER* lo, tagPAPERSELINFO* psi, LayoutInfo* li, LONG n);
// Rows and columns for n pages on a sheet of the orientation; answers n, or
// -1 when the table has no entry (rows and columns are then 0).
LONG GetRowsAndColsPerSheet(LAYOUTOWNER* lo, LONG n, LONG orientation, LONG* rows, LONG* columns);
void InitNUPSubPages(LAYOUTOWNER* lo, LONG rows, LONG columns, LayoutInfo* li, LONG scale, LONG duplex);
void DetermineBestFit(LAYOUTOWNER* lo, LONG* columns, LONG* rows, LONG* width, LONG* height);

// ---- Paper formats ----

// The format of a paper by index, or by id when `paperId` is non-zero, in
// `orientation` (2 landscape); FALSE, the format untouched, when the paper
// cannot be read.  The pixel size always describes the format's own
// printable area.
BOOL GetPaperFormat(tagDRVDEVMODE* dm, tagPAPERFORMAT* format, LONG paperIndex, WORD paperId, LONG orientation);
BOOL GetCustPaperFormat(tagDRVDEVMODE* dm, tagPAPERFORMAT* format, LONG orientation);
LONG ValidateCurrPaperIndex(tagDRVDEVMODE* dm);
void RotatePaperFormat(tagPAPERFORMAT* format);

// ---- Sub-page placement ----

void NewSubPage(LAYOUTOWNER* lo);
BOOL ForcedPageInit(const tagPAPERSELINFO* newPsi, const tagPAPERSELINFO* oldPsi);
void RecalcSubPage(LAYOUTOWNER* lo);
void RecalcNUPScaling(LAYOUTOWNER* lo, const tagPAPERFORMAT* page, BOOL usePaper, BOOL uniform);
LONG SubpagePlacement(LAYOUTOWNER* lo, Layout* layout, PosterSettings* window, LONG zoom, LONG base,
                      LONG placement);
void SetTransformation(Layout* layout, LONG orientation);
void PDL_SetTranslation(LAYOUTOWNER* lo, Layout* layout);
LONG GetSubPage(LAYOUTOWNER* lo, LONG pageNumber);
void EndSubPage(LAYOUTOWNER* lo);

// Scaling helpers of the drawing code: the input unchanged unless N-up is
// on and the devmode asks the driver to scale (kNupFlagScaling).
LONG ScaleNupWd(LAYOUTOWNER* lo, LONG w);
LONG ScaleNupHt(LAYOUTOWNER* lo, LONG h);
LONG CalScaledWd(LAYOUTOWNER* lo, LONG x, LONG w);
LONG CalScaledHt(LAYOUTOWNER* lo, LONG y, LONG h);
LONG ScaleNupPosX(LAYOUTOWNER* lo, LONG x, LONG code);
LONG ScaleNupPosY(LAYOUTOWNER* lo, LONG y, LONG code);

// Intersection of two rectangles with inclusive edges; all zeros when they
// do not overlap.  Nothing happens when a pointer is missing.
void ISectRect(RECTL* out, const RECTL* a, const RECTL* b);
BOOL AdjustClippingForNUP(LAYOUTOWNER* lo, RECTL* out, const RECTL* in);

// ---- Poster tiles and frames ----

void InitPosterSettings(PosterSettings* ps);
void ResetPosterPage(PosterSettings* ps);
void GetNextPosterPage(const Layout* layout, PosterSettings* ps);
// The current tile's origin in the page (-1, -1 when the walk is over);
// also moves the sub-page's printable origin for the tile.  `origin` may be
// null.
void GetPosterCoordinates(LAYOUTOWNER* lo, POINTL* origin);
LONG CalcPosterSettings(LAYOUTOWNER* lo, Layout* layout, PosterSettings* ps, LONG zoom, LONG base);
// Draws the frame and drop shadow of the current sub-page once per page.
void OutlineSubPage(LAYOUTOWNER* lo);
BOOL DoScaling(LAYOUTOWNER* lo, BOOL undo);
FLOAT dividefloat(LONG a, LONG b);
