// The library entry and the driver-level calls: the hook table the engine
// gets from DrvEnableDriver, the user-mode answer, and the release of the
// process-wide state.
#include <cstring>

#include "draw/gfx_drawing.h"
#include "gfx_internal.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/text.h"
#include "render/gfx_entry.h"
#include "settings/cfg_access.h"

namespace {

HMODULE ghmodDrv = 0;

constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr ULONG kMinEngineVersion = 0x20000;

template <class F>
PFN Fn(F f) {
  return reinterpret_cast<PFN>(f);
}

// The graphics-engine functions this driver hooks, in this order.
DRVFN gadrvfn[kGfxHookCount] = {
    {INDEX_DrvEnablePDEV, Fn(&DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, Fn(&DrvResetPDEV)},
    {INDEX_DrvCompletePDEV, Fn(&DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, Fn(&DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(&DrvEnableSurface)},
    {INDEX_DrvDisableSurface, Fn(&DrvDisableSurface)},
    {INDEX_DrvDisableDriver, Fn(&DrvDisableDriver)},
    {INDEX_DrvStartDoc, Fn(&DrvStartDoc)},
    {INDEX_DrvEndDoc, Fn(&DrvEndDoc)},
    {INDEX_DrvStartPage, Fn(&DrvStartPage)},
    {INDEX_DrvSendPage, Fn(&DrvSendPage)},
    {INDEX_DrvStartBanding, Fn(&DrvStartBanding)},
    {INDEX_DrvNextBand, Fn(&DrvNextBand)},
    {INDEX_DrvBitBlt, Fn(&DrvBitBlt)},
    {INDEX_DrvStretchBltROP, Fn(&DrvStretchBltROP)},
    {INDEX_DrvStretchBlt, Fn(&DrvStretchBlt)},
    {INDEX_DrvCopyBits, Fn(&DrvCopyBits)},
    {INDEX_DrvTextOut, Fn(&DrvTextOut)},
    {INDEX_DrvQueryAdvanceWidths, Fn(&DrvQueryAdvanceWidths)},
    {INDEX_DrvGetGlyphMode, Fn(&DrvGetGlyphMode)},
    {INDEX_DrvQueryFont, Fn(&DrvQueryFont)},
    {INDEX_DrvQueryFontTree, Fn(&DrvQueryFontTree)},
    {INDEX_DrvQueryFontData, Fn(&DrvQueryFontData)},
    {INDEX_DrvFontManagement, Fn(&DrvFontManagement)},
    {INDEX_DrvStrokePath, Fn(&DrvStrokePath)},
    {INDEX_DrvFillPath, Fn(&DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, Fn(&DrvStrokeAndFillPath)},
    {INDEX_DrvRealizeBrush, Fn(&DrvRealizeBrush)},
    {INDEX_DrvEscape, Fn(&DrvEscape)},
};

}  // namespace

namespace gfx {

void* AllocBlock(SIZE_T bytes) {
  HGLOBAL h = GlobalAlloc(GHND, bytes);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  if (!p) GlobalFree(h);
  return p;
}

void FreeBlock(const void* p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(p);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

LPWSTR CopyText(LPCWSTR text) {
  if (!text) return nullptr;
  const SIZE_T chars = static_cast<SIZE_T>(lstrlenW(text)) + 1;
  auto* copy = static_cast<LPWSTR>(AllocBlock(chars * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text, chars * sizeof(WCHAR));
  return copy;
}

HMODULE DriverModule() {
  // Linux runs no library entry; the handle is found from an address of
  // this library the first time it is asked for.
  if (!ghmodDrv) ghmodDrv = OrqModuleFromAddress(&ghmodDrv);
  return ghmodDrv;
}

void SetDriverModule(HMODULE module) {
  ghmodDrv = module;
}

bool CheckPdev(const PDEV* pdev) {
  if (bValidatePDEV(pdev)) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace gfx

bool bValidatePDEV(const PDEV* pdev) {
  return pdev && pdev->dwSignature == kPdevSignature && pdev->dwSignature2 == kPdevSignature;
}

extern "C" {

BOOL DllEntryPoint(HMODULE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) gfx::SetDriverModule(module);
  return TRUE;
}

BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  // The record has native pointer width here: anything smaller than it
  // cannot take the table.
  if (iEngineVersion < kMinEngineVersion || cj < sizeof(DRVENABLEDATA) || !pded) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  pded->iDriverVersion = kGfxDriverVersion;
  pded->c = kGfxHookCount;
  pded->pdrvfn = gadrvfn;
  // A handle left by an earlier enable is not this process's to free.
  CfgSetCurrentHandle(0);
  gfx::DriverModule();
  return ComputePCLGlyphSet();
}

BOOL DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
  if (!pBuffer || cbBuf < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const DWORD user_mode = TRUE;
  std::memcpy(pBuffer, &user_mode, sizeof user_mode);
  return TRUE;
}

void DrvDisableDriver() {
  FreePCLGlyphSet();
  DiscardDeviceInfo(nullptr);
}

}  // extern "C"
