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

// The stretcher tables are process-wide; until the stretchers exist each
// language's table is an empty marker.
struct DibTable {
  int kind;
};
constexpr DibTable kGrayTable{1};
constexpr DibTable kMonoTable{2};
constexpr DibTable kColorTable{3};

void FreeLockedBlock(void* p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(p);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

}  // namespace

BOOL DIBFUNC_InitTable(PDEV* pdev) {
  if (!pdev || !pdev->pdm) return FALSE;
  const DibTable* table = nullptr;
  switch (pdev->pdm->wEmulation & static_cast<WORD>(~kEmulationHostRendered)) {
    case kEmulationPCLXL:
      table = (pdev->pdm->dwDMFlags & kDMMonoDither) ? &kGrayTable : &kMonoTable;
      break;
    case kEmulationPCL5:
    case kEmulationPCL5e:
    case kEmulationGDI:
      table = &kMonoTable;
      break;
    case kEmulationColor | kEmulationPCL5:
    case kEmulationColor | kEmulationPCL5e:
    case kEmulationColor | kEmulationPCLXL:
    case kEmulationColor | kEmulationGDI:
      table = &kColorTable;
      break;
    default:
      return FALSE;
  }
  pdev->pDibFuncs = const_cast<DibTable*>(table);
  return TRUE;
}

void DIBFUNC_FreeTable(PDEV* pdev) {
  if (pdev) pdev->pDibFuncs = nullptr;
}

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

void PCLClrFontDown(PDEV* pdev) {
  DestroyJobFontsInfo(pdev);
}

void DestroyJobFontsInfo(PDEV* pdev) {
  if (!pdev) return;
  if (pdev->JobFont.pJobFonts) FreeLockedBlock(pdev->JobFont.pJobFonts);
  pdev->JobFont.hJobFonts = 0;
  pdev->JobFont.pJobFonts = nullptr;
}

void FreeTTGlyphMap(PDEV* pdev) {
  if (!pdev) return;
  FreeLockedBlock(pdev->TTDownload.pGlyphMap);
  pdev->TTDownload.pGlyphMap = nullptr;
}

void FreeScanBuffers(PDEV* pdev) {
  if (!pdev) return;
  FreeLockedBlock(pdev->Raster.pScanBuffers);
  pdev->Raster.pScanBuffers = nullptr;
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

BOOL PDLCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, PDEV*) {
  return FALSE;
}
BOOL PDLBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ROP4,
               PDEV*) {
  return FALSE;
}
BOOL PDLStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                   POINTL*, ULONG, PDEV*) {
  return FALSE;
}
BOOL PDLRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG, PDEV*) {
  return FALSE;
}
BOOL PDLTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX, PDEV*) {
  return FALSE;
}
BOOL PDLStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                      POINTL*, ULONG, BRUSHOBJ*, DWORD, PDEV*) {
  return FALSE;
}
