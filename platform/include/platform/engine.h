// The graphics engine as a user-mode printer driver sees it: the records it
// exchanges with the driver, the constants of those records and the engine
// services the driver calls back (surfaces, palettes, colour translation,
// brushes, clip regions, paths, transforms, fonts and strings, and the
// software fallbacks of the blits).
//
// Handles (HSURF, HBITMAP, HPALETTE, HDEV) are 32-bit ids of the platform's
// handle table (handles.h): surfaces and bitmaps are kSurface, palettes
// kPalette, paths kPath, devices and the other engine objects
// kEngineObject.  A stale or wrong-kind handle fails with
// ERROR_INVALID_HANDLE.  The records the engine hands to the driver
// (SURFOBJ, CLIPOBJ, PATHOBJ, ...) are in-process structs with native
// pointers, owned by the engine; a service given a record the engine does
// not know (never created, or already deleted) fails with
// ERROR_INVALID_PARAMETER without reading more than the record's public
// fields.
//
// Colours: a palette entry and a PAL_RGB value are 0x00BBGGRR (red in the
// low byte, as PALETTEENTRY and COLORREF); a PAL_BGR value is 0x00RRGGBB.
// A pixel is the little-endian value of its bits; a 24-bit pixel of a
// PAL_RGB surface therefore holds red, green, blue in memory order.  A
// brush's iSolidColor is a pixel value of the target surface.
//
// Controls that are not engine services (creating a device for a driver's
// function table, building brushes, clips, paths, fonts and strings for a
// drawing call, reading back what a driver set) are named Orq* and listed
// at the end; the host and the tests use them to play the engine's part.
//
// No SDK header is used: every declaration is written from the published
// interface of a user-mode printer driver.
#pragma once

#include <cstddef>

#include "platform/logfont.h"
#include "platform/spooler.h"
#include "platform/win_types.h"

// ---------------------------------------------------------------------------
// Basic types

using HGLYPH = ULONG;
using FLOATL = FLOAT;  // user mode: engine floats are plain singles
using FLOATOBJ = FLOAT;
using ROP4 = ULONG;
using MIX = ULONG;
using FWORD = SHORT;
using PTRDIFF = LONG;  // offsets inside IFIMETRICS; the record keeps 32-bit slots
// A driver function of any type.  Declared without parameters or result so
// that casting a function to and from it is the one cast compilers accept
// between function types; callers cast it back to its PFN_Drv type.
using PFN = void (*)();

struct LARGE_INTEGER {
  DWORD LowPart;
  LONG HighPart;
};

struct POINTFIX {  // 28.4 fixed point
  FIX x;
  FIX y;
};
using PPOINTFIX = POINTFIX*;

struct RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
};

struct POINTE {
  FLOATL x;
  FLOATL y;
};

// The x and y of a glyph advance: the high part of each holds 28.4 device
// units, the low part a further fraction.
struct POINTQF {
  LARGE_INTEGER x;
  LARGE_INTEGER y;
};

struct FD_XFORM {
  FLOATL eXX;
  FLOATL eXY;
  FLOATL eYX;
  FLOATL eYY;
};

// x' = eM11 x + eM21 y + eDx;  y' = eM12 x + eM22 y + eDy.
struct XFORML {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
};
using FLOATOBJ_XFORM = XFORML;

static_assert(sizeof(POINTFIX) == 8 && sizeof(RECTFX) == 16 && sizeof(POINTQF) == 16);
static_assert(sizeof(XFORML) == 24 && sizeof(FD_XFORM) == 16);

// ---------------------------------------------------------------------------
// Driver enabling

// Graphics-engine function indexes (the published INDEX_Drv values; they
// never change).
constexpr ULONG INDEX_DrvEnablePDEV = 0;
constexpr ULONG INDEX_DrvCompletePDEV = 1;
constexpr ULONG INDEX_DrvDisablePDEV = 2;
constexpr ULONG INDEX_DrvEnableSurface = 3;
constexpr ULONG INDEX_DrvDisableSurface = 4;
constexpr ULONG INDEX_DrvAssertMode = 5;
constexpr ULONG INDEX_DrvResetPDEV = 7;
constexpr ULONG INDEX_DrvDisableDriver = 8;
constexpr ULONG INDEX_DrvCreateDeviceBitmap = 10;
constexpr ULONG INDEX_DrvDeleteDeviceBitmap = 11;
constexpr ULONG INDEX_DrvRealizeBrush = 12;
constexpr ULONG INDEX_DrvDitherColor = 13;
constexpr ULONG INDEX_DrvStrokePath = 14;
constexpr ULONG INDEX_DrvFillPath = 15;
constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
constexpr ULONG INDEX_DrvPaint = 17;
constexpr ULONG INDEX_DrvBitBlt = 18;
constexpr ULONG INDEX_DrvCopyBits = 19;
constexpr ULONG INDEX_DrvStretchBlt = 20;
constexpr ULONG INDEX_DrvSetPalette = 22;
constexpr ULONG INDEX_DrvTextOut = 23;
constexpr ULONG INDEX_DrvEscape = 24;
constexpr ULONG INDEX_DrvDrawEscape = 25;
constexpr ULONG INDEX_DrvQueryFont = 26;
constexpr ULONG INDEX_DrvQueryFontTree = 27;
constexpr ULONG INDEX_DrvQueryFontData = 28;
constexpr ULONG INDEX_DrvLineTo = 31;
constexpr ULONG INDEX_DrvSendPage = 32;
constexpr ULONG INDEX_DrvStartPage = 33;
constexpr ULONG INDEX_DrvEndDoc = 34;
constexpr ULONG INDEX_DrvStartDoc = 35;
constexpr ULONG INDEX_DrvGetGlyphMode = 37;
constexpr ULONG INDEX_DrvDestroyFont = 43;
constexpr ULONG INDEX_DrvQueryFontCaps = 44;
constexpr ULONG INDEX_DrvFontManagement = 47;
constexpr ULONG INDEX_DrvQueryTrueTypeTable = 48;
constexpr ULONG INDEX_DrvQueryTrueTypeOutline = 49;
constexpr ULONG INDEX_DrvGetTrueTypeFile = 50;
constexpr ULONG INDEX_DrvQueryAdvanceWidths = 53;
constexpr ULONG INDEX_DrvStartBanding = 57;
constexpr ULONG INDEX_DrvNextBand = 58;
constexpr ULONG INDEX_DrvQuerySpoolType = 62;
constexpr ULONG INDEX_DrvGradientFill = 68;
constexpr ULONG INDEX_DrvStretchBltROP = 69;
constexpr ULONG INDEX_DrvPlgBlt = 70;
constexpr ULONG INDEX_DrvAlphaBlend = 71;
constexpr ULONG INDEX_DrvTransparentBlt = 74;
constexpr ULONG INDEX_LAST = 89;  // one past the highest index the engine knows

