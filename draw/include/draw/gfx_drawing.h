// What the rendering core of the graphics library asks of the drawing
// code: the job's stretcher table, the device fonts and their queries, the
// glyph set, and the release of the drawing state a device record owns.
#pragma once

#include "platform/engine.h"
#include "render/pdev.h"

// The stretcher table of the devmode's language into pdev->pDibFuncs; 0 for
// a language that has none.
BOOL DIBFUNC_InitTable(PDEV* pdev);
void DIBFUNC_FreeTable(PDEV* pdev);

// The process-wide glyph set of the 256 ANSI codes.
BOOL ComputePCLGlyphSet();
void FreePCLGlyphSet();

// Device font n (1-based), or null; the record is freed with FreeDeviceFont.
void* GetFont(PDEV* pdev, DWORD n);
void FreeDeviceFont(void* font);

// Downloaded fonts: drop the job's fonts; free the job font information;
// free the TrueType glyph map (its four arrays) and clear it.  The download
// code's own header declares them with the rest of its functions.
void PCLClrFontDown(PDEV* pdev);
void DestroyJobFontsInfo(PDEV* pdev);
void FreeTTGlyphMap(PDEV* pdev);
// The scan and compression buffers of the raster code.
void FreeScanBuffers(PDEV* pdev);
// What every page and poster-tile start forgets of the drawing state (the
// pattern in the printer, colour set-ups, transparency caches), after the
// writer's own page reset.
void DrawPageReset(PDEV* pdev);

// Font queries of the engine, the device record last.
PIFIMETRICS PDLQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid, PDEV* pdev);
PVOID PDLQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid, PDEV* pdev);
LONG PDLQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize,
                      PDEV* pdev);
BOOL PDLQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs,
                           PDEV* pdev);
ULONG PDLFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut,
                        PDEV* pdev);
