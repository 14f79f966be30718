// Halftone screens of a device (DitherList of DitherRecords): the eight
// built-in screens and the threshold matrices of the binary configuration,
// the selection of the current screen, and the renderers that turn a row
// of 8-bit gray levels into a one-bit row.
//
// Threshold rule: output pixel x of an image row on page row y, with x
// phase p (the image's destination x modulo the screen width), gets the
// threshold t = matrix[y mod height][(x + p) mod width]; it is black (bit
// 1) when its gray level is below t.  Bits are packed most significant
// first.  A threshold of 0 never prints black, gray 255 never prints black.
//
// Both libraries build lists: the graphics library per job, the job
// library at the first page of each monochrome job.  A rendered row leaves
// through the record's row output, which is PDLWriteCompressedScan of the
// library the list lives in.
#pragma once

#include "platform/win_types.h"

struct tagDRVDEVMODE;
struct tagDITHERRECORD;

// The row output every record is given: hands a one-bit row of n bytes
// (followed by at least 3 writable bytes) and the seed row of the image
// writer to the owner's image.  The graphics library codes it into the
// current image; the job library's variant writes nothing and answers n.
// Defined by each library that links the halftoning code.
BOOL PDLWriteCompressedScan(void* owner, BYTE* row, BYTE* seed, DWORD n);

using PFN_HT_INIT = BOOL (*)(tagDITHERRECORD* record);
using PFN_HT_FREE = BOOL (*)(tagDITHERRECORD* record);
// Renders `width` gray pixels into rowBytes bytes of `out` (bits past the
// width are 0).
using PFN_HT_RENDERROW = void (*)(tagDITHERRECORD* record, DWORD width, DWORD phase, DWORD pageRow, DWORD rowBytes,
                                  const BYTE* gray, BYTE* out);
// Renders the gray row into `out` and hands it to the row output with the
// seed row.
using PFN_HT_WRITEGRAY = BOOL (*)(tagDITHERRECORD* record, void* owner, const BYTE* gray, BYTE* seed, DWORD width,
                                  DWORD phase, DWORD pageRow, DWORD rowBytes, BYTE* out);
// The same result built from runs of equal gray (lengths and levels, in
// order, covering the width); `gray` is the same row whole, for screens
// that render it instead.
using PFN_HT_WRITERUNS = BOOL (*)(tagDITHERRECORD* record, void* owner, const BYTE* gray, BYTE* seed, DWORD width,
                                  DWORD phase, DWORD pageRow, DWORD rowBytes, BYTE* out, const DWORD* runLengths,
                                  const BYTE* runGrays, DWORD runCount);
using PFN_HT_ROWOUT = BOOL (*)(void* owner, BYTE* row, BYTE* seed, DWORD n);

// DitherRecord.dwFlags.
inline constexpr DWORD kHtInitialised = 1;
inline constexpr DWORD kHtGeneric = 2;      // any size, no pattern cache
inline constexpr DWORD kHtOwnsMatrix = 8;

// Gray levels of the pattern cache (one slot more than levels, left empty).
inline constexpr DWORD kHtCacheSlots = 257;
// Largest side of a configuration matrix the driver takes.
inline constexpr DWORD kHtMaxMatrixSide = 256;

// One screen.
struct tagDITHERRECORD {
  DWORD dwFlags;
  DWORD dwWidth;   // of the threshold matrix, pixels
  DWORD dwHeight;
  DWORD dwStride;  // of the working rows
  const BYTE* pMatrix;  // width x height thresholds, row by row
  PFN_HT_INIT pfnInit;
  PFN_HT_FREE pfnFree;
  PFN_HT_RENDERROW pfnRenderRow;
  PFN_HT_WRITEGRAY pfnWriteGrayRow;
  PFN_HT_WRITERUNS pfnWriteRunRow;
  PFN_HT_ROWOUT pfnRowOut;
  DWORD dwPatternRowBytes;  // ceil(width / 8), rounded up to even
  DWORD dwTileBytes;        // pattern row bytes x height
  BYTE* pDoubledRows;       // each matrix row twice (fixed-size screens)
  const BYTE** ppRows;      // one per matrix row: doubled row or matrix row
  BYTE* pPatternCache;      // kHtCacheSlots tiles of dwTileBytes (fixed-size screens)
  BYTE* pScratch;           // a rotated matrix row (generic screens)
};
using DITHERRECORD = tagDITHERRECORD;
using PDITHERRECORD = tagDITHERRECORD*;

struct tagDITHERLIST {
  DWORD cDithers;
  DITHERRECORD* pRecords;
  DWORD iCurrent;
  DITHERRECORD* pCurrent;
};
using DITHERLIST = tagDITHERLIST;
using PDITHERLIST = tagDITHERLIST*;