constexpr ULONG DDI_DRIVER_VERSION_NT4 = 0x00020000;
constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x00030000;
constexpr ULONG DDI_DRIVER_VERSION_NT5_01 = 0x00030100;
constexpr DWORD DRVQUERY_USERMODE = 1;

struct DRVFN {
  ULONG iFunc;
  PFN pfn;
};

struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN* pdrvfn;
};

// Surface hooks of EngAssociateSurface.
constexpr FLONG HOOK_BITBLT = 0x00000001;
constexpr FLONG HOOK_STRETCHBLT = 0x00000002;
constexpr FLONG HOOK_PLGBLT = 0x00000004;
constexpr FLONG HOOK_TEXTOUT = 0x00000008;
constexpr FLONG HOOK_PAINT = 0x00000010;
constexpr FLONG HOOK_STROKEPATH = 0x00000020;
constexpr FLONG HOOK_FILLPATH = 0x00000040;
constexpr FLONG HOOK_STROKEANDFILLPATH = 0x00000080;
constexpr FLONG HOOK_LINETO = 0x00000100;
constexpr FLONG HOOK_COPYBITS = 0x00000400;
constexpr FLONG HOOK_MOVEPANNING = 0x00000800;
constexpr FLONG HOOK_SYNCHRONIZE = 0x00001000;
constexpr FLONG HOOK_STRETCHBLTROP = 0x00002000;
constexpr FLONG HOOK_SYNCHRONIZEACCESS = 0x00004000;
constexpr FLONG HOOK_TRANSPARENTBLT = 0x00008000;
constexpr FLONG HOOK_ALPHABLEND = 0x00010000;
constexpr FLONG HOOK_GRADIENTFILL = 0x00020000;

// DEVINFO.flGraphicsCaps.
constexpr FLONG GCAPS_BEZIERS = 0x00000001;
constexpr FLONG GCAPS_GEOMETRICWIDE = 0x00000002;
constexpr FLONG GCAPS_ALTERNATEFILL = 0x00000004;
constexpr FLONG GCAPS_WINDINGFILL = 0x00000008;
constexpr FLONG GCAPS_HALFTONE = 0x00000010;
constexpr FLONG GCAPS_COLOR_DITHER = 0x00000020;
constexpr FLONG GCAPS_HORIZSTRIKE = 0x00000040;
constexpr FLONG GCAPS_VERTSTRIKE = 0x00000080;
constexpr FLONG GCAPS_OPAQUERECT = 0x00000100;
constexpr FLONG GCAPS_VECTORFONT = 0x00000200;
constexpr FLONG GCAPS_MONO_DITHER = 0x00000400;
constexpr FLONG GCAPS_ASYNCCHANGE = 0x00000800;
constexpr FLONG GCAPS_ASYNCMOVE = 0x00001000;
constexpr FLONG GCAPS_DONTJOURNAL = 0x00002000;
constexpr FLONG GCAPS_DIRECTDRAW = 0x00004000;
constexpr FLONG GCAPS_ARBRUSHOPAQUE = 0x00008000;
constexpr FLONG GCAPS_PANNING = 0x00010000;
constexpr FLONG GCAPS_HIGHRESTEXT = 0x00040000;
constexpr FLONG GCAPS_PALMANAGED = 0x00080000;
constexpr FLONG GCAPS_DITHERONREALIZE = 0x00200000;
constexpr FLONG GCAPS_FORCEDITHER = 0x00800000;
constexpr FLONG GCAPS_GRAY16 = 0x01000000;
constexpr FLONG GCAPS_ICM = 0x02000000;
constexpr FLONG GCAPS_CMYKCOLOR = 0x04000000;
constexpr FLONG GCAPS_ARBRUSHTEXT = 0x10000000;
constexpr FLONG GCAPS_FONT_RASTERIZER = 0x40000000;

// GDIINFO.flTextCaps.
constexpr FLONG TC_OP_CHARACTER = 0x00000001;
constexpr FLONG TC_OP_STROKE = 0x00000002;
constexpr FLONG TC_CP_STROKE = 0x00000004;
constexpr FLONG TC_CR_90 = 0x00000008;
constexpr FLONG TC_CR_ANY = 0x00000010;
constexpr FLONG TC_SF_X_YINDEP = 0x00000020;
constexpr FLONG TC_SA_DOUBLE = 0x00000040;
constexpr FLONG TC_SA_INTEGER = 0x00000080;
constexpr FLONG TC_SA_CONTIN = 0x00000100;
constexpr FLONG TC_EA_DOUBLE = 0x00000200;
constexpr FLONG TC_IA_ABLE = 0x00000400;
constexpr FLONG TC_UA_ABLE = 0x00000800;
constexpr FLONG TC_SO_ABLE = 0x00001000;
constexpr FLONG TC_RA_ABLE = 0x00002000;
constexpr FLONG TC_VA_ABLE = 0x00004000;
constexpr FLONG TC_SCROLLBLT = 0x00010000;

// GDIINFO values.
constexpr ULONG DT_PLOTTER = 0;
constexpr ULONG DT_RASDISPLAY = 1;
constexpr ULONG DT_RASPRINTER = 2;
constexpr ULONG PRIMARY_ORDER_ABC = 0;
constexpr ULONG HT_FORMAT_1BPP = 0;
constexpr ULONG HT_FORMAT_4BPP = 2;
constexpr ULONG HT_FORMAT_4BPP_IRGB = 3;
constexpr ULONG HT_FORMAT_8BPP = 4;
constexpr ULONG HT_FORMAT_16BPP = 5;
constexpr ULONG HT_FORMAT_24BPP = 6;
constexpr ULONG HT_FORMAT_32BPP = 7;

using LDECI4 = LONG;

struct CIECHROMA {
  LDECI4 x;
  LDECI4 y;
  LDECI4 Y;
};

