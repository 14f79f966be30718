// The drawing code's graphics-state caches inside the device record, and
// the device facts the path and graphics-state code reads.  This is the one
// place that knows where in the record they live.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

#include "platform/engine.h"
#include "render/pdev.h"

// Caches of the pen, line and clip state, in the record's pen and brush
// span.  The pen and brush colours and kinds and the colour space are the
// writer context's (xl.dwPenColor, xl.dwForeColor, xl.bPenKind,
// xl.bBrushKind, xl.bColorSpace).  Valid while the matching bit of
// xl.dwPageFlags is set, where there is one.
struct tagDRAWGS {
  DWORD dwTextColor;  // text foreground colour (kGsTextColorSet)
  DWORD dwHatch;      // hatch style of brush pattern 2 while the brush kind is hatch; 255 none
  DWORD dwClipId;     // iUniq of the region path the printer clips to; 0 none
  DWORD dwPenStyle;   // kPenStyleSolid or kPenStyleUser (kGsDashSent)
  WORD wMiterLimit;   // kGsMiterSent
  WORD wPenWidth;     // kGsPenWidthSent
  BYTE bLineCap;      // kGsLineCapSent
  BYTE bLineJoin;     // kGsLineJoinSent
  // Line and background colours (0x00BBGGRR) brush pattern 2 was defined
  // with while it is a hatch; the pattern keeps the palette it was sent
  // under, so another pair needs the pattern sent again.
  DWORD dwHatchLine;
  DWORD dwHatchBack;
};
using DRAWGS = tagDRAWGS;

// The drawing-mode span: raster operation and the two transparency modes,
// kGsUnknownByte when not known.
inline constexpr BYTE kGsUnknownByte = 255;
inline constexpr int kModeRop = 0;
inline constexpr int kModeSourceTx = 1;
inline constexpr int kModePaintTx = 2;

// The copy of the last styled line, in one owned block of global memory
// (LineStyle.pUserStyles): the LINEATTRS, its style array (pstyle points
// here) and the prepared dash lengths.  LineStyle.cUserStyles is its entry
// count; null when no styled line is cached.
struct tagSTYLECOPY {
  LINEATTRS la;
  // FLOAT_LONG style[cstyle]; DWORD dash[cstyle] follow.
};
using STYLECOPY = tagSTYLECOPY;

namespace gs {

static_assert(sizeof(DRAWGS) <= sizeof(tagPDEV::abPenBrushCaches));
static_assert(offsetof(tagPDEV, abPenBrushCaches) % alignof(DRAWGS) == 0);
static_assert(sizeof(tagPDEV::abDrawModeCaches) >= 3);

// The span is zero-filled with the record (a valid DRAWGS) and only ever
// reached through this view.
inline DRAWGS& Caches(PDEV* pdev) {
  return *std::launder(reinterpret_cast<DRAWGS*>(pdev->abPenBrushCaches));
}
inline BYTE& Mode(PDEV* pdev, int which) {
  return pdev->abDrawModeCaches[which];
}
inline DWORD& Flags(PDEV* pdev) {
  return pdev->xl.dwPageFlags;
}
inline PXLWRITER* Xl(PDEV* pdev) {
  return &pdev->xl;
}

inline STYLECOPY* Style(PDEV* pdev) {
  return static_cast<STYLECOPY*>(pdev->LineStyle.pUserStyles);
}
inline FLOAT_LONG* StyleEntries(STYLECOPY* s) {
  return reinterpret_cast<FLOAT_LONG*>(s + 1);
}
inline DWORD* DashEntries(STYLECOPY* s) {
  return reinterpret_cast<DWORD*>(StyleEntries(s) + s->la.cstyle);
}

// Colour devices (the devmode's colour bit) get RGB, the others gray.
bool ColorDevice(const PDEV* pdev);
// Resolution of the job in dots per inch (never below 1).
LONG XResolution(const PDEV* pdev);
LONG YResolution(const PDEV* pdev);
// The gray level of a colour (0x00BBGGRR) through the job's transfer
// tables; plain luminance weights when the job has none.
BYTE Gray(const PDEV* pdev, ULONG colour);
// The N-up cell clip (AdjustClippingForNUP): TRUE with `out` when a clip
// to the logical page applies; `in` null asks for the cell itself.
BOOL NupClip(PDEV* pdev, RECTL* out, const RECTL* in);
// Whether N-up sub-pages are active, and the current sub-page's scales and
// scale base.
bool NupActive(const PDEV* pdev);
void SubPageScale(const PDEV* pdev, LONG* sx, LONG* sy, LONG* base);

// Frees the styled-line copy.
void DropStyle(PDEV* pdev);

}  // namespace gs
