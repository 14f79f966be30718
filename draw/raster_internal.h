// The raster image path of the graphics library: the stretch record of a
// blit, the raster cache and scan buffers that consecutive like images
// reuse, the stretcher tables, and the functions that join the blits, the
// stretchers, the halftone screens and the row compressor.
//
// Where things live in the device record:
//  - pStretchInfo: one owned STRETCHREC (the stretch record and the image
//    block state of the image being written), made by InitStretchInfo;
//  - Raster.pScanBuffers: one owned SCANBUFS of the current geometry (scan
//    row, coding buffers, x index table, dither row, run tables, gray
//    palette), freed by FreeScanBuffers at every raster-cache miss;
//  - abRasterCache: the RASTERCACHE (the cache key and the stretcher);
//  - pDibFuncs: the job's stretcher table (a process-wide constant).
#pragma once

#include "platform/engine.h"
#include "render/pdev.h"
#include "scan_compress_internal.h"

struct tagSTRETCHINFO;
using PFN_STRETCHER = LONG (*)(PDEV* pdev, tagSTRETCHINFO* info, const ULONG* palette);

// What one blit asks of the image writer, in source pixels and device
// pixels.  Cleared by every blit before use.
struct tagSTRETCHINFO {
  LONG lSrcX, lSrcY, lSrcWidth, lSrcHeight;
  // After the scaling decision, the width and height the stretcher makes.
  LONG lDstX, lDstY, lDstWidth, lDstHeight;
  LONG lSrcXKey;             // source x again: the raster-cache key
  LONG lXSkip, lYSkip;       // pixels cut away at a poster tile's left and top
  DWORD dwXScale, dwYScale;  // thousandths, 1000 = one to one
  WORD wXShrink, wYShrink;   // 1 when the source is at least as large
  SURFOBJ* pso;              // the source surface
  DWORD fjBitmap;            // its bitmap flags; bit 0 top-down (a blit may invert it)
  XLATEOBJ* pxlo;            // its colour translation, or null
};
using STRETCHINFO = tagSTRETCHINFO;

// The owned block behind pStretchInfo.
struct tagSTRETCHREC {
  STRETCHINFO info;
  IMAGEBLOCK block;  // the ReadImage blocks of the image being written
  BYTE bFallback;    // a copy is being drawn again through the engine
};
using STRETCHREC = tagSTRETCHREC;

// Buffers of the current geometry.  Every pointer is its own zero-filled
// global-memory block; the record is freed with them.
struct tagSCANBUFS {
  BYTE* pScan;  // one output row, cbScan bytes
  DWORD cbScan;
  COMPBUFS comp;
  DWORD* pXIndex;  // source pixel of each destination pixel
  DWORD cXIndex;
  BYTE* pDitherRow;  // the halftoned one-bit row
  DWORD cbDitherRow;
  DWORD* pRunLengths;  // runs of equal gray in the current row
  BYTE* pRunGrays;
  DWORD cRunSlots;
  BYTE* pGrayPalette;  // gray levels of a 4- or 8-bit source's palette (monochrome jobs)
  DWORD cGrayPalette;
};
using SCANBUFS = tagSCANBUFS;

// The raster cache in the device record's span of that name.  The span has
// no alignment of its own, so the record is packed (read member by member,
// never through pointers to its fields).
#pragma pack(push, 1)
struct tagRASTERCACHE {
  PFN_STRETCHER pfnStretcher;  // null: none cached
  LONG lSrcWidth, lDstWidth, lSrcX;
  WORD wBitsPerPixel;
  WORD wDstHeight;
  DWORD dwRleKind;
  LONG lSurfWidth;
  LONG lXSkip;
  DWORD dwSrcStride;    // source row stride; set by the stretcher preparation
  DWORD dwOutRowBytes;  // output row bytes; set by the stretcher preparation
  DWORD dwDitherRowBytes;
  BYTE bHit;
};
#pragma pack(pop)
using RASTERCACHE = tagRASTERCACHE;
static_assert(sizeof(RASTERCACHE) <= sizeof(PDEV::abRasterCache), "the raster cache outgrew its span");

// One row of a stretcher table.
struct tagDIBFUNCROW {
  WORD wBitsPerPixel;
  WORD wRleKind;
  BYTE bBlackWhite;
  PFN_STRETCHER pfnStretch;
  PFN_STRETCHER pfnOneToOne;
  PFN_STRETCHER pfnWide;
};
struct tagDIBFUNCTABLE {
  DWORD cRows;
  const tagDIBFUNCROW* pRows;
};
using DIBFUNCROW = tagDIBFUNCROW;
using DIBFUNCTABLE = tagDIBFUNCTABLE;

extern const DIBFUNCTABLE ColorPDLStretchers;
extern const DIBFUNCTABLE GrayPDLStretchers;
extern const DIBFUNCTABLE MonoPDLStretchers;