struct COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
};
static_assert(sizeof(COLORINFO) == 120);

// The device capabilities a driver answers in DrvEnablePDEV.  The three
// halftone-pattern pointers are never used by printer drivers; they keep
// 32-bit slots so that the record has its published 304 bytes.
struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  FLONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  FLONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  FLONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  ULONG pHTPatA;
  ULONG pHTPatB;
  ULONG pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
};
static_assert(sizeof(GDIINFO) == 304 && offsetof(GDIINFO, ciDevice) == 108 &&
              offsetof(GDIINFO, ulDevicePelsDPI) == 228 && offsetof(GDIINFO, ulPanningHorzRes) == 256);

struct DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
};
static_assert(sizeof(DEVINFO) == 300 && offsetof(DEVINFO, cFonts) == 280 && offsetof(DEVINFO, hpalDefault) == 292);

// ---------------------------------------------------------------------------
// Surfaces

// Bitmap formats.
constexpr ULONG BMF_1BPP = 1;
constexpr ULONG BMF_4BPP = 2;
constexpr ULONG BMF_8BPP = 3;
constexpr ULONG BMF_16BPP = 4;
constexpr ULONG BMF_24BPP = 5;
constexpr ULONG BMF_32BPP = 6;
constexpr ULONG BMF_4RLE = 7;
constexpr ULONG BMF_8RLE = 8;
constexpr ULONG BMF_JPEG = 9;
constexpr ULONG BMF_PNG = 10;

// SURFOBJ.fjBitmap and EngCreateBitmap flags.
constexpr FLONG BMF_TOPDOWN = 0x0001;
constexpr FLONG BMF_NOZEROINIT = 0x0002;
constexpr FLONG BMF_DONTCACHE = 0x0004;
constexpr FLONG BMF_USERMEM = 0x0008;

// SURFOBJ.iType.
constexpr USHORT STYPE_BITMAP = 0;
constexpr USHORT STYPE_DEVICE = 1;
constexpr USHORT STYPE_DEVBITMAP = 3;

// pvBits is the lowest address of the pixels; pvScan0 the first (top) row;
// lDelta the signed step from one row to the next one down, negative for
// bottom-up bitmaps (then pvScan0 is the last row in memory).
struct SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  PVOID pvScan0;
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
};

// ---------------------------------------------------------------------------
// Palettes and colour translation

constexpr ULONG PAL_INDEXED = 0x00000001;
constexpr ULONG PAL_BITFIELDS = 0x00000002;
constexpr ULONG PAL_RGB = 0x00000004;
constexpr ULONG PAL_BGR = 0x00000008;
constexpr ULONG PAL_CMYK = 0x00000010;

constexpr FLONG XO_TRIVIAL = 0x00000001;
constexpr FLONG XO_TABLE = 0x00000002;
constexpr FLONG XO_TO_MONO = 0x00000004;
constexpr FLONG XO_FROM_CMYK = 0x00000008;
constexpr FLONG XO_DEVICE_ICM = 0x00000010;
constexpr FLONG XO_HOST_ICM = 0x00000020;

// XLATEOBJ_cGetPalette kinds.
constexpr ULONG XO_SRCPALETTE = 1;
constexpr ULONG XO_DESTPALETTE = 2;
constexpr ULONG XO_DESTDCPALETTE = 3;
constexpr ULONG XO_SRCBITFIELDS = 4;
constexpr ULONG XO_DESTBITFIELDS = 5;

// Translation from a source surface's colours to a target's.  XO_TRIVIAL:
// values pass unchanged; XO_TABLE: source index i becomes pulXlate[i]
// (cEntries entries); otherwise XLATEOBJ_iXlate converts through the two
// palettes.  iSrcType and iDstType are the PAL_ kinds of the palettes.
struct XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  ULONG* pulXlate;
};

// ---------------------------------------------------------------------------
// Brushes

constexpr FLONG BR_DEVICE_ICM = 0x01;
constexpr FLONG BR_HOST_ICM = 0x02;
constexpr FLONG BR_CMYKCOLOR = 0x04;
constexpr FLONG BR_ORIGCOLOR = 0x08;

// Hatch styles; iHatch of DrvRealizeBrush is one of them for hatch brushes
// and HS_DDI_MAX or more for pattern brushes.
constexpr ULONG HS_HORIZONTAL = 0;
constexpr ULONG HS_VERTICAL = 1;
constexpr ULONG HS_FDIAGONAL = 2;
constexpr ULONG HS_BDIAGONAL = 3;
constexpr ULONG HS_CROSS = 4;
constexpr ULONG HS_DIAGCROSS = 5;
constexpr ULONG HS_DDI_MAX = 6;

// iSolidColor is 0xFFFFFFFF for a pattern or hatch brush, whose driver
// realisation BRUSHOBJ_pvGetRbrush asks for.
struct BRUSHOBJ {
  ULONG iSolidColor;
  PVOID pvRbrush;
  FLONG flColorType;
};

// ---------------------------------------------------------------------------
// Clip regions

// CLIPOBJ.iDComplexity.
constexpr BYTE DC_TRIVIAL = 0;  // nothing to clip
constexpr BYTE DC_RECT = 1;     // clip to rclBounds
constexpr BYTE DC_COMPLEX = 3;  // a region: enumerate it
// CLIPOBJ.iFComplexity.
constexpr BYTE FC_RECT = 1;
constexpr BYTE FC_RECT4 = 2;
constexpr BYTE FC_COMPLEX = 3;
// CLIPOBJ.iMode.
constexpr BYTE TC_RECTANGLES = 0;
constexpr BYTE TC_PATHOBJ = 2;
// CLIPOBJ.fjOptions.
constexpr BYTE OC_BANK_CLIP = 1;

// CLIPOBJ_cEnumStart: enumeration type and direction.
constexpr ULONG CT_RECTANGLES = 0;
constexpr ULONG CD_RIGHTDOWN = 0;  // bands top to bottom, each left to right
constexpr ULONG CD_LEFTDOWN = 1;
constexpr ULONG CD_RIGHTUP = 2;
constexpr ULONG CD_LEFTUP = 3;
constexpr ULONG CD_ANY = 4;

struct CLIPOBJ {
  ULONG iUniq;  // 0: do not cache this region
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
};

