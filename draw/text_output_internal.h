// Text output: which printer font a text call goes in (a resident font, a
// resident soft font of DLFonts, or the call's own font downloaded), and
// the clip, colour, font selection and glyph codes with their spacing.
#pragma once

#include "device_fonts_internal.h"
#include "font_download_internal.h"
#include "platform/engine.h"
#include "render/pdev.h"

// Font-mapping values of the devmode (the PDD options that give them).
inline constexpr BYTE kMapAutoMatchROM = 0;
inline constexpr BYTE kMapForceHost = 1;
inline constexpr BYTE kMapForceROM = 2;
inline constexpr BYTE kMapUserSub = 3;
inline constexpr BYTE kMapSuppress = 4;

// PCL symbol sets (number × 32 + letter − 64); downloaded fonts use 19U.
inline constexpr DWORD kSymbolSet19U = 629;

// The per-call state of one text call.
struct TextCallState {
  FLONG flAccel;     // the STROBJ's
  BOOL substituted;  // the choice replaced the call's font
  BOOL bitmap;       // glyphs go as bitmaps
};

// The device font that replaces a TrueType or raster font (0: none).
// mode 2 (lowest mismatch score), 3 (the substitution table's device face)
// or 4 (the same family name).  The TrueType family name goes into the
// descriptor's face in every mode.
DWORD SubstituteIFace(PDEV* pdev, FONTOBJ* pfo, STROBJ* pstro, DWORD mode, NTFontInfo* info);
// The same choice from its inputs: the font's metrics and family name, the
// string's code page, whether the call's font is itself a device font, and
// its simulations (FO_SIM_*).
DWORD ChooseDeviceFont(PDEV* pdev, const IFIMETRICS* tt, LPCWSTR family, DWORD codePage, DWORD mode, BOOL device,
                       FLONG sims);
// Mismatch scores of a device font against a TrueType font; lower is
// better, and a score that cannot beat `best` may come back early.
DWORD PCLCompDeviceToTT(const Ntm* ntm, const IFIMETRICS* tt, LPCWSTR family, DWORD best);
DWORD PCLMatchDeviceToTT(const Ntm* ntm, const IFIMETRICS* tt, LPCWSTR family, DWORD best, DWORD codePage);
// A resident soft font of the DLFonts value for the call's font: 1 and the
// descriptor rewritten to it, else 0.
DWORD DownloadedIFace(PDEV* pdev, FONTOBJ* pfo, const BYTE* table, NTFontInfo* info, DWORD tableSize);

DWORD PCLGetSymbolSet(DWORD n, DWORD* number, char* letter);
BOOL PCLSetDeviceFont(PDEV* pdev, LONG size, DWORD n, const Ntm* ntm);
LONG GetCharOrient(PDEV* pdev, FONTOBJ* pfo);
// The code a device font prints for a UTF-16 code (Windows-1252), else
// the fallback byte.
WORD ValidateDeviceChar(STROBJ* pstro, WCHAR code, BYTE fallback);

// Forgets the device font the printer has selected (each page starts
// without one).
void TextPageReset(PDEV* pdev);
