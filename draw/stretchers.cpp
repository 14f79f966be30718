// Scan-line stretchers: nearest-neighbour rows of one image from a source
// bitmap, converted to the image's output format and handed to the row
// compressor, or, in host-halftoned jobs, to the current halftone screen.
//
// Every member runs the same skeleton (Stretch below) with its own row
// builder.  Source pixels come through the x index table; source rows are
// picked per destination row, and a destination row that maps to the same
// source row as the one before reuses the built row.  Indexes are held to
// the source rectangle, so a shrink whose scale rounds up never reads past
// it.

#include <algorithm>
#include <cstring>
#include <vector>

#include "draw/dithers.h"
#include "draw/gfx_drawing.h"
#include "draw/xfers.h"
#include "gfx_internal.h"
#include "raster_internal.h"
#include "settings/devmode.h"

namespace {

// Results of CheckInversion, carried out on each built row by ApplyInversion.
constexpr DWORD kCopyBits = 0, kInvertBits = 1, kAllBlack = 2, kAllWhite = 3;

// What a row builder gets: the source row in memory, and where to build.
struct Rows {
  PDEV* pdev;
  STRETCHINFO* info;
  SCANBUFS* bufs;
  RASTERCACHE* cache;
  const ULONG* palette;
  DWORD paletteCount;
  DWORD width;  // destination pixels
};

const BYTE* Bits(const SURFOBJ* pso) {
  return static_cast<const BYTE*>(pso->pvBits);
}

DWORD Stride(const SURFOBJ* pso) {
  return static_cast<DWORD>(pso->lDelta < 0 ? -pso->lDelta : pso->lDelta);
}

LONG SurfHeight(const SURFOBJ* pso) {
  return pso->sizlBitmap.cy < 0 ? -pso->sizlBitmap.cy : pso->sizlBitmap.cy;
}

// Source coordinate of destination coordinate `d`: the scale's mapping,
// then held inside [origin, limit].
LONG MapCoord(DWORD d, LONG skip, DWORD scale, WORD shrink, LONG origin, LONG limit) {
  const unsigned long long at = static_cast<unsigned long long>(d) + static_cast<unsigned long long>(skip);
  // The scale is in thousandths. A shrink multiplies: destination 10 at 2500 gives source 25. An
  // enlargement divides: destination 5 at 2000 gives source 2. A zero scale counts as 1000 in the
  // enlarging case, which avoids a division by zero. The 64-bit type keeps the product from
  // overflowing.
  const unsigned long long v = shrink ? at * scale / 1000 : at * 1000 / (scale ? scale : 1000);
  const long long s = static_cast<long long>(v) + origin;
  return static_cast<LONG>(s > limit ? limit : s);
}

// Largest source x and y of the record's rectangle on its surface.
LONG LimitX(const STRETCHINFO* info) {
  // Inclusive limit, hence the minus one. A rectangle from x 10 with width 100 on a surface 80
  // pixels wide ends at 79, not 109.
  return std::min(info->lSrcX + info->lSrcWidth, info->pso->sizlBitmap.cx) - 1;
}
// Goes through SurfHeight because the surface's cy may be negative.
LONG LimitY(const STRETCHINFO* info) {
  return std::min(info->lSrcY + info->lSrcHeight, SurfHeight(info->pso)) - 1;
}

// 24-bit pixels are red, green, blue in memory order when the translation
// is absent or trivial; otherwise blue, green, red.
bool MemoryOrderRgb(const STRETCHINFO* info) {
  // The three low bits must equal XO_TRIVIAL exactly; a table flag set beside it selects the
  // blue-first order.
  return !info->pxlo || (info->pxlo->flXlate & 7) == XO_TRIVIAL;
}

// Without tables the weights 77 + 150 + 29 make 256, so white stays 255 after the shift. With
// tables the three entries are simply added, so their sum must not pass 255. Just the first
// pointer is tested, which means the three tables have to be set and cleared together.
BYTE Gray(const PDEV* pdev, BYTE r, BYTE g, BYTE b) {
  if (!pdev->apXfers[0]) return static_cast<BYTE>((77 * r + 150 * g + 29 * b) >> 8);
  return static_cast<BYTE>(pdev->apXfers[0][r] + pdev->apXfers[1][g] + pdev->apXfers[2][b]);
}

BOOL HandOnRow(PDEV* pdev, SCANBUFS* bufs, DWORD n) {
  return PDLWriteRasterScan(pdev, bufs->pScan, n, TRUE, 0);
}

// Hands the gray row in the scan buffer to the current screen.
BOOL HandOnGray(PDEV* pdev, SCANBUFS* bufs, DWORD width, DWORD phase, DWORD pageRow, DWORD ditherRowBytes) {
  auto* list = static_cast<PDITHERLIST>(pdev->pDithers);
  PDITHERRECORD rec = list ? list->pCurrent : nullptr;
  // With no current screen the row is dropped and FALSE comes back.
  if (!rec) return FALSE;
  return rec->pfnWriteGrayRow(rec, pdev, bufs->pScan, bufs->comp.pSeed, width, phase, pageRow, ditherRowBytes,
                              bufs->pDitherRow);
}

// Falls back to 1 because callers take a remainder by this value; the phase is then 0.
DWORD ScreenWidth(PDEV* pdev) {
  auto* list = static_cast<PDITHERLIST>(pdev->pDithers);
  return list && list->pCurrent && list->pCurrent->dwWidth ? list->pCurrent->dwWidth : 1;
}

// The skeleton.  `build(rows, memoryRow)` fills the scan buffer from one
// source row; `handOn(rows, i)` sends destination row i.
template <class Build, class HandOn>
LONG Stretch(PDEV* pdev, STRETCHINFO* info, const ULONG* palette, DWORD sourceRowBytes, DWORD outputRowBytes,
             DWORD ditherRowBytes, BOOL buildIndex, Build build, HandOn handOn) {
  // Run-length formats are refused because their rows have no fixed stride to index by. The result
  // -1 tells the caller that nothing was drawn.
  if (!info->pso || FormatRle(info->pso->iBitmapFormat)) return -1;
  RASTERCACHE* cache = RasterCacheOf(pdev);
  // On a cache hit the index table, the gray palette and the row buffers are used as the earlier
  // image left them. The hit flag may therefore be set only when size, scale, source position and
  // format agree with that image. Without a hit PrepStretch builds everything anew.
  if (cache->bHit && ScanBufsOf(pdev)) {
    SCANBUFS* bufs = ScanBufsOf(pdev);
    std::memset(bufs->comp.pSeed, 0, bufs->comp.cbEach);  // every image starts DeltaRow from zeros
  } else if (!PrepStretch(pdev, info, sourceRowBytes, outputRowBytes, ditherRowBytes, palette, buildIndex)) {
    return -1;
  }
  Rows rows{pdev, info, ScanBufsOf(pdev), cache, palette, 0, static_cast<DWORD>(info->lDstWidth)};
  if (palette && info->pxlo) rows.paletteCount = info->pxlo->cEntries;

  pdev->xl.dwPageFlags &= ~kGsRasterRows;
  const LONG surfHeight = SurfHeight(info->pso);
  const bool topDown = info->fjBitmap & BMF_TOPDOWN;
  const LONG limitY = LimitY(info);
  // Source rows count from 0, so -1 makes the first pass build its row.
  LONG previous = -1;
  const LONG height = info->lDstHeight;
  for (LONG i = 0; i < height; ++i) {
    const LONG srcRow =
        MapCoord(static_cast<DWORD>(i), info->lYSkip, info->dwYScale, info->wYShrink, info->lSrcY, limitY);
    // An enlargement by two maps destination rows 0, 1, 2, 3 to source rows 0, 0, 1, 1, so the
    // builder runs for rows 0 and 2. This relies on the hand-on step leaving the scan buffer as it
    // was built.
    if (srcRow != previous) {
      // A bottom-up bitmap stores its last row first: with 100 rows, source row 0 lies at memory
      // row 99. An index outside the surface falls back to row 0 instead of reading beyond the
      // bits.
      LONG memoryRow = topDown ? srcRow : surfHeight - srcRow - 1;
      if (memoryRow < 0 || memoryRow >= surfHeight) memoryRow = 0;
      build(rows, Bits(info->pso) + static_cast<size_t>(memoryRow) * Stride(info->pso));
      previous = srcRow;
    }
    // Runs for repeated rows too, since the output needs every destination row and the halftone
    // pattern depends on the row's place on the page, not on its source row.
    handOn(rows, i);
  }
  return height;
}

// The output row goes to the compressor as it is.
auto ToCompressor(DWORD n) {
  return [n](Rows& r, LONG) { HandOnRow(r.pdev, r.bufs, n); };
}

// The gray row goes to the current screen.
auto ToScreen(PDEV* pdev, STRETCHINFO* info) {
  // The phase is the screen column under the image's left edge, so that the pattern is tied to the
  // page and not to the image. With lDstX 70 and a screen 16 wide it is 6, and a neighbouring
  // image continues the same pattern.
  const DWORD phase = static_cast<DWORD>(info->lDstX) % ScreenWidth(pdev);
  return [phase](Rows& r, LONG i) {
    // The page row is lDstY plus the row number, which ties the pattern to the page vertically as
    // the phase does horizontally.
    HandOnGray(r.pdev, r.bufs, r.width, phase, static_cast<DWORD>(r.info->lDstY + i), r.cache->dwDitherRowBytes);
  };
}

DWORD PixelBytes(WORD bpp) {
  return bpp / 8;
}

// Builders of rows of gray levels from direct pixels.
auto Gray16Builder() {
  // Reads 5-5-5 pixels, low byte first. Each five-bit channel is moved to the top of its byte and
  // the low three bits stay zero, so pure red 0x7C00 becomes 248, not 255.
  return [](Rows& r, const BYTE* src) {
    for (DWORD j = 0; j < r.width; ++j) {
      const BYTE* p = src + 2 * size_t{r.bufs->pXIndex[j]};
      const unsigned v = p[0] | p[1] << 8;
      r.bufs->pScan[j] = Gray(r.pdev, static_cast<BYTE>((v & 0x7C00) >> 7), static_cast<BYTE>((v & 0x03E0) >> 2),
                              static_cast<BYTE>((v & 0x001F) << 3));
    }
  };
}

// A fourth byte, as in 32-bit pixels, is stepped over through bytesPerPixel and not read.
auto GrayDirectBuilder(DWORD bytesPerPixel, bool rgbOrder) {
  return [bytesPerPixel, rgbOrder](Rows& r, const BYTE* src) {
    for (DWORD j = 0; j < r.width; ++j) {
      const BYTE* p = src + bytesPerPixel * size_t{r.bufs->pXIndex[j]};
      r.bufs->pScan[j] = rgbOrder ? Gray(r.pdev, p[0], p[1], p[2]) : Gray(r.pdev, p[2], p[1], p[0]);
    }
  };
}

auto IndexGrayBuilder(WORD bpp) {
  return [bpp](Rows& r, const BYTE* src) {
    // PrepStretch fills this table for 4 and 8 bit sources in jobs that are not color. Without it
    // the raw index goes out as the level.
    const BYTE* levels = r.bufs->pGrayPalette;
    for (DWORD j = 0; j < r.width; ++j) {
      const DWORD x = r.bufs->pXIndex[j];
      // At 4 bits the left pixel of a pair is in the high half: byte 0xA3 gives index 10 for even
      // x and 3 for odd x.
      const BYTE index = bpp == 8 ? src[x] : static_cast<BYTE>(x & 1 ? src[x >> 1] & 0x0F : src[x >> 1] >> 4);
      r.bufs->pScan[j] = levels ? levels[index] : index;
    }
  };
}

// Builds gray rows one byte per pixel, then lets the screen reduce them to one bit. The dither row
// is therefore rounded up to whole bytes: 10 pixels need 2. Passing a nonzero size is also what
// makes PrepStretch allocate the dither and run buffers.
LONG MonoDirect(PDEV* pdev, STRETCHINFO* info, const ULONG* palette, WORD bpp) {
  const DWORD width = static_cast<DWORD>(info->lDstWidth);
  const DWORD dither = (width + 7) / 8;
  if (bpp == 16) return Stretch(pdev, info, palette, 0, width, dither, TRUE, Gray16Builder(), ToScreen(pdev, info));
  return Stretch(pdev, info, palette, 0, width, dither, TRUE, GrayDirectBuilder(PixelBytes(bpp), MemoryOrderRgb(info)),
                 ToScreen(pdev, info));
}

// Same builders as MonoDirect, but the gray bytes themselves are the output. The zero dither size
// leaves the screen buffers unallocated.
LONG GrayDirect(PDEV* pdev, STRETCHINFO* info, const ULONG* palette, WORD bpp) {
  const DWORD width = static_cast<DWORD>(info->lDstWidth);
  if (bpp == 16) return Stretch(pdev, info, palette, 0, width, 0, TRUE, Gray16Builder(), ToCompressor(width));
  return Stretch(pdev, info, palette, 0, width, 0, TRUE, GrayDirectBuilder(PixelBytes(bpp), MemoryOrderRgb(info)),
                 ToCompressor(width));
}

LONG ColorDirect(PDEV* pdev, STRETCHINFO* info, const ULONG* palette, DWORD bytesPerPixel) {
  const DWORD n = static_cast<DWORD>(info->lDstWidth) * 3;
  const bool rgbOrder = MemoryOrderRgb(info);
  // First destination pixel and length of each stretch of neighbouring
  // source pixels, found on the first row.
  std::vector<DWORD> stretches;
  // The list is captured by reference and kept between rows. That holds because Stretch runs the
  // builder to the end before this function returns.
  auto build = [bytesPerPixel, rgbOrder, &stretches](Rows& r, const BYTE* src) {
    BYTE* out = r.bufs->pScan;
    if (rgbOrder && bytesPerPixel == 3) {
      // The output pixels are the source's own: each stretch goes as one
      // copy.
      const DWORD* index = r.bufs->pXIndex;
      // The index table is the same for every row of the image, so the list is worked out once. An
      // index of 4, 5, 6, 6, 7 gives the pairs (0, 3) and (3, 2): three pixels copied from source
      // 4, then two from source 6. An unscaled image becomes a single copy per row.
      if (stretches.empty()) {
        for (DWORD j = 0; j < r.width;) {
          DWORD k = j + 1;
          while (k < r.width && index[k] == index[j] + (k - j)) ++k;
          stretches.push_back(j);
          stretches.push_back(k - j);
          j = k;
        }
      }
      for (size_t s = 0; s + 1 < stretches.size(); s += 2) {
        const DWORD j = stretches[s];
        std::memcpy(out + 3 * size_t{j}, src + 3 * size_t{index[j]}, 3 * size_t{stretches[s + 1]});
      }
      return;
    }
    // Reached when the channels must be swapped or a fourth byte dropped; the output is three
    // bytes, red first, in both cases.
    for (DWORD j = 0; j < r.width; ++j, out += 3) {
      const BYTE* p = src + bytesPerPixel * size_t{r.bufs->pXIndex[j]};
      out[0] = rgbOrder ? p[0] : p[2];
      out[1] = p[1];
      out[2] = rgbOrder ? p[2] : p[0];
    }
  };
  return Stretch(pdev, info, palette, 0, n, 0, TRUE, build, ToCompressor(n));
}

// The inversion rule of one-bit copies, as whole output bytes.
void ApplyInversion(DWORD rule, BYTE* out, DWORD n) {
  // A set output bit is black. Whole bytes are changed, so the padding bits after the last pixel
  // of the row are flipped or filled as well.
  switch (rule) {
    case kInvertBits:
      for (DWORD i = 0; i < n; ++i) out[i] = static_cast<BYTE>(~out[i]);
      break;
    case kAllBlack:
      std::memset(out, 0xFF, n);
      break;
    case kAllWhite:
      std::memset(out, 0x00, n);
      break;
    default:
      break;
  }
}

}  // namespace

