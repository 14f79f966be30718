// Device surfaces and engine-managed bitmaps.
#include <atomic>
#include <cstring>

#include "engine_internal.h"
#include "platform/kernel.h"

namespace orq_engine {
namespace {

// Largest pixel block the engine allocates or accepts (the SURFOBJ's cjBits
// is 32 bits; a 1200-dpi A3 page at 24 bits is about 1 GB and still fits).
constexpr uint64_t kMaxBitmapBytes = 0x7FFFFFFF;
constexpr LONG kMaxSide = 1 << 20;

std::atomic<ULONG> g_surface_uniq{1};

// Skips 0 when the counter wraps around.
ULONG NextUniq() {
  ULONG u = g_surface_uniq.fetch_add(1);
  return u ? u : g_surface_uniq.fetch_add(1);
}

Surface* SurfaceOf(HSURF h) { return HandleAs<Surface>(h, HandleKind::kSurface); }

// The minimal row of `cx` pixels and the engine's own stride (32-bit
// rows); false when the width is out of range.
bool RowBytes(LONG cx, ULONG format, uint64_t* row, uint64_t* stride) {
  ULONG bpp = FormatBits(format);
  if (!bpp || cx <= 0 || cx > kMaxSide) return false;
  // Five pixels at 24 bits are 120 bits: a row of 15 bytes and a stride of 16.
  uint64_t bits = static_cast<uint64_t>(cx) * bpp;
  *row = (bits + 7) / 8;
  *stride = (bits + 31) / 32 * 4;
  return true;
}

}  // namespace

// 0 marks a format the engine does not handle, and callers use it as their validity test.
ULONG FormatBits(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// Fails for device surfaces, which have no pixels to reach. It sets no error and leaves `bits`
// untouched then; reporting is up to the caller.
bool BitsOf(const SURFOBJ* pso, Bits* bits) {
  if (!pso) return false;
  // A registered surface is read through the engine's copy of its record;
  // an unknown record only when its public fields describe a bitmap.
  const SURFOBJ* so = pso;
  if (Surface* s = FindAs<Surface>(pso)) so = &s->so;
  if (so->iType != STYPE_BITMAP || !so->pvScan0 || !FormatBits(so->iBitmapFormat) || so->sizlBitmap.cx <= 0 ||
      so->sizlBitmap.cy <= 0)
    return false;
  bits->scan0 = static_cast<uint8_t*>(so->pvScan0);
  bits->delta = so->lDelta;
  bits->format = so->iBitmapFormat;
  bits->cx = so->sizlBitmap.cx;
  bits->cy = so->sizlBitmap.cy;
  return true;
}

// Does no range check, so x and y must lie within cx and cy.
ULONG GetPixel(const Bits& b, LONG x, LONG y) {
  // delta is negative for bottom-up bitmaps; as scan0 is the top row, y counts downwards in both
  // layouts.
  const uint8_t* row = b.scan0 + static_cast<ptrdiff_t>(y) * b.delta;
  switch (b.format) {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
    case BMF_1BPP: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    // Even columns are in the high half of the byte, odd ones in the low half.
    case BMF_4BPP: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case BMF_8BPP: return row[x];
    case BMF_16BPP: return row[2 * x] | (row[2 * x + 1] << 8);
    case BMF_24BPP: return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    case BMF_32BPP:
      return row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16) | (static_cast<ULONG>(row[4 * x + 3]) << 24);
    default: return 0;
  }
}

// Stores in the layout that GetPixel reads, with the same rule for x and y. Bits of v above the
// pixel size are dropped.
void SetPixel(const Bits& b, LONG x, LONG y, ULONG v) {
  uint8_t* row = b.scan0 + static_cast<ptrdiff_t>(y) * b.delta;
  switch (b.format) {
    case BMF_1BPP: {
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      // Pixels smaller than a byte share it with others, so the old byte is read and only the
      // pixel's own bits change.
      row[x >> 3] = static_cast<uint8_t>((v & 1) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
      break;
    }
    case BMF_4BPP:
      row[x >> 1] = static_cast<uint8_t>((x & 1) ? (row[x >> 1] & 0xF0) | (v & 0x0F)
                                                 : (row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
      break;
    case BMF_8BPP: row[x] = static_cast<uint8_t>(v); break;
    case BMF_16BPP:
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      break;
    case BMF_24BPP:
      row[3 * x] = static_cast<uint8_t>(v);
      row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
      break;
    case BMF_32BPP:
      for (int i = 0; i < 4; ++i) row[4 * x + i] = static_cast<uint8_t>(v >> (8 * i));
      break;
    default: break;
  }
}

// Returns null when EngCreateBitmap fails, with the error it set.
Surface* NewBitmap(SIZEL sizl, ULONG format, FLONG fl) {
  HBITMAP h = EngCreateBitmap(sizl, 0, format, fl, nullptr);
  return h ? SurfaceOf(h) : nullptr;
}

}  // namespace orq_engine

using namespace orq_engine;

extern "C" {

// Creates only the record, with no pixel memory behind it; the format is kept as a description of
// the surface.
HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (sizl.cx <= 0 || sizl.cy <= 0 || sizl.cx > kMaxSide || sizl.cy > kMaxSide || !FormatBits(iFormatCompat)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto* s = new Surface;
  s->so.dhsurf = dhsurf;
  s->so.sizlBitmap = sizl;
  s->so.iBitmapFormat = iFormatCompat;
  s->so.iType = STYPE_DEVICE;
  s->so.iUniq = NextUniq();
  HSURF h = Register(s, HandleKind::kSurface, &s->so);
  // The handle exists only after Register. When that fails it has already deleted s, so s must not
  // be touched.
  if (h) s->so.hsurf = h;
  return h;
}

// Both handles are checked before anything is written, so a failed call leaves the surface as it
// was.
BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  Surface* s = SurfaceOf(hsurf);
  if (!s) return FALSE;
  Device* dev = HandleAs<Device>(hdev, HandleKind::kEngineObject);
  if (!dev) return FALSE;
  s->device = hdev;
  s->hooks = flHooks;
  s->so.hdev = hdev;
  // This is a copy: a later OrqEngCompletePDEV does not reach the surface, so the device should be
  // completed first.
  s->so.dhpdev = dev->dhpdev;
  return TRUE;
}

BOOL EngMarkBandingSurface(HSURF hsurf) {
  Surface* s = SurfaceOf(hsurf);
  if (!s) return FALSE;
  s->banding = true;
  return TRUE;
}

// Pixels that the engine allocated go with the surface, while memory passed in as pvBits stays
// with the caller. SURFOBJ pointers to the surface are dead afterwards.
BOOL EngDeleteSurface(HSURF hsurf) {
  Surface* s = SurfaceOf(hsurf);
  if (!s) return FALSE;
  Destroy(s);
  return TRUE;
}

// lWidth is the distance between rows in bytes, and 0 selects the engine's own stride. With pvBits
// the bitmap uses that memory directly, so it must stay valid as long as the surface.
HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  uint64_t row = 0, stride = 0;
  if (!RowBytes(sizl.cx, iFormat, &row, &stride) || sizl.cy <= 0 || sizl.cy > kMaxSide || lWidth < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (lWidth) {
    // A caller's stride need not be a multiple of four, only long enough: for five pixels at 24
    // bits, 15 is accepted and 14 refused.
    if (static_cast<uint64_t>(lWidth) < row) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    stride = static_cast<uint64_t>(lWidth);
  }
  // The product fits easily in 64 bits, as a stride is below 2^31 and a height at most 2^20. The
  // limit below then makes the casts to cjBits and lDelta exact.
  uint64_t total = stride * static_cast<uint64_t>(sizl.cy);
  if (total > kMaxBitmapBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto* s = new Surface;
  uint8_t* bits = static_cast<uint8_t*>(pvBits);
  if (!bits) {
    // With nothrow a failed allocation arrives as null and becomes an error code instead of an
    // exception.
    s->owned_bits.reset(new (std::nothrow) uint8_t[total]);
    if (!s->owned_bits) {
      delete s;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    bits = s->owned_bits.get();
    // Only memory allocated here is cleared; the caller's pixels are kept.
    if (!(fl & BMF_NOZEROINIT)) std::memset(bits, 0, total);
  }
  SURFOBJ& so = s->so;
  so.sizlBitmap = sizl;
  so.cjBits = static_cast<ULONG>(total);
  so.pvBits = bits;
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  so.iUniq = NextUniq();
  if (fl & BMF_TOPDOWN) {
    so.fjBitmap = BMF_TOPDOWN;
    so.pvScan0 = bits;
    so.lDelta = static_cast<LONG>(stride);
  } else {
    // In a bottom-up bitmap the top row is last in memory. With a stride of 16 and three rows,
    // scan0 is bits + 32 and lDelta is -16, so row 2 is at bits.
    so.pvScan0 = bits + stride * static_cast<uint64_t>(sizl.cy - 1);
    so.lDelta = -static_cast<LONG>(stride);
  }
  if (pvBits) so.fjBitmap |= BMF_USERMEM;
  HBITMAP h = Register(s, HandleKind::kSurface, &s->so);
  if (h) so.hsurf = h;
  return h;
}

// Keeps no lock count. The pointer refers to the surface's own record and is good until the
// surface is deleted.
SURFOBJ* EngLockSurface(HSURF hsurf) {
  Surface* s = SurfaceOf(hsurf);
  return s ? &s->so : nullptr;
}

void EngUnlockSurface(SURFOBJ* pso) {
  // Surfaces stay where they are while they live; there is nothing to undo,
  // but a foreign record is still reported.
  (void)KeyAs<Surface>(pso);
}

BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
  Bits b;
  if (!BitsOf(pso, &b)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Clipping keeps SetPixel inside the bitmap. A rectangle that misses it entirely becomes empty:
  // no pixel is written and the call still succeeds.
  RECTL r = prcl ? Intersect(*prcl, RECTL{0, 0, b.cx, b.cy}) : RECTL{0, 0, b.cx, b.cy};
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) SetPixel(b, x, y, iColor);
  // The pixels may have changed, so the surface gets a new iUniq and a copy cached under the old
  // number no longer matches.
  if (Surface* s = FindAs<Surface>(pso)) s->so.iUniq = NextUniq();
  return TRUE;
}

BOOL OrqEngSurfaceState(HSURF hsurf, FLONG* flHooks, HDEV* hdev, BOOL* banding) {
  Surface* s = SurfaceOf(hsurf);
  if (!s) return FALSE;
  if (flHooks) *flHooks = s->hooks;
  if (hdev) *hdev = s->device;
  if (banding) *banding = s->banding ? TRUE : FALSE;
  return TRUE;
}

// `rows` starts with the top row, and rowBytes is the spacing of the source, which may be wider
// than a row. The pixels are copied, so the source can be freed afterwards.
HBITMAP OrqEngCreateBitmapFromPixels(SIZEL sizl, ULONG iFormat, FLONG fl, const void* rows, LONG rowBytes) {
  uint64_t row = 0, stride = 0;
  if (!rows || !RowBytes(sizl.cx, iFormat, &row, &stride) || rowBytes < 0 ||
      static_cast<uint64_t>(rowBytes) < row) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Zeroing is forced because only `row` bytes of each line are copied below; the padding would
  // otherwise hold leftover memory.
  HBITMAP h = EngCreateBitmap(sizl, 0, iFormat, fl & ~BMF_NOZEROINIT, nullptr);
  if (!h) return 0;
  SURFOBJ* so = EngLockSurface(h);
  const auto* src = static_cast<const uint8_t*>(rows);
  // Stepping by lDelta from pvScan0 puts the top row in its place for top-down and bottom-up
  // bitmaps alike.
  for (LONG y = 0; y < sizl.cy; ++y)
    std::memcpy(static_cast<uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta,
                src + static_cast<size_t>(y) * static_cast<size_t>(rowBytes), row);
  return h;
}

}  // extern "C"
