// The PCL XL stream encoder: the writer context that both the graphics
// library's device record and the job library's per-job record embed, the
// command-buffer discipline, and the primitive, attribute and array writers.
//
// Everything is written in the little-endian binding: multi-byte values low
// byte first, reals as IEEE single precision.  Small items gather in the
// context's command buffer and leave in one call of the owner's sink per
// operator (or per 255 bytes); bulk data goes to the sink directly after an
// embedded-data header.
#pragma once

#include "platform/win_types.h"

// The owner's byte sink (`DevWrite` of the library that owns the context):
// hands `length` bytes on; nonzero when they were taken.  A length of 0 is
// answered with success.
using PXLDEVWRITE = BOOL (*)(void* owner, const BYTE* data, LONG length);

// Size of the command buffer block that the owner allocates, and the part
// of it that the writer fills before it flushes.
inline constexpr DWORD kPxlCmdBufSize = 1024;
inline constexpr BYTE kPxlCmdBufUsed = 255;
// A PCL XL font name is 16 bytes; the field keeps a terminator after it.
inline constexpr DWORD kPxlFontNameLength = 16;

// Cache values that mean "not known to be in the printer".
inline constexpr BYTE kPxlUnknownColor = 100;  // colour space, mapping, depths
inline constexpr BYTE kPxlUnknownSource = 6;   // brush and pen source kinds
inline constexpr BYTE kPxlUnknownMode = 255;   // fill and clip modes
// Brush and pen source kinds this writer sets itself (other kinds are the
// callers' codes).
inline constexpr BYTE kPxlSourceRGB = 0;
inline constexpr BYTE kPxlSourceNull = 5;
// Palette kinds: what the last SetColorSpace carried.
inline constexpr BYTE kPxlNoPalette = 0;
inline constexpr BYTE kPxlFullPalette = 2;
inline constexpr BYTE kPxlTwoEntryPalette = 3;
// Bit of `dwPageFlags` that says `lCharAngle` is what the printer has.
inline constexpr DWORD kPxlCharAngleValid = 0x10000;

// The writer context.  The device record (OrqGfx) and the per-job record
// (OrqSpool) each embed one; its fields run in the order of the per-job
// record: command buffer and sink, class level, the valid bits, the fill
// count, the character angle, the graphics-state caches, then what only the
// graphics library's device record held beside them (fill and clip modes,
// character attributes) and the font-name field.  A process-local record:
// the two libraries share it through this definition, never by byte offset.
struct tagPXLWRITER {
  BYTE* pCmdBuf;            // kPxlCmdBufSize bytes, allocated and freed by the owner
  PXLDEVWRITE pfnDevWrite;  // the owner's DevWrite
  void* pDevWriteOwner;     // first argument of pfnDevWrite
  LONG dwClassLevel;        // 20, 21 or 30; anything else is taken as class 2.0
  DWORD dwPageFlags;        // writer state bits; kPxlCharAngleValid among them
  BYTE bCmdFill;            // bytes waiting in pCmdBuf, 0..255
  LONG lCharAngle;          // last CharAngle sent, valid under kPxlCharAngleValid

  // Graphics-state caches: what the printer was last told.
  DWORD dwPaletteColor[2];  // colours of the last two-entry palette
  BYTE bColorSpace;         // 1 gray, 2 RGB; kPxlUnknownColor
  BYTE bColorMapping;       // sent by BeginImage and BeginRastPattern
  BYTE bPaletteDepth;       // depth the current palette was set up for
  BYTE bSourceDepth;        // ColorDepth sent by BeginImage and BeginRastPattern
  BYTE bPaletteKind;        // kPxlNoPalette, kPxlFullPalette, kPxlTwoEntryPalette
  BYTE bBrushKind;          // brush source kind; kPxlUnknownSource
  BYTE bPenKind;            // pen source kind; kPxlUnknownSource
  DWORD dwForeColor;        // last foreground colour sent (drawing code's cache)
  DWORD dwPenColor;         // last pen colour sent (drawing code's cache)
  BYTE bFillMode;           // kPxlUnknownMode
  BYTE bClipMode;           // kPxlUnknownMode
  FLOAT fCharBold;          // last CharBoldValue
  FLOAT fCharShearX, fCharShearY;
  FLOAT fCharScaleX, fCharScaleY;

