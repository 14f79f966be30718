// The job library's copies of the PCL XL writer functions whose behaviour
// differs between the libraries.

#include "render/pxl_operators.h"

// Unlike the graphics library's copy, this one leaves the colour mapping and
// both colour depths as they were.
BOOL PCLSetColorSpace(PXLWRITER* ctx, BYTE space) {
  if (ctx->bColorSpace == space) return TRUE;
  return PCL6_WriteColorSpace(ctx, space);
}
