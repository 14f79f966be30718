// One source bitmap of the engine becomes one PCL XL image: palette and
// clip, the choice between scaling by the printer and by the driver, the
// image operators, the raster cache and the scan buffers.

#include <cstring>

#include "color_correct_internal.h"
#include "draw/gfx_drawing.h"
#include "draw/xfers.h"
#include "gfx_internal.h"
#include "gs_setters_internal.h"
#include "raster_internal.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "settings/devmode.h"

namespace {

// An all-ones brush value means the brush has no single colour. OutputRaster then draws with
// kGray50, while any other value is taken as the fore colour itself.
constexpr ULONG kNotSolid = 0xFFFFFFFF;
constexpr ULONG kGray50 = 0x7F7F7F;

// Stretcher tables.  Rows {bits per pixel, RLE kind, black-and-white flag,
// stretch, one-to-one, wide}; every empty slot holds the stretch function.
// The RLE rows and the wide slots are never chosen (RLE sources are refused
// before, and scales never drop below 1000): they keep the stretch
// functions, which refuse RLE sources themselves.
constexpr DIBFUNCROW kColorRows[] = {
    {1, 0, 1, BitStretch1, BitSet1, BitStretch1},
    {1, 0, 0, BitStretch1, BitSet1, BitStretch1},
    {4, 0, 0, ColorStretch4, ColorStretch4, ColorStretch4},
    {8, 0, 0, ColorStretch8, ColorStretch8, ColorStretch8},
    {8, 1, 0, ColorStretch8, ColorStretch8, ColorStretch8},
    {24, 0, 0, ColorStretch24, ColorStretch24, ColorStretch24},
    {32, 0, 0, ColorStretch32, ColorStretch32, ColorStretch32},
};
// Indexed sources share the colour job's functions, because the palette sent by SetRasterPalette
// already turns their indexes into gray. Direct 16-, 24- and 32-bit pixels have no palette, so
// they get gray functions of their own.
constexpr DIBFUNCROW kGrayRows[] = {
    {1, 0, 1, BitStretch1, BitSet1, BitStretch1},
    {1, 0, 0, BitStretch1, BitSet1, BitStretch1},
    {4, 0, 0, ColorStretch4, ColorStretch4, ColorStretch4},
    {8, 0, 0, ColorStretch8, ColorStretch8, ColorStretch8},
    {24, 0, 0, GrayStretch24, GrayStretch24, GrayStretch24},
    {16, 0, 0, GrayStretch16, GrayStretch16, GrayStretch16},
    {32, 0, 0, GrayStretch32, GrayStretch32, GrayStretch32},
};
// The two one-bit rows really differ here: a black-and-white source goes to the plain bit
// functions, while one with any other two colours must be dithered. GetStretcher tells them apart
// by the flag.
constexpr DIBFUNCROW kMonoRows[] = {
    {1, 0, 1, BitStretch1, BitSet1, BitStretch1},
    {1, 0, 0, DitherStretch1, DitherStretch1, DitherStretch1},
    {4, 0, 0, MonoStretch4, MonoStretch4, MonoStretch4},
    {8, 0, 0, MonoStretch8, MonoStretch8, MonoStretch8},
    {8, 1, 0, MonoStretch8, MonoStretch8, MonoStretch8},
    {24, 0, 0, MonoStretch24, MonoStretch24, MonoStretch24},
    {16, 0, 0, MonoStretch16, MonoStretch16, MonoStretch16},
    {32, 0, 0, MonoStretch32, MonoStretch32, MonoStretch32},
};

void FreeLocked(void* p) {
  gfx::FreeBlock(p);
}

// No constructor runs on the block, so T must be a plain type whose members may start as zero
// bytes. The count is in elements, not bytes.
template <class T>
T* Alloc(SIZE_T count) {
  return static_cast<T*>(gfx::AllocBlock(count * sizeof(T)));
}

// The colour table of a translation, or null; `count` its entries.
const ULONG* TableOf(const XLATEOBJ* pxlo, DWORD* count) {
  *count = 0;
  // pulXlate is read only when XO_TABLE is set. The returned pointer can still be null with the
  // flag set, and `count` is then not reset, so callers must test the pointer; OutputRaster
  // refuses such a translation.
  if (!pxlo || !(pxlo->flXlate & XO_TABLE)) return nullptr;
  *count = pxlo->cEntries;
  return pxlo->pulXlate;
}

// Entry i of a table of `count` entries; `missing` past its end.
ULONG Entry(const ULONG* table, DWORD count, DWORD i, ULONG missing) {
  return table && i < count ? table[i] : missing;
}

// The product is formed in 64 bits so that two large LONGs cannot overflow before the division. A
// zero divisor gives 0, and the quotient is cut towards zero: 40 * 100 / 400 is 10, and 3 * 100 /
// 400 is 0.
LONG MulDivFloor(LONG a, LONG b, LONG c) {
  return c ? static_cast<LONG>(static_cast<long long>(a) * b / c) : 0;
}

}  // namespace