// The buffer of CLIPOBJ_bEnum: a count and as many rectangles as fit.
struct ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
};
static_assert(sizeof(ENUMRECTS) == 20);

// ---------------------------------------------------------------------------
// Paths

// PATHOBJ.fl.
constexpr FLONG PO_BEZIERS = 0x00000001;
constexpr FLONG PO_ELLIPSE = 0x00000002;
constexpr FLONG PO_ALL_INTEGERS = 0x00000004;
constexpr FLONG PO_ENUM_AS_INTEGERS = 0x00000008;

// PATHDATA.flags.
constexpr FLONG PD_BEGINSUBPATH = 0x00000001;  // the first point starts a figure
constexpr FLONG PD_ENDSUBPATH = 0x00000002;    // the last record of a figure
constexpr FLONG PD_RESETSTYLE = 0x00000004;
constexpr FLONG PD_CLOSEFIGURE = 0x00000008;  // with PD_ENDSUBPATH: closed
constexpr FLONG PD_BEZIERS = 0x00000010;      // groups of three points
constexpr FLONG PD_ALL = 0x0000001F;

// Point kinds of OrqCreatePath (the values of the Windows path points).
constexpr BYTE PT_CLOSEFIGURE = 0x01;
constexpr BYTE PT_LINETO = 0x02;
constexpr BYTE PT_BEZIERTO = 0x04;
constexpr BYTE PT_MOVETO = 0x06;

struct PATHOBJ {
  FLONG fl;
  ULONG cCurves;  // lines and Béziers of the path
};

// One record of a path enumeration.  pptfx stays valid until the path is
// changed or deleted.
struct PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
};

// Fill modes of DrvFillPath.
constexpr FLONG FP_ALTERNATEMODE = 1;
constexpr FLONG FP_WINDINGMODE = 2;

// ---------------------------------------------------------------------------
// Transforms and line attributes

constexpr ULONG GX_IDENTITY = 0;
constexpr ULONG GX_OFFSET = 1;
constexpr ULONG GX_SCALE = 2;
constexpr ULONG GX_GENERAL = 3;
constexpr ULONG DDI_ERROR = 0xFFFFFFFF;

// XFORMOBJ_bApplyXform modes.
constexpr ULONG XF_LTOL = 0;       // POINTL to POINTL
constexpr ULONG XF_INV_LTOL = 1;   // POINTL to POINTL through the inverse
constexpr ULONG XF_LTOFX = 2;      // POINTL to POINTFIX
constexpr ULONG XF_INV_FXTOL = 3;  // POINTFIX to POINTL through the inverse

struct XFORMOBJ {
  ULONG ulReserved;
};

union FLOAT_LONG {
  FLOATL e;
  LONG l;
};

// LINEATTRS.fl.
constexpr FLONG LA_GEOMETRIC = 0x00000001;  // width in world units, elWidth.e
constexpr FLONG LA_ALTERNATE = 0x00000002;
constexpr FLONG LA_STARTGAP = 0x00000004;
constexpr FLONG LA_STYLED = 0x00000008;

constexpr ULONG JOIN_ROUND = 0;
constexpr ULONG JOIN_BEVEL = 1;
constexpr ULONG JOIN_MITER = 2;
constexpr ULONG ENDCAP_ROUND = 0;
constexpr ULONG ENDCAP_SQUARE = 1;
constexpr ULONG ENDCAP_BUTT = 2;

struct LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;  // .e for geometric lines, .l (pixels) for cosmetic ones
  FLOATL eMiterLimit;
  ULONG cstyle;
  FLOAT_LONG* pstyle;
  FLOAT_LONG elStyleState;
};

// ---------------------------------------------------------------------------
// Raster operations and mixes

// A ROP4 is 16 bits: the low byte is the ternary operation where the mask
// bit is 1, the high byte where it is 0 (without a mask both bytes must be
// equal).  A ternary operation's bit i, with i = 4P + 2S + D over the bits
// of pattern, source and destination, gives the result bit.
constexpr ROP4 ROP4_BLACKNESS = 0x0000;
constexpr ROP4 ROP4_NOTSRCERASE = 0x1111;
constexpr ROP4 ROP4_NOTSRCCOPY = 0x3333;
constexpr ROP4 ROP4_SRCERASE = 0x4444;
constexpr ROP4 ROP4_DSTINVERT = 0x5555;
constexpr ROP4 ROP4_PATINVERT = 0x5A5A;
constexpr ROP4 ROP4_SRCINVERT = 0x6666;
constexpr ROP4 ROP4_SRCAND = 0x8888;
constexpr ROP4 ROP4_NOP = 0xAAAA;
constexpr ROP4 ROP4_MERGEPAINT = 0xBBBB;
constexpr ROP4 ROP4_MERGECOPY = 0xC0C0;
constexpr ROP4 ROP4_SRCCOPY = 0xCCCC;
constexpr ROP4 ROP4_SRCPAINT = 0xEEEE;
constexpr ROP4 ROP4_PATCOPY = 0xF0F0;
constexpr ROP4 ROP4_PATPAINT = 0xFBFB;
constexpr ROP4 ROP4_WHITENESS = 0xFFFF;

// Binary raster operations of a MIX (foreground in the low byte, background
// in bits 8..15).
constexpr MIX R2_BLACK = 1;
constexpr MIX R2_NOTMERGEPEN = 2;
constexpr MIX R2_MASKNOTPEN = 3;
constexpr MIX R2_NOTCOPYPEN = 4;
constexpr MIX R2_MASKPENNOT = 5;
constexpr MIX R2_NOT = 6;
constexpr MIX R2_XORPEN = 7;
constexpr MIX R2_NOTMASKPEN = 8;
constexpr MIX R2_MASKPEN = 9;
constexpr MIX R2_NOTXORPEN = 10;
constexpr MIX R2_NOP = 11;
constexpr MIX R2_MERGENOTPEN = 12;
constexpr MIX R2_COPYPEN = 13;
constexpr MIX R2_MERGEPENNOT = 14;
constexpr MIX R2_MERGEPEN = 15;
constexpr MIX R2_WHITE = 16;

// Stretch modes.
constexpr ULONG BLACKONWHITE = 1;
constexpr ULONG WHITEONBLACK = 2;
constexpr ULONG COLORONCOLOR = 3;
constexpr ULONG HALFTONE = 4;