  char szFontName[kPxlFontNameLength + 1];  // last name built by GetValidFontName
};
using PXLWRITER = tagPXLWRITER;

// Prepares a context as its owner creates it: zero-filled, attached to the
// owner's command buffer and sink, character scale 1.0 (the value after a
// device-state reset).  The graphics-state caches become known-unknown at
// the first page start (PCL6InitializePageGS).
void PCL6_InitWriter(PXLWRITER* ctx, BYTE* cmdBuf, PXLDEVWRITE devWrite, void* owner);

// ---- Primitive writers ----

void WriteBYTE(PXLWRITER* ctx, BYTE b);
void WriteWORD(PXLWRITER* ctx, WORD w);
void WriteDWORD(PXLWRITER* ctx, DWORD d);
void WriteReal(PXLWRITER* ctx, FLOAT r);
// Hands the pending bytes (possibly none) to the sink and empties the
// buffer; answers the sink's result.
BOOL FlushCmdBuf(PXLWRITER* ctx);
// The operator byte, then a flush: no operator's bytes stay behind.
BOOL WriteOperator(PXLWRITER* ctx, BYTE op);
// attr_ubyte and the identifier (after an array value).
void WriteAttrID(PXLWRITER* ctx, BYTE id);
// dataLengthByte n below 256, else dataLength n; then a flush, so that the
// caller may send the n payload bytes straight to the sink.
BOOL WriteEmbedHeader(PXLWRITER* ctx, DWORD n);
// An embedded-data header, then the n bytes through the command buffer.
// The tail stays in the buffer until the next flush.
void WriteBYTEArray(PXLWRITER* ctx, const BYTE* data, DWORD n);

// ---- Attribute writers: value, attr_ubyte, identifier ----
// No range checks: a value wider than its tag is cut to the tag's width.

void PCLAddBYTEAttr(PXLWRITER* ctx, DWORD v, BYTE id);
void PCLAddWORDAttr(PXLWRITER* ctx, DWORD v, BYTE id);
void PCLAddINTAttr(PXLWRITER* ctx, LONG v, BYTE id);
void PCLAddDWORDAttr(PXLWRITER* ctx, DWORD v, BYTE id);
void PCLAddREALAttr(PXLWRITER* ctx, FLOAT r, BYTE id);
void PCLAddXyBYTEAttr(PXLWRITER* ctx, LONG x, LONG y, BYTE id);
void PCLAddXyWORDAttr(PXLWRITER* ctx, LONG x, LONG y, BYTE id);
void PCLAddXyINTAttr(PXLWRITER* ctx, LONG x, LONG y, BYTE id);
void PCLAddXyREALAttr(PXLWRITER* ctx, FLOAT x, FLOAT y, BYTE id);
void PCLAddBoxBYTEAttr(PXLWRITER* ctx, LONG x1, LONG y1, LONG x2, LONG y2, BYTE id);
void PCLAddBoxINTAttr(PXLWRITER* ctx, LONG x1, LONG y1, LONG x2, LONG y2, BYTE id);

// ---- Array values: tag, length, elements; the caller adds WriteAttrID ----

// The length of an array: ubyte up to 255, uint16 up to 65535, else uint32.
void PCL6_WriteArrayLength(PXLWRITER* ctx, DWORD n);
void PCLAddBYTEArrayAttr(PXLWRITER* ctx, const BYTE* data, DWORD n);
// ubyte_array when every element is below 256, else uint16_array.
void PCLAddWORDArrayAttr(PXLWRITER* ctx, const WORD* values, DWORD n);
// ubyte_array when every element lies in 0..255, else sint16_array of the
// low 16 bits of each element.
void PCLAddINTArrayAttr(PXLWRITER* ctx, const LONG* values, DWORD n);

// ---- Font names ----

// "%s%d" of base and n into the context's font-name field, padded with '0'
// to 16 characters.  When base and number together exceed 16 characters the
// base is cut so that the number still ends the name; the field never holds
// more than 16 characters and its terminator.  Answers the field.
const char* GetValidFontName(PXLWRITER* ctx, const char* base, LONG n);
