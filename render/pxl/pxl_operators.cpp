// PCL XL operators with their attribute order and type rules, and the
// graphics-state caches they keep.  BeginPage, which takes its media
// attributes from the deliverable, is in pxl_page.cpp.

#include "render/pxl_operators.h"

#include <initializer_list>

#include "pxl_encoder_internal.h"
#include "render/pxl_wire.h"
#include "render/pxl_writer.h"

namespace {

// Turns calls into PCL XL bytes: a function writes its attributes, each as a value followed by its
// ID, and WriteOperator closes the list with the operator code and gives the result. Small helpers
// choose the narrower type or share runs of attributes between operators. Fields of PXLWRITER
// mirror the state last asked for, so some setters return TRUE without writing when nothing would
// change. The same fields carry the palette set-up to the image and pattern headers, so a palette
// call has to come before those. PCL6InitializePageGS makes the colour, pen, brush, fill and clip
// fields unknown again.
bool FitsUbyte(LONG v) {
  // Both ends count as bytes: 0 and 255 pass, while -1 and 256 send the callers below to the
  // signed 16-bit form.
  return v >= 0 && v <= 255;
}

void AddSmallXy(PXLWRITER* ctx, LONG x, LONG y, BYTE id) {
  // One type tag covers the pair, so both values have to fit. (255, 0) goes out as ubyte_xy, but
  // (10, -1) becomes sint16_xy although 10 alone would fit.
  if (FitsUbyte(x) && FitsUbyte(y))
    PCLAddXyBYTEAttr(ctx, x, y, id);
  else
    PCLAddXyINTAttr(ctx, x, y, id);
}

void AddSmallBox(PXLWRITER* ctx, LONG x1, LONG y1, LONG x2, LONG y2, BYTE id) {
  // The box has a single tag too: 1, 2, 300, 4 is written as sint16_box because of the 300.
  if (FitsUbyte(x1) && FitsUbyte(y1) && FitsUbyte(x2) && FitsUbyte(y2))
    PCLAddBoxBYTEAttr(ctx, x1, y1, x2, y2, id);
  else
    PCLAddBoxINTAttr(ctx, x1, y1, x2, y2, id);
}

void AddSmallCount(PXLWRITER* ctx, DWORD v, BYTE id) {
  // WriteSmallCount picks ubyte or uint16 from the low 16 bits: 300 goes out as a uint16, 0x10005
  // as the ubyte 5.
  pxl_internal::WriteSmallCount(ctx, v);
  WriteAttrID(ctx, id);
}

BOOL FontNameOperator(PXLWRITER* ctx, const BYTE* name, DWORD nameLength, BYTE op) {
  PCLAddBYTEArrayAttr(ctx, name, nameLength);
  WriteAttrID(ctx, pxl::attr::FontName);
  return WriteOperator(ctx, op);
}

BOOL RgbOperator(PXLWRITER* ctx, BYTE r, BYTE g, BYTE b, BYTE op) {
  const BYTE rgb[3] = {r, g, b};
  PCLAddBYTEArrayAttr(ctx, rgb, 3);
  WriteAttrID(ctx, pxl::attr::RGBColor);
  return WriteOperator(ctx, op);
}

// Finishes the attribute but leaves the operator to the caller, so that spacing attributes can
// still join the same Text operator.
void TextData(PXLWRITER* ctx, const WORD* codes, DWORD n) {
  PCLOutputCharCode(ctx, codes, n);
  WriteAttrID(ctx, pxl::attr::TextData);
}

// One element type is picked for the whole array: {10, 20, 30} goes out as bytes, while a 300 or a
// -5 among the values turns it into sint16. Callers pass the same n as for TextData, which gives
// one delta per character code.
void Spacing(PXLWRITER* ctx, const LONG* delta, DWORD n, BYTE id) {
  PCLAddINTArrayAttr(ctx, delta, n);
  WriteAttrID(ctx, id);
}

// Mapping and depth are not parameters: they come from the fields that PCLSetPalette and
// SetOneBitPalette fill, so the header describes the last palette set-up. After a page reset they
// hold kPxlUnknownColor, and that is what is sent until a palette writer or the caller sets them.
void ImageHeader(PXLWRITER* ctx, DWORD srcWidth, DWORD srcHeight, DWORD destWidth, DWORD destHeight) {
  PCLAddBYTEAttr(ctx, ctx->bColorMapping, pxl::attr::ColorMapping);
  PCLAddBYTEAttr(ctx, ctx->bSourceDepth, pxl::attr::ColorDepth);
  PCLAddWORDAttr(ctx, srcWidth, pxl::attr::SourceWidth);
  PCLAddWORDAttr(ctx, srcHeight, pxl::attr::SourceHeight);
  PCLAddXyWORDAttr(ctx, static_cast<LONG>(destWidth), static_cast<LONG>(destHeight), pxl::attr::DestinationSize);
}

void BlockHeader(PXLWRITER* ctx, DWORD startLine, DWORD blockHeight, BYTE compressMode) {
  PCLAddWORDAttr(ctx, startLine, pxl::attr::StartLine);
  PCLAddWORDAttr(ctx, blockHeight, pxl::attr::BlockHeight);
  PCLAddBYTEAttr(ctx, compressMode, pxl::attr::CompressMode);
}

// Rows are padded to 4 bytes unless told otherwise.
void PadBytes(PXLWRITER* ctx, BYTE padBytes) {
  // Leaving the attribute out stands for 4; a pad of 1 or 2 adds it at the end of the list.
  if (padBytes != 4) PCLAddBYTEAttr(ctx, padBytes, pxl::attr::PadBytesMultiple);
}

// Pattern IDs are fixed by use: PCLSetPatternPen selects ID 1 and PCLSetPatternBrush ID 2, so a
// pattern has to be defined by PCLBeginRastPattern under the matching ID. Two IDs keep a pen
// pattern and a brush pattern apart.
constexpr BYTE kPenPattern = 1;
constexpr BYTE kBrushPattern = 2;

}  // namespace