struct COLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
};
static_assert(sizeof(COLORADJUSTMENT) == 24);

// ---------------------------------------------------------------------------
// Fonts and strings

// FONTOBJ.flFontType.
constexpr FLONG FO_TYPE_RASTER = 0x00000001;
constexpr FLONG FO_TYPE_DEVICE = 0x00000002;
constexpr FLONG FO_TYPE_TRUETYPE = 0x00000004;
constexpr FLONG FO_TYPE_OPENTYPE = 0x00000008;
constexpr FLONG FO_SIM_BOLD = 0x00002000;
constexpr FLONG FO_SIM_ITALIC = 0x00004000;
constexpr FLONG FO_EM_HEIGHT = 0x00008000;
constexpr FLONG FO_GRAY16 = 0x00010000;
constexpr FLONG FO_NOGRAY16 = 0x00020000;
constexpr FLONG FO_NOHINTS = 0x00040000;
constexpr FLONG FO_NO_CHOICE = 0x00080000;
constexpr FLONG FO_CFF = 0x00100000;
constexpr FLONG FO_POSTSCRIPT = 0x00200000;
constexpr FLONG FO_VERT_FACE = 0x00800000;

// FONTOBJ_cGetGlyphs modes (and DrvGetGlyphMode answers).
constexpr ULONG FO_HGLYPHS = 0;
constexpr ULONG FO_GLYPHBITS = 1;
constexpr ULONG FO_PATHOBJ = 2;

// STROBJ.flAccel.
constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x00000001;
constexpr FLONG SO_HORIZONTAL = 0x00000002;
constexpr FLONG SO_VERTICAL = 0x00000004;
constexpr FLONG SO_REVERSED = 0x00000008;
constexpr FLONG SO_ZERO_BEARINGS = 0x00000010;
constexpr FLONG SO_CHAR_INC_EQUAL_BM_BASE = 0x00000020;
constexpr FLONG SO_MAXEXT_EQUAL_BM_SIDE = 0x00000040;
constexpr FLONG SO_DO_NOT_SUBSTITUTE_DEVICE_FONT = 0x00000080;
constexpr FLONG SO_GLYPHINDEX_TEXTOUT = 0x00000100;
constexpr FLONG SO_ESC_NOT_ORIENT = 0x00000200;
constexpr FLONG SO_DXDY = 0x00000400;

// Font queries of the driver (DrvQueryFontData, DrvQueryFontTree,
// DrvQueryAdvanceWidths).
constexpr ULONG QFD_GLYPHANDBITMAP = 1;
constexpr ULONG QFD_GLYPHANDOUTLINE = 2;
constexpr ULONG QFD_MAXEXTENTS = 3;
constexpr ULONG QFD_TT_GLYPHANDBITMAP = 4;
constexpr ULONG QFT_LIGATURES = 1;
constexpr ULONG QFT_KERNPAIRS = 2;
constexpr ULONG QFT_GLYPHSET = 3;
constexpr ULONG QAW_GETWIDTHS = 0;
constexpr ULONG QAW_GETEASYWIDTHS = 1;
constexpr LONG FD_ERROR = -1;

// IFIMETRICS.flInfo.
constexpr FLONG FM_INFO_TECH_TRUETYPE = 0x00000001;
constexpr FLONG FM_INFO_TECH_BITMAP = 0x00000002;
constexpr FLONG FM_INFO_TECH_STROKE = 0x00000004;
constexpr FLONG FM_INFO_TECH_OUTLINE_NOT_TRUETYPE = 0x00000008;
constexpr FLONG FM_INFO_ARB_XFORMS = 0x00000010;
constexpr FLONG FM_INFO_1BPP = 0x00000020;
constexpr FLONG FM_INFO_4BPP = 0x00000040;
constexpr FLONG FM_INFO_8BPP = 0x00000080;
constexpr FLONG FM_INFO_INTEGER_WIDTH = 0x00000800;
constexpr FLONG FM_INFO_CONSTANT_WIDTH = 0x00001000;
constexpr FLONG FM_INFO_NOT_CONTIGUOUS = 0x00002000;
constexpr FLONG FM_INFO_RETURNS_OUTLINES = 0x00008000;
constexpr FLONG FM_INFO_RETURNS_STROKES = 0x00010000;
constexpr FLONG FM_INFO_RETURNS_BITMAPS = 0x00020000;
constexpr FLONG FM_INFO_RIGHT_HANDED = 0x00080000;
constexpr FLONG FM_INFO_INTEGRAL_SCALING = 0x00100000;
constexpr FLONG FM_INFO_90DEGREE_ROTATIONS = 0x00200000;
constexpr FLONG FM_INFO_OPTICALLY_FIXED_PITCH = 0x00400000;
constexpr FLONG FM_INFO_DO_NOT_ENUMERATE = 0x00800000;
constexpr FLONG FM_INFO_TECH_CFF = 0x04000000;
constexpr FLONG FM_INFO_FAMILY_EQUIV = 0x08000000;

// IFIMETRICS.fsSelection.
constexpr USHORT FM_SEL_ITALIC = 0x0001;
constexpr USHORT FM_SEL_UNDERSCORE = 0x0002;
constexpr USHORT FM_SEL_NEGATIVE = 0x0004;
constexpr USHORT FM_SEL_OUTLINED = 0x0008;
constexpr USHORT FM_SEL_STRIKEOUT = 0x0010;
constexpr USHORT FM_SEL_BOLD = 0x0020;
constexpr USHORT FM_SEL_REGULAR = 0x0040;
// IFIMETRICS.fsType.
constexpr USHORT FM_NO_EMBEDDING = 0x0002;

// FD_GLYPHSET.flAccel.
constexpr FLONG GS_UNICODE_HANDLES = 0x00000001;
constexpr FLONG GS_8BIT_HANDLES = 0x00000002;
constexpr FLONG GS_16BIT_HANDLES = 0x00000004;

// Unique ids and flags of a realised font.  For a TrueType font iFace is
// the 1-based face in its file and iTTUniq is the same for every size of
// that face; for a device font iFace is the driver's font number.
struct FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;  // widest advance, device pixels
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;
  PVOID pvProducer;
};

// A glyph image: ptlOrigin is the top left pixel relative to the glyph's
// reference point (device pixels, y down, so negative above the baseline);
// the rows are one bit per pixel, most significant bit left, each padded
// to a whole byte.
struct GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  BYTE aj[1];
};
static_assert(offsetof(GLYPHBITS, aj) == 16);

union GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
};

struct GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;  // may be null: ask FONTOBJ_cGetGlyphs
  POINTL ptl;      // the glyph's reference point, device pixels
};

// Metrics of one glyph in device space (28.4 lengths along the baseline
// unless marked): fxD the advance, fxA the bearing before the ink, fxAB the
// end of the ink, fxInkTop and fxInkBottom the ink's extent along the
// ascender direction (positive above the baseline), rclInk the ink box in
// pixels relative to the reference point, ptqD the advance vector.
struct GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;
  FIX fxA;
  FIX fxAB;
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;
};

// A text call's string.  pgp may be null: the positions are then handed out
// in batches by STROBJ_bEnum.  pwszOrg has one UTF-16 unit per glyph.
struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  ULONG ulCharInc;  // the common advance of fixed-pitch horizontal text, else 0
  RECTL rclBkGround;
  GLYPHPOS* pgp;
  LPWSTR pwszOrg;
};

struct WCRUN {
  WCHAR wcLow;
  USHORT cGlyphs;
  HGLYPH* phg;
};

struct FD_GLYPHSET {
  ULONG cjThis;
  FLONG flAccel;
  ULONG cGlyphsSupported;
  ULONG cRuns;
  WCRUN awcrun[1];
};

struct PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
};
static_assert(sizeof(PANOSE) == 10);

// A font's metrics in notional (font design) units, y up.  The dpwsz
// fields are byte offsets from the record's start to UTF-16 names that
// follow it in the same block; cjThis is the whole block.  The offset
// fields keep 32-bit slots (184 bytes, as the published record).
struct IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;  // tenths of a degree
  LONG lCharBias;
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
};
static_assert(sizeof(IFIMETRICS) == 184 && offsetof(IFIMETRICS, jWinCharSet) == 44 &&
              offsetof(IFIMETRICS, fwdUnitsPerEm) == 56 && offsetof(IFIMETRICS, chFirstChar) == 108 &&
              offsetof(IFIMETRICS, ptlBaseline) == 120 && offsetof(IFIMETRICS, rclFontBox) == 144 &&
              offsetof(IFIMETRICS, panose) == 172);
using PIFIMETRICS = IFIMETRICS*;

struct FD_DEVICEMETRICS {
  FLONG flRealizedType;
  POINTE pteBase;
  POINTE pteSide;
  LONG lD;
  FIX fxMaxAscender;
  FIX fxMaxDescender;
  POINTL ptlUnderline1;
  POINTL ptlStrikeOut;
  POINTL ptlULThickness;
  POINTL ptlSOThickness;
  ULONG cxMax;
  ULONG cyMax;
  ULONG cjGlyphMax;
  FD_XFORM fdxQuantized;
  LONG lNonLinearExtLeading;
  LONG lNonLinearIntLeading;
  LONG lNonLinearMaxCharWidth;
  LONG lNonLinearAvgCharWidth;
  LONG lMinA;
  LONG lMinC;
  LONG lMinD;
  LONG alReserved[1];
};
static_assert(sizeof(FD_DEVICEMETRICS) == 124 && offsetof(FD_DEVICEMETRICS, cxMax) == 64 &&
              offsetof(FD_DEVICEMETRICS, lNonLinearExtLeading) == 92);

// ---------------------------------------------------------------------------
// The driver's functions, as the engine calls them through DRVFN

using PFN_DrvEnableDriver = BOOL (*)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
using PFN_DrvQueryDriverInfo = BOOL (*)(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);
using PFN_DrvDisableDriver = void (*)();
using PFN_DrvEnablePDEV = DHPDEV (*)(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                                     ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                     LPWSTR pwszDeviceName, HANDLE hDriver);
using PFN_DrvCompletePDEV = void (*)(DHPDEV dhpdev, HDEV hdev);
using PFN_DrvResetPDEV = BOOL (*)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
using PFN_DrvDisablePDEV = void (*)(DHPDEV dhpdev);
using PFN_DrvEnableSurface = HSURF (*)(DHPDEV dhpdev);
using PFN_DrvDisableSurface = void (*)(DHPDEV dhpdev);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ* pso, FLONG fl);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
using PFN_DrvNextBand = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                               ROP4 rop4);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                 POINTL* pptlSrc);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                      RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                 MIX mix, FLONG flOptions);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                          POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                     XLATEOBJ* pxlo, ULONG iHatch);
using PFN_DrvEscape = ULONG (*)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
using PFN_DrvQueryFont = PIFIMETRICS (*)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
using PFN_DrvQueryFontTree = PVOID (*)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
using PFN_DrvQueryFontData = LONG (*)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                                      ULONG cjSize);
using PFN_DrvQueryAdvanceWidths = BOOL (*)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                                           ULONG cGlyphs);
using PFN_DrvGetGlyphMode = ULONG (*)(DHPDEV dhpdev, FONTOBJ* pfo);
using PFN_DrvFontManagement = ULONG (*)(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                        PVOID pvOut);

// ---------------------------------------------------------------------------
// Engine services

extern "C" {

// Surfaces.  A device surface has no pixels of the engine's: drawing on it
// goes to the driver through the hooks given to EngAssociateSurface.
// iFormatCompat is the BMF_ format the engine renders in for it.
ORQ_EXPORT HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
ORQ_EXPORT BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
ORQ_EXPORT BOOL EngMarkBandingSurface(HSURF hsurf);
ORQ_EXPORT BOOL EngDeleteSurface(HSURF hsurf);
// An engine-managed bitmap of format BMF_1BPP .. BMF_32BPP.  lWidth is the
// row stride in bytes (0: the width rounded up to 32 bits); pvBits, when
// given, is the caller's memory (at least lWidth × height bytes, kept alive
// by the caller), else the engine allocates it, zeroed unless
// BMF_NOZEROINIT.  Rows run top-down with BMF_TOPDOWN, else bottom-up.
ORQ_EXPORT HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
ORQ_EXPORT SURFOBJ* EngLockSurface(HSURF hsurf);
ORQ_EXPORT void EngUnlockSurface(SURFOBJ* pso);
// Fills the rectangle (clipped to the bitmap) with the pixel value iColor.
// Only engine bitmaps can be erased; a device surface answers FALSE.
ORQ_EXPORT BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);