// Built-in screens by id (the printer description names them).
inline constexpr DWORD kHtBuiltInCount = 8;
extern const DITHERRECORD DITHER_BuiltIns[kHtBuiltInCount];
// The screen of a configuration that lists none: built-in id 0.
extern const DITHERRECORD& DRVHT_Single;

// Threshold matrices of the built-in screens (16 x 16, and 8 x 8 for id 7).
extern const BYTE DITHER_HP_Fine256[256];
extern const BYTE DITHER_HP_HighCont256[256];
extern const BYTE DITHER_MSU_None256[256];
extern const BYTE DITHER_MSU_Coarse256[256];
extern const BYTE DITHER_MSU_Fine256[256];
extern const BYTE DITHER_MSU_LineArt256[256];
extern const BYTE DITHER_PS_Default256[256];
extern const BYTE DITHER_ORB_Default64[64];

// ---- The list ----

// A new list for the devmode's configuration (loaded first), its first
// screen current and initialised; null on failure.
PDITHERLIST DRVHT_CreateDithers(tagDRVDEVMODE* dm);
// Fills a zero-filled list from the configuration the devmode's
// hDeviceInfo names: one record per screen of section 33 (ids of section
// 35: 0..7 built-in, 257 and up a matrix of sections 36 and 37), or one
// copy of DRVHT_Single when there are none.  An id that names no screen,
// and a matrix whose size or place does not fit its section, give a copy
// of DRVHT_Single in its place.  1, or 0 with the records freed (another
// format version, a section that cannot be locked, memory).
BOOL DRVHT_InitDitherList(PDITHERLIST list, tagDRVDEVMODE* dm);
// Record set-up: a copy of a built-in screen; a screen owning a copy of a
// configuration matrix (descriptor: width, height, reserved, offset into
// `matrices` of `matricesBytes`).  1, or 0.
BOOL DRVHT_AddInternalDither(PDITHERRECORD record, DWORD builtIn);
BOOL DRVHT_AddExternalDither(PDITHERRECORD record, const BYTE* descriptor, const BYTE* matrices,
                             DWORD matricesBytes);
// Makes screen `index` current (initialising it when it is not yet) and
// answers it; null for a missing list or an index outside it, which leaves
// the current screen as it was.
PDITHERRECORD DRVHT_SelectDither(PDITHERLIST list, DWORD index);
// 1 when the record is (or has just been) initialised.
BOOL HT_SelectDither(PDITHERRECORD record);
// Frees every record's working data and owned matrix, the records and the
// list; answers null.
PDITHERLIST DRVHT_DeleteDithers(PDITHERLIST list);

// ---- Record operations ----

BOOL HT_InitDither(PDITHERRECORD record);
BOOL HT_FreeDither(PDITHERRECORD record);
void HT_RenderRow8x8(PDITHERRECORD record, DWORD width, DWORD phase, DWORD pageRow, DWORD rowBytes, const BYTE* gray,
                     BYTE* out);
void HT_RenderRow16x16(PDITHERRECORD record, DWORD width, DWORD phase, DWORD pageRow, DWORD rowBytes,
                       const BYTE* gray, BYTE* out);
void HT_RenderRowANY(PDITHERRECORD record, DWORD width, DWORD phase, DWORD pageRow, DWORD rowBytes, const BYTE* gray,
                     BYTE* out);
BOOL HT_WriteGrayRow(PDITHERRECORD record, void* owner, const BYTE* gray, BYTE* seed, DWORD width, DWORD phase,
                     DWORD pageRow, DWORD rowBytes, BYTE* out);
BOOL HT_WriteRunRender8x8(PDITHERRECORD record, void* owner, const BYTE* gray, BYTE* seed, DWORD width, DWORD phase,
                          DWORD pageRow, DWORD rowBytes, BYTE* out, const DWORD* runLengths, const BYTE* runGrays,
                          DWORD runCount);
BOOL HT_WriteRunRender16x16(PDITHERRECORD record, void* owner, const BYTE* gray, BYTE* seed, DWORD width,
                            DWORD phase, DWORD pageRow, DWORD rowBytes, BYTE* out, const DWORD* runLengths,
                            const BYTE* runGrays, DWORD runCount);
BOOL HT_WriteRunRenderANY(PDITHERRECORD record, void* owner, const BYTE* gray, BYTE* seed, DWORD width, DWORD phase,
                          DWORD pageRow, DWORD rowBytes, BYTE* out, const DWORD* runLengths, const BYTE* runGrays,
                          DWORD runCount);
