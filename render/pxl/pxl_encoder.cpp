// PCL XL stream encoder: command buffer, primitives, attribute and array
// writers, font names.

#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "pxl_encoder_internal.h"
#include "render/pxl_wire.h"
#include "render/pxl_writer.h"

namespace {

// Makes room for `n` more bytes in the used part of the command buffer.
void Reserve(PXLWRITER* ctx, unsigned n) {
  // Flushing before the bytes are stored keeps a value that was reserved in one call within one
  // device write. With 255 usable bytes, fill 253 plus 2 just fits, while fill 254 plus 2 sends
  // the 254 bytes first.
  if (unsigned{ctx->bCmdFill} + n > kPxlCmdBufUsed) FlushCmdBuf(ctx);
}

// There is no bounds check here: the caller must have reserved the room.
void Put(PXLWRITER* ctx, BYTE b) {
  ctx->pCmdBuf[ctx->bCmdFill++] = b;
}

}  // namespace

// The reset wipes the whole context, so every field is set after it. Only the pointer to cmdBuf is
// kept, so the buffer must outlive the writer.
void PCL6_InitWriter(PXLWRITER* ctx, BYTE* cmdBuf, PXLDEVWRITE devWrite, void* owner) {
  *ctx = PXLWRITER{};
  ctx->pCmdBuf = cmdBuf;
  ctx->pfnDevWrite = devWrite;
  ctx->pDevWriteOwner = owner;
  ctx->fCharScaleX = 1.0f;
  ctx->fCharScaleY = 1.0f;
}

void WriteBYTE(PXLWRITER* ctx, BYTE b) {
  Reserve(ctx, 1);
  Put(ctx, b);
}

void WriteWORD(PXLWRITER* ctx, WORD w) {
  // One reservation for both bytes keeps a word whole; 0x0102 goes out as 02 01.
  Reserve(ctx, 2);
  Put(ctx, static_cast<BYTE>(w));
  Put(ctx, static_cast<BYTE>(w >> 8));
}

void WriteDWORD(PXLWRITER* ctx, DWORD d) {
  // Two halves: a flush may fall between them, which a byte stream allows.
  WriteWORD(ctx, static_cast<WORD>(d));
  WriteWORD(ctx, static_cast<WORD>(d >> 16));
}

void WriteReal(PXLWRITER* ctx, FLOAT r) {
  // The bit pattern is sent, not a converted number: 1.0f is 0x3F800000 and leaves as 00 00 80 3F.
  const DWORD bits = std::bit_cast<DWORD>(r);
  Reserve(ctx, 4);
  for (int shift = 0; shift < 32; shift += 8) Put(ctx, static_cast<BYTE>(bits >> shift));
}

BOOL FlushCmdBuf(PXLWRITER* ctx) {
  const LONG n = ctx->bCmdFill;
  // The fill is cleared before the device call, so the buffer counts as empty even when the write
  // fails, and the same bytes are not sent again. A flush at fill 0 still calls the device, with
  // length 0.
  ctx->bCmdFill = 0;
  return ctx->pfnDevWrite(ctx->pDevWriteOwner, ctx->pCmdBuf, n);
}

// The operator closes the attributes buffered before it, and the result is that of this last
// flush.
BOOL WriteOperator(PXLWRITER* ctx, BYTE op) {
  WriteBYTE(ctx, op);
  return FlushCmdBuf(ctx);
}

void WriteAttrID(PXLWRITER* ctx, BYTE id) {
  WriteBYTE(ctx, pxl::tag::attr_ubyte);
  WriteBYTE(ctx, id);
}

// 255 takes the two-byte form and 256 the five-byte one. The flush at the end lets a caller send
// the data straight to the device without it overtaking the header.
BOOL WriteEmbedHeader(PXLWRITER* ctx, DWORD n) {
  if (n < 256) {
    WriteBYTE(ctx, pxl::tag::dataLengthByte);
    WriteBYTE(ctx, static_cast<BYTE>(n));
  } else {
    WriteBYTE(ctx, pxl::tag::dataLength);
    WriteDWORD(ctx, n);
  }
  return FlushCmdBuf(ctx);
}

// The tail stays buffered: of 300 bytes, 255 leave when the buffer is full and 45 wait for the
// next flush.
void WriteBYTEArray(PXLWRITER* ctx, const BYTE* data, DWORD n) {
  WriteEmbedHeader(ctx, n);
  for (DWORD i = 0; i < n; ++i) WriteBYTE(ctx, data[i]);
}

// ---- Scalar, xy and box attributes ----

void PCLAddBYTEAttr(PXLWRITER* ctx, DWORD v, BYTE id) {
  WriteBYTE(ctx, pxl::tag::ubyte);
  WriteBYTE(ctx, static_cast<BYTE>(v));
  WriteAttrID(ctx, id);
}

void PCLAddWORDAttr(PXLWRITER* ctx, DWORD v, BYTE id) {
  WriteBYTE(ctx, pxl::tag::uint16);
  WriteWORD(ctx, static_cast<WORD>(v));
  WriteAttrID(ctx, id);
}

void PCLAddINTAttr(PXLWRITER* ctx, LONG v, BYTE id) {
  WriteBYTE(ctx, pxl::tag::sint16);
  // The cast keeps the low 16 bits, so -2 becomes FE FF and the sint16 tag restores the sign.
  // Values outside -32768..32767 are cut.
  WriteWORD(ctx, static_cast<WORD>(v));
  WriteAttrID(ctx, id);
}

void PCLAddDWORDAttr(PXLWRITER* ctx, DWORD v, BYTE id) {
  WriteBYTE(ctx, pxl::tag::uint32);
  WriteDWORD(ctx, v);
  WriteAttrID(ctx, id);
}