// ---- Session and comment ----

BOOL PCLBeginSession(PXLWRITER* ctx, LONG xUnits, LONG yUnits, BYTE measure, BYTE errorReport) {
  PCLAddXyWORDAttr(ctx, xUnits, yUnits, pxl::attr::UnitsPerMeasure);
  PCLAddBYTEAttr(ctx, measure, pxl::attr::Measure);
  PCLAddBYTEAttr(ctx, errorReport, pxl::attr::ErrorReport);
  return WriteOperator(ctx, pxl::op::BeginSession);
}

BOOL PCLOpenDataSource(PXLWRITER* ctx, BYTE sourceType, BYTE dataOrg) {
  PCLAddBYTEAttr(ctx, sourceType, pxl::attr::SourceType);
  PCLAddBYTEAttr(ctx, dataOrg, pxl::attr::DataOrg);
  return WriteOperator(ctx, pxl::op::OpenDataSource);
}

BOOL PCLEndPage(PXLWRITER* ctx, DWORD copies) {
  PCLAddWORDAttr(ctx, copies, pxl::attr::PageCopies);
  return WriteOperator(ctx, pxl::op::EndPage);
}

BOOL PCLComment(PXLWRITER* ctx, const BYTE* text, DWORD length) {
  // The count is cut to 16 bits, so a length of 0x10002 writes the first 2 bytes of the text.
  PCLAddBYTEArrayAttr(ctx, text, length & 0xFFFF);
  WriteAttrID(ctx, pxl::attr::CommentData);
  return WriteOperator(ctx, pxl::op::Comment);
}

// ---- Fonts and characters ----

BOOL PCLBeginFontHeader(PXLWRITER* ctx, const BYTE* name, DWORD nameLength, BYTE format) {
  // FontNameOperator does not serve here, because the format attribute has to be added before the
  // operator closes the list.
  PCLAddBYTEArrayAttr(ctx, name, nameLength);
  WriteAttrID(ctx, pxl::attr::FontName);
  PCLAddBYTEAttr(ctx, format, pxl::attr::FontFormat);
  return WriteOperator(ctx, pxl::op::BeginFontHeader);
}

// Announces the size as a uint16 and writes no header bytes; those are left to the caller.
BOOL PCLReadFontHeader(PXLWRITER* ctx, DWORD length) {
  PCLAddWORDAttr(ctx, length, pxl::attr::FontHeaderLength);
  return WriteOperator(ctx, pxl::op::ReadFontHeader);
}

BOOL PCLBeginChar(PXLWRITER* ctx, const BYTE* name, DWORD nameLength) {
  return FontNameOperator(ctx, name, nameLength, pxl::op::BeginChar);
}

