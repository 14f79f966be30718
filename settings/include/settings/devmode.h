// The driver devmode: the public Windows devmode (220 bytes), the driver's
// private part (328 bytes) and, behind them, the plug-in's custom data.
//
// This is a stored and exchanged format: the spooler keeps it as the
// printer's defaults, applications keep it and hand it back, and the
// graphics library sends it whole to the job library.  Every field sits at a
// fixed offset that never changes; they are checked below.
//
// Run-time fields hold 32-bit platform handle ids of the process that set
// them (a stale or foreign id fails to resolve, it is never dereferenced).
// A devmode read back from storage or received from outside gets them
// cleared.  The plug-in data pointer is never stored: ENV_CustData derives
// it from the devmode's own sizes.
#pragma once

#include <cstddef>

#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/win_types.h"

#pragma pack(push, 1)

// One colour-correction setting of an object class (8 bytes).
struct tagCCSETTING {
  BYTE bColorMap;    // colour-correction type 0 to 7, or colour-map index
  BYTE bRendAlg;     // rendering algorithm 0 to 4 (colour), halftone index (mono)
  BYTE bLightness;   // lightness + 100 (0 to 200)
  BYTE bSaturation;  // saturation + 100 (0 to 200)
  WORD wKind;        // low nibble: 5 mono halftone, 6 printer halftone by index, 0xA colour rendering
  BYTE bColorSpace;  // colour-space index
  BYTE bReserved;
};

// The colour-correction block of the devmode (40 bytes at 464).
struct tagCOLORCORRECT {
  DWORD dwPreset;
  WORD wGamma;  // thousandths, 0 to 4000; 0 means no gamma curve
  WORD wMode;   // 0 one setting for all objects, 1 one per object class
  tagCCSETTING All;
  tagCCSETTING Text;  // text and 1-bit images
  tagCCSETTING Graphics;
  tagCCSETTING Images;
};

struct tagDRVDEVMODE {
  DEVMODEW dmPublic;  // 0: dmSize 220, dmDriverExtra = total - 220

