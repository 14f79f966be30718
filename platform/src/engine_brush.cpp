// Brushes: solid colours, pattern and hatch brushes, and their driver
// realisations.
#include <cstring>
#include <new>

#include "engine_internal.h"
#include "platform/kernel.h"

namespace orq_engine {
namespace {

// Largest realisation a driver may ask for.
constexpr ULONG kMaxRealisationBytes = 64u << 20;
// Stored as iSolidColor in pattern and hatch brushes. BrushSampler goes by the presence of a
// pattern and not by this value.
constexpr ULONG kNotSolid = 0xFFFFFFFF;

// 8 × 8 hatch patterns, top row first, most significant bit left; line
// pixels are 0, the background 1.
constexpr BYTE kHatches[HS_DDI_MAX][8] = {
    {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},  // horizontal
    {0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF},  // vertical
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},  // forward diagonal, top left to bottom right
    {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},  // backward diagonal
    {0xEF, 0xEF, 0xEF, 0x00, 0xEF, 0xEF, 0xEF, 0xEF},  // cross
    {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},  // diagonal cross
};

// Registers the brush under the address of its BRUSHOBJ, which is how the functions taking a
// BRUSHOBJ find the Brush again. From then on it is discarded through Destroy.
Brush* NewBrush(ULONG solid) {
  auto* b = new Brush;
  b->bo.iSolidColor = solid;
  if (!Register(b, HandleKind::kEngineObject, &b->bo)) return nullptr;
  return b;
}

// A registered copy of the bitmap `src`, in the same format and row order.
Surface* CopyBitmap(const Bits& src, USHORT fjBitmap) {
  Surface* s = NewBitmap(SIZEL{src.cx, src.cy}, src.format, fjBitmap & BMF_TOPDOWN);
  if (!s) return nullptr;
  Bits dst;
  BitsOf(&s->so, &dst);
  // Rounds up to whole bytes: 3 pixels of 24 bits take 9 bytes, 8 pixels of 1 bit take one.
  size_t row = (static_cast<size_t>(src.cx) * FormatBits(src.format) + 7) / 8;
  // Each side steps by its own delta, so strides and row orders may differ; padding is not copied.
  for (LONG y = 0; y < src.cy; ++y)
    std::memcpy(dst.scan0 + static_cast<ptrdiff_t>(y) * dst.delta, src.scan0 + static_cast<ptrdiff_t>(y) * src.delta,
                row);
  return s;
}

// The remainder in C++ takes the sign of `a`, so pixels left of or above the brush origin need the
// correction: -2 % 8 is -2, which becomes 6. `m` must be positive.
LONG Mod(LONG a, LONG m) {
  LONG r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

// The brush owns its pattern and table, and the realisation blocks go with their vector. The
// target surface is only referred to and is left alone.
Brush::~Brush() {
  Destroy(pattern);
  Destroy(xlate);
}

// A record that is not a registered Brush with a pattern counts as solid, and a null brush paints
// 0. The sampler reads the brush's own pattern, so the brush must outlive it.
BrushSampler::BrushSampler(const BRUSHOBJ* pbo, POINTL org) : org_(org) {
  Brush* b = FindAs<Brush>(pbo);
  if (b && b->pattern && BitsOf(&b->pattern->so, &bits_)) {
    pattern_ = true;
    xlate_ = std::make_unique<Translator>(b->xlate ? &b->xlate->xlo : nullptr);
  } else {
    solid_ = pbo ? pbo->iSolidColor : 0;
  }
}

ULONG BrushSampler::At(LONG x, LONG y) const {
  if (!pattern_) return solid_;
  return (*xlate_)(GetPixel(bits_, Mod(x - org_.x, bits_.cx), Mod(y - org_.y, bits_.cy)));
}

}  // namespace orq_engine

using namespace orq_engine;

extern "C" {

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  Brush* b = KeyAs<Brush>(pbo);
  if (!b) return nullptr;
  if (cj > kMaxRealisationBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The block is zeroed, and a request for 0 bytes still gets one byte. Earlier blocks are kept
  // until the brush is deleted, so pointers a driver holds stay valid.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[cj ? cj : 1]());
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = block.get();
  b->realisations.push_back(std::move(block));
  // Inside DrvRealizeBrush the block becomes the realisation only when the
  // driver answers TRUE.
  if (b->realising) b->pending = p;
  else b->bo.pvRbrush = p;
  return p;
}

PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  if (!pbo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Brush* b = FindAs<Brush>(pbo);
  if (!b) return pbo->pvRbrush;  // a record the driver built itself
  // While `realising` is set, a driver that asks for the realisation from inside its own callback
  // gets the current pointer instead of being called again without end.
  if (b->bo.pvRbrush || !b->pattern || b->realising) return b->bo.pvRbrush;
  Surface* target = FindAs<Surface>(b->target);
  if (!target) return nullptr;
  auto realize = reinterpret_cast<PFN_DrvRealizeBrush>(OrqEngDriverFunction(target->device, INDEX_DrvRealizeBrush));
  if (!realize) return nullptr;
  b->realising = true;
  b->pending = nullptr;
  BOOL ok = realize(&b->bo, &target->so, &b->pattern->so, nullptr, b->xlate ? &b->xlate->xlo : nullptr,
                    b->hatch < HS_DDI_MAX ? b->hatch : HS_DDI_MAX);
  b->realising = false;
  // A refusal, or TRUE without an allocation, leaves pvRbrush null, so the next request asks the
  // driver again.
  if (ok && b->pending) b->bo.pvRbrush = b->pending;
  b->pending = nullptr;
  return b->bo.pvRbrush;
}

ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
  if (!pbo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kNotSolid;
  }
  return pbo->iSolidColor;
}

BRUSHOBJ* OrqEngCreateSolidBrush(ULONG iSolidColor) {
  Brush* b = NewBrush(iSolidColor);
  return b ? &b->bo : nullptr;
}

BRUSHOBJ* OrqEngCreatePatternBrush(SURFOBJ* psoTarget, SURFOBJ* psoPattern, XLATEOBJ* pxlo) {
  Bits src;
  if (!BitsOf(psoPattern, &src)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Brush* b = NewBrush(kNotSolid);
  if (!b) return nullptr;
  b->target = psoTarget;
  b->pattern = CopyBitmap(src, psoPattern->fjBitmap);
  b->xlate = CopyXlate(pxlo);
  // A null table is allowed, so its absence is a failure only when the caller passed one.
  if (!b->pattern || (pxlo && !b->xlate)) {
    Destroy(b);
    return nullptr;
  }
  return &b->bo;
}

BRUSHOBJ* OrqEngCreateHatchBrush(SURFOBJ* psoTarget, ULONG iHatch, ULONG foreColor, ULONG backColor) {
  if (iHatch >= HS_DDI_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Brush* b = NewBrush(kNotSolid);
  if (!b) return nullptr;
  b->target = psoTarget;
  b->hatch = iHatch;
  // One byte a row, top row first. The cast is harmless because CopyBitmap only reads its source.
  Bits src{const_cast<BYTE*>(kHatches[iHatch]), 1, BMF_1BPP, 8, 8};
  b->pattern = CopyBitmap(src, BMF_TOPDOWN);
  // Line pixels are 0 bits and therefore index the foreground colour; 1 bits index the background.
  ULONG table[2] = {foreColor, backColor};
  b->xlate = FindAs<Xlate>(OrqEngCreateXlateTable(table, 2));
  if (!b->pattern || !b->xlate) {
    Destroy(b);
    return nullptr;
  }
  return &b->bo;
}

BOOL OrqEngDeleteBrush(BRUSHOBJ* pbo) {
  Brush* b = KeyAs<Brush>(pbo);
  if (!b) return FALSE;
  Destroy(b);
  return TRUE;
}

}  // extern "C"