BOOL PCLReadChar(PXLWRITER* ctx, DWORD code, DWORD dataSize) {
  AddSmallCount(ctx, code, pxl::attr::CharCode);
  // 65535 is the last size sent as uint16; 70000 goes out as uint32. The character code has no
  // such wide form, so 0x10041 is sent as 0x41.
  if (dataSize <= 0xFFFF)
    PCLAddWORDAttr(ctx, dataSize, pxl::attr::CharDataSize);
  else
    PCLAddDWORDAttr(ctx, dataSize, pxl::attr::CharDataSize);
  return WriteOperator(ctx, pxl::op::ReadChar);
}

BOOL PCLRemoveFont(PXLWRITER* ctx, const BYTE* name, DWORD nameLength) {
  return FontNameOperator(ctx, name, nameLength, pxl::op::RemoveFont);
}

// The font is not cached, so a repeated call writes the operator again, unlike the character
// settings that follow.
BOOL PCLSetFont(PXLWRITER* ctx, const BYTE* name, DWORD nameLength, FLOAT size, DWORD symbolSet) {
  PCLAddBYTEArrayAttr(ctx, name, nameLength);
  WriteAttrID(ctx, pxl::attr::FontName);
  PCLAddREALAttr(ctx, size, pxl::attr::CharSize);
  PCLAddWORDAttr(ctx, symbolSet, pxl::attr::SymbolSet);
  return WriteOperator(ctx, pxl::op::SetFont);
}

BOOL PCLSetCharBoldValue(PXLWRITER* ctx, FLOAT value) {
  // A fresh record holds 0, so a first call with 0 writes nothing. The field is set before the
  // write and keeps the new value even if the write fails.
  if (value == ctx->fCharBold) return TRUE;
  ctx->fCharBold = value;
  PCLAddREALAttr(ctx, value, pxl::attr::CharBoldValue);
  return WriteOperator(ctx, pxl::op::SetCharBoldValue);
}

BOOL PCLSetCharShear(PXLWRITER* ctx, FLOAT x, FLOAT y) {
  // Both components have to match: going from (0.5, 0) to (0.5, 0.1) writes the operator again.
  if (x == ctx->fCharShearX && y == ctx->fCharShearY) return TRUE;
  ctx->fCharShearX = x;
  ctx->fCharShearY = y;
  PCLAddXyREALAttr(ctx, x, y, pxl::attr::CharShear);
  return WriteOperator(ctx, pxl::op::SetCharShear);
}

BOOL PCLSetCharScale(PXLWRITER* ctx, FLOAT x, FLOAT y) {
  // A fresh record holds (1, 1). PCL6InitializePageGS leaves bold, shear and scale alone, so a
  // repeat after a page reset is still suppressed.
  if (x == ctx->fCharScaleX && y == ctx->fCharScaleY) return TRUE;
  ctx->fCharScaleX = x;
  ctx->fCharScaleY = y;
  PCLAddXyREALAttr(ctx, x, y, pxl::attr::CharScale);
  return WriteOperator(ctx, pxl::op::SetCharScale);
}

BOOL PCLSetCharAngle(PXLWRITER* ctx, LONG angle) {
  // Without the valid bit the stored angle means nothing, so even a first angle of 0 is written.
  // The bit lives in dwPageFlags, and overwriting those flags forgets the angle.
  if ((ctx->dwPageFlags & kPxlCharAngleValid) && angle == ctx->lCharAngle) return TRUE;
  ctx->lCharAngle = angle;
  ctx->dwPageFlags |= kPxlCharAngleValid;
  PCLAddINTAttr(ctx, angle, pxl::attr::CharAngle);
  return WriteOperator(ctx, pxl::op::SetCharAngle);
}

// ---- Text ----

void PCLOutputCharCode(PXLWRITER* ctx, const WORD* codes, DWORD n) {
  // An array is its tag, a length that is itself a tagged value, then the bare elements. The
  // single code 0x0102 gives C9 C0 01 02 01, low byte first.
  WriteBYTE(ctx, pxl::tag::uint16_array);
  pxl_internal::WriteSmallCount(ctx, n);
  for (DWORD i = 0; i < n; ++i) WriteWORD(ctx, codes[i]);
}

BOOL PCLText(PXLWRITER* ctx, WORD code) {
  TextData(ctx, &code, 1);
  return WriteOperator(ctx, pxl::op::Text);
}