  WORD wDevmodeSize;        // 220: always 548
  WORD wReserved1;          // 222
  HANDLE hPrinter;          // 224 run time: printer of the caller that built or last read it
  DWORD dwCustDataSize;     // 228 plug-in custom-data bytes behind offset 548
  DWORD dwHalftonePattern;  // 232 halftone pattern-size code 0 to 18
  HANDLE pOwner;            // 236 run time: owning device record
  CHAR szModelName[64];     // 240 ANSI, zero-padded; 64 characters have no terminator
  BYTE bFontSubsOpen;       // 304 run time
  BYTE bReserved305;
  WORD wDevFontCount;   // 306 run time
  WORD wHostFontCount;  // 308 run time
  WORD wReserved310;
  HGLOBAL lpDevFontNames;   // 312 run time
  HGLOBAL lpHostFontNames;  // 316 run time
  HGLOBAL lpFontSubsIndex;  // 320 run time
  WORD wReserved324;
  WORD wPaperSource;     // 326 tray index
  WORD wPaperSize;       // 328 paper index
  WORD wResolution;      // 330 resolution index
  WORD wPaperDest;       // 332 output-bin index
  WORD wMediaType;       // 334 media index
  WORD wFeed;            // 336 feed of the selected paper
  WORD wBookletPaperID;  // 338
  WORD wReserved340;
  WORD wSignature;      // 342: 0x1010 in every devmode the driver built
  DWORD dwOEMHookData;  // 344 handed to the plug-in's header hooks
  WORD wEmulation;      // 348 printer language (kEmulation* bits)
  WORD wReserved350;
  DWORD dwCustDataSlot;  // 352 always 0 here: the plug-in data pointer is derived (ENV_CustData)
  DWORD dwReserved356;
  HGLOBAL hFontSubTable;    // 360 run time
  BYTE bFontMapping;        // 364 font mapping id 0 to 4
  BYTE bTTDownloadMethod;   // 365
  BYTE bPageOrient;         // 366 bit 0 rotated by 180 degrees, bit 1 landscape
  BYTE bCfgFlags;           // 367 kCfgFlagCacheWritten (settings/bdd_cache.h)
  HGLOBAL hJobName;         // 368 run time
  BYTE bEmulationOverride;  // 372 run time
  BYTE bPagesPerSheet;      // 373 bits 0-5 pages, 0x80 border
  WORD wNupMargin[5];       // 374 left, right, top, bottom, centre
  BYTE bOutputPaperSize;    // 384
  BYTE bReserved385;
  WORD wZoomPercent;  // 386
  WORD wFrontCover;   // 388 tray low byte, insert type bits 8-10, 0x1000 on
  WORD wBackCover;    // 390
  WORD wBookletMode;  // 392
  WORD wReserved394;
  HGLOBAL hDeviceInfo;    // 396 run time: the configuration header
  BYTE bJobStatus;        // 400
  BYTE bOutputFlags;      // 401
  WORD wCustomWidth;      // 402 1/720 inch
  WORD wCustomHeight;     // 404 1/720 inch
  WORD wWinVersion;       // 406 Windows version code of the builder
  BYTE bVersionMajor;     // 408: 8
  BYTE bVersionMinor;     // 409: 0
  WORD wVersionBuild;     // 410: 1107
  WORD wWatermark;        // 412 watermark index, 0 none
  BYTE bWMFirstPageOnly;  // 414
  BYTE bReserved415;
  DWORD hOEMSession;       // 416 run time: plug-in session value
  HGLOBAL lpOEMFuncs;      // 420 run time: plug-in function table kept by the devmode
  DWORD hOEMSavedSession;  // 424 run time: one saved outer session
  BYTE bFontSize;          // 428 points
  BYTE bReserved429[3];
  DWORD dwFontCacheSize;     // 432
  BYTE bPaperSourceControl;  // 436
  BYTE bReserved437[3];
  DWORD dwFirstSheetSource;  // 440 tray index of the first sheet
  HGLOBAL lpLongName;        // 444 run time: whole printer name of 32 or more characters
  DWORD dwDMFlags;           // 448 kDM* bits
  DWORD dwDialogResult;      // 452
  HANDLE lpSavedDM;          // 456 run time: the sheet's saved devmode
  WORD wChangeCount;         // 460
  WORD wReserved462;
  tagCOLORCORRECT ColorCorrect;  // 464
  BYTE bReserved504[10];
  BYTE bBundleSize;  // 514
  BYTE bReserved515;
  WORD wPosterHorzOverlap;       // 516
  WORD wPosterVertOverlap;       // 518
  DWORD dwPosterTileSelections;  // 520
  WORD wCreepValue;              // 524
  WORD wCentering;               // 526
  BYTE bZoomPlacement[2];        // 528
  WORD wInterleaveTray;          // 530
  WORD wCenterGutter;            // 532
  WORD wImageShift[4];           // 534
  BYTE bReserved542[6];
  // 548: plug-in custom data, dwCustDataSize bytes.
};

#pragma pack(pop)

using PDRVDEVMODE = tagDRVDEVMODE*;

// ---- Fixed values (stored; they never change) ----

constexpr WORD kDevmodeSize = 548;         // public and private part
constexpr WORD kPublicDevmodeSize = 220;   // dmSize
constexpr WORD kPrivateDevmodeSize = 328;  // private part
constexpr WORD kDevmodeSpecVersion = 0x401;
constexpr WORD kDevmodeDriverVersion = 1308;
constexpr WORD kDevmodeSignature = 0x1010;
constexpr BYTE kDevmodeVersionMajor = 8;
constexpr BYTE kDevmodeVersionMinor = 0;
constexpr WORD kDevmodeVersionBuild = 1107;
constexpr int kDeviceNameChars = 32;  // dmDeviceName, dmFormName
constexpr int kModelNameBytes = 64;   // szModelName
// The largest devmode the format can describe: dmDriverExtra is 16 bits.
constexpr DWORD kMaxDevmodeTotal = kPublicDevmodeSize + 0xFFFFu;

// Public devmode sizes of the Windows devmode versions.
constexpr WORD kDevmodeSize320 = 188;
constexpr WORD kDevmodeSize400 = 212;

// wEmulation: the language in the low bits; 0x8000 colour; 0x4000
// host-rendered output.
constexpr WORD kEmulationPCL5 = 1;
constexpr WORD kEmulationPCL5e = 2;
constexpr WORD kEmulationPCLXL = 4;
constexpr WORD kEmulationGDI = 8;
constexpr WORD kEmulationPostScript = 0x10;
constexpr WORD kEmulationHostRendered = 0x4000;
constexpr WORD kEmulationColor = 0x8000;

