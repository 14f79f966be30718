// Scan-line compression of image rows: the two published PCL XL row codings
// (RLE, which is PackBits, and DeltaRow), the choice between them per image,
// and the gathering of coded rows into ReadImage blocks.
//
// Rows are padded in the printer to multiples of 4 bytes (PadBytesMultiple
// 4, the printer's default, so never written); pad = (4 - n mod 4) mod 4.
// A row buffer always has at least 3 readable bytes after the row, which an
// RLE row may carry as its padding.
#pragma once

#include "platform/win_types.h"
#include "render/pxl_writer.h"

// Answer of a coding that does not pay or is not allowed.
inline constexpr DWORD kCodingRefused = 0x7FFFFFFF;

// The uncoded rows of a block no longer fit its raw buffer (the coded
// block, which always fits, is then the smaller).
inline constexpr DWORD kRawOverflow = 0xFFFFFFFF;

// Compression modes of the image block (CompressMode values where sent).
inline constexpr BYTE kCompUndecided = 255;
inline constexpr BYTE kCompRLE = 1;       // published value, never changes
inline constexpr BYTE kCompDeltaRow = 3;  // published value, never changes

// Writer state bit set by every coded row (the image has rows).
inline constexpr DWORD kGsRasterRows = 0x200;

// A ReadImage block carries at most this many bytes, and data longer than
// kCompWriteWhole leaves in pieces of kCompWritePiece.
inline constexpr DWORD kBlockBytes = 20480;
inline constexpr DWORD kCompWriteWhole = 32766;
inline constexpr DWORD kCompWritePiece = 20480;

// The ReadImage blocks of the image being written.  Set up by OutputRaster
// at BeginImage; exists only during one image.
struct tagIMAGEBLOCK {
  BYTE* pBlock;        // capacity + 1 bytes, zero-filled; null outside an image
  BYTE* pRaw;          // the block's rows uncoded (capacity bytes), or null: always coded
  DWORD dwCapacity;    // bytes a block may hold
  DWORD dwImageBytes;  // padded row bytes x rows
  DWORD dwFill;        // bytes in the block
  DWORD dwRawFill;     // bytes in pRaw, or kRawOverflow once its rows no longer fit
  WORD wBlockHeight;   // rows of the image
  WORD wRowCount;      // rows coded so far
  WORD wStartLine;     // first image row of the block
  BYTE bCompMode;      // kCompUndecided, kCompRLE or kCompDeltaRow
  BYTE bSeedStale;     // an uncoded block went out: the printer's seed is not the coder's
  BYTE bRawBlock;      // the block holds only rows that DeltaRow would make larger
};
using IMAGEBLOCK = tagIMAGEBLOCK;

// The three coding buffers of one row size, each of the worst-case DeltaRow
// size: the seed row (the last row coded with DeltaRow, zero at every image
// start), the RLE output and the DeltaRow output.
struct tagCOMPBUFS {
  BYTE* pSeed;
  BYTE* pRLE;
  BYTE* pDeltaRow;
  DWORD cbEach;        // bytes of each buffer
  DWORD dwDeltaLimit;  // PDL_MaxDeltaRowSize of the image's output row
};
using COMPBUFS = tagCOMPBUFS;

// Worst-case DeltaRow size of an n-byte row: n / 8 x 9 + 9.  A real row
// codes to at most this minus one.
DWORD PDL_MaxDeltaRowSize(DWORD n);

// PackBits of the row with its padding, into `out` (at least n bytes): the
// coded length, or kCodingRefused when it would reach n bytes.
DWORD TIFFComp(BYTE* out, const BYTE* row, DWORD n, DWORD pad);

// At most the length DeltaRowComp gives the row against the seed (every
// changed byte and one command byte per command; offset extensions left
// out), worked out without coding it.
DWORD DeltaRowLeast(const BYTE* seed, const BYTE* row, DWORD n);

// Its word-at-a-time and 64-byte forms (the latter only where
// DeltaRowWideAvailable), which DeltaRowLeast chooses between; the same
// split below for the whole-row commands and the coder.
DWORD DeltaRowLeastPortable(const BYTE* seed, const BYTE* row, DWORD n);
DWORD DeltaRowLeastWide(const BYTE* seed, const BYTE* row, DWORD n);

// DeltaRow commands that replace every byte of the row, 8 at a time, into
// `out` (at least PDL_MaxDeltaRowSize(n) bytes): their length.
DWORD WholeDeltaRow(BYTE* out, const BYTE* row, DWORD n);
DWORD WholeDeltaRowPortable(BYTE* out, const BYTE* row, DWORD n);
DWORD WholeDeltaRowWide(BYTE* out, const BYTE* row, DWORD n);

// DeltaRow commands of the row against the seed into `out` (`limit`
// bytes): the coded length (0 for an unchanged row), or kCodingRefused
// below class level 21 or when the commands would not fit the limit.
DWORD DeltaRowComp(BYTE* out, const BYTE* seed, const BYTE* row, DWORD n, DWORD limit, LONG classLevel);

// The same coding a word at a time, on every machine.
DWORD DeltaRowCompPortable(BYTE* out, const BYTE* seed, const BYTE* row, DWORD n, DWORD limit);

// The same coding 64 bytes at a time with the 512-bit byte instructions,
// where the machine has them (DeltaRowWideAvailable); DeltaRowComp takes
// it then, as DeltaRowLeast and WholeDeltaRow take their wide forms.
bool DeltaRowWideAvailable();
DWORD DeltaRowCompWide(BYTE* out, const BYTE* seed, const BYTE* row, DWORD n, DWORD limit);

// The three buffers of `size` bytes each, zero-filled; 0 with all freed.
BOOL CompBuffersAlloc(COMPBUFS* bufs, DWORD size);
void CompBuffersFree(COMPBUFS* bufs);

// Codes one row into the image's blocks, sending every full block (and the
// last one) as ReadImage with its data.  A block whose coded rows come to
// more bytes than the rows themselves goes uncoded (CompressMode 0) when
// the block keeps its raw rows; the image's coding stays what its first
// row chose.  Always 1.
BOOL ScanWriteRow(PXLWRITER* xl, IMAGEBLOCK* blk, const COMPBUFS* bufs, const BYTE* row, BYTE* seed, DWORD n);

// Capacity of the image's block for rows of `rowBytes` bytes (padded to 4)
// and `rows` rows: images of kImageBlockMin bytes or more get kBlockBytes,
// or two rows when a row is longer than half of that; smaller images get
// two rows for a one-row image, else the whole image.
inline constexpr DWORD kImageBlockMin = 10240;
DWORD ImageBlockCapacity(DWORD rowBytes, DWORD rows);

// Sends a block's data to the writer's sink: in one piece up to
// kCompWriteWhole bytes, else in pieces of kCompWritePiece.  Answers length.
DWORD CompWrite(PXLWRITER* xl, const BYTE* data, DWORD length);