BOOL PCLText_X(PXLWRITER* ctx, const WORD* codes, DWORD n, const LONG* dx) {
  TextData(ctx, codes, n);
  Spacing(ctx, dx, n, pxl::attr::XSpacingData);
  return WriteOperator(ctx, pxl::op::Text);
}

BOOL PCLText_Y(PXLWRITER* ctx, const WORD* codes, DWORD n, const LONG* dy) {
  TextData(ctx, codes, n);
  Spacing(ctx, dy, n, pxl::attr::YSpacingData);
  return WriteOperator(ctx, pxl::op::Text);
}

BOOL PCLText_XY(PXLWRITER* ctx, const WORD* codes, DWORD n, const LONG* dx, const LONG* dy) {
  TextData(ctx, codes, n);
  Spacing(ctx, dx, n, pxl::attr::XSpacingData);
  Spacing(ctx, dy, n, pxl::attr::YSpacingData);
  return WriteOperator(ctx, pxl::op::Text);
}

// ---- Colour and palettes ----

BOOL PCL6_WriteColorSpace(PXLWRITER* ctx, BYTE space) {
  // The palette fields stay as they are, so SetOneBitPalette finds its palette again once the same
  // space is back.
  ctx->bColorSpace = space;
  PCLAddBYTEAttr(ctx, space, pxl::attr::ColorSpace);
  return WriteOperator(ctx, pxl::op::SetColorSpace);
}

BOOL PCLSetPalette(PXLWRITER* ctx, BYTE space, BYTE depth, const BYTE* data, DWORD length) {
  ctx->bColorSpace = space;
  // The depth is that of the pixels that index the palette, and it goes to the caches alone. The
  // PaletteDepth attribute below stays e8Bit, since the entries are sent as bytes.
  ctx->bPaletteDepth = depth;
  ctx->bSourceDepth = depth;
  ctx->bColorMapping = pxl::eIndexedPixel;
  // Makes the next SetOneBitPalette write its own palette. The old dwPaletteColor values can stay,
  // because the kind is compared as well.
  ctx->bPaletteKind = kPxlFullPalette;
  PCLAddBYTEAttr(ctx, space, pxl::attr::ColorSpace);
  PCLAddBYTEAttr(ctx, pxl::e8Bit, pxl::attr::PaletteDepth);
  PCLAddBYTEArrayAttr(ctx, data, length);
  WriteAttrID(ctx, pxl::attr::PaletteData);
  return WriteOperator(ctx, pxl::op::SetColorSpace);
}

BOOL SetOneBitPalette(PXLWRITER* ctx, DWORD colour0, DWORD colour1, BYTE space) {
  // Whole DWORDs are compared, so colours that differ just in a byte that is not sent still cause
  // a new palette.
  if (ctx->bColorMapping == pxl::eIndexedPixel && ctx->bPaletteDepth == pxl::e1Bit &&
      ctx->bPaletteKind == kPxlTwoEntryPalette && ctx->bColorSpace == space && ctx->dwPaletteColor[0] == colour0 &&
      ctx->dwPaletteColor[1] == colour1)
    return TRUE;

  PCLAddBYTEAttr(ctx, space, pxl::attr::ColorSpace);
  PCLAddBYTEAttr(ctx, pxl::e8Bit, pxl::attr::PaletteDepth);
  BYTE entries[6];
  BYTE count = 0;
  if (space == pxl::eRGB) {
    // Low byte first: 0x00FF8040 becomes 40 80 FF, and the top byte is dropped. Two colours make 6
    // entries.
    for (DWORD c : {colour0, colour1})
      for (int shift = 0; shift < 24; shift += 8) entries[count++] = static_cast<BYTE>(c >> shift);
  } else {
    // Gray takes the low byte alone, so 0x1234 becomes 34 and the array holds 2 bytes.
    entries[count++] = static_cast<BYTE>(colour0);
    entries[count++] = static_cast<BYTE>(colour1);
  }
  // The palette bytes bypass the command buffer, one by one.
  WriteBYTE(ctx, pxl::tag::ubyte_array);
  WriteBYTE(ctx, pxl::tag::ubyte);
  WriteBYTE(ctx, count);
  // The buffered head of the list has to leave before the direct writes, or the palette bytes
  // would come ahead of their own array tag.
  FlushCmdBuf(ctx);
  for (BYTE i = 0; i < count; ++i) ctx->pfnDevWrite(ctx->pDevWriteOwner, &entries[i], 1);
  WriteAttrID(ctx, pxl::attr::PaletteData);
  // The result is kept for the caller; the caches below are set whatever it says.
  const BOOL ok = WriteOperator(ctx, pxl::op::SetColorSpace);

  // One-bit images and patterns follow this palette.
  ctx->bColorSpace = space;
  ctx->bPaletteDepth = pxl::e1Bit;
  ctx->bSourceDepth = pxl::e1Bit;
  ctx->bColorMapping = pxl::eIndexedPixel;
  ctx->dwPaletteColor[0] = colour0;
  ctx->dwPaletteColor[1] = colour1;
  ctx->bPaletteKind = kPxlTwoEntryPalette;
  return ok;
}

