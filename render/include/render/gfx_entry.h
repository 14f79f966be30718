// The entry points of the graphics library, as the graphics engine calls
// them.  DrvEnableDriver hands the engine the table of the 29 functions it
// hooks; every device-level call takes the device record (or a surface
// whose device handle it is) and refuses a record whose two signatures are
// not "XLCP" with ERROR_INVALID_PARAMETER.
#pragma once

#include "platform/engine.h"
#include "platform/win_types.h"

// Escapes of DrvEscape (Windows values).
constexpr ULONG QUERYESCSUPPORT = 8;
constexpr ULONG SETCOPYCOUNT = 17;
constexpr ULONG PASSTHROUGH = 19;
// Nine thousand nine hundred and ninety-nine is the largest number of four decimal digits.
constexpr ULONG kMaxCopies = 9999;

// This names the NT 4 level of the driver interface, so the signatures and structures used below
// have to keep the shapes of that level.
constexpr ULONG kGfxDriverVersion = DDI_DRIVER_VERSION_NT4;
// From DrvEnablePDEV down, 28 entries are declared here; DrvDisableDriver, which the engine also
// knows by a table index, brings the number to 29. A hook added or dropped changes this count too.
constexpr ULONG kGfxHookCount = 29;

extern "C" {

// Runs under the loader lock, so work that loads libraries or waits for other threads does not
// belong here.
ORQ_EXPORT BOOL DllEntryPoint(HMODULE module, DWORD reason, LPVOID reserved);

// The engine finds this entry by its exported name and the hooks through the table it fills in. cj
// is the size of *pded in bytes and bounds what may be written there.
ORQ_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
ORQ_EXPORT BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);
ORQ_EXPORT void DrvDisableDriver();

// The handle answered is the device record itself, and null means failure. cjCaps and cjDevInfo
// bound the two output blocks. hdev is not yet complete here, which is why DrvCompletePDEV
// delivers it again for the record to keep.
ORQ_EXPORT DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                                ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                                HANDLE hDriver);
ORQ_EXPORT void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
// Job state such as the locked job fonts and the soft-font naming passes from the old record to
// the new one. The old record still gets its own DrvDisablePDEV, so whatever moved must have one
// owner only.
ORQ_EXPORT BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
ORQ_EXPORT void DrvDisablePDEV(DHPDEV dhpdev);
ORQ_EXPORT HSURF DrvEnableSurface(DHPDEV dhpdev);
ORQ_EXPORT void DrvDisableSurface(DHPDEV dhpdev);
ORQ_EXPORT ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

// Opens the span in which the transfer tables and halftone screens of the record live; DrvEndDoc
// closes it.
ORQ_EXPORT BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
ORQ_EXPORT BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl);
ORQ_EXPORT BOOL DrvStartPage(SURFOBJ* pso);
ORQ_EXPORT BOOL DrvSendPage(SURFOBJ* pso);
// On a banded surface pptl receives the origin of the first band. DrvNextBand then takes the place
// of DrvSendPage and reports the end of the page with an origin of -1, -1.
ORQ_EXPORT BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl);
ORQ_EXPORT BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl);

ORQ_EXPORT BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                            POINTL* pptlSrc);
// The low byte of rop4 applies where the mask is 1 and the next byte where it is 0: 0xAACC copies
// the source through the mask and leaves the target alone elsewhere.
ORQ_EXPORT BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                          ROP4 rop4);
ORQ_EXPORT BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                              POINTL* pptlMask, ULONG iMode);
ORQ_EXPORT BOOL DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                 POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
ORQ_EXPORT BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                              POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
ORQ_EXPORT BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                            FLONG flOptions);
ORQ_EXPORT BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                     LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                     FLONG flOptions);
// Reached from inside a drawing call, when that call asks the engine for the realized brush, so it
// must not disturb the drawing call's state.
ORQ_EXPORT BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                XLATEOBJ* pxlo, ULONG iHatch);
ORQ_EXPORT BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                           BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
ORQ_EXPORT PIFIMETRICS DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
ORQ_EXPORT PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
ORQ_EXPORT LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                                 ULONG cjSize);
ORQ_EXPORT BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                                      ULONG cGlyphs);
// pso can be null when iMode is QUERYESCSUPPORT, so that query has to be answered without a device
// record.
ORQ_EXPORT ULONG DrvFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                   PVOID pvOut);
ORQ_EXPORT ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);

}  // extern "C"