// ---- Preparation ----

BOOL PrepStretch(PDEV* pdev, STRETCHINFO* info, DWORD, DWORD outputRowBytes, DWORD ditherRowBytes, const ULONG* palette,
                 BOOL buildIndex) {
  // The compressed size limit follows from the output row size, and it sizes the buffers before
  // anything else is allocated.
  const DWORD limit = PDL_MaxDeltaRowSize(outputRowBytes);
  if (!AllocateScanBuffers(pdev, limit)) return FALSE;
  SCANBUFS* bufs = ScanBufsOf(pdev);
  bufs->comp.dwDeltaLimit = limit;
  const DWORD width = static_cast<DWORD>(info->lDstWidth);
  bool ok = true;
  // Needed only for halftoned output. In the worst case each pixel is a run of its own, so width
  // slots are enough; CountRuns checks its width against cRunSlots before writing.
  if (ditherRowBytes) {
    bufs->pDitherRow = static_cast<BYTE*>(gfx::AllocBlock(ditherRowBytes + 4));
    bufs->cbDitherRow = ditherRowBytes;
    bufs->pRunLengths = static_cast<DWORD*>(gfx::AllocBlock(sizeof(DWORD) * (width + 1)));
    bufs->pRunGrays = static_cast<BYTE*>(gfx::AllocBlock(width + 1));
    bufs->cRunSlots = width;
    ok = bufs->pDitherRow && bufs->pRunLengths && bufs->pRunGrays;
  }
  // One source column is stored per destination pixel, so the row builders need no scaling
  // arithmetic. BitSet1 turns this off because it copies whole bytes.
  if (ok && buildIndex) {
    bufs->pXIndex = static_cast<DWORD*>(gfx::AllocBlock(sizeof(DWORD) * (width + 1)));
    bufs->cXIndex = width;
    ok = bufs->pXIndex != nullptr;
    const LONG limitX = LimitX(info);
    for (DWORD j = 0; ok && j < width; ++j)
      bufs->pXIndex[j] =
          static_cast<DWORD>(MapCoord(j, info->lXSkip, info->dwXScale, info->wXShrink, info->lSrcX, limitX));
  }
  // Color jobs pass their palette indexes on unchanged and need no gray levels.
  if (ok && !ColorJob(pdev)) {
    const WORD bpp = FormatBits(info->pso->iBitmapFormat);
    if (bpp == 4 || bpp == 8) ok = InitGrayPalette(pdev, info, palette) != nullptr;
  }
  // One exit for any failed allocation: the buffers go back together and the cache fields below
  // are left as they were.
  if (!ok) {
    FreeScanBuffers(pdev);
    return FALSE;
  }
  RASTERCACHE* cache = RasterCacheOf(pdev);
  cache->dwSrcStride = Stride(info->pso);
  cache->dwOutRowBytes = outputRowBytes;
  cache->dwDitherRowBytes = ditherRowBytes;
  return TRUE;
}

