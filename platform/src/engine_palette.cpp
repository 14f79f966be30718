// Palettes and the colour translations between them.
#include <algorithm>
#include <atomic>
#include <bit>

#include "engine_internal.h"
#include "platform/kernel.h"

namespace orq_engine {
namespace {

// Indexed palettes hold at most the colours of a 16-bit index.
constexpr ULONG kMaxPaletteEntries = 65536;

// Each new translation takes the next number with one atomic add, so threads that create
// translations at the same time do not share an iUniq.
std::atomic<ULONG> g_xlate_uniq{1};

struct Rgb {
  ULONG r, g, b;
};

// One channel of a bitfield pixel, widened or narrowed to 8 bits.
ULONG FieldTo8(ULONG v, FLONG mask) {
  // A zero mask must leave here: countr_zero would give 32, too far to shift by, and max would be
  // 0 in the division below.
  if (!mask) return 0;
  int shift = std::countr_zero(mask);
  ULONG max = mask >> shift;
  ULONG value = (v & mask) >> shift;
  // Adding max / 2 rounds to the nearest value. With mask 0xF800, max is 31 and a field of 16
  // gives (4080 + 15) / 31 = 132.
  return (value * 255 + max / 2) / max;
}

// The way back from FieldTo8, also rounded: 132 under mask 0xF800 gives (4092 + 127) / 255 = 16,
// which is then shifted up by 11 to 0x8000.
ULONG FieldFrom8(ULONG c, FLONG mask) {
  if (!mask) return 0;
  int shift = std::countr_zero(mask);
  ULONG max = mask >> shift;
  return ((c * max + 127) / 255) << shift;
}

// Red sits in the low byte: 0x112233 gives r 0x33, g 0x22 and b 0x11. The top byte is dropped.
Rgb FromRgbValue(ULONG v) { return Rgb{v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF}; }

// Turns a pixel value into 8-bit channels, the common form between any two palettes. An index past
// the end of the palette reads as black.
Rgb Decode(const PaletteDesc& p, ULONG v) {
  switch (p.mode) {
    case PAL_INDEXED: return v < p.colors.size() ? FromRgbValue(p.colors[v]) : Rgb{0, 0, 0};
    case PAL_BITFIELDS: return Rgb{FieldTo8(v, p.masks[0]), FieldTo8(v, p.masks[1]), FieldTo8(v, p.masks[2])};
    case PAL_BGR: return Rgb{(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF};
    default: return FromRgbValue(v);
  }
}

// The counterpart of Decode. For an indexed palette the result is an index, found by a search over
// all entries, so it costs far more there than in the other modes. An empty palette gives 0.
ULONG Encode(const PaletteDesc& p, Rgb c) {
  switch (p.mode) {
    case PAL_INDEXED: {
      // The nearest entry; the first of equals.
      ULONG best = 0;
      uint64_t best_d = UINT64_MAX;
      for (size_t i = 0; i < p.colors.size(); ++i) {
        Rgb e = FromRgbValue(p.colors[i]);
        // The channels are unsigned, so they are widened to signed 64 bits first; otherwise 10 -
        // 20 would wrap to a huge value.
        int64_t dr = static_cast<int64_t>(e.r) - c.r, dg = static_cast<int64_t>(e.g) - c.g,
                db = static_cast<int64_t>(e.b) - c.b;
        auto d = static_cast<uint64_t>(dr * dr + dg * dg + db * db);
        if (d < best_d) {
          best_d = d;
          best = static_cast<ULONG>(i);
          if (d == 0) break;
        }
      }
      return best;
    }
    case PAL_BITFIELDS: return FieldFrom8(c.r, p.masks[0]) | FieldFrom8(c.g, p.masks[1]) | FieldFrom8(c.b, p.masks[2]);
    case PAL_BGR: return (c.r << 16) | (c.g << 8) | c.b;
    default: return c.r | (c.g << 8) | (c.b << 16);
  }
}

// Compares only what the mode uses, colours or masks. Two PAL_RGB or two PAL_BGR palettes are
// equal by their mode alone.
bool SameColors(const PaletteDesc& a, const PaletteDesc& b) {
  if (a.mode != b.mode) return false;
  switch (a.mode) {
    case PAL_INDEXED: return a.colors == b.colors;
    case PAL_BITFIELDS: return std::equal(a.masks, a.masks + 3, b.masks);
    default: return true;
  }
}

// Takes a full copy, so a translation built from it does not depend on the palette object
// afterwards.
PaletteDesc Describe(const Palette& p) {
  PaletteDesc d;
  d.mode = p.mode;
  d.colors = p.colors;
  std::copy(p.masks, p.masks + 3, d.masks);
  return d;
}

// A null `out` asks for the number of entries; otherwise at most cMax are copied and that number
// is returned. Bitfield palettes report their three masks as red, green, blue, and the RGB and BGR
// modes have no entries.
ULONG PaletteEntries(const PaletteDesc& p, ULONG cMax, ULONG* out) {
  std::vector<ULONG> all;
  if (p.mode == PAL_INDEXED) all = p.colors;
  else if (p.mode == PAL_BITFIELDS) all.assign(p.masks, p.masks + 3);
  if (!out) return static_cast<ULONG>(all.size());
  ULONG n = std::min<ULONG>(cMax, static_cast<ULONG>(all.size()));
  std::copy(all.begin(), all.begin() + n, out);
  return n;
}

// The key is the address of the embedded xlo, which is how an XLATEOBJ pointer from a driver leads
// back to its Xlate. Register deletes the object when it fails, so there is nothing to free here.
Xlate* NewXlate() {
  auto* x = new Xlate;
  x->xlo.iUniq = g_xlate_uniq.fetch_add(1);
  if (!Register(x, HandleKind::kEngineObject, &x->xlo)) return nullptr;
  return x;
}

// pulXlate points into x->table, so it is set after the move. Whoever changes the table later must
// come through here again or the pointer goes stale.
void SetTable(Xlate* x, std::vector<ULONG> table) {
  x->table = std::move(table);
  x->xlo.flXlate = XO_TABLE;
  x->xlo.cEntries = static_cast<ULONG>(x->table.size());
  x->xlo.pulXlate = x->table.data();
}

}  // namespace

// A null object means no change of colour. Otherwise the trivial flag wins over a table, and a
// table over the palettes. A record that is not registered is read by its public fields and has no
// palettes to use.
ULONG Translate(const XLATEOBJ* pxlo, ULONG color) {
  if (!pxlo) return color;
  Xlate* x = FindAs<Xlate>(pxlo);
  const XLATEOBJ& xo = x ? x->xlo : *pxlo;
  if (xo.flXlate & XO_TRIVIAL) return color;
  // A colour outside the table becomes 0: with 16 entries, 15 is looked up and 16 gives 0.
  if (xo.flXlate & XO_TABLE) return xo.pulXlate && color < xo.cEntries ? xo.pulXlate[color] : 0;
  if (x && x->has_palettes) return Encode(x->dst, Decode(x->src, color));
  return color;
}

// Makes the same choice as Translate, but once, so that a loop over pixels does not repeat the
// registry lookup.
Translator::Translator(const XLATEOBJ* pxlo) {
  if (!pxlo) return;
  Xlate* x = FindAs<Xlate>(pxlo);
  const XLATEOBJ& xo = x ? x->xlo : *pxlo;
  if (xo.flXlate & XO_TRIVIAL) return;
  if (xo.flXlate & XO_TABLE) {
    kind_ = Kind::kTable;
    // The table is borrowed, not copied, so the XLATEOBJ must outlive this Translator. The
    // palettes below are copied.
    table_ = xo.pulXlate;
    entries_ = xo.pulXlate ? xo.cEntries : 0;
  } else if (x && x->has_palettes) {
    kind_ = Kind::kPalettes;
    src_ = x->src;
    dst_ = x->dst;
  }
}

// Although const, this call changes cache_ when the target is indexed, so threads must not share
// one Translator without a lock.
ULONG Translator::operator()(ULONG color) const {
  switch (kind_) {
    case Kind::kIdentity: return color;
    case Kind::kTable: return color < entries_ ? table_[color] : 0;
    case Kind::kPalettes: break;
  }
  if (dst_.mode != PAL_INDEXED) return Encode(dst_, Decode(src_, color));
  // Matching into an indexed palette searches it; images repeat colours.
  for (const auto& [from, to] : cache_)
    if (from == color) return to;
  ULONG to = Encode(dst_, Decode(src_, color));
  // The oldest pair goes first, however often it was used. The limit keeps the scan above to 64
  // pairs at most.
  if (cache_.size() >= 64) cache_.erase(cache_.begin());
  cache_.emplace_back(color, to);
  return to;
}

// The copy has its own iUniq and its own table, so it stays usable after the source is deleted.
// The caller owns it.
Xlate* CopyXlate(const XLATEOBJ* from) {
  if (!from) return nullptr;
  Xlate* x = NewXlate();
  if (!x) return nullptr;
  if (Xlate* src = FindAs<Xlate>(from)) {
    x->has_palettes = src->has_palettes;
    x->src = src->src;
    x->dst = src->dst;
  }
  x->xlo.flXlate = from->flXlate;
  x->xlo.iSrcType = from->iSrcType;
  x->xlo.iDstType = from->iDstType;
  if ((from->flXlate & XO_TABLE) && from->pulXlate) {
    SetTable(x, std::vector<ULONG>(from->pulXlate, from->pulXlate + from->cEntries));
    // SetTable leaves XO_TABLE as the only flag, so the source's full set is put back.
    x->xlo.flXlate = from->flXlate;
  }
  return x;
}

}  // namespace orq_engine

using namespace orq_engine;

extern "C" {

// Indexed palettes need 1 to 65536 colours, and bitfield palettes need three nonzero masks. The
// RGB and BGR modes ignore the other arguments.
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen, FLONG flBlue) {
  auto* p = new Palette;
  p->mode = iMode;
  bool ok = true;
  switch (iMode) {
    case PAL_INDEXED:
      ok = cColors > 0 && cColors <= kMaxPaletteEntries && pulColors;
      if (ok) p->colors.assign(pulColors, pulColors + cColors);
      break;
    case PAL_BITFIELDS:
      ok = flRed && flGreen && flBlue;
      p->masks[0] = flRed;
      p->masks[1] = flGreen;
      p->masks[2] = flBlue;
      break;
    case PAL_RGB:
    case PAL_BGR: break;
    default: ok = false;
  }
  if (!ok) {
    delete p;
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(p, HandleKind::kPalette, nullptr);
}

BOOL EngDeletePalette(HPALETTE hpal) {
  Palette* p = HandleAs<Palette>(hpal, HandleKind::kPalette);
  if (!p) return FALSE;
  Destroy(p);
  return TRUE;
}

// The mode is stored even when pulColors is null, so a first call can learn the mode and the
// count, and a second one can fetch the entries.
ULONG OrqEngPaletteEntries(HPALETTE hpal, ULONG* iMode, ULONG cMax, ULONG* pulColors) {
  Palette* p = HandleAs<Palette>(hpal, HandleKind::kPalette);
  if (!p) return 0;
  if (iMode) *iMode = p->mode;
  return PaletteEntries(Describe(*p), cMax, pulColors);
}

ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) { return Translate(pxlo, iColor); }

// Gives 0 for a translation that holds no palettes, such as one made from a bare table. The two
// bitfield queries also give 0 unless that side really is PAL_BITFIELDS.
ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
  Xlate* x = KeyAs<Xlate>(pxlo);
  if (!x) return 0;
  if (!x->has_palettes) return 0;
  switch (iPal) {
    case XO_SRCPALETTE: return PaletteEntries(x->src, cPal, pPal);
    case XO_DESTPALETTE:
    case XO_DESTDCPALETTE: return PaletteEntries(x->dst, cPal, pPal);
    case XO_SRCBITFIELDS: return x->src.mode == PAL_BITFIELDS ? PaletteEntries(x->src, cPal, pPal) : 0;
    case XO_DESTBITFIELDS: return x->dst.mode == PAL_BITFIELDS ? PaletteEntries(x->dst, cPal, pPal) : 0;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

// Picks the cheapest form: trivial for equal palettes, a table for an indexed source, and
// otherwise a conversion through the stored palettes for each colour.
XLATEOBJ* OrqEngCreateXlate(HPALETTE hpalSrc, HPALETTE hpalDst) {
  Palette* src = HandleAs<Palette>(hpalSrc, HandleKind::kPalette);
  Palette* dst = src ? HandleAs<Palette>(hpalDst, HandleKind::kPalette) : nullptr;
  if (!src || !dst) return nullptr;
  Xlate* x = NewXlate();
  if (!x) return nullptr;
  x->has_palettes = true;
  x->src = Describe(*src);
  x->dst = Describe(*dst);
  x->xlo.iSrcType = static_cast<USHORT>(src->mode);
  x->xlo.iDstType = static_cast<USHORT>(dst->mode);
  if (SameColors(x->src, x->dst)) {
    x->xlo.flXlate = XO_TRIVIAL;
  } else if (src->mode == PAL_INDEXED) {
    std::vector<ULONG> table(x->src.colors.size());
    // The nearest-colour search is paid once per source entry: a 16-colour source costs 16 Encode
    // calls here, and each pixel is then a plain lookup.
    for (size_t i = 0; i < table.size(); ++i) table[i] = Encode(x->dst, Decode(x->src, static_cast<ULONG>(i)));
    SetTable(x, std::move(table));
  }
  return &x->xlo;
}

XLATEOBJ* OrqEngCreateXlateTable(const ULONG* pulTable, ULONG cEntries) {
  if ((!pulTable && cEntries) || cEntries > kMaxPaletteEntries) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Xlate* x = NewXlate();
  if (!x) return nullptr;
  x->xlo.iSrcType = static_cast<USHORT>(PAL_INDEXED);
  SetTable(x, std::vector<ULONG>(pulTable, pulTable + cEntries));
  return &x->xlo;
}

BOOL OrqEngDeleteXlate(XLATEOBJ* pxlo) {
  Xlate* x = KeyAs<Xlate>(pxlo);
  if (!x) return FALSE;
  Destroy(x);
  return TRUE;
}

}  // extern "C"
