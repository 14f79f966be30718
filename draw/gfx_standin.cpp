// Stand-ins for the drawing code of the graphics library, until it is
// written; each function moves out of this file as its drawing code lands.
// The drawing functions answer FALSE, which the engine takes as "not
// drawn".
#include "draw/gfx_drawing.h"
#include "render/drvfuncs.h"
#include "settings/devmode.h"

BOOL PDLTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX, PDEV*) {
  return FALSE;
}