const BYTE* InitGrayPalette(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  SCANBUFS* bufs = ScanBufsOf(pdev);
  const WORD bpp = FormatBits(info->pso->iBitmapFormat);
  if (!bufs || ColorJob(pdev) || (bpp != 4 && bpp != 8)) return nullptr;
  const DWORD entries = bpp == 4 ? 16 : 256;
  const DWORD count = palette && info->pxlo ? info->pxlo->cEntries : 0;
  // Allocated at 256 entries for either depth, so an existing buffer can be refilled when the
  // depth changes from 4 to 8 bits.
  if (!bufs->pGrayPalette) bufs->pGrayPalette = static_cast<BYTE*>(gfx::AllocBlock(256));
  if (!bufs->pGrayPalette) return nullptr;
  for (DWORD i = 0; i < entries; ++i) {
    if (palette && i < count) {
      const ULONG c = palette[i];
      // Palette colors hold red in the low byte, then green, then blue.
      bufs->pGrayPalette[i] = Gray(pdev, static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16));
    } else if (!palette) {
      // At 4 bits index 5 becomes 5 * 255 / 15 = 85 and index 15 becomes 255; at 8 bits the level
      // equals the index.
      bufs->pGrayPalette[i] = static_cast<BYTE>(i * 255 / (entries - 1));  // the index is the level
    } else {
      bufs->pGrayPalette[i] = 0;  // past a short palette
    }
  }
  bufs->cGrayPalette = entries;
  return bufs->pGrayPalette;
}