// bOutputFlags.
constexpr BYTE kOutputNoPathHooks = 0x01;
constexpr BYTE kOutputNoTextHooks = 0x02;
constexpr BYTE kOutputTextClip = 0x04;
constexpr BYTE kOutputLandscapeReversal = 0x08;

// dwDMFlags.
constexpr DWORD kDMApplyButtonDocument = 0x1;
constexpr DWORD kDMApplyButtonPrinter = 0x2;
constexpr DWORD kDMHideROMFonts = 0x4;
constexpr DWORD kDMMonoDither = 0x200;
constexpr DWORD kDMPaperLocks[5] = {0x400, 0x800, 0x1000, 0x2000, 0x4000};
constexpr DWORD kDMNupScaling = 0x8000;
constexpr DWORD kDMTranslation = 0x10000;
constexpr DWORD kDMFillTraps = 0x80000;
constexpr DWORD kDMStrokeTraps = 0x100000;
constexpr DWORD kDMRasterRotation = 0x200000;
constexpr DWORD kDMLoadBalance = 0x400000;
constexpr DWORD kDMFullBleed = 0x2000000;
constexpr DWORD kDMPreview = 0x4000000;

// Public dmFields bits beyond those of platform/spooler.h (Windows values).
constexpr DWORD DM_LOGPIXELS = 0x00020000;
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFLAGS = 0x00200000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
constexpr DWORD DM_ICMMETHOD = 0x00800000;
constexpr DWORD DM_ICMINTENT = 0x01000000;
constexpr DWORD DMPAPER_USER = 256;

// ---- Layout checks ----

