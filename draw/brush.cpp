// Brush realisation and raster-pattern download.

#include <algorithm>
#include <cstring>

#include "color_correct_internal.h"
#include "draw/xfers.h"
#include "raster_internal.h"
#include "rbrush_internal.h"
#include "render/drvfuncs.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "settings/devmode.h"

namespace {

// Turns a pattern surface into a self-contained RBRUSH and later sends that record to the printer
// as a PCL XL raster pattern. PDLRealizeBrush lays out header, padded rows and palette in one
// allocation, brings direct pixels to 24-bit RGB and stamps a serial. PCLNTWritePattern sets the
// palette, then compares that serial with pdev->wPatternBrush, so a pattern the printer already
// holds is selected and not sent again. PDL_ForgetPattern clears the remembered serial, which
// makes the next use download the pattern.
constexpr WORD kFirstSerial = 1000;
constexpr DWORD kMaxEntries = 256;

// The last serial handed out in this process.  Realisations outlive the
// device state resets that bring the device's counter back to 1000 (each
// page of a recorded job), so a serial is never given twice while it may
// still be in use: it takes the next one after the last handed out.
WORD g_lastSerial = 0;

// With the last serial at 1004 and the counter reset to 1000, this returns 1005 and leaves the
// counter at 1006. After 65535 the cast gives 0, which is raised to 1000. Zero is never handed
// out, because wPatternBrush uses it for no pattern.
WORD NextSerial(PDEV* pdev) {
  WORD serial = pdev->wPatternReset < kFirstSerial ? kFirstSerial : pdev->wPatternReset;
  if (g_lastSerial && serial <= g_lastSerial) serial = static_cast<WORD>(g_lastSerial + 1);
  if (serial < kFirstSerial) serial = kFirstSerial;  // past 65535: round again
  g_lastSerial = serial;
  pdev->wPatternReset = static_cast<WORD>(serial + 1);
  return serial;
}

DWORD BitsPerRow(ULONG format, LONG width) {
  switch (format) {
    case BMF_1BPP:
      return static_cast<DWORD>(width);
    case BMF_4BPP:
      return 4 * static_cast<DWORD>(width);
    case BMF_8BPP:
      return 8 * static_cast<DWORD>(width);
    default:  // 16, 24 and 32 bits are stored as 24
      return 24 * static_cast<DWORD>(width);
  }
}

ULONG ReadPixel(const BYTE* row, LONG x, ULONG format) {
  switch (format) {
    case BMF_16BPP:
      return row[2 * x] | row[2 * x + 1] << 8;
    case BMF_24BPP:
      return row[3 * x] | row[3 * x + 1] << 8 | static_cast<ULONG>(row[3 * x + 2]) << 16;
    default:  // 32
      return row[4 * x] | row[4 * x + 1] << 8 | static_cast<ULONG>(row[4 * x + 2]) << 16 |
             static_cast<ULONG>(row[4 * x + 3]) << 24;
  }
}

// Red is in the low byte of c. The fallback weights add up to 256, so the shift by 8 keeps white
// at exactly 255.
BYTE GrayOf(const PDEV* pdev, ULONG c) {
  if (!pdev->apXfers[0])
    return static_cast<BYTE>((77 * (c & 0xFF) + 150 * ((c >> 8) & 0xFF) + 29 * ((c >> 16) & 0xFF)) >> 8);
  return XferGray(pdev->apXfers[0], pdev->apXfers[1], pdev->apXfers[2], c);
}

// The host-rendered bit is masked off first, so monochrome and colour PCL XL are accepted with or
// without it.
bool PclXl(const PDEV* pdev) {
  const WORD e = pdev->pdm->wEmulation & static_cast<WORD>(~kEmulationHostRendered);
  return e == kEmulationPCLXL || e == (kEmulationColor | kEmulationPCLXL);
}

ULONG Rgb24(const BYTE* p) {
  return p[0] | p[1] << 8 | static_cast<ULONG>(p[2]) << 16;
}

}  // namespace