// Decides what a one-bit source needs so that set bits print black. The host-rendered flag is
// masked off first, since it is combined with the emulation value. Other emulations, and sources
// without a color table, keep their bits.
DWORD CheckInversion(PDEV* pdev, STRETCHINFO* info) {
  const WORD emulation = pdev->pdm->wEmulation & static_cast<WORD>(~kEmulationHostRendered);
  const bool applies = emulation == kEmulationPCL5 || emulation == kEmulationPCL5e ||
                       (emulation == kEmulationPCLXL && !(pdev->pdm->dwDMFlags & kDMMonoDither));
  if (!applies || !info->pxlo || !(info->pxlo->flXlate & XO_TABLE) || !info->pxlo->pulXlate) return kCopyBits;
  const DWORD count = info->pxlo->cEntries;
  // Entries missing from a short table count as black for 0 and white for 1. The mask drops the
  // top byte, so only the color is compared.
  const ULONG c0 = (count > 0 ? info->pxlo->pulXlate[0] : 0) & 0xFFFFFF;
  const ULONG c1 = (count > 1 ? info->pxlo->pulXlate[1] : 0xFFFFFF) & 0xFFFFFF;
  if (c0 == 0 && c1 == 0) return kAllBlack;
  if (c0 == 0xFFFFFF && c1 == 0xFFFFFF) return kAllWhite;
  // Here a set source bit means white while a set output bit means black, so the row is inverted.
  // Any other pair not handled above is copied.
  if (c0 == 0 && c1 == 0xFFFFFF && !ColorJob(pdev)) return kInvertBits;
  return kCopyBits;
}