static_assert(sizeof(tagCCSETTING) == 8);
static_assert(sizeof(tagCOLORCORRECT) == 40);
static_assert(offsetof(tagCOLORCORRECT, All) == 8 && offsetof(tagCOLORCORRECT, Text) == 16);
static_assert(offsetof(tagCOLORCORRECT, Graphics) == 24 && offsetof(tagCOLORCORRECT, Images) == 32);
static_assert(offsetof(tagCCSETTING, wKind) == 4 && offsetof(tagCCSETTING, bColorSpace) == 6);
static_assert(sizeof(tagDRVDEVMODE) == kDevmodeSize);
static_assert(offsetof(tagDRVDEVMODE, wDevmodeSize) == 220);
static_assert(offsetof(tagDRVDEVMODE, hPrinter) == 224);
static_assert(offsetof(tagDRVDEVMODE, dwCustDataSize) == 228);
static_assert(offsetof(tagDRVDEVMODE, dwHalftonePattern) == 232);
static_assert(offsetof(tagDRVDEVMODE, pOwner) == 236);
static_assert(offsetof(tagDRVDEVMODE, szModelName) == 240);
static_assert(offsetof(tagDRVDEVMODE, bFontSubsOpen) == 304);
static_assert(offsetof(tagDRVDEVMODE, wDevFontCount) == 306);
static_assert(offsetof(tagDRVDEVMODE, wHostFontCount) == 308);
static_assert(offsetof(tagDRVDEVMODE, lpDevFontNames) == 312);
static_assert(offsetof(tagDRVDEVMODE, lpHostFontNames) == 316);
static_assert(offsetof(tagDRVDEVMODE, lpFontSubsIndex) == 320);
static_assert(offsetof(tagDRVDEVMODE, wPaperSource) == 326);
static_assert(offsetof(tagDRVDEVMODE, wPaperSize) == 328);
static_assert(offsetof(tagDRVDEVMODE, wResolution) == 330);
static_assert(offsetof(tagDRVDEVMODE, wPaperDest) == 332);
static_assert(offsetof(tagDRVDEVMODE, wMediaType) == 334);
static_assert(offsetof(tagDRVDEVMODE, wFeed) == 336);
static_assert(offsetof(tagDRVDEVMODE, wBookletPaperID) == 338);
static_assert(offsetof(tagDRVDEVMODE, wSignature) == 342);
static_assert(offsetof(tagDRVDEVMODE, dwOEMHookData) == 344);
static_assert(offsetof(tagDRVDEVMODE, wEmulation) == 348);
static_assert(offsetof(tagDRVDEVMODE, dwCustDataSlot) == 352);
static_assert(offsetof(tagDRVDEVMODE, hFontSubTable) == 360);
static_assert(offsetof(tagDRVDEVMODE, bFontMapping) == 364);
static_assert(offsetof(tagDRVDEVMODE, bTTDownloadMethod) == 365);
static_assert(offsetof(tagDRVDEVMODE, bPageOrient) == 366);
static_assert(offsetof(tagDRVDEVMODE, bCfgFlags) == 367);
static_assert(offsetof(tagDRVDEVMODE, hJobName) == 368);
static_assert(offsetof(tagDRVDEVMODE, bEmulationOverride) == 372);
static_assert(offsetof(tagDRVDEVMODE, bPagesPerSheet) == 373);
static_assert(offsetof(tagDRVDEVMODE, wNupMargin) == 374);
static_assert(offsetof(tagDRVDEVMODE, bOutputPaperSize) == 384);
static_assert(offsetof(tagDRVDEVMODE, wZoomPercent) == 386);
static_assert(offsetof(tagDRVDEVMODE, wFrontCover) == 388);
static_assert(offsetof(tagDRVDEVMODE, wBackCover) == 390);
static_assert(offsetof(tagDRVDEVMODE, wBookletMode) == 392);
static_assert(offsetof(tagDRVDEVMODE, hDeviceInfo) == 396);
static_assert(offsetof(tagDRVDEVMODE, bJobStatus) == 400);
static_assert(offsetof(tagDRVDEVMODE, bOutputFlags) == 401);
static_assert(offsetof(tagDRVDEVMODE, wCustomWidth) == 402);
static_assert(offsetof(tagDRVDEVMODE, wCustomHeight) == 404);
static_assert(offsetof(tagDRVDEVMODE, wWinVersion) == 406);
static_assert(offsetof(tagDRVDEVMODE, bVersionMajor) == 408);
static_assert(offsetof(tagDRVDEVMODE, bVersionMinor) == 409);
static_assert(offsetof(tagDRVDEVMODE, wVersionBuild) == 410);
static_assert(offsetof(tagDRVDEVMODE, wWatermark) == 412);
static_assert(offsetof(tagDRVDEVMODE, bWMFirstPageOnly) == 414);
static_assert(offsetof(tagDRVDEVMODE, hOEMSession) == 416);
static_assert(offsetof(tagDRVDEVMODE, lpOEMFuncs) == 420);
static_assert(offsetof(tagDRVDEVMODE, hOEMSavedSession) == 424);
static_assert(offsetof(tagDRVDEVMODE, bFontSize) == 428);
static_assert(offsetof(tagDRVDEVMODE, dwFontCacheSize) == 432);
static_assert(offsetof(tagDRVDEVMODE, bPaperSourceControl) == 436);
static_assert(offsetof(tagDRVDEVMODE, dwFirstSheetSource) == 440);
static_assert(offsetof(tagDRVDEVMODE, lpLongName) == 444);
static_assert(offsetof(tagDRVDEVMODE, dwDMFlags) == 448);
static_assert(offsetof(tagDRVDEVMODE, dwDialogResult) == 452);
static_assert(offsetof(tagDRVDEVMODE, lpSavedDM) == 456);
static_assert(offsetof(tagDRVDEVMODE, wChangeCount) == 460);
static_assert(offsetof(tagDRVDEVMODE, ColorCorrect) == 464);
static_assert(offsetof(tagDRVDEVMODE, bBundleSize) == 514);
static_assert(offsetof(tagDRVDEVMODE, wPosterHorzOverlap) == 516);
static_assert(offsetof(tagDRVDEVMODE, wPosterVertOverlap) == 518);
static_assert(offsetof(tagDRVDEVMODE, dwPosterTileSelections) == 520);
static_assert(offsetof(tagDRVDEVMODE, wCreepValue) == 524);
static_assert(offsetof(tagDRVDEVMODE, wCentering) == 526);
static_assert(offsetof(tagDRVDEVMODE, bZoomPlacement) == 528);
static_assert(offsetof(tagDRVDEVMODE, wInterleaveTray) == 530);
static_assert(offsetof(tagDRVDEVMODE, wCenterGutter) == 532);
static_assert(offsetof(tagDRVDEVMODE, wImageShift) == 534);

// ---- Sizes and the plug-in data ----