const DIBFUNCTABLE ColorPDLStretchers = {sizeof kColorRows / sizeof kColorRows[0], kColorRows};
const DIBFUNCTABLE GrayPDLStretchers = {sizeof kGrayRows / sizeof kGrayRows[0], kGrayRows};
const DIBFUNCTABLE MonoPDLStretchers = {sizeof kMonoRows / sizeof kMonoRows[0], kMonoRows};

bool ColorJob(const PDEV* pdev) {
  return pdev->pdm && (pdev->pdm->wEmulation & kEmulationColor);
}

// This needs the colour bit clear, so it and ColorJob are never both true. Without a devmode both
// are false.
bool HostHalftone(const PDEV* pdev) {
  return pdev->pdm && !(pdev->pdm->wEmulation & kEmulationColor) && !(pdev->pdm->dwDMFlags & kDMMonoDither);
}

// ---- Layout figures ----

bool NupScaling(PDEV* pdev) {
  // The scale base is tested here because OutputRaster divides it by the sub-page scales; a zero
  // base counts as no scaling.
  return LayoutNupOn(&pdev->Layout) && pdev->pdm && (pdev->pdm->dwDMFlags & kDMNupScaling) && pdev->Layout.lScaleBase;
}

// A poster is a form of the N-up layout, so the layout must be on and both the column and the row
// count must be set.
bool PosterTile(PDEV* pdev) {
  return LayoutNupOn(&pdev->Layout) && pdev->Layout.Poster.lColumns && pdev->Layout.Poster.lRows;
}

void NupScales(PDEV* pdev, LONG* sx, LONG* sy, LONG* base) {
  *sx = pdev->Layout.CurSubPage.lScaleX;
  *sy = pdev->Layout.CurSubPage.lScaleY;
  *base = pdev->Layout.lScaleBase;
}

// The inner call passes a LAYOUTOWNER and so reaches the layout code's overload, not this function
// again. The owner is a local view built for one call, and its address must not be kept. The three
// functions below work the same way.
LONG ScaleNupWd(PDEV* pdev, LONG w) {
  LAYOUTOWNER lo = LayoutOwnerOf(pdev);
  return ScaleNupWd(&lo, w);
}

LONG ScaleNupHt(PDEV* pdev, LONG h) {
  LAYOUTOWNER lo = LayoutOwnerOf(pdev);
  return ScaleNupHt(&lo, h);
}

LONG CalScaledWd(PDEV* pdev, LONG x, LONG w) {
  LAYOUTOWNER lo = LayoutOwnerOf(pdev);
  return CalScaledWd(&lo, x, w);
}

LONG CalScaledHt(PDEV* pdev, LONG y, LONG h) {
  LAYOUTOWNER lo = LayoutOwnerOf(pdev);
  return CalScaledHt(&lo, y, h);
}

// ---- Stretch record ----

STRETCHINFO* InitStretchInfo(PDEV* pdev) {
  // The record is made once and kept for later images, so the returned info still holds the
  // previous blit's values until the caller clears it. ImageBlockOf finds its block in the same
  // record, so without this call OutputRaster has no block and returns 0.
  if (!pdev->pStretchInfo) pdev->pStretchInfo = Alloc<STRETCHREC>(1);
  return pdev->pStretchInfo ? &static_cast<STRETCHREC*>(pdev->pStretchInfo)->info : nullptr;
}

