// The graphics library's copies of the PCL XL writer functions whose
// behaviour differs between the libraries.

#include "render/pxl_operators.h"

// The graphics library never writes page media; the job library's page
// header does.
void PCLSelectMedia(PXLWRITER* /*ctx*/, tagPAPERSELINFO* /*media*/) {}

// A new colour space invalidates the palette set-up that images and raster
// patterns send (mapping and depths), so the next palette writer sends it
// again.
BOOL PCLSetColorSpace(PXLWRITER* ctx, BYTE space) {
  if (ctx->bColorSpace == space) return TRUE;
  const BOOL written = PCL6_WriteColorSpace(ctx, space);
  ctx->bColorMapping = kPxlUnknownColor;
  ctx->bPaletteDepth = kPxlUnknownColor;
  ctx->bSourceDepth = kPxlUnknownColor;
  return written;
}