// Engine bitmap formats 0..8: bits per pixel and RLE kind.
inline constexpr WORD kFormatBits[9] = {0, 1, 4, 8, 16, 24, 32, 4, 8};
inline constexpr DWORD kFormatRle[9] = {0, 0, 0, 0, 0, 0, 0, 2, 1};
inline WORD FormatBits(ULONG format) {
  return format < 9 ? kFormatBits[format] : 0;
}
inline DWORD FormatRle(ULONG format) {
  return format < 9 ? kFormatRle[format] : 0;
}

// Images larger than this in either direction are refused: the image
// operators carry 16-bit sizes and row numbers.
inline constexpr LONG kMaxImageSide = 0xFFFF;

// ---- Accessors of the device record ----

inline RASTERCACHE* RasterCacheOf(PDEV* pdev) {
  return reinterpret_cast<RASTERCACHE*>(pdev->abRasterCache);
}
inline SCANBUFS* ScanBufsOf(PDEV* pdev) {
  return static_cast<SCANBUFS*>(pdev->Raster.pScanBuffers);
}
inline IMAGEBLOCK* ImageBlockOf(PDEV* pdev) {
  return pdev->pStretchInfo ? &static_cast<STRETCHREC*>(pdev->pStretchInfo)->block : nullptr;
}
// A colour job: the emulation word has the colour bit.
bool ColorJob(const PDEV* pdev);
// A monochrome job that halftones its images on the host (the devmode's
// printer-halftoning flag 0x200 clear).
bool HostHalftone(const PDEV* pdev);

// ---- Image output ----

STRETCHINFO* InitStretchInfo(PDEV* pdev);
DWORD SetScaleX(STRETCHINFO* info, DWORD src, DWORD dst);
DWORD SetScaleY(STRETCHINFO* info, DWORD src, DWORD dst);
LONG OutputRaster(PDEV* pdev, CLIPOBJ* pco, const ULONG* brushColour, LONG srcX, LONG srcY, LONG dstX, LONG dstY,
                  LONG srcWidth, LONG srcHeight, LONG dstWidth, LONG dstHeight, STRETCHINFO* info, BOOL clampToSource);
BOOL ValidateRasterCache(PDEV* pdev, STRETCHINFO* info);
void InvalidateRasterCache(PDEV* pdev, STRETCHINFO* info);
BOOL GetStretcher(PDEV* pdev, STRETCHINFO* info);
BOOL IsBlackAndWhite(STRETCHINFO* info);
BOOL AllocateScanBuffers(PDEV* pdev, DWORD n);
void PositionRasterStart(PDEV* pdev, LONG x, LONG y);
void SetRasterPalette(PDEV* pdev, STRETCHINFO* info, const ULONG* table, bool hostHalftone);
void SetGrayPalette(PDEV* pdev, BYTE kind, const ULONG* table, DWORD count);
void SetColorPalette(PDEV* pdev, BYTE kind, const ULONG* table, DWORD count);

// ---- Stretchers ----

BOOL PrepStretch(PDEV* pdev, STRETCHINFO* info, DWORD sourceRowBytes, DWORD outputRowBytes, DWORD ditherRowBytes,
                 const ULONG* palette, BOOL buildIndex);
const BYTE* InitGrayPalette(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
DWORD CheckInversion(PDEV* pdev, STRETCHINFO* info);
DWORD CountRuns(PDEV* pdev, STRETCHINFO* info);
// The one-bit bitmap scaled by the N-up scaling (rows of (width + 7) / 8
// bytes); width and height become the new size.  The caller frees it.
BYTE* ScaleBitmap(PDEV* pdev, const BYTE* bits, LONG* width, LONG* height);

LONG NullStretcher(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG BitStretch1(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG BitSet1(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG DitherStretch1(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG ColorStretch4(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG ColorStretch8(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG ColorStretch24(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG ColorStretch32(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG GrayStretch16(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG GrayStretch24(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG GrayStretch32(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG MonoStretch4(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG MonoStretch8(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG MonoStretch16(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG MonoStretch24(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);
LONG MonoStretch32(PDEV* pdev, STRETCHINFO* info, const ULONG* palette);

// ---- Row output ----

BOOL PDLWriteRasterScan(PDEV* pdev, BYTE* row, DWORD n, BOOL changed, DWORD bitsPerPixel);
BOOL PDL_InitCompBuffers(PDEV* pdev, DWORD size);
void PDL_FreeCompBuffers(PDEV* pdev);

// ---- Layout figures the image path reads ----

// N-up sub-pages are on and the devmode asks the driver to scale them.
bool NupScaling(PDEV* pdev);
// A poster tile is being printed.
bool PosterTile(PDEV* pdev);
LONG ScaleNupWd(PDEV* pdev, LONG w);
LONG ScaleNupHt(PDEV* pdev, LONG h);
LONG CalScaledWd(PDEV* pdev, LONG x, LONG w);
LONG CalScaledHt(PDEV* pdev, LONG y, LONG h);
// The sub-page's x and y scales and the scale base.
void NupScales(PDEV* pdev, LONG* sx, LONG* sy, LONG* base);