// The scale of one direction (unsigned arithmetic) and its shrink flag: an
// empty side scales one to one, so that nothing divides by zero.
static DWORD ComputeScale(DWORD src, DWORD dst, WORD* shrink) {
  if (src == 0 || dst == 0) {
    *shrink = 1;
    return 1000;
  }
  // The ratio is larger side over smaller side in both branches, so the result is at least 1000
  // and the shrink flag alone tells the direction.
  DWORD scale;
  if (src >= dst) {
    *shrink = 1;
    // Equal sides give exactly 1000, and the adjustment leaves that alone. For 300 to 100 the
    // division gives 3000, the check compares 100 * 3000 / 300 = 1000 with 3000, and the result
    // becomes 3001.
    scale = static_cast<DWORD>(1000ull * src / dst);
    if (1ull * dst * scale / src < scale) ++scale;
  } else {
    *shrink = 0;
    // Adding src before dividing puts an enlargement one above the cut ratio: 100 to 200 gives
    // 200100 / 100 = 2001, and the check below makes it 2002.
    scale = static_cast<DWORD>((1000ull * dst + src) / src);
    if (1ull * src * scale / dst < scale) ++scale;
  }
  return scale;
}

// Only the shrink flag is written into info; the caller has to store the returned scale itself.
DWORD SetScaleX(STRETCHINFO* info, DWORD src, DWORD dst) {
  return ComputeScale(src, dst, &info->wXShrink);
}

DWORD SetScaleY(STRETCHINFO* info, DWORD src, DWORD dst) {
  return ComputeScale(src, dst, &info->wYShrink);
}

// ---- Scan buffers ----

BOOL AllocateScanBuffers(PDEV* pdev, DWORD n) {
  // Buffers of the former geometry go first, since the device record has room for one set and
  // storing a new pointer would lose the old one.
  FreeScanBuffers(pdev);
  SCANBUFS* bufs = Alloc<SCANBUFS>(1);
  if (!bufs) return FALSE;
  // The record must be attached before PDL_InitCompBuffers runs, because that function finds it
  // through the device record. FreeScanBuffers needs the same link to clean up after a failure.
  pdev->Raster.pScanBuffers = bufs;
  // Four spare bytes follow the row; cbScan records the size without them.
  bufs->pScan = Alloc<BYTE>(n + 4);
  bufs->cbScan = n;
  if (!bufs->pScan || !PDL_InitCompBuffers(pdev, n)) {
    FreeScanBuffers(pdev);
    return FALSE;
  }
  return TRUE;
}

void FreeScanBuffers(PDEV* pdev) {
  if (!pdev) return;
  SCANBUFS* bufs = ScanBufsOf(pdev);
  if (!bufs) return;
  // The coding buffers hang from the record, so they and the other members are released before the
  // record itself. The pointer is then cleared, which makes a second call do nothing and makes
  // ValidateRasterCache miss.
  CompBuffersFree(&bufs->comp);
  FreeLocked(bufs->pScan);
  FreeLocked(bufs->pXIndex);
  FreeLocked(bufs->pDitherRow);
  FreeLocked(bufs->pRunLengths);
  FreeLocked(bufs->pRunGrays);
  FreeLocked(bufs->pGrayPalette);
  FreeLocked(bufs);
  pdev->Raster.pScanBuffers = nullptr;
}

BOOL PDL_InitCompBuffers(PDEV* pdev, DWORD size) {
  SCANBUFS* bufs = ScanBufsOf(pdev);
  return bufs && CompBuffersAlloc(&bufs->comp, size);
}

void PDL_FreeCompBuffers(PDEV* pdev) {
  if (SCANBUFS* bufs = ScanBufsOf(pdev)) CompBuffersFree(&bufs->comp);
}

// ---- Stretcher tables and choice ----

BOOL DIBFUNC_InitTable(PDEV* pdev) {
  if (!pdev || !pdev->pdm) return FALSE;
  const DIBFUNCTABLE* table = nullptr;
  // The host-rendered bit does not affect the choice and is masked off. What remains must match a
  // case exactly; any other combination returns FALSE and leaves pDibFuncs as it was.
  switch (pdev->pdm->wEmulation & static_cast<WORD>(~kEmulationHostRendered)) {
    case kEmulationPCLXL:
      // A monochrome PCL XL job with the flag set leaves halftoning to the printer and needs gray
      // rows. With the flag clear HostHalftone is true, and the rows must come out as one-bit
      // dots.
      table = (pdev->pdm->dwDMFlags & kDMMonoDither) ? &GrayPDLStretchers : &MonoPDLStretchers;
      break;
    case kEmulationPCL5:
    case kEmulationPCL5e:
    case kEmulationGDI:
      table = &MonoPDLStretchers;
      break;
    case kEmulationColor | kEmulationPCL5:
    case kEmulationColor | kEmulationPCL5e:
    case kEmulationColor | kEmulationPCLXL:
    case kEmulationColor | kEmulationGDI:
      table = &ColorPDLStretchers;
      break;
    default:
      return FALSE;
  }
  // The cast only fits the field's type. The tables are constants shared by all devices and must
  // not be written or freed through this pointer, which is why DIBFUNC_FreeTable merely clears it.
  pdev->pDibFuncs = const_cast<DIBFUNCTABLE*>(table);
  return TRUE;
}

