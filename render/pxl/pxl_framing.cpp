// PJL and PCL XL job framing strings, and the class level of a job.

#include "render/pxl_framing.h"

#include <cstdio>

namespace {

// Command bytes still waiting go first: framing never overtakes them, and
// the scratch writers below never format over them.
void FlushPending(PXLWRITER* ctx) {
  if (ctx->bCmdFill) FlushCmdBuf(ctx);
}

template <size_t N>
BOOL WriteFixed(PXLWRITER* ctx, const char (&text)[N]) {
  FlushPending(ctx);
  return ctx->pfnDevWrite(ctx->pDevWriteOwner, reinterpret_cast<const BYTE*>(text), static_cast<LONG>(N - 1));
}

// The command buffer as scratch space for one formatted line.
char* Scratch(PXLWRITER* ctx) {
  FlushPending(ctx);
  return reinterpret_cast<char*>(ctx->pCmdBuf);
}

// Sends the n bytes formatted into the scratch; answers n, or 0 when the
// line could not be formatted whole.
int SendScratch(PXLWRITER* ctx, int n) {
  if (n <= 0 || static_cast<DWORD>(n) >= kPxlCmdBufSize) return 0;
  ctx->pfnDevWrite(ctx->pDevWriteOwner, ctx->pCmdBuf, n);
  return n;
}

}  // namespace

BOOL PCL6_WriteStartJob(PXLWRITER* ctx) {
  return WriteFixed(ctx, kPxlStartJob);
}

BOOL PCL6_WriteEndJob(PXLWRITER* ctx) {
  return WriteFixed(ctx, kPxlEndJob);
}

BOOL PCL6_WritePDLGrayscaleOn(PXLWRITER* ctx) {
  return WriteFixed(ctx, kPxlGrayscaleOn);
}

int PCL6_WritePJLResolution(PXLWRITER* ctx, SHORT resolution) {
  char* line = Scratch(ctx);
  return SendScratch(ctx, std::snprintf(line, kPxlCmdBufSize, "@PJL SET RESOLUTION=%d\n", int{resolution}));
}

BOOL PJL_WriteEnterPDL(PXLWRITER* ctx, WORD emulation) {
  const char* language;
  switch (emulation & ~kPxlEmulationHostRendered) {
    case 0x0004:
    case 0x8004:
      language = "PCLXL";
      break;
    case 0x0001:
    case 0x0002:
    case 0x8001:
    case 0x8002:
      language = "PCL";
      break;
    default:
      return 0;
  }
  char* line = Scratch(ctx);
  SendScratch(ctx, std::snprintf(line, kPxlCmdBufSize, "@PJL ENTER LANGUAGE=%s\n", language));
  return 1;
}

BOOL WriteEnterPCLXLClass(PXLWRITER* ctx) {
  switch (ctx->dwClassLevel) {
    case kPxlClass30:
      return WriteFixed(ctx, kPxlClassHeader30);
    case kPxlClass21:
      return WriteFixed(ctx, kPxlClassHeader21);
    default:
      return WriteFixed(ctx, kPxlClassHeader20);
  }
}

BOOL WriteCopyRight(PXLWRITER* ctx) {
  return WriteFixed(ctx, kPxlCopyRight);
}

BOOL PCLXLStreamHeader(PXLWRITER* ctx) {
  const BOOL classWritten = WriteEnterPCLXLClass(ctx);
  const BOOL commentWritten = WriteCopyRight(ctx);
  return classWritten && commentWritten;
}

BOOL InitXLClassLevel(PXLWRITER* ctx, const XLCLASSSOURCE* source) {
  if (!source->pfnLoad(source->pOwner)) return 0;
  XLCLASSFACTS facts{};
  if (!source->pfnLock(source->pOwner, &facts)) {
    ctx->dwClassLevel = kPxlClass20;
    return 1;
  }
  LONG level = kPxlClass20;
  // The colour-treatment operator needs class 2.1.
  if (facts.cColorTreatments > 0) level = kPxlClass21;
  if (facts.dwLevelFlags & kXLLevelFlagClass21) level = kPxlClass21;
  if (facts.dwLevelFlags & kXLLevelFlagClass30) level = kPxlClass30;
  source->pfnUnlock(source->pOwner);
  ctx->dwClassLevel = level;
  return 1;
}