// Splits the gray row in the scan buffer into equal neighbours, so the row must already be built.
// Levels 0, 0, 0, 255, 255 give lengths 3 and 2, grays 0 and 255, and the result 2. Missing run
// buffers or a width beyond their slots give 0.
DWORD CountRuns(PDEV* pdev, STRETCHINFO* info) {
  SCANBUFS* bufs = ScanBufsOf(pdev);
  const DWORD width = static_cast<DWORD>(info->lDstWidth);
  if (!bufs || !bufs->pRunLengths || width > bufs->cRunSlots) return 0;
  DWORD runs = 0;
  for (DWORD x = 0; x < width;) {
    DWORD e = x + 1;
    while (e < width && bufs->pScan[e] == bufs->pScan[x]) ++e;
    bufs->pRunLengths[runs] = e - x;
    bufs->pRunGrays[runs] = bufs->pScan[x];
    ++runs;
    x = e;
  }
  return runs;
}

// Returns a new block that the caller has to free; the input bits are left alone. Width and height
// are overwritten only on success, so after a null result they still describe the old bitmap. Both
// bitmaps use rows padded to whole bytes.
BYTE* ScaleBitmap(PDEV* pdev, const BYTE* bits, LONG* width, LONG* height) {
  if (!bits || !width || !height || *width <= 0 || *height <= 0) return nullptr;
  LONG w = ScaleNupWd(pdev, *width), h = ScaleNupHt(pdev, *height);
  // Scaling a very small bitmap can round down to nothing; at least one pixel is kept, which also
  // keeps the divisions below valid.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  const size_t newRow = (static_cast<size_t>(w) + 7) / 8, oldRow = (static_cast<size_t>(*width) + 7) / 8;
  BYTE* out = static_cast<BYTE*>(gfx::AllocBlock(newRow * static_cast<size_t>(h)));
  if (!out) return nullptr;
  // Steps are in thousandths of a source pixel: 30 pixels scaled to 20 give 1500, so output pixel
  // 3 reads source pixel 4.
  const long long xStep = 1000ll * *width / w, yStep = 1000ll * *height / h;
  for (LONG i = 0; i < h; ++i) {
    const long long sy = std::min<long long>(yStep * i / 1000, *height - 1);
    const BYTE* src = bits + static_cast<size_t>(sy) * oldRow;
    for (LONG j = 0; j < w; ++j) {
      const long long sx = std::min<long long>(xStep * j / 1000, *width - 1);
      // Only set bits are written, so the new block has to start out zeroed.
      if (src[sx >> 3] & (0x80 >> (sx & 7)))
        out[static_cast<size_t>(i) * newRow + (j >> 3)] |= static_cast<BYTE>(0x80 >> (j & 7));
    }
  }
  *width = w;
  *height = h;
  return out;
}