void DIBFUNC_FreeTable(PDEV* pdev) {
  if (pdev) pdev->pDibFuncs = nullptr;
}

// Without a colour table the bits count as black and white. Otherwise each of the first two
// entries must be pure black or pure white, in either order: 0x000000 with 0xFFFFFF passes,
// 0x000000 with 0x0000FF does not. Two equal entries also pass.
BOOL IsBlackAndWhite(STRETCHINFO* info) {
  DWORD count;
  const ULONG* table = TableOf(info->pxlo, &count);
  if (!table) return TRUE;
  if (count < 2) return FALSE;
  for (DWORD i = 0; i < 2; ++i) {
    const ULONG c = table[i];
    const BYTE r = static_cast<BYTE>(c), g = static_cast<BYTE>(c >> 8), b = static_cast<BYTE>(c >> 16);
    if (r != g || g != b || (r != 0 && r != 255)) return FALSE;
  }
  return TRUE;
}

BOOL GetStretcher(PDEV* pdev, STRETCHINFO* info) {
  RASTERCACHE* cache = RasterCacheOf(pdev);
  const ULONG format = info->pso ? info->pso->iBitmapFormat : 0;
  const WORD bpp = FormatBits(format);
  const DWORD rle = FormatRle(format);
  const BYTE bw = bpp == 1 ? static_cast<BYTE>(IsBlackAndWhite(info)) : 0;
  const auto* table = static_cast<const DIBFUNCTABLE*>(pdev->pDibFuncs);
  for (DWORD i = 0; table && i < table->cRows; ++i) {
    const DIBFUNCROW& row = table->pRows[i];
    // The black-and-white flag takes part only for one-bit sources; for deeper ones it is 0 and
    // ignored.
    if (row.wBitsPerPixel != bpp || row.wRleKind != rle || (bpp == 1 && row.bBlackWhite != bw)) continue;
    if (info->dwXScale < 300)
      cache->pfnStretcher = row.pfnWide;
    else if (info->lDstWidth != info->lSrcWidth || info->lDstHeight != info->lSrcHeight || info->lSrcX != 0 ||
             info->lXSkip != 0)  // a tile's skip needs the index table too
      cache->pfnStretcher = row.pfnStretch;
    else
      cache->pfnStretcher = row.pfnOneToOne;
    return TRUE;
  }
  // A callable function is stored even when nothing matches, or when no table is set, because
  // OutputRaster calls through the pointer without looking at this function's answer.
  cache->pfnStretcher = NullStretcher;
  return FALSE;
}

// Drops the scan buffers and writes the key of the new image. Clearing the whole record also nulls
// pfnStretcher, which is what makes OutputRaster call GetStretcher again.
void InvalidateRasterCache(PDEV* pdev, STRETCHINFO* info) {
  FreeScanBuffers(pdev);
  RASTERCACHE* cache = RasterCacheOf(pdev);
  const ULONG format = info->pso ? info->pso->iBitmapFormat : 0;
  *cache = RASTERCACHE{};
  cache->lSrcWidth = info->lSrcWidth;
  cache->lDstWidth = info->lDstWidth;
  cache->lSrcX = info->lSrcXKey;
  // The cast loses nothing for images from OutputRaster, which refuses heights above 0xFFFF first.
  cache->wDstHeight = static_cast<WORD>(info->lDstHeight);
  cache->lXSkip = info->lXSkip;
  cache->wBitsPerPixel = FormatBits(format);
  cache->dwRleKind = FormatRle(format);
  cache->lSurfWidth = info->pso ? info->pso->sizlBitmap.cx : 0;
}