BOOL PCLSetColorTreatment(PXLWRITER* ctx, BYTE treatment) {
  PCLAddBYTEAttr(ctx, treatment, pxl::attr::ColorTreatment);
  return WriteOperator(ctx, pxl::op::SetColorTreatment);
}

BOOL PCLSetHalftoneMethod(PXLWRITER* ctx, BYTE matrix) {
  PCLAddBYTEAttr(ctx, matrix, pxl::attr::DeviceMatrix);
  return WriteOperator(ctx, pxl::op::SetHalftoneMethod);
}

// ---- Pens ----

BOOL PCLSetNullPen(PXLWRITER* ctx) {
  // Null is the one pen whose repeat is held back, since bPenKind records a kind but no gray
  // level, colour or pattern.
  if (ctx->bPenKind == kPxlSourceNull) return TRUE;
  ctx->bPenKind = kPxlSourceNull;
  PCLAddBYTEAttr(ctx, 0, pxl::attr::NullPen);
  return WriteOperator(ctx, pxl::op::SetPenSource);
}

BOOL PCLSetGrayPen(PXLWRITER* ctx, BYTE level, BYTE kind) {
  // Recording the caller's kind matters even though this setter does not read it: if the field
  // still said null, the next PCLSetNullPen would be skipped.
  ctx->bPenKind = kind;
  PCLAddBYTEAttr(ctx, level, pxl::attr::GrayLevel);
  return WriteOperator(ctx, pxl::op::SetPenSource);
}

BOOL PCLSetColorPen(PXLWRITER* ctx, BYTE r, BYTE g, BYTE b) {
  ctx->bPenKind = kPxlSourceRGB;
  return RgbOperator(ctx, r, g, b, pxl::op::SetPenSource);
}

BOOL PCLSetPatternPen(PXLWRITER* ctx, BYTE kind) {
  ctx->bPenKind = kind;
  PCLAddINTAttr(ctx, kPenPattern, pxl::attr::PatternSelectID);
  return WriteOperator(ctx, pxl::op::SetPenSource);
}

// ---- Brushes ----

BOOL PCLSetNullBrush(PXLWRITER* ctx) {
  // The brush has its own field, so a null pen does not suppress a null brush.
  if (ctx->bBrushKind == kPxlSourceNull) return TRUE;
  ctx->bBrushKind = kPxlSourceNull;
  PCLAddBYTEAttr(ctx, 0, pxl::attr::NullBrush);
  return WriteOperator(ctx, pxl::op::SetBrushSource);
}

BOOL PCLSetGrayBrush(PXLWRITER* ctx, BYTE level, BYTE kind) {
  ctx->bBrushKind = kind;
  PCLAddBYTEAttr(ctx, level, pxl::attr::GrayLevel);
  return WriteOperator(ctx, pxl::op::SetBrushSource);
}

BOOL PCLSetColorBrush(PXLWRITER* ctx, BYTE r, BYTE g, BYTE b) {
  ctx->bBrushKind = kPxlSourceRGB;
  return RgbOperator(ctx, r, g, b, pxl::op::SetBrushSource);
}

BOOL PCLSetPatternBrush(PXLWRITER* ctx, BYTE kind) {
  ctx->bBrushKind = kind;
  PCLAddINTAttr(ctx, kBrushPattern, pxl::attr::PatternSelectID);
  return WriteOperator(ctx, pxl::op::SetBrushSource);
}

// ---- Painting modes, lines, clip and page transform ----

BOOL PCLSetROP(PXLWRITER* ctx, BYTE rop3) {
  PCLAddBYTEAttr(ctx, rop3, pxl::attr::ROP3);
  return WriteOperator(ctx, pxl::op::SetROP);
}

