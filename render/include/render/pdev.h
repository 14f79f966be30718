// The graphics library's device record: one per device context the engine
// enables, from DrvEnablePDEV to DrvDisablePDEV, and the writer context of
// the PCL XL encoder in the graphics library.
//
// It travels whole to the job library as the job channel's device record,
// and the job library reads its fields; both build from this one
// definition.  The record lives in one process only, so its pointers have
// native width; the fields keep their order.  The writer fields (class
// level, character attributes and angle, command buffer and its fill, the
// graphics-state caches, the writer's state bits) are gathered in the
// embedded PCL XL writer context `xl`, at the place of the first of them,
// so that one encoder serves this record and the job library's per-job
// record alike.
//
// Spans owned by the drawing code keep their place and 32-bit width here;
// the drawing code gives them their inner fields.  Reserved spans are never
// addressed and stay zero.
#pragma once

#include "platform/win_types.h"
#include "render/layout.h"
#include "render/pxl_writer.h"

struct tagDRVDEVMODE;
struct tagSPLJOB;
struct tagDRVFUNCS;
struct tagENGINEENTRY;

// "XLCP" in memory order, in dwSignature and dwSignature2.
constexpr DWORD kPdevSignature = 0x50434C58;

// dwFlags.
constexpr DWORD kPdevJobStarted = 0x01;
constexpr DWORD kPdevOutputFailed = 0x02;  // every later write is refused
constexpr DWORD kPdevPageStarted = 0x04;
constexpr DWORD kPdevTookOverJob = 0x08;        // a reset handed a running job to this record
constexpr DWORD kPdevSendingAtStartDoc = 0x10;  // only while DrvStartDoc sends the device record

// bPageState.
constexpr BYTE kPageOpen = 0x01;
constexpr BYTE kPageOpenDoc = 0x02;
constexpr BYTE kPageDrawn = 0x04;
constexpr BYTE kPageFrameDrawn = 0x08;
constexpr BYTE kPageStarting = 0x10;

// dwPageFlags (xl.dwPageFlags) at every page start.
constexpr DWORD kPageFlagsAtPageStart = 0x10;

constexpr DWORD kOutBufBytes = 2048;
constexpr int kSoftFontNameBytes = 74;

struct tagPDEV {
  DWORD dwSignature;   // kPdevSignature
  tagDRVDEVMODE* pdm;  // merged devmode, owned (dmSize + dmDriverExtra bytes)
  HMODULE hModule;     // the library's module handle
  HANDLE hPrinter;     // printer handle of DrvEnablePDEV (WritePrinter, DrvSplStartDoc)
  DWORD dwReserved5;
  LPWSTR pDataFile;         // the printer's PDD path, owned
  LPWSTR pDocName;          // document name of the current job, owned; null when none
  PAPERFORMAT PaperFormat;  // current paper in the current orientation
  DWORD cPatterns;          // standard patterns the engine asked for (none are made)
  HDEV hdev;                // from DrvCompletePDEV
  HSURF hsurf;              // from DrvEnableSurface
  HPALETTE hpalDefault;     // the DEVINFO palette, owned

  // Line styles: count, owned array, pen state.
  struct {
    DWORD cUserStyles;
    void* pUserStyles;  // owned, freed with the record
    BYTE abPen[20];
  } LineStyle;

  // Job font information (a memory handle and its locked pointer, moved to
  // the new record by a reset) and font selection state.
  struct {
    HGLOBAL hJobFonts;
    void* pJobFonts;
    BYTE abSelection[64];
  } JobFont;

  PXLWRITER xl;  // class level, character attributes, command buffer and caches

  BYTE abTextState[44];
  DWORD dwFlags;          // kPdev* bits
  DWORD cPages;           // pages ended in this document
  DWORD cLayoutPages;     // pages ended since the N-up layout was set up
  BYTE bWritePDLComment;  // printer-data value WritePDLComment, read at each DrvStartDoc
  BYTE abReserved22[3];
  void** ppDevFonts;  // owned array of device-font records
  DWORD cROMFonts;    // printer-resident fonts
  DWORD cExtraFonts;  // further device fonts
  DWORD dwDLFontMem;  // printer memory used by downloaded fonts
  BYTE abReserved27[8];
  WORD wOutFill;  // bytes waiting in OutBuf, 0..2047
  BYTE abRasterTextCaches[86];
  BYTE bSoftFontCount;  // downloaded-font naming, carried over by a reset
  CHAR szSoftFontName[kSoftFontNameBytes];
  BYTE bReserved31;
  BYTE* apXfers[3];  // transfer tables of a monochrome job, DrvStartDoc to DrvEndDoc
  BYTE abReserved34[3];
  BYTE abTextState2[56];
  BYTE bReserved38;
  BYTE bJobByte;    // cleared at each job set-up
  BYTE bPageState;  // kPage* bits
  BYTE abReserved42[2];
  BYTE abReserved44[4];  // one byte of it cleared at job set-up
  BYTE abPenBrushCaches[32];
  BYTE abDrawModeCaches[4];  // rop, source and paint transparency, one more; 255 unknown
  BYTE bStepX;               // minimum device step in 1/720 inch
  BYTE bStepY;
  // Scan and compression buffers (owned), line caches, font map.
  struct {
    void* pScanBuffers;
    BYTE abCaches[108];
  } Raster;
  BYTE bColorObjectType;  // 255 unknown
  BYTE bReserved51;
  // TrueType download state (owned blocks).
  struct {
    void* pGlyphMap;
    BYTE abState[24];
  } TTDownload;
  WORD wPatternBrush;
  WORD wPatternReset;  // reset to 1000
  BYTE abReserved54[4];
  LAYOUT Layout;
  BYTE abReserved56[1100];
  alignas(void*) BYTE abRasterCache[64];  // the image code keeps pointers in it
  void* pDithers;      // the job's halftone screens, DrvStartDoc to DrvEndDoc
  void* pStretchInfo;  // owned
  void* pDibFuncs;     // the job's stretcher table
  DWORD dwSignature2;  // kPdevSignature
  BYTE abReserved62[12];
  tagSPLJOB* hJob;           // the job library's job handle; null when no job is open
  tagENGINEENTRY* pEngines;  // this record's copy of the engine list
  DWORD cEngines;
  tagENGINEENTRY* pPdlEngines;  // language engines (none are registered)
  DWORD cPdlEngines;
  tagDRVFUNCS* pDrvFuncs;  // the drawing functions, owned by the output-function engine
  BYTE abPaletteCache[40];
  BYTE OutBuf[kOutBufBytes];  // the job channel's output buffer
};
using PDEV = tagPDEV;
using PPDEV = tagPDEV*;

// Both signatures "XLCP"; false for null.
bool bValidatePDEV(const PDEV* pdev);
