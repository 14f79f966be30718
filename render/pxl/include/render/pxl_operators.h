// PCL XL operators: one function per operator the driver emits, each writing
// its attributes in a fixed order with fixed type rules and ending with the
// operator byte (which flushes the command buffer).  A few keep the printer's
// graphics state cached in the writer context and write nothing when the
// printer already has the wanted value; PCL6InitializePageGS forgets those
// caches at every page and poster-tile start.
//
// Type rules used below:
//  - smallest xy / box: ubyte_xy / ubyte_box when every coordinate lies in
//    0..255, else sint16_xy / sint16_box;
//  - small count: ubyte when the low 16 bits are below 256, else uint16.
// Values that do not fit their type are cut to its width.
//
// Results are WriteOperator's (nonzero when the output channel took the
// bytes); an operator skipped because the cache already holds the value
// answers TRUE.
#pragma once

#include "platform/win_types.h"
#include "render/pxl_writer.h"

// The page layout's paper selection (defined with the page layout).
struct tagPAPERSELINFO;

// ---- Variants that each deliverable supplies in its own sources ----

// The media attributes inside BeginPage.  The job library writes the paper,
// tray and bin of the selection; the graphics library writes nothing.
void PCLSelectMedia(PXLWRITER* ctx, tagPAPERSELINFO* media);
// ColorSpace and SetColorSpace, skipped when the colour-space cache already
// holds `space`.  The graphics library's copy then marks the colour mapping
// and both colour depths unknown; the job library's leaves them as they are.
// Both are built on PCL6_WriteColorSpace.
BOOL PCLSetColorSpace(PXLWRITER* ctx, BYTE space);

// ColorSpace and SetColorSpace unconditionally; the colour-space cache
// takes `space`.
BOOL PCL6_WriteColorSpace(PXLWRITER* ctx, BYTE space);

// ---- Session, page and comment ----

BOOL PCLBeginSession(PXLWRITER* ctx, LONG xUnits, LONG yUnits, BYTE measure, BYTE errorReport);
BOOL PCLOpenDataSource(PXLWRITER* ctx, BYTE sourceType, BYTE dataOrg);
BOOL PCLBeginPage(PXLWRITER* ctx, tagPAPERSELINFO* media, BYTE orientation, BYTE duplexMode);
BOOL PCLBeginPage_SIMPLEX(PXLWRITER* ctx, tagPAPERSELINFO* media, BYTE orientation);
BOOL PCLEndPage(PXLWRITER* ctx, DWORD copies);
// CommentData of the low 16 bits of `length` bytes.
BOOL PCLComment(PXLWRITER* ctx, const BYTE* text, DWORD length);

// ---- Fonts and characters (font and glyph data follow from the caller) ----

BOOL PCLBeginFontHeader(PXLWRITER* ctx, const BYTE* name, DWORD nameLength, BYTE format);
BOOL PCLReadFontHeader(PXLWRITER* ctx, DWORD length);
BOOL PCLBeginChar(PXLWRITER* ctx, const BYTE* name, DWORD nameLength);
// CharCode ubyte or uint16 by the code's low 16 bits; CharDataSize uint16
// up to 65535, else uint32.
BOOL PCLReadChar(PXLWRITER* ctx, DWORD code, DWORD dataSize);
BOOL PCLRemoveFont(PXLWRITER* ctx, const BYTE* name, DWORD nameLength);
BOOL PCLSetFont(PXLWRITER* ctx, const BYTE* name, DWORD nameLength, FLOAT size, DWORD symbolSet);
// Cached: written only when the value differs from what was last sent.
BOOL PCLSetCharBoldValue(PXLWRITER* ctx, FLOAT value);
BOOL PCLSetCharShear(PXLWRITER* ctx, FLOAT x, FLOAT y);
BOOL PCLSetCharScale(PXLWRITER* ctx, FLOAT x, FLOAT y);
// Skipped when the cached angle is valid (kPxlCharAngleValid) and equal;
// afterwards the cache is valid.
BOOL PCLSetCharAngle(PXLWRITER* ctx, LONG angle);

// ---- Text (printer codes, 16 bits each) ----

// The TextData value: uint16_array of n codes, the length as a small count.
// The caller writes the identifier.
void PCLOutputCharCode(PXLWRITER* ctx, const WORD* codes, DWORD n);
BOOL PCLText(PXLWRITER* ctx, WORD code);
BOOL PCLText_X(PXLWRITER* ctx, const WORD* codes, DWORD n, const LONG* dx);
BOOL PCLText_Y(PXLWRITER* ctx, const WORD* codes, DWORD n, const LONG* dy);
BOOL PCLText_XY(PXLWRITER* ctx, const WORD* codes, DWORD n, const LONG* dx, const LONG* dy);

// ---- Colour, palette, pen and brush ----