// ---- Members ----

LONG NullStretcher(PDEV*, STRETCHINFO*, const ULONG*) {
  // Gives the same result as Stretch does when it cannot draw.
  return -1;
}

LONG BitStretch1(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  const DWORD n = (static_cast<DWORD>(info->lDstWidth) + 7) / 8;
  const DWORD rule = ColorJob(pdev) ? kCopyBits : CheckInversion(pdev, info);
  auto build = [n, rule](Rows& r, const BYTE* src) {
    BYTE* out = r.bufs->pScan;
    // Bits are ORed in below and the buffer still holds the row before, so it has to be cleared
    // first.
    std::memset(out, 0, n);
    for (DWORD j = 0; j < r.width; ++j) {
      const DWORD x = r.bufs->pXIndex[j];
      // The leftmost pixel is the top bit: x = 10 is byte 1, mask 0x20.
      if (src[x >> 3] & (0x80 >> (x & 7))) out[j >> 3] |= static_cast<BYTE>(0x80 >> (j & 7));
    }
    ApplyInversion(rule, out, n);
  };
  return Stretch(pdev, info, palette, 0, n, 0, TRUE, build, ToCompressor(n));
}

// Copies rows bytewise without an index table, starting at the first source byte. It therefore
// suits only images that are unscaled across and begin at source column 0; vertical scaling still
// works through Stretch.
LONG BitSet1(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  const DWORD n = (static_cast<DWORD>(info->lDstWidth) + 7) / 8;
  const DWORD have = (static_cast<DWORD>(info->pso->sizlBitmap.cx) + 7) / 8;
  const DWORD rule = ColorJob(pdev) ? kCopyBits : CheckInversion(pdev, info);
  auto build = [n, have, rule](Rows& r, const BYTE* src) {
    std::memset(r.bufs->pScan, 0, n);
    // The smaller size limits the copy, so a source narrower than the output is not read past its
    // row. The remaining bytes stay zero until the inversion rule is applied.
    std::memcpy(r.bufs->pScan, src, std::min(n, have));
    ApplyInversion(rule, r.bufs->pScan, n);
  };
  return Stretch(pdev, info, palette, 0, n, 0, FALSE, build, ToCompressor(n));
}

