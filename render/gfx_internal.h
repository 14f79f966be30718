// What the files of the graphics library share: blocks of global memory,
// the library's module handle, the job channel, the device-state helpers,
// the capability answers and the page-layout calls of the document and page
// entry points.
#pragma once

#include "platform/engine.h"
#include "platform/win_types.h"
#include "render/pdev.h"

struct tagDRVDEVMODE;

namespace gfx {

// A zero-filled movable block, locked; null when memory is short.
void* AllocBlock(SIZE_T bytes);
// Frees a block of AllocBlock (or any locked global block) by its address.
void FreeBlock(const void* p);
// A copy of a UTF-16 text with its terminator, or null.
LPWSTR CopyText(LPCWSTR text);

// The library's module handle (kept at process attach).
HMODULE DriverModule();
void SetDriverModule(HMODULE module);

// The record behind a surface, or null.
inline PDEV* PdevOf(const SURFOBJ* pso) {
  return pso ? static_cast<PDEV*>(pso->dhpdev) : nullptr;
}
// bValidatePDEV, setting ERROR_INVALID_PARAMETER when it fails.
bool CheckPdev(const PDEV* pdev);

}  // namespace gfx

// ---- Job channel ----

// DevWrite control codes (negative lengths).
constexpr LONG kDevWriteDevice = -1;
constexpr LONG kDevWriteDevmode = -2;
constexpr LONG kDevWriteDocName = -4;
constexpr LONG kDevWriteFlush = -5;
constexpr LONG kDevWriteStartPage = -7;
constexpr LONG kDevWriteEndPage = -8;

// The library's byte sink: a positive length appends to the output stream,
// a negative one sends a record (see the codes above).
BOOL DevWrite(PDEV* pdev, const void* data, LONG length);
// One record of `type` with `count` payload bytes to the job library, or,
// for PCL XL bytes of a job that is not reordered, straight to the spooler.
BOOL WriteData(PDEV* pdev, BYTE type, HANDLE printer, const BYTE* bytes, DWORD count);
// The sink in the writer context's shape.
BOOL PdevDevWrite(void* owner, const BYTE* data, LONG length);

// ---- Device state ----

// Every cache unknown, character scale 1.0, sub-page and text-run state
// cleared; with `layoutReset` the Layout is set up anew.
void DefaultDevice(PDEV* pdev, BOOL layoutReset);
void ClearJobState(PDEV* pdev, BOOL layoutReset);
void ClearDownloadedFonts(PDEV* pdev, BOOL dropFonts);
BOOL InitDLFontMem(PDEV* pdev);
void FreeDLFontMem(PDEV* pdev);
// Frees the record and everything it owns.
void FreePdevMemory(PDEV* pdev);

// ---- Job set-up ----

// The PCL XL class level of the job from the configuration.
BOOL SetJobClassLevel(PDEV* pdev);
BOOL InitDeviceDither(PDEV* pdev);
void FreeDeviceDither(PDEV* pdev);

// ---- Capability answers ----

// value x resolution / unit, and (value x 2540 / unit) / 100, in single
// precision, truncated toward zero.
LONG PCLRealToPixel(LONG value, LONG resolution, LONG unit);
LONG PCLRealToMicron(LONG value, LONG unit);
void FillGdiInfo(const PDEV* pdev, GDIINFO* info);
// Creates the default palette (replacing the record's earlier one); FALSE
// when it cannot be made.
BOOL FillDevInfo(PDEV* pdev, DEVINFO* info);

// ---- Page layout of a job ----
// The page-layout functions (render/layout.h) on the device record: its
// devmode, layout, page count, page state, paper format and writer.  They
// do nothing while N-up is off.

LAYOUTOWNER LayoutOwnerOf(PDEV* pdev);

void DefaultLayout(PDEV* pdev);
LONG InitSubPages(PDEV* pdev);
void NewSubPage(PDEV* pdev);
void EndSubPage(PDEV* pdev);
void OutlineSubPage(PDEV* pdev);
void GetPosterCoordinates(PDEV* pdev, POINTL* origin);
void PDL_SetTranslation(PDEV* pdev, LAYOUT* layout);