void PCLAddREALAttr(PXLWRITER* ctx, FLOAT r, BYTE id) {
  WriteBYTE(ctx, pxl::tag::real32);
  WriteReal(ctx, r);
  WriteAttrID(ctx, id);
}

void PCLAddXyBYTEAttr(PXLWRITER* ctx, LONG x, LONG y, BYTE id) {
  WriteBYTE(ctx, pxl::tag::ubyte_xy);
  WriteBYTE(ctx, static_cast<BYTE>(x));
  WriteBYTE(ctx, static_cast<BYTE>(y));
  WriteAttrID(ctx, id);
}

void PCLAddXyWORDAttr(PXLWRITER* ctx, LONG x, LONG y, BYTE id) {
  WriteBYTE(ctx, pxl::tag::uint16_xy);
  WriteWORD(ctx, static_cast<WORD>(x));
  WriteWORD(ctx, static_cast<WORD>(y));
  WriteAttrID(ctx, id);
}

void PCLAddXyINTAttr(PXLWRITER* ctx, LONG x, LONG y, BYTE id) {
  WriteBYTE(ctx, pxl::tag::sint16_xy);
  WriteWORD(ctx, static_cast<WORD>(x));
  WriteWORD(ctx, static_cast<WORD>(y));
  WriteAttrID(ctx, id);
}

void PCLAddXyREALAttr(PXLWRITER* ctx, FLOAT x, FLOAT y, BYTE id) {
  WriteBYTE(ctx, pxl::tag::real32_xy);
  WriteReal(ctx, x);
  WriteReal(ctx, y);
  WriteAttrID(ctx, id);
}

void PCLAddBoxBYTEAttr(PXLWRITER* ctx, LONG x1, LONG y1, LONG x2, LONG y2, BYTE id) {
  WriteBYTE(ctx, pxl::tag::ubyte_box);
  for (LONG v : {x1, y1, x2, y2}) WriteBYTE(ctx, static_cast<BYTE>(v));
  WriteAttrID(ctx, id);
}

void PCLAddBoxINTAttr(PXLWRITER* ctx, LONG x1, LONG y1, LONG x2, LONG y2, BYTE id) {
  WriteBYTE(ctx, pxl::tag::sint16_box);
  for (LONG v : {x1, y1, x2, y2}) WriteWORD(ctx, static_cast<WORD>(v));
  WriteAttrID(ctx, id);
}

// ---- Arrays ----

void PCL6_WriteArrayLength(PXLWRITER* ctx, DWORD n) {
  // The length is itself a tagged value in the narrowest type that holds it: 255 gives a ubyte,
  // 256 a uint16, 65536 a uint32.
  if (n < 256) {
    WriteBYTE(ctx, pxl::tag::ubyte);
    WriteBYTE(ctx, static_cast<BYTE>(n));
  } else if (n < 65536) {
    WriteBYTE(ctx, pxl::tag::uint16);
    WriteWORD(ctx, static_cast<WORD>(n));
  } else {
    WriteBYTE(ctx, pxl::tag::uint32);
    WriteDWORD(ctx, n);
  }
}

// No identifier is written, so the caller must follow with WriteAttrID. With n of 0, data is not
// read and may be null.
void PCLAddBYTEArrayAttr(PXLWRITER* ctx, const BYTE* data, DWORD n) {
  WriteBYTE(ctx, pxl::tag::ubyte_array);
  PCL6_WriteArrayLength(ctx, n);
  for (DWORD i = 0; i < n; ++i) WriteBYTE(ctx, data[i]);
}

void PCLAddWORDArrayAttr(PXLWRITER* ctx, const WORD* values, DWORD n) {
  pxl_internal::AddWordArray(ctx, n, [values](DWORD i) { return values[i]; });
}

void PCLAddINTArrayAttr(PXLWRITER* ctx, const LONG* values, DWORD n) {
  // The element type is settled over all elements before the tag goes out.
  bool small = true;
  // The scan stops at the first element outside 0..255. An empty array stays small and becomes an
  // empty ubyte_array.
  for (DWORD i = 0; i < n && small; ++i) small = values[i] >= 0 && values[i] <= 255;
  WriteBYTE(ctx, small ? pxl::tag::ubyte_array : pxl::tag::sint16_array);
  PCL6_WriteArrayLength(ctx, n);
  for (DWORD i = 0; i < n; ++i) {
    if (small)
      WriteBYTE(ctx, static_cast<BYTE>(values[i]));
    else
      WriteWORD(ctx, static_cast<WORD>(values[i]));
  }
}

// ---- Font names ----

const char* GetValidFontName(PXLWRITER* ctx, const char* base, LONG n) {
  char number[12];  // "-2147483648" and its terminator
  const int digits = std::snprintf(number, sizeof number, "%d", static_cast<int>(n));
  // The number gets its room first and the base takes the rest: 11 characters of -2147483648 leave
  // 5 of 16, so "Arial Unicode MS Bold" shrinks to "Arial".
  const size_t room = kPxlFontNameLength - static_cast<size_t>(digits);
  const size_t baseLength = base ? strnlen(base, room) : 0;

  // The name lives in the context, so the next call overwrites it; a caller that needs it longer
  // must copy it.
  char* name = ctx->szFontName;
  if (baseLength) std::memcpy(name, base, baseLength);
  std::memcpy(name + baseLength, number, static_cast<size_t>(digits));
  size_t length = baseLength + static_cast<size_t>(digits);
  while (length < kPxlFontNameLength) name[length++] = '0';
  name[length] = '\0';
  return name;
}