DWORD ENV_DevmodeSize();     // 548
DWORD ENV_CustDataOffset();  // 548

// dmSize + dmDriverExtra as the devmode's header claims; 0 for null.
inline DWORD ENV_TotalSize(const tagDRVDEVMODE* dm) {
  return dm ? DWORD{dm->dmPublic.dmSize} + dm->dmPublic.dmDriverExtra : 0;
}

// The plug-in custom data: offset 548 of the devmode when its header claims
// more than 548 bytes, else null.  The caller vouches that the buffer holds
// what the header claims (a checked devmode).
inline BYTE* ENV_CustData(tagDRVDEVMODE* dm) {
  return ENV_TotalSize(dm) > kDevmodeSize ? reinterpret_cast<BYTE*>(dm) + kDevmodeSize : nullptr;
}
inline const BYTE* ENV_CustData(const tagDRVDEVMODE* dm) {
  return ENV_TotalSize(dm) > kDevmodeSize ? reinterpret_cast<const BYTE*>(dm) + kDevmodeSize : nullptr;
}
// Bytes of plug-in data the header claims (total - 548, 0 when none).
inline DWORD ENV_CustDataBytes(const tagDRVDEVMODE* dm) {
  DWORD total = ENV_TotalSize(dm);
  return total > kDevmodeSize ? total - kDevmodeSize : 0;
}

// ---- Building the printer defaults ----

// A new printer-default devmode (a locked, zero-filled movable block owned
// by the caller; free it with ENV_FreeDevmode), or null.
tagDRVDEVMODE* ENV_MakePrinterDefaults(HANDLE printer);
// Fills the zeroed block `dm` of `size` bytes (at least 548) as the
// printer's defaults; `name` must not be null.  1 or 0.
BOOL ENV_MakeRegDefaults(HANDLE printer, tagDRVDEVMODE* dm, DWORD size, LPCWSTR name);

// Default builders; each reads the configuration that hDeviceInfo names.
void DefaultResolution(tagDRVDEVMODE* dm);
void DefaultPaperTray(tagDRVDEVMODE* dm);
void DefaultPaperSize(tagDRVDEVMODE* dm);
void DefaultEmulation(tagDRVDEVMODE* dm);
void DefaultDuplex(tagDRVDEVMODE* dm);
void DefaultCollate(tagDRVDEVMODE* dm);
void DefaultOutputFlags(tagDRVDEVMODE* dm);
void DefaultFontSize(tagDRVDEVMODE* dm);
void DefaultEnvironmentVars(tagDRVDEVMODE* dm);
void DefaultDMFlags(tagDRVDEVMODE* dm);
void DefaultFontOptions(tagDRVDEVMODE* dm);
void DefaultICMOptions(tagDRVDEVMODE* dm);
void DefaultNup(tagDRVDEVMODE* dm);

// The default colour-correction block of the devmode's configuration; 0
// when `block` is null, else 1.
BOOL DRVCC_SetDefaultCorrection(tagDRVDEVMODE* dm, tagCOLORCORRECT* block);
// Halftone pattern-size code for a resolution (the smaller of x and y).
DWORD PickDefaultHTPatSize(DWORD x_dpi, DWORD y_dpi, BOOL eight_bit);

// lpLongName: a copy of `name` when it has 32 or more characters (else
// nothing is attached); 1, or 0 when no memory.  Free drops it again.
BOOL ENV_AttachLongPrinterName(tagDRVDEVMODE* dm, LPCWSTR name);
BOOL ENV_FreeLongPrinterName(tagDRVDEVMODE* dm);

// The devmode's printer name, terminated, into `out` (capacity characters,
// at least 33): the attached long name, else dmDeviceName.  Answers the
// length, 0 when there is none or it does not fit.
int ENV_GetPrinterName(const tagDRVDEVMODE* dm, LPWSTR out, int capacity);

// Frees a devmode handed out by this module (its attached long name, then
// its block); null is ignored.
void ENV_FreeDevmode(tagDRVDEVMODE* dm);

// ---- Validation ----

BOOL ENV_ValidDevmode(const tagDRVDEVMODE* dm, LPCSTR model_name, DWORD expected_total);
BOOL ENV_ValidSize(const tagDRVDEVMODE* dm, DWORD expected_total);
BOOL ENV_ValidVersion(const tagDRVDEVMODE* dm);
BOOL ENV_ValidModelName(const tagDRVDEVMODE* dm, LPCSTR model_name);
BOOL ENV_ValidDeviceName(const tagDRVDEVMODE* dm, LPCWSTR printer_name);

