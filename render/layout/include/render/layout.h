// Page layout records: the paper format of a sheet or page, the paper
// selection of a sheet (tagPAPERSELINFO), the layout options (LayoutInfo)
// with the word that tells the job library whether to reorder the job
// (SortWord), the current sub-page and the poster tiles, all gathered in
// the Layout that the graphics library's device record embeds and the job
// library copies with every device record.
//
// Units: 1/720 inch in paper formats (except the two pixel values), device
// pixels (x at dmPrintQuality, y at dmYResolution) in LayoutInfo, the cell
// grid, SubPage and PosterSettings, 0.1 mm for the paper length and width of
// tagPAPERSELINFO.
//
// tagPAPERSELINFO is a stored format (the job library writes it into its
// sort files): its 88 bytes never change.  The Layout itself lives only in
// one process (it holds a pointer to its own SubPage), so it keeps its
// fields' order at native pointer width; both libraries build from this one
// definition.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

struct tagDRVDEVMODE;

// Ten 32-bit values: paper width, paper length, printable width, printable
// length, left margin, top margin (1/720 inch, in the requested
// orientation), printable width and length in device pixels, two spares.
struct tagPAPERFORMAT {
  LONG lPaperWidth;
  LONG lPaperLength;
  LONG lPrintWidth;
  LONG lPrintLength;
  LONG lLeftMargin;
  LONG lTopMargin;
  LONG lPrintWidthPx;
  LONG lPrintLengthPx;
  LONG lSpare[2];
};
using PAPERFORMAT = tagPAPERFORMAT;
static_assert(sizeof(PAPERFORMAT) == 40);

// The paper selection of one sheet side (stored format, 22 32-bit values).
struct tagPAPERSELINFO {
  LONG lPaperId;               // 0
  LONG lPaperIndex;            // 4: index in the configuration's paper list
  LONG lPaperLength;           // 8: 0.1 mm
  LONG lPaperWidth;            // 12: 0.1 mm
  CHAR szMediaName[40];        // 16: filled by the job library
  LONG lDevmodeValue;          // 56: filled by the job library
  LONG lOrientation;           // 60: 1 portrait, 2 landscape
  LONG lDuplex;                // 64: 1 none, 2 long edge, 3 short edge
  LONG lInputTraySelect;       // 68
  LONG lSourceIndex;           // 72
  LONG lOutputBinSelect;       // 76
  LONG lInterleaveTraySelect;  // 80
  LONG lInsertCategory;        // 84: filled by the job library
};
using PAPERSELINFO = tagPAPERSELINFO;
static_assert(sizeof(tagPAPERSELINFO) == 88);
static_assert(offsetof(tagPAPERSELINFO, lDevmodeValue) == 56 && offsetof(tagPAPERSELINFO, lInsertCategory) == 84);

// Layout options in device pixels, 22 32-bit values by index.
constexpr int kLayoutInfoCount = 22;
constexpr int kLiFillRowsFirst = 0;
constexpr int kLiRowsTopDown = 1;
constexpr int kLiColumnsLeftRight = 2;
constexpr int kLiScaleToFit = 3;
constexpr int kLiPageBorders = 4;
constexpr int kLiLeftMargin = 6;
constexpr int kLiTopMargin = 7;
constexpr int kLiRightMargin = 8;
constexpr int kLiBottomMargin = 9;
constexpr int kLiZoomPercent = 10;
constexpr int kLiGap = 11;
constexpr int kLiCreep = 12;
constexpr int kLiGutter = 13;
constexpr int kLiBooklet56 = 14;
constexpr int kLiBooklet8 = 15;
constexpr int kLiCentre = 16;
constexpr int kLiFitPrintable = 17;
constexpr int kLiSortWord = 18;
constexpr int kLiPosterHorzOverlap = 19;
constexpr int kLiPosterVertOverlap = 20;
constexpr int kLiPosterTiles = 21;
struct tagLAYOUTINFO {
  LONG li[kLayoutInfoCount];
};
using LAYOUTINFO = tagLAYOUTINFO;
static_assert(sizeof(LAYOUTINFO) == 88);

