// The brush of a fill: a solid colour, one of the standard hatches, or a
// realised pattern brush sent as a raster pattern.

#include "draw/paths.h"
#include "gstate_internal.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"

namespace {

constexpr ULONG kNoSolidColor = 0xFFFFFFFF;
constexpr ULONG kWhite = 0xFFFFFF;

// Brush styles of a realised brush: the six hatch styles, solid, and
// pattern brushes above.
constexpr ULONG kStyleSolid = 6;

struct BrushChoice {
  ULONG style;
  ULONG colour;
  void* realised;  // the realised brush of a pattern, or null
};

// What to set for the brush; false when there is nothing the printer can
// be given.  A realised brush without data leaves the colour variant
// without a brush; the monochrome one fills in white.
bool Choose(PDEV* pdev, BRUSHOBJ* pbo, bool colourDevice, BrushChoice* out) {
  if (!pbo) return false;
  if (pbo->iSolidColor != kNoSolidColor) {
    *out = BrushChoice{kStyleSolid, pbo->iSolidColor, nullptr};
    return true;
  }
  void* rb = pbo->pvRbrush ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo);
  ULONG style = 0;
  ULONG colour = 0;
  if (rb && gs::RealisedBrushStyle(pdev, rb, &style, &colour)) {
    *out = BrushChoice{style, colour, rb};
    return true;
  }
  if (colourDevice) return false;
  *out = BrushChoice{kStyleSolid, kWhite, nullptr};
  return true;
}

BOOL SetBrush(PDEV* pdev, BRUSHOBJ* pbo, bool colourDevice) {
  BrushChoice b{};
  if (!Choose(pdev, pbo, colourDevice, &b)) return FALSE;
  PCLSetColorSpace(gs::Xl(pdev), colourDevice ? pxl::eRGB : pxl::eGray);
  if (b.style > kStyleSolid) {
    gs::Flags(pdev) &= ~kGsTextColorSet;
    DWORD colour0 = 0;
    DWORD colour1 = 0;
    // A pattern the printer cannot be given (a format it has no palette
    // for) is not filled with whatever brush was selected before.
    if (!PCLNTWritePattern(pdev, b.realised, &colour0, &colour1)) {
      PCLSetNullBrush(gs::Xl(pdev));
      return FALSE;
    }
    return TRUE;
  }
  switch (b.style) {
    case 0:
      PCLHatchPattern(pdev, 0, 8, 16, 64);
      break;
    case 1:
      PCLHatchPattern(pdev, 1, 16, 1, 4);
      break;
    case kStyleSolid:
      SetHPGLPenColor(pdev, 1, b.colour, TRUE);
      break;
    default:
      PCLHatchPattern(pdev, b.style, 16, 16, 64);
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