BOOL PDLRealizeBrush(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch, PDEV* pdev) {
  if (!pbo || !psoPattern || !pdev || !psoPattern->pvBits) return FALSE;
  const ULONG format = psoPattern->iBitmapFormat;
  if (format < BMF_1BPP || format > BMF_32BPP) return FALSE;
  const LONG width = psoPattern->sizlBitmap.cx;
  const LONG height = psoPattern->sizlBitmap.cy < 0 ? -psoPattern->sizlBitmap.cy : psoPattern->sizlBitmap.cy;
  // The upper limit also bounds the row buffer in PCLNTWritePattern: 65535 pixels at one bit each
  // need 8192 bytes.
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return FALSE;
  // Rounds each row up to whole 32-bit words: 10 pixels at one bit take 4 bytes, 3 direct pixels
  // (72 bits) take 12.
  const DWORD rowBytes = (BitsPerRow(format, width) + 31) / 32 * 4;
  // The product needs 64 bits: the widest direct row is 196608 bytes, and 65535 of them exceed a
  // DWORD. The size check below relies on the unwrapped value.
  const unsigned long long imageBytes = 1ull * rowBytes * static_cast<DWORD>(height);
  const DWORD entries =
      pxlo && (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate ? std::min(pxlo->cEntries, kMaxEntries) : 0;
  const DWORD pixelBytes = static_cast<DWORD>(std::max<unsigned long long>(imageBytes, 4));
  const unsigned long long total = offsetof(RBRUSH, ajBits) + 1ull * pixelBytes + 4ull * entries;
  if (imageBytes > 0x7FFFFFFF || total > 0x7FFFFFFF) return FALSE;
  auto* rb = static_cast<RBRUSH*>(BRUSHOBJ_pvAllocRbrush(pbo, static_cast<ULONG>(total)));
  if (!rb) return FALSE;

  rb->wSerial = NextSerial(pdev);
  rb->dwKind = iHatch + 7;
  // A standard hatch keeps its index, which the fill code draws as a hatch. Other values take the
  // number offset by 7, which lies above kRbStyleSolid and leads to PCLNTWritePattern.
  rb->dwStyle = iHatch < HS_DDI_MAX ? iHatch : rb->dwKind;
  rb->cEntries = entries;
  rb->dwPaletteOffset = static_cast<DWORD>(offsetof(RBRUSH, ajBits) + pixelBytes);
  rb->lWidth = width;
  rb->lHeight = height;
  // Rows are stored at their own padded length, whatever the pattern
  // surface's stride is.
  rb->lStride = static_cast<LONG>(rowBytes);
  rb->fjBitmap = psoPattern->fjBitmap;
  auto* palette = reinterpret_cast<ULONG*>(reinterpret_cast<BYTE*>(rb) + rb->dwPaletteOffset);
  for (DWORD i = 0; i < entries; ++i) palette[i] = pxlo->pulXlate[i];
  rb->dwColor = entries ? palette[0] & 0xFFFFFF : 0;

  const LONG delta = psoPattern->lDelta;
  const BYTE* bits = static_cast<const BYTE*>(psoPattern->pvBits);
  const DWORD stride = static_cast<DWORD>(delta < 0 ? -delta : delta);
  if (format >= BMF_16BPP) {
    // Direct patterns become 24-bit RGB, top-down, each pixel through the
    // translation; rows are read in visual order.
    rb->dwFormat = kRbFormat24;
    rb->fjBitmap |= BMF_TOPDOWN;
    // Starting at pvScan0 and stepping by the signed delta gives the top row first for bottom-up
    // surfaces too, which is what makes BMF_TOPDOWN true for the copy.
    const BYTE* scan0 = static_cast<const BYTE*>(psoPattern->pvScan0);
    for (LONG y = 0; y < height; ++y) {
      const BYTE* src = scan0 + static_cast<ptrdiff_t>(y) * delta;
      BYTE* out = rb->ajBits + static_cast<size_t>(y) * rowBytes;
      for (LONG x = 0; x < width; ++x) {
        const ULONG c = XLATEOBJ_iXlate(pxlo, ReadPixel(src, x, format));
        out[3 * x] = static_cast<BYTE>(c);
        out[3 * x + 1] = static_cast<BYTE>(c >> 8);
        out[3 * x + 2] = static_cast<BYTE>(c >> 16);
      }
    }
    if (!entries) rb->dwColor = Rgb24(rb->ajBits);
  } else {
    rb->dwFormat = format;
    // The shorter of the two row lengths is copied, so neither the source row nor the stored row
    // is overrun. Rows stay in memory order here, and fjBitmap keeps telling which end is the top.
    const DWORD copy = std::min(rowBytes, stride);
    for (LONG y = 0; y < height; ++y)
      std::memcpy(rb->ajBits + static_cast<size_t>(y) * rowBytes, bits + static_cast<size_t>(y) * stride, copy);
  }
  return TRUE;
}

void PDL_ForgetPattern(PDEV* pdev) {
  if (pdev) pdev->wPatternBrush = 0;
}

// The palette is set before the serial is checked, so it is renewed even when the pattern itself
// need not be sent. The two colours are returned for 1-bit and 24-bit patterns only; indexed ones
// leave the caller's values alone.
BOOL PCLNTWritePattern(PDEV* pdev, const RBRUSH* rb, ULONG* colour0, ULONG* colour1) {
  if (!pdev || !rb || !colour0 || !colour1 || !pdev->pdm) return FALSE;
  PXLWRITER* xl = &pdev->xl;
  const bool colour = ColorJob(pdev);
  const ULONG* palette = rb->cEntries ? RbPalette(rb) : nullptr;
  const DWORD count = rb->cEntries;
  const LONG w = rb->lWidth, h = rb->lHeight;
  if (w <= 0 || h <= 0) return FALSE;
  DWORD pixelsPerByte;
  ULONG c0 = 0, c1 = 0xFFFFFF;

  // Two colours of a 24-bit pattern: the first pixel's, and the first
  // other one.
  if (rb->dwFormat == kRbFormat24) {
    c0 = Rgb24(rb->ajBits);
    c1 = c0;
    // Equal colours mean that no second one has been found yet, and this also ends the outer loop
    // after the break. A pattern of one colour leaves both equal and packs to all zero bits.
    for (LONG y = 0; y < h && c1 == c0; ++y)
      for (LONG x = 0; x < w; ++x) {
        const ULONG c = Rgb24(rb->ajBits + static_cast<size_t>(y) * static_cast<DWORD>(rb->lStride) + 3 * x);
        if (c != c0) {
          c1 = c;
          break;
        }
      }
  }

  switch (rb->dwFormat) {
    case kRbFormat1:
    case kRbFormat24:
      if (rb->dwFormat == kRbFormat1) {
        c0 = (palette && count > 0 ? palette[0] : 0) & 0xFFFFFF;
        c1 = (palette && count > 1 ? palette[1] : 0xFFFFFF) & 0xFFFFFF;
      }
      *colour0 = c0;
      *colour1 = c1;
      if (colour)
        SetOneBitPalette(xl, c0, c1, pxl::eRGB);
      else
        SetOneBitPalette(xl, GrayOf(pdev, c0), GrayOf(pdev, c1), pxl::eGray);
      pixelsPerByte = 8;
      break;
    case kRbFormat4:
    case kRbFormat8: {
      // The type switch comes before the palette because in colour jobs it can change the cached
      // palette depth, source depth and colour mapping.
      DRVCC_SetObjectType(pdev, kObjImage8);
      const BYTE kind = rb->dwFormat == kRbFormat4 ? 1 : 2;
      if (colour)
        SetColorPalette(pdev, kind, palette, count);
      else
        SetGrayPalette(pdev, kind, palette, count);
      pixelsPerByte = rb->dwFormat == kRbFormat4 ? 2 : 1;
      break;
    }
    default:
      return FALSE;
  }

  if (pdev->wPatternBrush != 0 && pdev->wPatternBrush == rb->wSerial) {
    // The pattern is still in the printer, but another kind of brush may have been selected since,
    // so only the selection is repeated.
    if (xl->bBrushKind != kRbBrushKindPattern) PCLSetPatternBrush(xl, kRbBrushKindPattern);
    return TRUE;
  }
  // Only a PCL XL stream takes the pattern; nothing is recorded as sent
  // otherwise.
  if (!PclXl(pdev)) return FALSE;

  const bool hatch = rb->dwKind >= kRbKindHatch && rb->dwKind <= kRbKindHatchLast;
  // Hatches print at their own size and other patterns at four times it: 8 pixels become 32 units.
  const DWORD dw = hatch ? static_cast<DWORD>(w) : 4u * static_cast<DWORD>(w);
  const DWORD dh = hatch ? static_cast<DWORD>(h) : 4u * static_cast<DWORD>(h);
  PCLBeginRastPattern(xl, static_cast<DWORD>(w), static_cast<DWORD>(h), dw, dh, kRbPatternId, pxl::eTempPattern);
  const DWORD rowBytes = (static_cast<DWORD>(w) + pixelsPerByte - 1) / pixelsPerByte;
  // The outer remainder keeps the padding at 0 for rows that already fill whole words. Ten 1-bit
  // pixels give 2 data bytes and 2 padding bytes, so 3 rows announce 12 bytes, exactly what the
  // loop below must write.
  const DWORD pad = (4 - rowBytes % 4) % 4;
  const DWORD blockBytes = (rowBytes + pad) * static_cast<DWORD>(h);
  PCLReadRastPatternPad(xl, 0, static_cast<DWORD>(h), pxl::eNoCompression, 4);
  WriteEmbedHeader(xl, blockBytes);

  BYTE packed[0x10000 / 8 + 4];
  const BYTE zeros[4] = {};
  const bool topDown = rb->fjBitmap & BMF_TOPDOWN;
  for (LONG i = 0; i < h; ++i) {
    // Rows go out top first, so for a bottom-up pattern 8 rows high the first one sent is row 7.
    const LONG y = topDown ? i : h - 1 - i;
    const BYTE* row = rb->ajBits + static_cast<size_t>(y) * static_cast<DWORD>(rb->lStride);
    if (rb->dwFormat == kRbFormat24) {
      // One bit per pixel: 0 for the first colour, 1 for any other.
      std::memset(packed, 0, rowBytes);
      for (LONG x = 0; x < w; ++x)
        if (Rgb24(row + 3 * x) != c0) packed[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
      row = packed;
    }
    xl->pfnDevWrite(xl->pDevWriteOwner, row, static_cast<LONG>(rowBytes));
    if (pad) xl->pfnDevWrite(xl->pDevWriteOwner, zeros, static_cast<LONG>(pad));
  }
  WriteOperator(xl, pxl::op::EndRastPattern);
  // The serial is recorded only once the whole pattern has been written, so the early failures
  // above never mark it as present.
  pdev->wPatternBrush = rb->wSerial;
  PCLSetPatternBrush(xl, kRbBrushKindPattern);
  return TRUE;
}