// The current sub-page: twelve 32-bit values in device pixels.
struct tagSUBPAGE {
  LONG lScaleX;  // relative to the Layout's scale base
  LONG lScaleY;
  LONG lPrintOriginX;
  LONG lPrintOriginY;
  LONG lPaperOriginX;
  LONG lPaperOriginY;
  LONG lScaledPrintWidth;
  LONG lScaledPrintLength;
  LONG lScaledPaperWidth;
  LONG lScaledPaperLength;
  LONG lFitOffsetX;
  LONG lFitOffsetY;
};
using SUBPAGE = tagSUBPAGE;
static_assert(sizeof(SUBPAGE) == 48);

// The poster tile grid, fourteen 32-bit values.
struct tagPOSTERSETTINGS {
  LONG lColumns;
  LONG lRows;
  LONG lFirstX;
  LONG lSecondStepX;
  LONG lStepX;
  LONG lFirstY;
  LONG lSecondStepY;
  LONG lStepY;
  LONG lCentreX;  // sheet pixels
  LONG lCentreY;
  LONG lBaseX;  // sheet pixels
  LONG lBaseY;
  LONG lCurrentColumn;  // 1-based, 0 when no tile is current
  LONG lCurrentRow;
};
using POSTERSETTINGS = tagPOSTERSETTINGS;
static_assert(sizeof(POSTERSETTINGS) == 56);

constexpr int kMaxCells = 16;  // cells of the largest grid (4 x 4)

// The page-layout record, fields in order.
struct tagLAYOUT {
  LONG lDefaultScaleX;  // 1000 after initialisation
  LONG lDefaultScaleY;
  LONG bSheetUnrotated;  // 1: the sheet is used in the orientation of the paper selection
  PAPERFORMAT SheetFormat;
  LONG lCellWidth;  // after the reduction for page borders
  LONG lCellHeight;
  LONG lCellX;  // current cell
  LONG lCellY;
  POINTL CellPos[2 * kMaxCells];  // front sides 0..n-1, back sides n..2n-1
  LONG nPagesPerSheet;            // -1: N-up off
  LONG lRotationCode;             // 0, 1 or 3
  LONG lRotationAngle;            // 0, 90 or 270 degrees
  LONG lPageOriginX;
  LONG lPageOriginY;
  LONG lScaleBase;  // 1000, or 100 while a zoom applies
  SUBPAGE SubPage;
  SUBPAGE* pSubPage;  // always &SubPage of the same record (CopyLayout re-points)
  PAPERSELINFO PaperSel;
  LAYOUTINFO Info;  // Info.li[kLiSortWord] is the SortWord
  LONG bSubPageOpen;
  LONG lCentreOffsetX;
  LONG lCentreOffsetY;
  POSTERSETTINGS Poster;
  BYTE abReserved[8];
  LONG lTileOffsetX;
  LONG lTileOffsetY;
};
using LAYOUT = tagLAYOUT;

// The SortWord of a layout: non-zero means the job library records the job
// and plays it back reordered.
inline LONG LayoutSortWord(const LAYOUT* layout) {
  return layout->Info.li[kLiSortWord];
}
// N-up (sub-page placement) is on while pages per sheet is not negative.
inline bool LayoutNupOn(const LAYOUT* layout) {
  return layout->nPagesPerSheet >= 0;
}

// Zero the record, point at its own SubPage, scale base and default scales
// 1000, pages per sheet from the argument (0 becomes 1, negative -1).
void InitLayout(LAYOUT* layout, LONG pagesPerSheet);
// Copies the whole record, then points the copy at its own SubPage.
void CopyLayout(LAYOUT* dst, const LAYOUT* src);

// The format of a paper by index, or by id when `paperId` is non-zero, in
// `orientation` (2 landscape).  FALSE (format untouched) when the paper
// cannot be read.
BOOL GetPaperFormat(tagDRVDEVMODE* dm, PAPERFORMAT* format, LONG paperIndex, WORD paperId, LONG orientation);
// The devmode's custom paper; FALSE when the configuration has no custom
// margins.
BOOL GetCustPaperFormat(tagDRVDEVMODE* dm, PAPERFORMAT* format, LONG orientation);