LONG DitherStretch1(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  const DWORD width = static_cast<DWORD>(info->lDstWidth);
  const DWORD count = palette && info->pxlo ? info->pxlo->cEntries : 0;
  const ULONG c0 = palette && count > 0 ? palette[0] : 0;
  const ULONG c1 = palette && count > 1 ? palette[1] : 0xFFFFFF;
  // A one-bit source has just two colors, so both grays are worked out once here and the builder
  // merely picks between them.
  const BYTE gray0 = Gray(pdev, static_cast<BYTE>(c0), static_cast<BYTE>(c0 >> 8), static_cast<BYTE>(c0 >> 16));
  const BYTE gray1 = Gray(pdev, static_cast<BYTE>(c1), static_cast<BYTE>(c1 >> 8), static_cast<BYTE>(c1 >> 16));
  auto build = [gray0, gray1](Rows& r, const BYTE* src) {
    // The gray row is built in the scan buffer too, for screens that render
    // whole rows instead of runs.
    for (DWORD j = 0; j < r.width; ++j) {
      const DWORD x = r.bufs->pXIndex[j];
      r.bufs->pScan[j] = src[x >> 3] & (0x80 >> (x & 7)) ? gray1 : gray0;
    }
  };
  const DWORD phase = static_cast<DWORD>(info->lDstX) % ScreenWidth(pdev);
  auto handOn = [phase, width](Rows& r, LONG i) {
    auto* list = static_cast<PDITHERLIST>(r.pdev->pDithers);
    PDITHERRECORD rec = list ? list->pCurrent : nullptr;
    if (!rec) return;
    // Counted for each destination row, also when the gray row was reused, and it needs the run
    // buffers that the nonzero dither size made PrepStretch allocate.
    const DWORD runs = CountRuns(r.pdev, r.info);
    rec->pfnWriteRunRow(rec, r.pdev, r.bufs->pScan, r.bufs->comp.pSeed, width, phase,
                        static_cast<DWORD>(r.info->lDstY + i), r.cache->dwDitherRowBytes, r.bufs->pDitherRow,
                        r.bufs->pRunLengths, r.bufs->pRunGrays, runs);
  };
  return Stretch(pdev, info, palette, 0, width, (width + 7) / 8, TRUE, build, handOn);
}

