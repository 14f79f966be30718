// Raster-operation classes of the blits.
#pragma once

#include "platform/engine.h"
#include "render/pdev.h"

// What a blit becomes, by its ROP4.
enum RopClass : int {
  kRopInvalid = 0,     // a class that needs a source and a target lacks one
  kRopSourceCopy = 1,  // an image (plain bitmap source, no mask use)
  kRopFill = 2,        // whiteness or blackness
  kRopPattern = 3,     // a pattern copy
  kRopNothing = 4,
  kRopSourceNoMask = 5,
  kRopEngine = 6,  // handed back to the graphics engine
};

// Classifies *rop4 (0xAAA0 is first rewritten to 0xA0A0 in place); sets
// ERROR_INVALID_PARAMETER for kRopInvalid.
int PDLCheckRop4(SURFOBJ* source, SURFOBJ* target, ROP4* rop4);

// An unscaled copy of the source into the target rectangle as an image:
// OutputRaster's result, or -1 when the stretch record cannot be made.
LONG DrvRasterBlt(PDEV* pdev, SURFOBJ* source, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg, BRUSHOBJ* pbo, ROP4 rop4,
                  POINTL* pptlSrc);
