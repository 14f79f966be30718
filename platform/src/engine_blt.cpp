// Software blits with ternary raster operations, and the fallbacks that
// hand an operation on a device surface back to its driver as a bitmap.
#include <algorithm>
#include <cstring>

#include "engine_internal.h"
#include "platform/kernel.h"

namespace orq_engine {
namespace {

// A driver's DrvCopyBits may hand its call back to the engine, which calls
// the driver again; deeper nesting than this is a loop.
constexpr int kMaxCallbackDepth = 4;
thread_local int t_callback_depth = 0;

bool UsesSource(BYTE rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }
bool UsesPattern(BYTE rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }
bool UsesDest(BYTE rop3) { return ((rop3 >> 1) ^ rop3) & 0x55; }

ULONG Rop3(BYTE rop, ULONG p, ULONG s, ULONG d) {
  switch (rop) {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFF;
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    default: break;
  }
  ULONG r = 0;
  for (int i = 0; i < 8; ++i)
    if ((rop >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

ULONG PixelMask(ULONG format) {
  ULONG bpp = FormatBits(format);
  return bpp >= 32 ? 0xFFFFFFFF : (1u << bpp) - 1;
}

// Normalises a possibly mirrored rectangle; answers whether x and y were
// given reversed.
RECTL Ordered(const RECTL& r, bool* flip_x, bool* flip_y) {
  *flip_x = r.right < r.left;
  *flip_y = r.bottom < r.top;
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

// One drawing operation, in target coordinates.
struct Op {
  RECTL dst{};  // ordered
  ROP4 rop4 = ROP4_SRCCOPY;
  const SURFOBJ* src = nullptr;
  const SURFOBJ* mask = nullptr;
  const XLATEOBJ* xlo = nullptr;
  const BRUSHOBJ* brush = nullptr;
  POINTL brush_org{};
  // Unstretched: source pixel = target pixel - dst.left/top + src_pt.
  POINTL src_pt{};
  // Stretched: the ordered source rectangle and whether to mirror.
  bool stretch = false;
  RECTL src_rect{};
  bool flip_x = false, flip_y = false;
  // The mask pixel of a source pixel (stretched) or of a target pixel
  // (unstretched) is offset by mask_pt from the source or target origin.
  POINTL mask_pt{};
};

LONG StretchIndex(LONG i, LONG dst_len, LONG src_lo, LONG src_len, bool flip) {
  // The source pixel under the centre of target pixel i.
  auto off = static_cast<LONG>((static_cast<int64_t>(i) * 2 + 1) * src_len / (static_cast<int64_t>(dst_len) * 2));
  return flip ? src_lo + src_len - 1 - off : src_lo + off;
}

// Draws `op` into `out`, whose pixel (0, 0) is target pixel `origin`, over
// the target rectangles `rects`.  Answers false (error set) when the
// operation lacks what its raster operation needs.
bool Render(const Op& op, const Bits& out, POINTL origin, const std::vector<RECTL>& rects) {
  BYTE fore = static_cast<BYTE>(op.rop4 & 0xFF), back = static_cast<BYTE>((op.rop4 >> 8) & 0xFF);
  bool masked = fore != back;
  Bits src, mask;
  bool need_src = UsesSource(fore) || UsesSource(back);
  if ((need_src && !BitsOf(op.src, &src)) || (masked && !BitsOf(op.mask, &mask)) ||
      (masked && mask.format != BMF_1BPP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  bool need_dst = UsesDest(fore) || UsesDest(back);
  bool need_pat = UsesPattern(fore) || UsesPattern(back);
  if (need_pat && !op.brush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  Translator xlate(op.xlo);
  BrushSampler pattern(op.brush, op.brush_org);
  ULONG pixel_mask = PixelMask(out.format);
  LONG dst_w = op.dst.right - op.dst.left, dst_h = op.dst.bottom - op.dst.top;
  LONG src_w = op.src_rect.right - op.src_rect.left, src_h = op.src_rect.bottom - op.src_rect.top;

  for (const RECTL& r : rects) {
    for (LONG y = r.top; y < r.bottom; ++y) {
      LONG sy = op.stretch ? StretchIndex(y - op.dst.top, dst_h, op.src_rect.top, src_h, op.flip_y)
                           : y - op.dst.top + op.src_pt.y;
      LONG my = op.stretch ? sy - op.src_rect.top + op.mask_pt.y : y - op.dst.top + op.mask_pt.y;
      for (LONG x = r.left; x < r.right; ++x) {
        LONG sx = op.stretch ? StretchIndex(x - op.dst.left, dst_w, op.src_rect.left, src_w, op.flip_x)
                             : x - op.dst.left + op.src_pt.x;
        ULONG s = 0;
        if (need_src) {
          if (sx < 0 || sy < 0 || sx >= src.cx || sy >= src.cy) continue;  // nothing to copy from
          s = xlate(GetPixel(src, sx, sy));
        }
        BYTE rop = fore;
        if (masked) {
          LONG mx = op.stretch ? sx - op.src_rect.left + op.mask_pt.x : x - op.dst.left + op.mask_pt.x;
          bool bit = mx >= 0 && my >= 0 && mx < mask.cx && my < mask.cy && GetPixel(mask, mx, my);
          rop = bit ? fore : back;
        }
        LONG ox = x - origin.x, oy = y - origin.y;
        ULONG d = need_dst ? GetPixel(out, ox, oy) : 0;
        ULONG p = need_pat ? pattern.At(x, y) : 0;
        SetPixel(out, ox, oy, Rop3(rop, p, s, d) & pixel_mask);
      }
    }
  }
  return true;
}

// Draws `op` on `target`: directly into an engine bitmap, through a white
// temporary bitmap and the driver's DrvCopyBits or DrvBitBlt for a device
// surface.
BOOL Draw(SURFOBJ* target, CLIPOBJ* pco, const Op& op) {
  Bits bits;
  if (BitsOf(target, &bits)) {
    RECTL area = Intersect(op.dst, RECTL{0, 0, bits.cx, bits.cy});
    if (!Render(op, bits, POINTL{0, 0}, ClipRects(pco, area))) return FALSE;
    if (Surface* s = FindAs<Surface>(target)) s->so.iUniq++;
    return TRUE;
  }

  Surface* dev_surface = KeyAs<Surface>(target);
  if (!dev_surface) return FALSE;
  FLONG hooks = dev_surface->hooks;
  Device* dev = dev_surface->device ? HandleAs<Device>(dev_surface->device, HandleKind::kEngineObject) : nullptr;
  auto copy_bits = dev && (hooks & HOOK_COPYBITS)
                       ? reinterpret_cast<PFN_DrvCopyBits>(dev->functions[INDEX_DrvCopyBits])
                       : nullptr;
  auto bit_blt =
      dev && (hooks & HOOK_BITBLT) ? reinterpret_cast<PFN_DrvBitBlt>(dev->functions[INDEX_DrvBitBlt]) : nullptr;
  if ((!copy_bits && !bit_blt) || t_callback_depth >= kMaxCallbackDepth) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }

  SIZEL size = dev_surface->so.sizlBitmap;
  RECTL area = Intersect(op.dst, RECTL{0, 0, size.cx, size.cy});
  if (pco && pco->iDComplexity != DC_TRIVIAL) area = Intersect(area, pco->rclBounds);
  if (RectEmpty(area)) return TRUE;

  Surface* temp = NewBitmap(SIZEL{area.right - area.left, area.bottom - area.top}, dev_surface->so.iBitmapFormat,
                            BMF_TOPDOWN | BMF_NOZEROINIT);
  if (!temp) return FALSE;
  // The device's pixels cannot be read back: the destination is white.
  std::memset(temp->so.pvBits, 0xFF, temp->so.cjBits);
  Bits out;
  BitsOf(&temp->so, &out);
  BOOL ok = FALSE;
  if (Render(op, out, POINTL{area.left, area.top}, {area})) {
    // The bitmap is in the device's own colours.
    XLATEOBJ* same = OrqEngCreateXlateTable(nullptr, 0);
    if (same) {
      same->flXlate = XO_TRIVIAL;
      ULONG mode = PAL_RGB;
      if (dev->palette) OrqEngPaletteEntries(dev->palette, &mode, 0, nullptr);
      same->iSrcType = same->iDstType = static_cast<USHORT>(mode);
      POINTL zero{0, 0};
      t_callback_depth++;
      ok = copy_bits ? copy_bits(target, &temp->so, pco, same, &area, &zero)
                     : bit_blt(target, &temp->so, nullptr, pco, same, &area, &zero, nullptr, nullptr, nullptr,
                               ROP4_SRCCOPY);
      t_callback_depth--;
      ok = ok ? TRUE : FALSE;
      OrqEngDeleteXlate(same);
    }
  }
  Destroy(temp);
  return ok;
}

}  // namespace
}  // namespace orq_engine

using namespace orq_engine;

extern "C" {

BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  if (!psoTrg || !prclTrg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Op op;
  bool fx, fy;
  op.dst = Ordered(*prclTrg, &fx, &fy);
  op.rop4 = rop4 & 0xFFFF;
  op.src = psoSrc;
  op.mask = psoMask;
  op.xlo = pxlo;
  op.brush = pbo;
  if (pptlBrush) op.brush_org = *pptlBrush;
  if (pptlSrc) op.src_pt = *pptlSrc;
  if (pptlMask) op.mask_pt = *pptlMask;
  if ((UsesSource(static_cast<BYTE>(rop4)) || UsesSource(static_cast<BYTE>(rop4 >> 8))) && !pptlSrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Draw(psoTrg, pco, op);
}

BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
  return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, ROP4_SRCCOPY);
}

BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  (void)pca;        // no colour adjustment in software
  (void)pptlHTOrg;  // nor halftoning: every mode samples the nearest pixel
  (void)iMode;
  if (!psoDest || !prclDest || !prclSrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Op op;
  bool dfx, dfy, sfx, sfy;
  op.dst = Ordered(*prclDest, &dfx, &dfy);
  op.src_rect = Ordered(*prclSrc, &sfx, &sfy);
  op.stretch = true;
  op.flip_x = dfx != sfx;
  op.flip_y = dfy != sfy;
  op.rop4 = rop4 & 0xFFFF;
  op.src = psoSrc;
  op.mask = psoMask;
  op.xlo = pxlo;
  op.brush = pbo;
  if (pptlMask) op.mask_pt = *pptlMask;
  if (RectEmpty(op.dst) || RectEmpty(op.src_rect)) return TRUE;
  return Draw(psoDest, pco, op);
}

BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
  return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                          nullptr, psoMask ? 0xAACC : ROP4_SRCCOPY);
}

}  // extern "C"
