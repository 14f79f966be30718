// Stand-ins of the downloaded-font code until it lands: no job font can be
// had, so text in downloaded fonts draws nothing and reports it.
#include <cstring>

#include "font_download_internal.h"
#include "platform/kernel.h"

namespace {

// Works from the locked pointer alone: GlobalHandle recovers the handle, so callers need not pass
// it. Null, or a pointer that yields no handle, is ignored.
void FreeLockedBlock(void* p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(p);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

}  // namespace

// Reinterprets storage reached through the device in place; nothing is allocated, so callers must
// not free the result. pdev must not be null.
FontSelectState* FontSelect(PDEV* pdev) {
  return reinterpret_cast<FontSelectState*>(pdev->JobFont.abSelection);
}

DWORD PDL_MaxJobFontsBlock() {
  return 8192;
}
BOOL CreateJobFontsInfo(PDEV*) {
  return FALSE;
}
// The handle is not freed separately, because FreeLockedBlock derives it from the pointer.
// Clearing both fields lets a second call find nothing to free.
void DestroyJobFontsInfo(PDEV* pdev) {
  if (!pdev) return;
  if (pdev->JobFont.pJobFonts) FreeLockedBlock(pdev->JobFont.pJobFonts);
  pdev->JobFont.hJobFonts = 0;
  pdev->JobFont.pJobFonts = nullptr;
}
void PCLClrFontDown(PDEV* pdev) {
  DestroyJobFontsInfo(pdev);
}
BOOL ExpandJobFontsInfo(PDEV*) {
  return FALSE;
}
JobFontEntry* InsertFontIntoJobFontList(PDEV*, NTFontInfo*, DWORD) {
  return nullptr;
}
void InitializeJobFontStruct(PDEV*, NTFontInfo*, JobFontEntry*, DWORD, WORD) {}
// Ignores the entry and the id, so the caller gets whatever name the device buffer already holds.
const char* CombineFontName(PDEV* pdev, JobFontEntry*, DWORD) {
  return pdev->szSoftFontName;
}
JobFontEntry* GetPclFontDownList(PDEV*) {
  return nullptr;
}
JobFontsInfo* GetJobFontsInfo(PDEV*) {
  return nullptr;
}
JobFontEntry* GetOutlineFontFromJobFontList(PDEV*, NTFontInfo*) {
  return nullptr;
}
JobFontEntry* GetBitmapFontFromJobFontList(PDEV*, NTFontInfo*) {
  return nullptr;
}
JobFontEntry* GetSoftFontFromJobFontList(PDEV*, NTFontInfo*) {
  return nullptr;
}
JobFontEntry* InitTTOutlineFont(PDEV*, NTFontInfo*, NTFontInfo*) {
  return nullptr;
}
JobFontEntry* InitTTBitmapFont(PDEV*, NTFontInfo*) {
  return nullptr;
}
JobFontEntry* InitTTSoftFont(PDEV*, NTFontInfo*) {
  return nullptr;
}
void PDL_DestroyFontMap(PDEV*, JobFontEntry*, FontMap*) {}
void PDL_DeleteAllFonts(PDEV*) {}
void InitializeBlockOfChars(PDEV*, JobFontEntry*, CharInfo* glyphs, DWORD count) {
  for (DWORD i = 0; glyphs && i < count; ++i) glyphs[i].pCharMix = nullptr;
}
// Zero means no glyph was taken; a caller that advances by the result must stop on it or loop
// forever.
DWORD PDL_DownloadBlocksOfChars(PDEV*, JobFontEntry*, NTFontInfo*, DWORD, CharInfo*, DWORD) {
  return 0;
}
DWORD PDL_SelectDLSymSet(PDEV*, void*, JobFontEntry*, NTFontInfo*, CharInfo*, BOOL) {
  return 0;
}
// The product wraps modulo 2^32: 65536 * 65536 gives 0.
DWORD lmul(DWORD a, DWORD b) {
  return a * b;
}
BOOL DownloadTTOutlineFont(PDEV*, NTFontInfo*, JobFontEntry*, DWORD*) {
  return FALSE;
}
BOOL TTF_BuildGlyphMap(PDEV*, JobFontEntry*, void*) {
  return FALSE;
}
WORD CharToGlyphIndex(PDEV*, WORD) {
  return 0;
}
void FreeTTGlyphMap(PDEV* pdev) {
  if (!pdev) return;
  // No null check is needed here, since FreeLockedBlock does it.
  FreeLockedBlock(pdev->TTDownload.pGlyphMap);
  pdev->TTDownload.pGlyphMap = nullptr;
}
DWORD DownloadTTOutlineChar(PDEV*, NTFontInfo*, CharInfo*, JobFontEntry*) {
  return 0;
}
BOOL DownloadTTBitmapFont(PDEV*, NTFontInfo*, DWORD) {
  return FALSE;
}
DWORD DownloadTTBitmapChar(PDEV*, NTFontInfo*, CharInfo*, JobFontEntry*, DWORD) {
  return 0;
}
// The key is the same for every glyph and PCL6_CheckSymbolSet accepts any key, so a run is never
// split.
DWORD PCL6_SelectSymbolSet(PDEV*, void*, JobFontEntry*, NTFontInfo*, CharInfo*) {
  return 1;
}
BOOL PCL6_CheckSymbolSet(PDEV*, void*, JobFontEntry*, NTFontInfo*, CharInfo*, DWORD) {
  return TRUE;
}