// Palettes.  PAL_INDEXED takes cColors entries (0x00BBGGRR) from pulColors;
// PAL_BITFIELDS the three masks; PAL_RGB and PAL_BGR nothing more.
ORQ_EXPORT HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                     FLONG flBlue);
ORQ_EXPORT BOOL EngDeletePalette(HPALETTE hpal);

// Colour translation.  A null translation passes the colour unchanged; an
// index beyond a table's entries answers 0.
ORQ_EXPORT ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
// Copies up to cPal entries of the source or destination palette (or its
// three masks for the BITFIELDS kinds) into pPal and answers how many; with
// pPal null, answers how many there are.
ORQ_EXPORT ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);

// Brush realisations.  BRUSHOBJ_pvAllocRbrush gives cj bytes that the brush
// owns (freed with it); BRUSHOBJ_pvGetRbrush answers the realisation,
// first calling the driver's DrvRealizeBrush for a pattern or hatch brush
// that has none.
ORQ_EXPORT PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
ORQ_EXPORT PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
ORQ_EXPORT ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);

// Clip regions.  CLIPOBJ_cEnumStart answers the number of rectangles
// (0xFFFFFFFF when more than cLimit, a nonzero limit); CLIPOBJ_bEnum fills
// an ENUMRECTS of cj bytes with the next rectangles and answers TRUE while
// more follow.  A trivial clip enumerates its bounds.  CLIPOBJ_ppoGetPath
// answers the region's outline, one closed rectangle figure per region
// rectangle, to be freed with EngDeletePath.
ORQ_EXPORT ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
ORQ_EXPORT BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
ORQ_EXPORT PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

// Paths.  Records come out as runs of lines or Béziers: the first record of
// a figure carries PD_BEGINSUBPATH and starts with the figure's first
// point; the last carries PD_ENDSUBPATH (and PD_CLOSEFIGURE when closed).
// PATHOBJ_bEnum answers TRUE while more records follow the one it gave.
ORQ_EXPORT PATHOBJ* EngCreatePath();
ORQ_EXPORT void EngDeletePath(PATHOBJ* ppo);
ORQ_EXPORT BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx);
ORQ_EXPORT BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
ORQ_EXPORT BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
ORQ_EXPORT BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo);
ORQ_EXPORT void PATHOBJ_vEnumStart(PATHOBJ* ppo);
ORQ_EXPORT BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// Smallest and largest coordinates of every point (control points too);
// all zero for an empty path.
ORQ_EXPORT void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx);

// Transforms.  XFORMOBJ_iGetXform answers GX_IDENTITY .. GX_GENERAL (and
// the matrix when pxform is given), DDI_ERROR for an unknown object.
// XFORMOBJ_bApplyXform rounds to the nearest unit of its output.
ORQ_EXPORT ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
ORQ_EXPORT BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);

// Software drawing on engine bitmaps, and the fallbacks a driver hands its
// calls back to.  On an engine bitmap the operation is drawn directly.  A
// device surface cannot be read back, so for it the engine draws the
// operation into a temporary bitmap in the surface's format covering the
// target rectangle (cut to the surface and the clip bounds), starting from
// white (all bits set) as the destination, and hands that bitmap to the
// driver: DrvCopyBits when the surface hooks HOOK_COPYBITS, else DrvBitBlt
// with ROP4_SRCCOPY when it hooks HOOK_BITBLT, with the caller's clip and a
// trivial translation.  Without either hook the call fails with
// ERROR_INVALID_PARAMETER.  Stretching samples the nearest source pixel (in
// every mode); a target rectangle given right-to-left or bottom-to-top
// mirrors the image.  EngStretchBlt with a mask copies the source where the
// mask bit is 1 (ROP4 0xAACC).
ORQ_EXPORT BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                          ROP4 rop4);
ORQ_EXPORT BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                            POINTL* pptlSrc);
ORQ_EXPORT BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                              POINTL* pptlMask, ULONG iMode);
ORQ_EXPORT BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                 XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                 RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);

// Fonts.  The glyph set of cChars codes of a code page (0: the ANSI code
// page) from nFirstChar, each code's handle being the code itself; one
// locked global-memory block, freed by the caller with
// GlobalFree(GlobalHandle(p)).
ORQ_EXPORT FD_GLYPHSET* EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars);
ORQ_EXPORT IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
// The notional-to-device transform of the font.  Notional y is taken in
// the device's direction: the driver negates a font's upward distances
// (ascent, strike-out position) itself, so an upright font's transform is
// a plain scale and its ascender direction is the transform of (0, -1).
ORQ_EXPORT XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
// One glyph (cGlyph must be 1) as FO_GLYPHBITS or FO_PATHOBJ (outline in
// device 28.4, relative to the reference point); *ppvGlyph receives a
// GLYPHDATA that stays valid until the next call for this font.  Answers 1,
// or 0 on failure.  FO_SIM_BOLD and FO_SIM_ITALIC shape the bits, not the
// outline, and bold only when the Windows version code is not 7 or 8
// (drivers of those embolden by themselves).
ORQ_EXPORT ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);
// Every glyph handle of the font: with phg null only their number, else
// they are also written to phg, which must hold that many (ask first).
// TrueType fonts: the glyph indices 0 .. glyphs - 1; device fonts: the ANSI
// codes chFirstChar .. chLastChar of the driver's metrics.  0 for a bad font.
ORQ_EXPORT ULONG FONTOBJ_cGetAllGlyphHandles(FONTOBJ* pfo, HGLYPH* phg);
// The whole font file (a collection file whole) and its size; valid for
// the life of the process.  Null for device fonts.
ORQ_EXPORT PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile);

ORQ_EXPORT void STROBJ_vEnumStart(STROBJ* pstro);
// The next batch of glyph positions; TRUE while more batches follow.
ORQ_EXPORT BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);
ORQ_EXPORT DWORD STROBJ_dwGetCodePage(STROBJ* pstro);

// ---------------------------------------------------------------------------
// Platform controls (not engine services)

