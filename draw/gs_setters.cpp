// Cached setters of the raster operation, the transparency modes, pen and
// brush colours and the hatch patterns, and the pen and fill preparation
// of the drawing calls.

#include <algorithm>

#include "draw/paths.h"
#include "gstate_internal.h"
#include "hatch_patterns_internal.h"
#include "rbrush_internal.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"

namespace {

// ROP2 1..16 to the ternary operation of the same effect with the pen as
// the pattern; entry 0 is 0.  Fixed by the two operation codings.
constexpr BYTE kRop2ToLogicalOp[17] = {0x00, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                       0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
// The ternary code that leaves the destination as it is. In the table above, ROP2 11 maps to it.
constexpr BYTE kRopNoOperation = 0xAA;
// Also the last index of kRop2ToLogicalOp, so a value has to be checked against it before the
// table is read.
constexpr ULONG kMaxRop2 = 16;

// A pattern brush strokes in 50 % gray.
constexpr ULONG kPatternPenColor = 0x7F7F7F;
// The iSolidColor value of a brush that has no single colour. PrepHPGLStroke also uses it for a
// missing brush.
constexpr ULONG kNoSolidColor = 0xFFFFFFFF;
// Doubles as the mask that drops the high byte of a colour before it is compared.
constexpr ULONG kWhite = 0xFFFFFF;

// Hatches are drawn for 300 dpi and scaled to the device.
constexpr LONG kHatchDpi = 300;

// Red sits in the lowest byte: 0x0000FF gives red 255, green 0 and blue 0.
BYTE Red(ULONG c) {
  return static_cast<BYTE>(c);
}
BYTE Green(ULONG c) {
  return static_cast<BYTE>(c >> 8);
}
BYTE Blue(ULONG c) {
  return static_cast<BYTE>(c >> 16);
}

// The raster operation of a mix's background byte; with `rop2` one whose
// ROP2 is the no-operation takes the foreground ROP2 instead, so that a
// call with a transparent background still draws its foreground.  False
// for a ROP2 above 16.
bool MixOperation(ULONG mix, BOOL rop2, ULONG* value) {
  // With `rop2` the result is still a ROP2, which SetLogicalOperator translates. Mix 0x0B0D has
  // background 11, the no-operation, so 13 is returned and later becomes 0xF0.
  ULONG v = (mix >> 8) & 0xFF;
  if (rop2) {
    if (v > kMaxRop2) return false;
    if (kRop2ToLogicalOp[v] == kRopNoOperation) v = mix & 0xFF;
  }
  *value = v;
  return true;
}

}  // namespace

// With `rop2` a value above 16 is dropped without a message and the previous operation stays in
// force.
void SetLogicalOperator(PDEV* pdev, ULONG value, BOOL rop2) {
  if (rop2) {
    if (value > kMaxRop2) return;
    value = kRop2ToLogicalOp[value];
  }
  const auto rop = static_cast<BYTE>(value);
  BYTE& cached = gs::Mode(pdev, kModeRop);
  // The cached byte counts only once kGsRopSent is set; before that it may equal `rop` although
  // nothing has been sent.
  if ((gs::Flags(pdev) & kGsRopSent) && cached == rop) return;
  PCLSetROP(gs::Xl(pdev), rop);
  cached = rop;
  gs::Flags(pdev) |= kGsRopSent;
}

// Source and paint modes are compared and sent separately. No flag marks them as sent, so the
// cached bytes must agree with the printer's state on entry.
void SetPDLTransparency(PDEV* pdev, BYTE source, BYTE paint) {
  BYTE& src = gs::Mode(pdev, kModeSourceTx);
  if (src != source) {
    PCLSetSourceTxMode(gs::Xl(pdev), source);
    src = source;
  }
  BYTE& pnt = gs::Mode(pdev, kModePaintTx);
  if (pnt != paint) {
    PCLSetPaintTxMode(gs::Xl(pdev), paint);
    pnt = paint;
  }
}

// Sets the pen colour, or the brush colour if `brush` is set. `hint` matters only for shades other
// than black and white on a gray device: below 10 gives a gray level, from 10 a pattern.
void SetHPGLPenColor(PDEV* pdev, ULONG hint, ULONG colour, BOOL brush) {
  PXLWRITER* xl = gs::Xl(pdev);
  BYTE space;
  BYTE kind;
  ULONG cachedColour = colour;
  if (gs::ColorDevice(pdev)) {
    space = pxl::eRGB;
    kind = kPxlSourceRGB;
  } else {
    space = pxl::eGray;
    const ULONG rgb = colour & kWhite;
    if (rgb == kWhite || rgb == 0) {
      kind = kSourceBlackWhite;
      // Stored without the high byte, so 0x01000000 and 0 count as the same black.
      cachedColour = rgb;
    } else {
      kind = hint < 10 ? kSourceGray : kSourcePattern;
    }
  }

  if (brush) {
    // Pen and brush share one colour space, so a change of space made for one also makes this test
    // fail for the other.
    if (xl->bColorSpace == space && xl->dwForeColor == cachedColour && xl->bBrushKind == kind) return;
  } else {
    if (xl->bColorSpace == space && xl->dwPenColor == cachedColour && xl->bPenKind == kind) return;
  }

  PCLSetColorSpace(xl, space);
  switch (kind) {
    case kSourceGray: {
      const BYTE gray = gs::Gray(pdev, colour);
      brush ? PCLSetGrayBrush(xl, gray, kind) : PCLSetGrayPen(xl, gray, kind);
      break;
    }
    case kSourcePattern:
      brush ? PCLSetPatternBrush(xl, kind) : PCLSetPatternPen(xl, kind);
      // SetPDLForeColor sets this flag when it records a text colour; selecting a pattern
      // withdraws it.
      gs::Flags(pdev) &= ~kGsTextColorSet;
      break;
    case kSourceBlackWhite: {
      const BYTE level = cachedColour == kWhite ? 255 : 0;
      brush ? PCLSetGrayBrush(xl, level, kind) : PCLSetGrayPen(xl, level, kind);
      break;
    }
    default:
      brush ? PCLSetColorBrush(xl, Red(colour), Green(colour), Blue(colour))
            : PCLSetColorPen(xl, Red(colour), Green(colour), Blue(colour));
      break;
  }
  (brush ? xl->dwForeColor : xl->dwPenColor) = cachedColour;
}

// Sets the brush colour for text. On a gray device a shade always becomes a gray level here, never
// a pattern as in SetHPGLPenColor.
void SetPDLForeColor(PDEV* pdev, ULONG colour) {
  PXLWRITER* xl = gs::Xl(pdev);
  ULONG cachedColour = colour;
  if (gs::ColorDevice(pdev)) {
    if (!(xl->bColorSpace == pxl::eRGB && xl->dwForeColor == colour && xl->bBrushKind == kPxlSourceRGB)) {
      PCLSetColorSpace(xl, pxl::eRGB);
      PCLSetColorBrush(xl, Red(colour), Green(colour), Blue(colour));
    }
  } else {
    cachedColour = colour & kWhite;
    const BYTE kind = (cachedColour == kWhite || cachedColour == 0) ? kSourceBlackWhite : kSourceGray;
    if (!(xl->bColorSpace == pxl::eGray && xl->dwForeColor == cachedColour && xl->bBrushKind == kind)) {
      PCLSetColorSpace(xl, pxl::eGray);
      const BYTE level = cachedColour == kWhite ? 255 : cachedColour == 0 ? 0 : gs::Gray(pdev, cachedColour);
      PCLSetGrayBrush(xl, level, kind);
    }
  }
  xl->dwForeColor = cachedColour;
  // Keeps the colour as passed, high byte included, and does so even when the brush already
  // matched and nothing was sent.
  gs::Caches(pdev).dwTextColor = colour;
  gs::Flags(pdev) |= kGsTextColorSet;
}

void PCLHatchPattern(PDEV* pdev, ULONG style, ULONG width, ULONG height, ULONG bytes, ULONG line, ULONG back) {
  PXLWRITER* xl = gs::Xl(pdev);
  DRAWGS& c = gs::Caches(pdev);
  const BYTE* pattern = HatchPattern300(style);
  // An unknown style sends nothing and leaves the current brush in place.
  if (!pattern) return;
  line &= kWhite;
  back &= kWhite;
  // The hatch fields outlive a change to another brush, so the brush kind must match too. Width,
  // height and bytes are not compared.
  if (xl->bBrushKind == kSourceHatch && c.dwHatch == style && c.dwHatchLine == line && c.dwHatchBack == back)
    return;
  // Keeps the write below within the pattern table. The embedded data header takes the same
  // reduced count, so the announced and written lengths agree.
  bytes = std::min(bytes, kHatchPatternBytes);
  // Pixel 0 the line, 1 the background, through the palette.
  if (gs::ColorDevice(pdev))
    SetOneBitPalette(xl, line, back, pxl::eRGB);
  else
    SetOneBitPalette(xl, gs::Gray(pdev, line), gs::Gray(pdev, back), pxl::eGray);
  const LONG xres = gs::XResolution(pdev);
  const LONG yres = gs::YResolution(pdev);
  // Multiplies before dividing, since 200 / 300 alone would give 0. A width of 32 at 600 dpi
  // becomes 32 * 600 / 300 = 64; each axis uses its own resolution.
  PCLBeginRastPattern(xl, width, height, static_cast<DWORD>(static_cast<LONG>(width) * xres / kHatchDpi),
                      static_cast<DWORD>(static_cast<LONG>(height) * yres / kHatchDpi), kRbPatternId,
                      pxl::eTempPattern);
  PCLReadRastPattern(xl, 0, height, pxl::eNoCompression);
  // The length header and the bytes must directly follow the read operator, before the pattern is
  // ended.
  WriteEmbedHeader(xl, bytes);
  xl->pfnDevWrite(xl->pDevWriteOwner, pattern, static_cast<LONG>(bytes));
  WriteOperator(xl, pxl::op::EndRastPattern);
  PDL_ForgetPattern(pdev);
  PCLSetPatternBrush(xl, kSourceHatch);
  c.dwHatch = style;
  c.dwHatchLine = line;
  c.dwHatchBack = back;
}

// Returns FALSE for a background ROP2 above 16; by then the transparency modes are already set,
// but operation and brush are untouched.
BOOL PrepHPGLFill(PDEV* pdev, ULONG mix, BRUSHOBJ* pbo, BOOL rop2) {
  SetPDLTransparency(pdev, pxl::eOpaque, pxl::eOpaque);
  ULONG value;
  if (!MixOperation(mix, rop2, &value)) return FALSE;
  SetLogicalOperator(pdev, value, rop2);
  PCLSetPatternAndColor(pdev, pbo);
  return TRUE;
}

void PrepHPGLStroke(PDEV* pdev, ULONG mix, BRUSHOBJ* pbo, BOOL rop2) {
  SetPDLTransparency(pdev, pxl::eOpaque, pxl::eOpaque);
  ULONG value;
  // Unlike the fill, a stroke goes on after a bad ROP2 and keeps the operation set before.
  if (MixOperation(mix, rop2, &value)) SetLogicalOperator(pdev, value, rop2);
  ULONG colour = pbo ? pbo->iSolidColor : kNoSolidColor;
  if (colour == kNoSolidColor) colour = kPatternPenColor;
  // Hint 0 selects a gray level for shades on a gray device, so the 0x7F7F7F of a pattern brush
  // never becomes a pattern pen.
  SetHPGLPenColor(pdev, 0, colour, FALSE);
}
