// Stand-ins for the drawing code of the graphics library, until it is
// written; each function moves out of this file as its drawing code lands.
// The drawing functions answer FALSE, which the engine takes as "not
// drawn"; there are no device fonts yet, so a device that needs printer
// fonts cannot be enabled (GetFont answers null) and a devmode that maps
// every font to downloaded ones (font mapping 1) can.  The glyph set is
// complete.
#include "draw/gfx_drawing.h"
#include "render/drvfuncs.h"
#include "settings/devmode.h"

namespace {

FD_GLYPHSET* g_glyphSet = nullptr;

void FreeLockedBlock(void* p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(p);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

}  // namespace

BOOL ComputePCLGlyphSet() {
  if (!g_glyphSet) g_glyphSet = EngComputeGlyphSet(0, 0, 256);
  return g_glyphSet != nullptr;
}

void FreePCLGlyphSet() {
  FreeLockedBlock(g_glyphSet);
  g_glyphSet = nullptr;
}

void* GetFont(PDEV*, DWORD) {
  return nullptr;
}
void FreeDeviceFont(void* font) {
  FreeLockedBlock(font);
}

PIFIMETRICS PDLQueryFont(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR* pid, PDEV*) {
  if (pid) *pid = 0;
  return nullptr;
}

PVOID PDLQueryFontTree(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR* pid, PDEV*) {
  if (pid) *pid = 0;
  return nullptr;
}

LONG PDLQueryFontData(DHPDEV, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG, PDEV*) {
  return -1;
}

BOOL PDLQueryAdvanceWidths(DHPDEV, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG, PDEV*) {
  return FALSE;
}

ULONG PDLFontManagement(SURFOBJ*, FONTOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID, PDEV*) {
  return FALSE;
}

BOOL PDLTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX, PDEV*) {
  return FALSE;
}