// A device: the engine's side of one driver's device record.  `data` is
// the table DrvEnableDriver filled; it is copied.  0 on a bad table.
ORQ_EXPORT HDEV OrqEngCreateDevice(const DRVENABLEDATA* data);
ORQ_EXPORT BOOL OrqEngDeleteDevice(HDEV hdev);
// Records what DrvEnablePDEV answered: the driver's record and the default
// palette of its DEVINFO (0: PAL_RGB colours).  Surfaces associated later
// carry the record in SURFOBJ.dhpdev.
ORQ_EXPORT BOOL OrqEngCompletePDEV(HDEV hdev, DHPDEV dhpdev, HPALETTE hpalDefault);
// The driver's function of an INDEX_Drv value, null when it has none.
ORQ_EXPORT PFN OrqEngDriverFunction(HDEV hdev, ULONG index);

// What the driver set on a surface: the hooks and device of
// EngAssociateSurface and the banding mark.  FALSE for a bad handle.
ORQ_EXPORT BOOL OrqEngSurfaceState(HSURF hsurf, FLONG* flHooks, HDEV* hdev, BOOL* banding);
// A palette's kind and entries (as XLATEOBJ_cGetPalette counts them).
ORQ_EXPORT ULONG OrqEngPaletteEntries(HPALETTE hpal, ULONG* iMode, ULONG cMax, ULONG* pulColors);

// A bitmap holding a copy of `rows` (cy rows of rowBytes bytes, top row
// first) in format iFormat; fl as EngCreateBitmap (BMF_TOPDOWN picks the
// memory order).
ORQ_EXPORT HBITMAP OrqEngCreateBitmapFromPixels(SIZEL sizl, ULONG iFormat, FLONG fl, const void* rows,
                                                LONG rowBytes);

// Colour translation from one palette to another (XO_TRIVIAL when they
// describe the same colours, XO_TABLE from an indexed palette), or a plain
// table of cEntries target values.  Freed with OrqEngDeleteXlate.
ORQ_EXPORT XLATEOBJ* OrqEngCreateXlate(HPALETTE hpalSrc, HPALETTE hpalDst);
ORQ_EXPORT XLATEOBJ* OrqEngCreateXlateTable(const ULONG* pulTable, ULONG cEntries);
ORQ_EXPORT BOOL OrqEngDeleteXlate(XLATEOBJ* pxlo);

// Brushes: a solid colour (a pixel value of the target); a pattern (a copy
// of the pattern bitmap and of its translation to the target's colours);
// a hatch (an 8 × 8 one-bit pattern whose line pixels are 0, translated to
// foreColor and whose background pixels are 1, translated to backColor).
// The target surface names the device whose DrvRealizeBrush realises it.
ORQ_EXPORT BRUSHOBJ* OrqEngCreateSolidBrush(ULONG iSolidColor);
ORQ_EXPORT BRUSHOBJ* OrqEngCreatePatternBrush(SURFOBJ* psoTarget, SURFOBJ* psoPattern, XLATEOBJ* pxlo);
ORQ_EXPORT BRUSHOBJ* OrqEngCreateHatchBrush(SURFOBJ* psoTarget, ULONG iHatch, ULONG foreColor, ULONG backColor);
ORQ_EXPORT BOOL OrqEngDeleteBrush(BRUSHOBJ* pbo);

// A clip region, the union of `count` rectangles (empty ones ignored):
// none gives DC_TRIVIAL, a union that is one rectangle DC_RECT, anything
// else DC_COMPLEX.  Each region gets a fresh nonzero iUniq.
ORQ_EXPORT CLIPOBJ* OrqEngCreateClip(const RECTL* prcl, ULONG count);
ORQ_EXPORT BOOL OrqEngDeleteClip(CLIPOBJ* pco);

// A path from points and their PT_ kinds (PT_MOVETO starts a figure,
// PT_LINETO and PT_BEZIERTO add to it, PT_CLOSEFIGURE or-ed into a kind
// closes the figure after that point; Béziers come in threes).  Freed with
// EngDeletePath.  Null on a malformed list.
ORQ_EXPORT PATHOBJ* OrqEngCreatePath(const POINTFIX* pptfx, const BYTE* types, ULONG count);

ORQ_EXPORT XFORMOBJ* OrqEngCreateXform(const XFORML* pxform);
ORQ_EXPORT BOOL OrqEngDeleteXform(XFORMOBJ* pxo);

// A realised font.  For a TrueType font `file` names a font file: a bare
// name is looked up in the store's fonts folder, anything else is a
// Windows path; face_index picks a face of a collection.  For a device
// font `device_ifi` is the driver's IFIMETRICS (kept by the caller) and
// device_face its number.  The em is em_height_px device pixels high and
// em_width_px wide (0: as high), turned counter-clockwise by escapement
// tenths of a degree.
struct OrqEngFontRequest {
  LPCWSTR file;
  ULONG face_index;
  const IFIMETRICS* device_ifi;
  ULONG device_face;
  LONG em_height_px;
  LONG em_width_px;
  LONG escapement;
  FLONG simulations;  // FO_SIM_BOLD, FO_SIM_ITALIC
  SIZE resolution;    // dots per inch, for sizLogResPpi and ptlAspect
};
ORQ_EXPORT FONTOBJ* OrqEngCreateFont(const OrqEngFontRequest* request);
ORQ_EXPORT BOOL OrqEngDeleteFont(FONTOBJ* pfo);

// A string of `count` UTF-16 units in a font.  With `positions` each glyph
// is placed there; without them the engine lays the glyphs out from
// `origin` along the font's baseline by their advances (TrueType) or by the
// average width (device fonts).  TrueType glyph handles are glyph indices,
// device-font handles the ANSI codes.  batch > 0 hides the GLYPHPOS array
// (pgp null) and hands it out in batches of that size through
// STROBJ_bEnum.  code_page 0xFFFFFFFF takes the font's (42 for a symbol
// font, else 1252).
struct OrqEngStringRequest {
  FONTOBJ* font;
  LPCWSTR text;
  ULONG count;
  const POINTL* positions;
  POINTL origin;
  FLONG flAccel;
  ULONG batch;
  DWORD code_page;
};
ORQ_EXPORT STROBJ* OrqEngCreateString(const OrqEngStringRequest* request);
ORQ_EXPORT BOOL OrqEngDeleteString(STROBJ* pstro);

// Live engine objects of every kind (devices, surfaces, palettes, brushes,
// clips, paths, translations, transforms, fonts, strings), for leak checks.
ORQ_EXPORT ULONG OrqEngLiveObjects();

}  // extern "C"