// The answer is TRUE for a hit and for a miss; the outcome is in bHit. On a miss the cache is
// already rekeyed when this returns, with no stretcher in it.
BOOL ValidateRasterCache(PDEV* pdev, STRETCHINFO* info) {
  RASTERCACHE* cache = RasterCacheOf(pdev);
  cache->bHit = 0;
  const ULONG format = info->pso ? info->pso->iBitmapFormat : 0;
  const SCANBUFS* bufs = ScanBufsOf(pdev);
  // Only colour jobs with sources deeper than one bit can hit, and the buffers must still exist.
  // The destination height is not compared: for those sources all three slots of a kColorRows row
  // hold the same function, so a new height cannot call for another stretcher.
  const bool hit = cache->pfnStretcher && cache->lSrcWidth == info->lSrcWidth && cache->lDstWidth == info->lDstWidth &&
                   cache->lSrcX == info->lSrcXKey && cache->wBitsPerPixel == FormatBits(format) &&
                   cache->dwRleKind == FormatRle(format) && info->pso &&
                   cache->lSurfWidth == info->pso->sizlBitmap.cx && cache->lXSkip == info->lXSkip &&
                   cache->pfnStretcher != BitStretch1 && cache->pfnStretcher != BitSet1 && ColorJob(pdev) && bufs &&
                   bufs->comp.pSeed;
  if (hit)
    cache->bHit = 1;
  else
    InvalidateRasterCache(pdev, info);
  return TRUE;
}

// ---- Palettes ----

void SetGrayPalette(PDEV* pdev, BYTE kind, const ULONG* table, DWORD count) {
  // Kinds 0, 1 and 2 stand for palettes of 2, 16 and 256 entries; anything else is ignored.
  if (kind > 2) return;
  const DWORD entries = kind == 0 ? 2 : kind == 1 ? 16 : 256;
  BYTE gray[256] = {};
  const BYTE* r = pdev->apXfers[0];
  const BYTE* g = pdev->apXfers[1];
  const BYTE* b = pdev->apXfers[2];
  if (!table) {
    // Without a table index 0 is white and all others stay black from the zero fill.
    // SetRasterPalette relies on this for host-halftoned images.
    gray[0] = 255;
  } else {
    // Entries past the table's own are black.
    for (DWORD i = 0; i < entries && i < count; ++i) {
      const ULONG c = table[i] & 0xFFFFFF;
      // Only the first transfer table is tested, so the three must be set together. Without them
      // the weights 77, 150 and 29 add up to 256, so the shift by 8 keeps white at 255; pure red,
      // 0x0000FF, gives 77 * 255 >> 8 = 76.
      gray[i] = r ? XferGray(r, g, b, c)
                  : static_cast<BYTE>((77 * (c & 0xFF) + 150 * ((c >> 8) & 0xFF) + 29 * (c >> 16)) >> 8);
    }
  }
  PCLSetPalette(&pdev->xl, pxl::eGray, kind, gray, entries);
}

void SetColorPalette(PDEV* pdev, BYTE kind, const ULONG* table, DWORD count) {
  if (kind != 1 && kind != 2) return;
  const DWORD entries = kind == 1 ? 16 : 256;
  BYTE rgb[256 * 3];
  for (DWORD i = 0; i < entries; ++i) {
    // Without a table (or past its end) the indexes are gray levels.
    const BYTE level = static_cast<BYTE>(i * 255 / (entries - 1));
    // The multiplication copies the level into all three colour bytes. In a 16-entry palette,
    // index 5 gives 5 * 255 / 15 = 85, or 0x55, and so 0x555555.
    const ULONG c = Entry(table, count, i, level * 0x010101u);
    // The table keeps red in the low byte, so the bytes are taken from the bottom up to send red,
    // green, blue.
    rgb[3 * i] = static_cast<BYTE>(c);
    rgb[3 * i + 1] = static_cast<BYTE>(c >> 8);
    rgb[3 * i + 2] = static_cast<BYTE>(c >> 16);
  }
  PCLSetPalette(&pdev->xl, pxl::eRGB, kind, rgb, entries * 3);
}