// Whether a devmode that arrived from outside in a buffer of `buffer_bytes`
// can be read as far as its header claims: dmSize reaches past dmDriverExtra
// and dmSize + dmDriverExtra fits the buffer.
BOOL ENV_HeaderFits(const DEVMODEW* dm, DWORD buffer_bytes);

// ---- Merging ----

// The printer's defaults with `pdm_in` merged in (a new devmode owned by the
// caller), or null.  `pdm_in` may be a foreign devmode of any public size.
tagDRVDEVMODE* GetDM(HANDLE printer, const DEVMODEW* pdm_in, LPCWSTR printer_name);
// A new devmode on the printer's defaults that takes what the foreign
// `pdm_in` asks for as far as the printer lists it; null on failure.
tagDRVDEVMODE* ENV_CreateInputDM(const DEVMODEW* pdm_in, HANDLE printer, LPCWSTR printer_name, void* reserved);
void MergeEnvironment(tagDRVDEVMODE* target, tagDRVDEVMODE* source);
void MergePaperSizeFields(tagDRVDEVMODE* target, const tagDRVDEVMODE* source, DWORD fields);
void SetResolutionIndex(tagDRVDEVMODE* target, tagDRVDEVMODE* source);
BOOL RoughlyEqual(LONG a, LONG b, LONG tolerance);

// ---- Conversion between devmode sizes ----

// The public devmode version a devmode's dmSize stands for (188 0x320, 212
// 0x400, 220 0x401, else its own dmSpecVersion); 0 for null.
WORD CheckDevmodeVersion(const DEVMODEW* dm);
// Copies `source` into `target`, whose header (dmSize, dmDriverExtra,
// dmDriverVersion) describes its buffer and survives; answers the bytes
// copied, or -1.  Both headers must describe their buffers.
LONG ConvertDevmode(const DEVMODEW* source, DEVMODEW* target);
// Copies `source` out in the smaller of its own and `caller_in`'s layouts
// into `out`, a buffer of `out_bytes`; 1 when anything was copied, 0 when
// nothing was or the layout does not fit `out_bytes`.
BOOL ConvertDevmodeOut(const DEVMODEW* source, const DEVMODEW* caller_in, DEVMODEW* out, DWORD out_bytes);

// ---- Storage of the printer's defaults ----

// A new defaults devmode owned by the caller (read from storage, else
// built and stored), or null.
tagDRVDEVMODE* ENV_GetPrinterDefaults(HANDLE printer, void* reserved1, void* reserved2);
tagDRVDEVMODE* ENV_GetRegDefaults(HANDLE printer, void* reserved);
BOOL ENV_RefreshPrinterDefaults(tagDRVDEVMODE* dm, HANDLE printer, LPCWSTR printer_name, void* reserved);
void ClearReferences(tagDRVDEVMODE* dm);
// Stores the devmode as the printer's defaults, lets the plug-in store its
// data and writes SPLUserModePrinterDriver; 1 only when all of it worked.
BOOL ENV_SetPrinterDefaults(HANDLE printer, tagDRVDEVMODE* dm);
BOOL ENV_SetRegDefaults(HANDLE printer, tagDRVDEVMODE* dm);
BOOL StoreDefaultDevmode(tagDRVDEVMODE* dm, HANDLE printer);
BOOL Reg_CreateUMPDKey(HANDLE printer, tagDRVDEVMODE* dm, BOOL force);
BOOL StoreUMPDNameAtKey(HANDLE printer, tagDRVDEVMODE* dm, LPCWSTR value_name, LPCWSTR dll_name, BOOL force);
BOOL DrvSetEnvironment(tagDRVDEVMODE* dm);

// The process's defaults lock (hSem), created on first use; the defaults
// query only ever tries it.
CRITICAL_SECTION* ENV_DefaultsLock();

// The printer-data value naming the spooler-side library, and the spooler
// stub it names on Windows 2000 to Server 2003.
inline constexpr WCHAR kUMPDValueName[] = u"SPLUserModePrinterDriver";
inline constexpr WCHAR kUMPDStubName[] = u"ZOVEZEDA.DLL";