BOOL PCLSetPaintTxMode(PXLWRITER* ctx, BYTE mode) {
  PCLAddBYTEAttr(ctx, mode, pxl::attr::TxMode);
  return WriteOperator(ctx, pxl::op::SetPaintTxMode);
}

BOOL PCLSetSourceTxMode(PXLWRITER* ctx, BYTE mode) {
  PCLAddBYTEAttr(ctx, mode, pxl::attr::TxMode);
  return WriteOperator(ctx, pxl::op::SetSourceTxMode);
}

BOOL PCLSetPenWidth(PXLWRITER* ctx, DWORD width) {
  AddSmallCount(ctx, width, pxl::attr::PenWidth);
  return WriteOperator(ctx, pxl::op::SetPenWidth);
}

BOOL PCLSetLineDash(PXLWRITER* ctx, const DWORD* dashes, DWORD n, DWORD offset, BOOL solid) {
  // A solid line ignores dashes, n and offset, and sends SolidLine in place of the style.
  if (solid) {
    PCLAddBYTEAttr(ctx, 0, pxl::attr::SolidLine);
    return WriteOperator(ctx, pxl::op::SetLineDash);
  }
  // Lengths are cut to 16 bits before the element type is chosen: {4, 0x10002} becomes the bytes
  // {4, 2}, while {4, 300} needs a uint16 array.
  pxl_internal::AddWordArray(ctx, n, [dashes](DWORD i) { return static_cast<WORD>(dashes[i]); });
  WriteAttrID(ctx, pxl::attr::LineDashStyle);
  AddSmallCount(ctx, offset, pxl::attr::DashOffset);
  return WriteOperator(ctx, pxl::op::SetLineDash);
}

BOOL PCLSetFillMode(PXLWRITER* ctx, BYTE mode) {
  // After a page reset the field holds kPxlUnknownMode, so the next mode is written even if it is
  // the same as before.
  if (mode == ctx->bFillMode) return TRUE;
  ctx->bFillMode = mode;
  PCLAddBYTEAttr(ctx, mode, pxl::attr::FillMode);
  return WriteOperator(ctx, pxl::op::SetFillMode);
}

BOOL PCLSetClipMode(PXLWRITER* ctx, BYTE mode) {
  if (mode == ctx->bClipMode) return TRUE;
  ctx->bClipMode = mode;
  PCLAddBYTEAttr(ctx, mode, pxl::attr::ClipMode);
  return WriteOperator(ctx, pxl::op::SetClipMode);
}

BOOL PCLSetClipRectangle(PXLWRITER* ctx, LONG x1, LONG y1, LONG x2, LONG y2, BYTE region) {
  AddSmallBox(ctx, x1, y1, x2, y2, pxl::attr::BoundingBox);
  PCLAddBYTEAttr(ctx, region, pxl::attr::ClipRegion);
  return WriteOperator(ctx, pxl::op::SetClipRectangle);
}

BOOL PCLSetClipReplace(PXLWRITER* ctx, BYTE region) {
  PCLAddBYTEAttr(ctx, region, pxl::attr::ClipRegion);
  return WriteOperator(ctx, pxl::op::SetClipReplace);
}

BOOL PCLSetClipIntersect(PXLWRITER* ctx, BYTE region) {
  PCLAddBYTEAttr(ctx, region, pxl::attr::ClipRegion);
  return WriteOperator(ctx, pxl::op::SetClipIntersect);
}

BOOL PCL6_SetPageOrigin(PXLWRITER* ctx, LONG x, LONG y) {
  AddSmallXy(ctx, x, y, pxl::attr::PageOrigin);
  return WriteOperator(ctx, pxl::op::SetPageOrigin);
}

BOOL PCLSetPageScale(PXLWRITER* ctx, FLOAT x, FLOAT y) {
  PCLAddXyREALAttr(ctx, x, y, pxl::attr::PageScale);
  return WriteOperator(ctx, pxl::op::SetPageScale);
}

BOOL PCLSetPageRotation(PXLWRITER* ctx, LONG angle) {
  // Written as a sint16, which keeps a negative angle such as -90.
  PCLAddINTAttr(ctx, angle, pxl::attr::PageAngle);
  return WriteOperator(ctx, pxl::op::SetPageRotation);
}