// A full palette of `length` bytes at eight bits per entry.
BOOL PCLSetPalette(PXLWRITER* ctx, BYTE space, BYTE depth, const BYTE* data, DWORD length);
// A two-entry palette for one-bit images and patterns: the RGB bytes of
// each colour in the RGB space, else the low byte of each.  Skipped when the
// printer already has this palette in this space.
BOOL SetOneBitPalette(PXLWRITER* ctx, DWORD colour0, DWORD colour1, BYTE space);
BOOL PCLSetColorTreatment(PXLWRITER* ctx, BYTE treatment);
BOOL PCLSetHalftoneMethod(PXLWRITER* ctx, BYTE matrix);

// Pens select pattern 1 and brushes pattern 2; `kind` is the caller's
// source code that the pen or brush cache takes.
BOOL PCLSetNullPen(PXLWRITER* ctx);
BOOL PCLSetGrayPen(PXLWRITER* ctx, BYTE level, BYTE kind);
BOOL PCLSetColorPen(PXLWRITER* ctx, BYTE r, BYTE g, BYTE b);
BOOL PCLSetPatternPen(PXLWRITER* ctx, BYTE kind);
BOOL PCLSetNullBrush(PXLWRITER* ctx);
BOOL PCLSetGrayBrush(PXLWRITER* ctx, BYTE level, BYTE kind);
BOOL PCLSetColorBrush(PXLWRITER* ctx, BYTE r, BYTE g, BYTE b);
BOOL PCLSetPatternBrush(PXLWRITER* ctx, BYTE kind);

// ---- Painting modes, lines, clip and page transform ----

BOOL PCLSetROP(PXLWRITER* ctx, BYTE rop3);
BOOL PCLSetPaintTxMode(PXLWRITER* ctx, BYTE mode);
BOOL PCLSetSourceTxMode(PXLWRITER* ctx, BYTE mode);
BOOL PCLSetPenWidth(PXLWRITER* ctx, DWORD width);
// With `solid` only SolidLine 0; else LineDashStyle of the low 16 bits of
// the n dash lengths, then DashOffset.
BOOL PCLSetLineDash(PXLWRITER* ctx, const DWORD* dashes, DWORD n, DWORD offset, BOOL solid);
BOOL PCLSetFillMode(PXLWRITER* ctx, BYTE mode);
BOOL PCLSetClipMode(PXLWRITER* ctx, BYTE mode);
BOOL PCLSetClipRectangle(PXLWRITER* ctx, LONG x1, LONG y1, LONG x2, LONG y2, BYTE region);
BOOL PCLSetClipReplace(PXLWRITER* ctx, BYTE region);
BOOL PCLSetClipIntersect(PXLWRITER* ctx, BYTE region);
BOOL PCL6_SetPageOrigin(PXLWRITER* ctx, LONG x, LONG y);
BOOL PCLSetPageScale(PXLWRITER* ctx, FLOAT x, FLOAT y);
BOOL PCLSetPageRotation(PXLWRITER* ctx, LONG angle);
BOOL PCLSetCursor(PXLWRITER* ctx, LONG x, LONG y);

// ---- Paths (point lists follow as embedded data from the caller) ----

BOOL PCLRectangle(PXLWRITER* ctx, LONG x1, LONG y1, LONG x2, LONG y2);
BOOL PCLLineRelPathEmbed(PXLWRITER* ctx, DWORD n, BYTE pointType);
BOOL PCLBezierRelPath(PXLWRITER* ctx, DWORD n, BYTE pointType);

// ---- Images and raster patterns (data blocks follow from the caller) ----

// ColorMapping and ColorDepth come from the colour-mapping and source-depth
// caches, so the palette must be set up first.
BOOL PCLBeginImage(PXLWRITER* ctx, DWORD srcWidth, DWORD srcHeight, DWORD destWidth, DWORD destHeight);
// PadBytesMultiple only when padBytes is not 4 (the printer's default).
BOOL PCLReadImage(PXLWRITER* ctx, DWORD startLine, DWORD blockHeight, BYTE compressMode, BYTE padBytes);
BOOL PCLBeginRastPattern(PXLWRITER* ctx, DWORD srcWidth, DWORD srcHeight, DWORD destWidth, DWORD destHeight,
                         LONG patternId, BYTE persistence);
BOOL PCLReadRastPattern(PXLWRITER* ctx, DWORD startLine, DWORD blockHeight, BYTE compressMode);
BOOL PCLReadRastPatternPad(PXLWRITER* ctx, DWORD startLine, DWORD blockHeight, BYTE compressMode, BYTE padBytes);

// ---- Page reset of the cached state ----

// Marks the writer's graphics-state caches unknown: colour space, mapping
// and both depths, no palette, two-entry colours -1, foreground and pen
// colours 0, brush and pen kinds unknown, fill and clip modes unknown.  The
// character caches are kept.  The device record's own page reset calls this
// and then resets the drawing code's caches that live beside the writer.
void PCL6InitializePageGS(PXLWRITER* ctx);
