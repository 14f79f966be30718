// The driver's realisation of a pattern or hatch brush (the record behind a
// BRUSHOBJ, allocated through BRUSHOBJ_pvAllocRbrush and owned by the
// engine), and the writer that sends it to the printer as raster pattern 2.
#pragma once

#include "platform/engine.h"
#include "render/pdev.h"

// dwFormat: the engine bitmap format of the stored pixels.  16-, 24- and
// 32-bit patterns are stored as 24-bit RGB (red first), rows top-down.
inline constexpr DWORD kRbFormat1 = BMF_1BPP;
inline constexpr DWORD kRbFormat4 = BMF_4BPP;
inline constexpr DWORD kRbFormat8 = BMF_8BPP;
inline constexpr DWORD kRbFormat24 = BMF_24BPP;
// Brush kinds: the engine's hatch index + 7; hatches are 7..12.
inline constexpr DWORD kRbKindHatch = 7;
inline constexpr DWORD kRbKindHatchLast = 12;
// dwStyle values: 0..5 the hatch styles; above kRbStyleSolid a pattern.
inline constexpr DWORD kRbStyleSolid = 6;
// The printer's pattern the brushes use (temporary, forgotten at page end).
inline constexpr LONG kRbPatternId = 2;
// The source kind of the PCL XL brush while it is that pattern.
inline constexpr BYTE kRbBrushKindPattern = 2;

struct tagRBRUSH {
  LONG lWidth;  // pixels
  LONG lHeight;
  LONG lStride;  // bytes from one stored row to the next
  DWORD dwFormat;
  WORD wSerial;           // the pattern serial the brush was realised with
  DWORD fjBitmap;         // bit 0: rows top-down
  DWORD cEntries;         // palette entries (32-bit colours of the target)
  DWORD dwPaletteOffset;  // from the record's start
  DWORD dwKind;           // hatch index + 7
  // What the fill code reads of a realised brush: its style (the hatch
  // style 0..5 for hatch brushes, the kind, above 6, for pattern brushes)
  // and its colour word (the colour of palette entry 0: a hatch's lines).
  DWORD dwStyle;
  DWORD dwColor;
  // The rows (padded to 4 bytes, at least 4 bytes), then the palette: the
  // variable-length tail of the record, as long as its allocation.
  BYTE ajBits[];
};
using RBRUSH = tagRBRUSH;

inline const ULONG* RbPalette(const RBRUSH* rb) {
  return reinterpret_cast<const ULONG*>(reinterpret_cast<const BYTE*>(rb) + rb->dwPaletteOffset);
}

// Sends the brush as pattern 2 (unless the printer already has it) and
// selects it as the brush; colour0 and colour1 receive the two colours of
// a two-colour pattern.  1 when the brush is selected, 0 when it cannot be
// (missing arguments, an unsupported format, output that is not PCL XL).
BOOL PCLNTWritePattern(PDEV* pdev, const RBRUSH* rb, ULONG* colour0, ULONG* colour1);

// Pattern 2 now holds something else (a hatch): the next pattern brush is
// sent again.  Every writer of pattern 2 other than PCLNTWritePattern
// calls this.
void PDL_ForgetPattern(PDEV* pdev);