BOOL PCLSetCursor(PXLWRITER* ctx, LONG x, LONG y) {
  AddSmallXy(ctx, x, y, pxl::attr::Point);
  return WriteOperator(ctx, pxl::op::SetCursor);
}

// ---- Paths ----

BOOL PCLRectangle(PXLWRITER* ctx, LONG x1, LONG y1, LONG x2, LONG y2) {
  AddSmallBox(ctx, x1, y1, x2, y2, pxl::attr::BoundingBox);
  return WriteOperator(ctx, pxl::op::Rectangle);
}

// Sends the count and type of the points but no points; these are left to the caller.
BOOL PCLLineRelPathEmbed(PXLWRITER* ctx, DWORD n, BYTE pointType) {
  AddSmallCount(ctx, n, pxl::attr::NumberOfPoints);
  PCLAddBYTEAttr(ctx, pointType, pxl::attr::PointType);
  return WriteOperator(ctx, pxl::op::LineRelPath);
}

BOOL PCLBezierRelPath(PXLWRITER* ctx, DWORD n, BYTE pointType) {
  AddSmallCount(ctx, n, pxl::attr::NumberOfPoints);
  PCLAddBYTEAttr(ctx, pointType, pxl::attr::PointType);
  return WriteOperator(ctx, pxl::op::BezierRelPath);
}

// ---- Images and raster patterns ----

BOOL PCLBeginImage(PXLWRITER* ctx, DWORD srcWidth, DWORD srcHeight, DWORD destWidth, DWORD destHeight) {
  ImageHeader(ctx, srcWidth, srcHeight, destWidth, destHeight);
  return WriteOperator(ctx, pxl::op::BeginImage);
}

BOOL PCLReadImage(PXLWRITER* ctx, DWORD startLine, DWORD blockHeight, BYTE compressMode, BYTE padBytes) {
  BlockHeader(ctx, startLine, blockHeight, compressMode);
  PadBytes(ctx, padBytes);
  return WriteOperator(ctx, pxl::op::ReadImage);
}

BOOL PCLBeginRastPattern(PXLWRITER* ctx, DWORD srcWidth, DWORD srcHeight, DWORD destWidth, DWORD destHeight,
                         LONG patternId, BYTE persistence) {
  ImageHeader(ctx, srcWidth, srcHeight, destWidth, destHeight);
  PCLAddINTAttr(ctx, patternId, pxl::attr::PatternDefineID);
  PCLAddBYTEAttr(ctx, persistence, pxl::attr::PatternPersistence);
  return WriteOperator(ctx, pxl::op::BeginRastPattern);
}

// Adds no pad attribute, which gives the same bytes as PCLReadRastPatternPad with a pad of 4.
BOOL PCLReadRastPattern(PXLWRITER* ctx, DWORD startLine, DWORD blockHeight, BYTE compressMode) {
  BlockHeader(ctx, startLine, blockHeight, compressMode);
  return WriteOperator(ctx, pxl::op::ReadRastPattern);
}

BOOL PCLReadRastPatternPad(PXLWRITER* ctx, DWORD startLine, DWORD blockHeight, BYTE compressMode, BYTE padBytes) {
  BlockHeader(ctx, startLine, blockHeight, compressMode);
  PadBytes(ctx, padBytes);
  return WriteOperator(ctx, pxl::op::ReadRastPattern);
}

// ---- Page reset ----

void PCL6InitializePageGS(PXLWRITER* ctx) {
  // These markers have to differ from real settings, so that the next setter after a reset writes.
  // The character fields and dwPageFlags are not touched here.
  ctx->bColorSpace = kPxlUnknownColor;
  ctx->bColorMapping = kPxlUnknownColor;
  ctx->bPaletteDepth = kPxlUnknownColor;
  ctx->bSourceDepth = kPxlUnknownColor;
  ctx->bPaletteKind = kPxlNoPalette;
  // The kind above is enough to make SetOneBitPalette miss, so these values need not be impossible
  // colours.
  ctx->dwPaletteColor[0] = 0xFFFFFFFFu;
  ctx->dwPaletteColor[1] = 0xFFFFFFFFu;
  ctx->dwForeColor = 0;
  ctx->dwPenColor = 0;
  ctx->bBrushKind = kPxlUnknownSource;
  ctx->bPenKind = kPxlUnknownSource;
  ctx->bClipMode = kPxlUnknownMode;
  ctx->bFillMode = kPxlUnknownMode;
}