void SetRasterPalette(PDEV* pdev, STRETCHINFO* info, const ULONG* table, bool hostHalftone) {
  const WORD bpp = FormatBits(info->pso ? info->pso->iBitmapFormat : 0);
  const DWORD count = info->pxlo && (info->pxlo->flXlate & XO_TABLE) ? info->pxlo->cEntries : 0;
  const bool colour = ColorJob(pdev);
  const BYTE type = bpp == 1 ? kObjImage1 : bpp == 4 ? kObjImage4 : bpp == 8 ? kObjImage8 : kObjImage24;
  // The source's own table is not sent here, because the image that reaches the printer holds
  // dots, not source indexes. The stretcher gets that table as its palette argument instead.
  if (hostHalftone) {
    // The object type picks the image's halftone screen, as for every other
    // object; the image itself is one bit, white and black.
    DRVCC_SetObjectType(pdev, type);
    SetGrayPalette(pdev, 0, nullptr, 0);
    return;
  }
  BYTE kind = 255;
  switch (bpp) {
    case 1:
      DRVCC_SetObjectType(pdev, kObjImage1);
      // A colour job's two-entry palette follows in OutputRaster; it sets the
      // caches as it is sent (or finds them already in the printer).
      if (!colour) SetGrayPalette(pdev, 0, table, count);
      return;
    case 4:
      DRVCC_SetObjectType(pdev, kObjImage4);
      kind = 1;
      break;
    case 8:
      DRVCC_SetObjectType(pdev, kObjImage8);
      kind = 2;
      break;
    case 16:
    case 24:
    case 32:
      // These pixels carry their colour directly, three bytes each in a colour job and one gray
      // byte otherwise, which matches the row size worked out in OutputRaster.
      DRVCC_SetObjectType(pdev, kObjImage24);
      PCLSetColorSpace(&pdev->xl, colour ? pxl::eRGB : pxl::eGray);
      pdev->xl.bSourceDepth = pxl::e8Bit;
      pdev->xl.bColorMapping = pxl::eDirectPixel;
      pdev->xl.bPaletteDepth = kPxlUnknownColor;
      return;
    default:
      return;
  }
  if (colour)
    SetColorPalette(pdev, kind, table, count);
  else
    SetGrayPalette(pdev, kind, table, count);
}

void PositionRasterStart(PDEV* pdev, LONG x, LONG y) {
  pdev->xl.dwPageFlags &= ~(kGsCursorX | kGsCursorY);
  PCLSetCursor(&pdev->xl, x, y);
}

// ---- The image ----

