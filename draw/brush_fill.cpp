// The brush of a fill: a solid colour, one of the standard hatches, or a
// realised pattern brush sent as a raster pattern.

#include "draw/paths.h"
#include "gstate_internal.h"
#include "rbrush_internal.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"

namespace {

constexpr ULONG kNoSolidColor = 0xFFFFFFFF;
constexpr ULONG kWhite = 0xFFFFFF;

struct BrushChoice {
  ULONG style;  // 0..5 a standard hatch, kRbStyleSolid, above it a pattern
  ULONG colour;
  const RBRUSH* realised;  // the realised brush of a pattern, or null
};

// A hatch's lines take palette entry 0 of its realisation, its background
// entry 1 (white when it has none).
void HatchColours(const BrushChoice& b, ULONG* line, ULONG* back) {
  *line = b.colour;
  *back = kWhite;
  if (b.realised && b.realised->cEntries > 1) *back = RbPalette(b.realised)[1] & kWhite;
}

// What to set for the brush; false when there is nothing the printer can
// be given.  A realised brush without data leaves the colour variant
// without a brush; the monochrome one fills in white.
bool Choose(BRUSHOBJ* pbo, bool colourDevice, BrushChoice* out) {
  if (!pbo) return false;
  if (pbo->iSolidColor != kNoSolidColor) {
    *out = BrushChoice{kRbStyleSolid, pbo->iSolidColor, nullptr};
    return true;
  }
  const auto* rb = static_cast<const RBRUSH*>(pbo->pvRbrush ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo));
  if (rb) {
    *out = BrushChoice{rb->dwStyle, rb->dwColor, rb};
    return true;
  }
  if (colourDevice) return false;
  *out = BrushChoice{kRbStyleSolid, kWhite, nullptr};
  return true;
}

BOOL SetBrush(PDEV* pdev, BRUSHOBJ* pbo, bool colourDevice) {
  BrushChoice b{};
  if (!Choose(pbo, colourDevice, &b)) return FALSE;
  PCLSetColorSpace(gs::Xl(pdev), colourDevice ? pxl::eRGB : pxl::eGray);
  if (b.style > kRbStyleSolid) {
    gs::Flags(pdev) &= ~kGsTextColorSet;
    ULONG colour0 = 0;
    ULONG colour1 = 0;
    // A pattern the printer cannot be given (a format it has no palette
    // for) is not filled with whatever brush was selected before.
    if (!PCLNTWritePattern(pdev, b.realised, &colour0, &colour1)) {
      PCLSetNullBrush(gs::Xl(pdev));
      return FALSE;
    }
    return TRUE;
  }
  ULONG line = 0;
  ULONG back = kWhite;
  if (b.style != kRbStyleSolid) HatchColours(b, &line, &back);
  switch (b.style) {
    case 0:
      PCLHatchPattern(pdev, 0, 8, 16, 64, line, back);
      break;
    case 1:
      PCLHatchPattern(pdev, 1, 16, 1, 4, line, back);
      break;
    case kRbStyleSolid:
      SetHPGLPenColor(pdev, 1, b.colour, TRUE);
      break;
    default:
      PCLHatchPattern(pdev, b.style, 16, 16, 64, line, back);
      break;
  }
  return TRUE;
}

}  // namespace

BOOL MonoPCLSetPatternAndColor(PDEV* pdev, BRUSHOBJ* pbo) {
  return SetBrush(pdev, pbo, false);
}

BOOL ColorPCLSetPatternAndColor(PDEV* pdev, BRUSHOBJ* pbo) {
  return SetBrush(pdev, pbo, true);
}

BOOL PCLSetPatternAndColor(PDEV* pdev, BRUSHOBJ* pbo) {
  return gs::ColorDevice(pdev) ? ColorPCLSetPatternAndColor(pdev, pbo) : MonoPCLSetPatternAndColor(pdev, pbo);
}