LONG ColorStretch4(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  const DWORD n = (static_cast<DWORD>(info->lDstWidth) + 1) / 2;
  auto build = [n](Rows& r, const BYTE* src) {
    BYTE* out = r.bufs->pScan;
    // Cleared because two pixels are ORed into each byte. With an odd width the last low half
    // stays zero: 5 pixels take 3 bytes.
    std::memset(out, 0, n);
    for (DWORD j = 0; j < r.width; ++j) {
      const DWORD x = r.bufs->pXIndex[j];
      const BYTE v = static_cast<BYTE>(x & 1 ? src[x >> 1] & 0x0F : src[x >> 1] >> 4);
      out[j >> 1] |= static_cast<BYTE>(j & 1 ? v : v << 4);
    }
  };
  return Stretch(pdev, info, palette, 0, n, 0, TRUE, build, ToCompressor(n));
}

LONG ColorStretch8(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  const DWORD n = static_cast<DWORD>(info->lDstWidth);
  auto build = [](Rows& r, const BYTE* src) {
    // Palette indexes are copied as they are; no color is looked up here.
    for (DWORD j = 0; j < r.width; ++j) r.bufs->pScan[j] = src[r.bufs->pXIndex[j]];
  };
  return Stretch(pdev, info, palette, 0, n, 0, TRUE, build, ToCompressor(n));
}

LONG ColorStretch24(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  return ColorDirect(pdev, info, palette, 3);
}

// The source has four bytes per pixel but the output has three, so this always takes the pixel
// loop in ColorDirect.
LONG ColorStretch32(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  return ColorDirect(pdev, info, palette, 4);
}

LONG GrayStretch16(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  return GrayDirect(pdev, info, palette, 16);
}

LONG GrayStretch24(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  return GrayDirect(pdev, info, palette, 24);
}

LONG GrayStretch32(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  return GrayDirect(pdev, info, palette, 32);
}

// The builder reads the gray palette, so outside color jobs 4-bit indexes are turned into gray
// levels before they reach the screen.
LONG MonoStretch4(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  const DWORD width = static_cast<DWORD>(info->lDstWidth);
  return Stretch(pdev, info, palette, 0, width, (width + 7) / 8, TRUE, IndexGrayBuilder(4), ToScreen(pdev, info));
}

LONG MonoStretch8(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  const DWORD width = static_cast<DWORD>(info->lDstWidth);
  return Stretch(pdev, info, palette, 0, width, (width + 7) / 8, TRUE, IndexGrayBuilder(8), ToScreen(pdev, info));
}

LONG MonoStretch16(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  return MonoDirect(pdev, info, palette, 16);
}

LONG MonoStretch24(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  return MonoDirect(pdev, info, palette, 24);
}

LONG MonoStretch32(PDEV* pdev, STRETCHINFO* info, const ULONG* palette) {
  return MonoDirect(pdev, info, palette, 32);
}
