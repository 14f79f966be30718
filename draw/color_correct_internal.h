// Colour correction per object type: the halftone screen of each kind of
// object in monochrome jobs, and the colour space, halftone method and
// colour treatment set up once per page and object type in colour jobs.
#pragma once

#include "platform/win_types.h"
#include "render/pdev.h"

struct tagCCSETTING;

// Object types (set by the drawing code).
inline constexpr BYTE kObjText = 0;
inline constexpr BYTE kObjImage24 = 2;  // images of 16, 24 or 32 bits
inline constexpr BYTE kObjImage1 = 3;
inline constexpr BYTE kObjImage4 = 4;
inline constexpr BYTE kObjImage8 = 5;  // and pattern brushes
inline constexpr BYTE kObjVector = 9;
// Palette set-up flags kept per object type.
inline constexpr DWORD kPaletteFlags = 40;
// State bits of the colour-related caches, cleared at every type switch.
inline constexpr DWORD kGsColourCaches = 0x900A;

// 1 when the type is current or the switch succeeded; 0 for a missing
// record or a failed switch (the type then stays as it was).
BOOL DRVCC_SetObjectType(PDEV* pdev, BYTE type);
BOOL DRVCC_SetColorCorrect(PDEV* pdev, BYTE type);
// The devmode's setting for an object type, or null (colour jobs: types 6
// and 8, which get none).
const tagCCSETTING* DRVCC_Setting(PDEV* pdev, BYTE type);

void PDL_ResetPaletteArray(PDEV* pdev);
BOOL PDL_PalInitialized(PDEV* pdev, BYTE type);
void PDL_InitPalette(PDEV* pdev, const tagCCSETTING* setting, BYTE type);
BOOL SetColorMap(PDEV* pdev, const tagCCSETTING* setting, BYTE type);
BOOL SetRendAlg(PDEV* pdev, const tagCCSETTING* setting, BYTE type);
void PDL_PrepPaletteSelect(PDEV* pdev);
void PDL_SelectPalette(PDEV* pdev, BYTE type);