LONG OutputRaster(PDEV* pdev, CLIPOBJ* pco, const ULONG* brushColour, LONG srcX, LONG srcY, LONG dstX, LONG dstY,
                  LONG srcWidth, LONG srcHeight, LONG dstWidth, LONG dstHeight, STRETCHINFO* info, BOOL clampToSource) {
  // Returns 0 when the image is refused or fails, 1 when there is nothing to draw, and otherwise
  // the stretcher's answer. All early returns come before PCLBeginImage; a return added after it
  // would leave the image open.
  if (!pdev || !info || !info->pso) return 0;
  PXLWRITER* xl = &pdev->xl;
  const bool host = HostHalftone(pdev);
  const bool colour = ColorJob(pdev);

  ULONG fore = kGray50;
  DWORD count = 0;
  const ULONG* table = TableOf(info->pxlo, &count);
  if (info->pxlo && (info->pxlo->flXlate & XO_TABLE) && !table) return 0;

  SetPDLTransparency(pdev, 0, 0);
  if (brushColour) {
    // A null brushColour leaves the fore colour to the one-bit branch below, while a brush without
    // a solid colour is replaced by the gray.
    if (*brushColour != kNotSolid) fore = *brushColour;
    SetPDLForeColor(pdev, fore);
  }
  SetRasterPalette(pdev, info, table, host);
  const WORD bpp = FormatBits(info->pso->iBitmapFormat);
  if (colour && bpp == 1 && !host) {
    if (!brushColour) SetPDLForeColor(pdev, 0);
    // Without a table the bits are white (0) and black (1), as in a
    // monochrome job.
    SetOneBitPalette(xl, Entry(table, count, 0, 0xFFFFFF) & 0xFFFFFF, Entry(table, count, 1, 0) & 0xFFFFFF, pxl::eRGB);
  }
  bDoHPGLClipObj(pdev, pco, nullptr, nullptr, TRUE);

  // The source rectangle must lie on the surface: its origin inside, and
  // (when asked) its size cut to what is left of the surface after it.
  const SIZEL surf = info->pso->sizlBitmap;
  // The surface height may be negative, so its magnitude is used for the bounds.
  const LONG surfHeight = surf.cy < 0 ? -surf.cy : surf.cy;
  if (srcX < 0 || srcY < 0 || srcX >= surf.cx || srcY >= surfHeight) return 1;
  if (clampToSource) {
    if (srcWidth > surf.cx - srcX) srcWidth = surf.cx - srcX;
    if (srcHeight > surfHeight - srcY) srcHeight = surfHeight - srcY;
  }
  if (srcWidth > surf.cx - srcX || srcHeight > surfHeight - srcY) {
    // A copy that reaches past the surface draws what the surface has.
    if (srcWidth > surf.cx - srcX) srcWidth = surf.cx - srcX;
    if (srcHeight > surfHeight - srcY) srcHeight = surfHeight - srcY;
  }
  // Sizes must be positive from here on, since they are cast to unsigned for the scales and used
  // as divisors.
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return 1;  // nothing to draw

  info->dwXScale = SetScaleX(info, static_cast<DWORD>(srcWidth), static_cast<DWORD>(dstWidth));
  info->dwYScale = SetScaleY(info, static_cast<DWORD>(srcHeight), static_cast<DWORD>(dstHeight));
  info->lSrcX = info->lSrcXKey = srcX;
  info->lSrcY = srcY;
  info->lSrcWidth = srcWidth;
  info->lSrcHeight = srcHeight;
  info->lXSkip = info->lYSkip = 0;

  // On a poster tile a negative origin means that part of the image lies left of or above the
  // tile. A dstX of -40 becomes a skip of 40 with the image starting at 0.
  if (PosterTile(pdev)) {
    if (dstX < 0) {
      info->lXSkip = -dstX;
      dstX = 0;
      if (host) {
        info->lXSkip = ScaleNupWd(pdev, info->lXSkip);
        // A cut that scales down to nothing still skips one pixel.
        if (info->lXSkip < 1) info->lXSkip = 1;
      }
    }
    if (dstY < 0) {
      info->lYSkip = -dstY;
      dstY = 0;
      if (host) {
        info->lYSkip = ScaleNupHt(pdev, info->lYSkip);
        if (info->lYSkip < 1) info->lYSkip = 1;
      }
    }
  }
  // The driver makes the dots at the sub-page's final size, so the destination is scaled here and
  // both scales are computed again from it. The skips were already scaled above and are taken off
  // afterwards.
  if (host && NupScaling(pdev)) {
    dstWidth = CalScaledWd(pdev, dstX, dstWidth);
    dstHeight = CalScaledHt(pdev, dstY, dstHeight);
    if (dstWidth < 1) dstWidth = 1;
    if (dstHeight < 1) dstHeight = 1;
    info->dwXScale = SetScaleX(info, static_cast<DWORD>(srcWidth), static_cast<DWORD>(dstWidth));
    info->dwYScale = SetScaleY(info, static_cast<DWORD>(srcHeight), static_cast<DWORD>(dstHeight));
  }
  // The sizes before the cut are kept because the skips are measured against the whole image;
  // using the cut sizes would shift the source part shown.
  const LONG fullDstWidth = dstWidth, fullDstHeight = dstHeight;
  dstWidth -= info->lXSkip;
  dstHeight -= info->lYSkip;
  if (dstWidth <= 0 || dstHeight <= 0) return 1;  // the tile shows none of it
  info->lDstX = dstX;
  info->lDstY = dstY;

  LONG imageWidth, imageHeight;
  // Areas are compared in 64 bits, so 100 x 100 drawn as 300 x 50 (15000 against 10000) goes at
  // source size even though its height shrinks. Host-halftoned images always take the other branch
  // and are made at destination size.
  if (1ll * dstWidth * dstHeight > 1ll * srcWidth * srcHeight && !host) {
    // The printer scales: the image goes at source size.  A tile's skips are
    // destination pixels; the source skips the part of itself they cover.
    const LONG sxSkip = MulDivFloor(info->lXSkip, srcWidth, fullDstWidth);
    const LONG sySkip = MulDivFloor(info->lYSkip, srcHeight, fullDstHeight);
    info->lXSkip = sxSkip;
    info->lYSkip = sySkip;
    imageWidth = srcWidth - sxSkip;
    imageHeight = srcHeight - sySkip;
    info->dwXScale = info->dwYScale = 1000;
    info->wXShrink = info->wYShrink = 1;
    if (imageWidth <= 0 || imageHeight <= 0) return 1;
  } else {
    imageWidth = dstWidth;
    imageHeight = dstHeight;
  }
  // lDstWidth and lDstHeight are what the stretcher must produce, not the size on the page. When
  // the printer scales, the page size goes only into PCLBeginImage.
  info->lDstWidth = imageWidth;
  info->lDstHeight = imageHeight;
  if (imageWidth > kMaxImageSide || imageHeight > kMaxImageSide) return 0;

  DWORD rowBytes;
  // Sizes follow the source depth even when the host halftones. Odd widths round up: 5 pixels of 4
  // bits take 3 bytes.
  switch (bpp) {
    case 1:
      rowBytes = (static_cast<DWORD>(imageWidth) + 7) / 8;
      break;
    case 4:
      rowBytes = (static_cast<DWORD>(imageWidth) + 1) / 2;
      break;
    case 8:
      rowBytes = static_cast<DWORD>(imageWidth);
      break;
    case 16:
      if (colour) return 0;  // no colour stretcher reads 16-bit pixels
      rowBytes = static_cast<DWORD>(imageWidth);
      break;
    case 24:
    case 32:
      rowBytes = static_cast<DWORD>(imageWidth) * (colour ? 3 : 1);
      break;
    default:
      return 0;
  }
  if (FormatRle(info->pso->iBitmapFormat)) return 0;

  PositionRasterStart(pdev, dstX, dstY);
  bool pushed = false;
  if (host && NupScaling(pdev)) {
    LONG sx, sy, base;
    NupScales(pdev, &sx, &sy, &base);
    // The page scale set here is the inverse of the sub-page scale, because the image was already
    // made at its reduced size: a base of 1000 with sx 500 gives a factor of 2. PushGS confines it
    // to this image.
    if (sx > 0 && sy > 0) {
      WriteOperator(xl, pxl::op::PushGS);
      PCLSetPageScale(xl, static_cast<FLOAT>(base) / static_cast<FLOAT>(sx),
                      static_cast<FLOAT>(base) / static_cast<FLOAT>(sy));
      pushed = true;
    }
  }
  PCLBeginImage(xl, static_cast<DWORD>(imageWidth), static_cast<DWORD>(imageHeight), static_cast<DWORD>(dstWidth),
                static_cast<DWORD>(dstHeight));

  // Each row is padded to a multiple of four bytes: 10 colour pixels of 24 bits take 30 bytes and
  // occupy 32.
  rowBytes = (rowBytes + 3) & ~3u;
  // The block may sit in the same record as info. Resetting it here and at the end touches the
  // block alone, so the geometry just filled in survives.
  IMAGEBLOCK* blk = ImageBlockOf(pdev);
  LONG result = 0;
  if (blk) {
    *blk = IMAGEBLOCK{};
    blk->wBlockHeight = static_cast<WORD>(imageHeight);
    blk->dwImageBytes = rowBytes * static_cast<DWORD>(imageHeight);
    blk->dwCapacity = ImageBlockCapacity(rowBytes, static_cast<DWORD>(imageHeight));
    blk->pBlock = Alloc<BYTE>(blk->dwCapacity + 1);
    // Without room for the raw rows every block simply goes coded.
    blk->pRaw = blk->pBlock ? Alloc<BYTE>(blk->dwCapacity) : nullptr;
    blk->bCompMode = kCompUndecided;
  }
  if (blk && blk->pBlock) {
    // Validation has to come first: a miss clears the stretcher and so forces a new choice, while
    // a hit keeps the stretcher and buffers of the previous image.
    ValidateRasterCache(pdev, info);
    RASTERCACHE* cache = RasterCacheOf(pdev);
    if (!cache->pfnStretcher) GetStretcher(pdev, info);
    result = cache->pfnStretcher(pdev, info, table);
    // Both buffers live for this one image. The block state is cleared after they are freed, so
    // that no stale pointer stays in the stretch record.
    FreeLocked(blk->pBlock);
    if (blk->pRaw) FreeLocked(blk->pRaw);
  }
  // A failed block allocation has written BeginImage already: the image is
  // closed empty and the answer is 0.
  if (blk) *blk = IMAGEBLOCK{};
  // Written whatever the stretcher answered, since the image was opened above. PopGS must follow
  // it, to match the PushGS sent before the image began.
  WriteOperator(xl, pxl::op::EndImage);
  if (pushed) WriteOperator(xl, pxl::op::PopGS);
  return result;
}
