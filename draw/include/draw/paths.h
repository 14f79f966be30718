// Paths, the graphics-state setters and clipping: what the path slots use
// and what the other drawing code (blits, images, text, sub-page frames)
// calls to bring the printer's graphics state in step with a drawing call.
//
// Every setter writes an operator only when the printer does not already
// have the value; the caches sit in the device record (the writer context's
// and the drawing code's own) and become unknown at every page and poster
// tile start (PCL6InitializePageGS on the device record).
#pragma once

#include "platform/engine.h"
#include "render/pdev.h"

// Bits of the graphics-state valid-bits word (pdev->xl.dwPageFlags) that
// this code owns.  A page start clears the word and sets kGsClipActive, so
// that the page's first unclipped call sends SetClipToPage.
inline constexpr DWORD kGsPenWidthSent = 0x1;
inline constexpr DWORD kGsDashSent = 0x4;
inline constexpr DWORD kGsClipActive = 0x10;
inline constexpr DWORD kGsLineCapSent = 0x80;
inline constexpr DWORD kGsLineJoinSent = 0x100;
inline constexpr DWORD kGsMiterSent = 0x400;
inline constexpr DWORD kGsRopSent = 0x800;
inline constexpr DWORD kGsTextColorSet = 0x8000;  // cleared when a pattern pen or brush is selected

// Pen styles of the cache.
inline constexpr DWORD kPenStyleSolid = 0;
inline constexpr DWORD kPenStyleUser = 7;

// Brush and pen source kinds of the writer's caches that this code sets
// (the writer's own are RGB 0 and null 5).
inline constexpr BYTE kSourceGray = 1;
inline constexpr BYTE kSourcePattern = 2;
inline constexpr BYTE kSourceBlackWhite = 3;
inline constexpr BYTE kSourceHatch = 4;

// Colour-correction object type of vector graphics.
inline constexpr BYTE kObjectTypeVector = 9;

// ---- Page reset ----

// Every cache of the device record unknown: the writer context's
// (PCL6InitializePageGS on the writer), then the drawing code's that live
// beside it (DrawPageReset: the pattern in the printer, colour set-ups,
// transparency modes; and the raster operation, the styled line, the last
// region clip, the hatch pattern and the valid bits of the path code).  The
// printer starts each page, and each poster tile, with its default state.
void PCL6InitializePageGS(PDEV* pdev);

// ---- Comments ----

// A PCL XL Comment with the text when the device record's WritePDLComment
// byte is set; else nothing.
void WriteComment(PDEV* pdev, const char* text);
// WriteComment with a drawing call's name ("PDLStrokePath", "PDLBitBlt", ...).
void WriteGDIFuncName(PDEV* pdev, const char* name);

// ---- Raster operation, transparency, colours ----

// With `rop2`, a ROP2 (1..16) mapped to its ternary operation (a value
// above 16 is ignored); else a ternary operation as it is.  SetROP only on
// change.
void SetLogicalOperator(PDEV* pdev, ULONG value, BOOL rop2);
// Source and paint transparency (0 opaque, 1 transparent), each on change.
void SetPDLTransparency(PDEV* pdev, BYTE source, BYTE paint);
// A solid pen (brush FALSE) or brush (TRUE) of `colour` (0x00BBGGRR):
// RGB on colour devices; on monochrome ones black and white as such, other
// colours as transfer-table grays (hint below 10) or the pattern (hint 10
// and up).  Nothing when the printer has it.
void SetHPGLPenColor(PDEV* pdev, ULONG hint, ULONG colour, BOOL brush);
// The text colour as the brush; sets kGsTextColorSet.
void SetPDLForeColor(PDEV* pdev, ULONG colour);
// The brush of a fill: solid colour, hatch or pattern.  0 when nothing was
// set (no brush, or a brush the printer cannot be given).
BOOL PCLSetPatternAndColor(PDEV* pdev, BRUSHOBJ* pbo);
BOOL MonoPCLSetPatternAndColor(PDEV* pdev, BRUSHOBJ* pbo);
BOOL ColorPCLSetPatternAndColor(PDEV* pdev, BRUSHOBJ* pbo);
// One of the six standard hatch patterns as brush pattern 2: `width` ×
// `height` pixels at 300 dpi, the first `bytes` bytes of its rows, its
// lines in `line` over `back` (0x00BBGGRR; gray jobs through the transfer
// tables).  The pattern is indexed through a two-entry palette of the
// job's colour space, since a direct one-bit pattern is not one bit a
// pixel under RGB.
void PCLHatchPattern(PDEV* pdev, ULONG style, ULONG width, ULONG height, ULONG bytes, ULONG line = 0x000000,
                     ULONG back = 0xFFFFFF);

// Opaque modes, the raster operation of the mix (bits 8..15; with `rop2` a
// ROP2, whose no-operation background falls back to the foreground in the
// low byte) and the brush.  0 when the mix is refused (a ROP2 above 16):
// the previous operation and brush stay.
BOOL PrepHPGLFill(PDEV* pdev, ULONG mix, BRUSHOBJ* pbo, BOOL rop2);
// Opaque modes, the raster operation of the mix and the pen colour of the
// brush's solid colour (a pattern brush strokes in 50 % gray).
void PrepHPGLStroke(PDEV* pdev, ULONG mix, BRUSHOBJ* pbo, BOOL rop2);

// ---- Line attributes ----

// Cap, join, miter limit, pen width and dash pattern of the line.
void PCLSetLineAttrs(PDEV* pdev, LINEATTRS* pla, XFORMOBJ* pxo);
// A world width in device pixels through the transform.
LONG PCLWorldToDevice(XFORMOBJ* pxo, FLOATL width);
void PCLSetUserDefLineType(PDEV* pdev, LINEATTRS* pla, XFORMOBJ* pxo);
void SetHPGLPenStyle(PDEV* pdev, DWORD style);
void SetHPGLLineCap(PDEV* pdev, BYTE cap);
void SetHPGLLineJoin(PDEV* pdev, BYTE join);
void SetHPGLMiterLimit(PDEV* pdev, LONG limit);
void SetHPGLPenWidth(PDEV* pdev, DWORD width);

// ---- Clipping ----

// The clip of a drawing call into the printer: none (SetClipToPage when a
// clip is active), a rectangle, or a region path (sent once per region id),
// limited to the N-up cell when one applies.  `bounds` (device pixels, may
// be null) lets a rectangle clip that holds the whole object be dropped.
// `pathClipSent` (may be null) says whether a region path was sent.
// `setClipMode` sends ClipMode even-odd first.  1 when a clip is in force,
// 0 when none.
BOOL bDoHPGLClipObj(PDEV* pdev, CLIPOBJ* pco, const RECTL* bounds, BOOL* pathClipSent, BOOL setClipMode);
// SetClipToPage when a clip is active.
void ClearHPGLClipping(PDEV* pdev);

// ---- Paths ----

// NewPath and the path's figures (not painted); `stroke` FALSE treats the
// path as a fill (see the path encoder).  Marks the page drawn.  TRUE.
BOOL DrvCommonPath(PDEV* pdev, PATHOBJ* ppo, BOOL stroke);
