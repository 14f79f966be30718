// The job's downloaded fonts: one entry per font realisation of a text
// call, each with its PCL XL names, and the ring of 128 blocks of 16
// printer codes that every downloaded font shares.  Glyphs get codes from
// the ring, their bytes count against the printer's download memory, and
// when memory or codes run short the least recently used blocks are
// redefined as empty characters and given out again.
//
// Ring order: pNext runs towards older blocks, pPrev towards newer ones.
// The head is the least recently used block; its pNext (going round) is the
// most recent one.  A fresh ring has block 0 at the head, so the blocks are
// given out as 0, 127, 126, ...
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "font_download_internal.h"
#include "locked_block_internal.h"
#include "platform/kernel.h"
#include "render/printer_data.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"

namespace {

// Matches a text run to a job font entry, gives its glyphs printer codes and sends the definitions
// the printer does not hold yet. A run goes from one of the InitTT lookups to
// InitializeBlockOfChars, which fills in codes assigned earlier, and then to
// PDL_DownloadBlocksOfChars, which relies on those fields, assigns the missing codes and returns
// how many leading glyphs are ready. That count can be smaller than the run, because a run ends
// early rather than take back codes its own earlier glyphs use. The entry list, the ring and the
// memory counters live in one JobFontsInfo reached through the PDEV, while the selection state
// sits in the PDEV itself and outlasts it.
constexpr WORD kInitialCapacity = 5;
constexpr WORD kGrowth = 5;
constexpr WORD kMaxCapacity = 4082;
constexpr DWORD kOutlineCharEstimate = 1024;

// The ten bytes of an empty outline character (format 1, class 1, data size
// 8, no bearing, no advance, glyph 0) and of an empty bitmap character.
constexpr BYTE kEmptyOutlineChar[10] = {1, 1, 0, 8, 0, 0, 0, 0, 0, 0};
// Has to stay as long as kEmptyOutlineChar, because SendEmpty announces and writes sizeof
// kEmptyOutlineChar bytes for either array.
constexpr BYTE kEmptyBitmapChar[10] = {};

using draw_internal::AllocLocked;
using draw_internal::FreeLocked;

void ForgetSelection(PDEV* pdev) {
  FontSelectState* s = FontSelect(pdev);
  s->lJobFontId = -1;
  s->lFontUniq = -1;
}


bool SameFace(const char* a, const char* b) {
  return strncasecmp(a, b, sizeof NTFontInfo::szFace) == 0;
}

// The bit position is the slot within the block: code 37 is slot 5 of block 2, so bit 5 of that
// block's dwReset tells whether the printer has the glyph.
bool SlotDownloaded(const CharInfo& g) {
  return g.pCharMix && (g.pCharMix->dwReset >> (g.wPrinterCode % kCharMixSlots) & 1) != 0;
}

bool IsMostRecent(const JobFontsInfo* jf, const CharMix* b) {
  return jf->pHead->pNext == b;
}

// Puts the block at the front of the font's list. ppOwner holds the address of whichever pointer
// leads to the block, so UnlinkOwned can take it out without knowing the map. GetCharMix relies on
// the front position: a new block is linked only when the front one is full, so no block behind
// the front has free slots.
void LinkOwned(FontMap* map, CharMix* b) {
  b->pNextOwned = map->pBlocks;
  if (map->pBlocks) map->pBlocks->ppOwner = &b->pNextOwned;
  map->pBlocks = b;
  b->ppOwner = &map->pBlocks;
}

void UnlinkOwned(CharMix* b) {
  if (!b->ppOwner) return;
  *b->ppOwner = b->pNextOwned;
  if (b->pNextOwned) b->pNextOwned->ppOwner = b->ppOwner;
  b->ppOwner = nullptr;
  b->pNextOwned = nullptr;
}

// Glyphs of a run that point at a block about to be reused lose it.
void DropBlock(CharInfo* glyphs, DWORD count, const CharMix* b) {
  for (DWORD i = 0; i < count; ++i)
    if (glyphs[i].pCharMix == b) glyphs[i].pCharMix = nullptr;
}

BOOL SendEmpty(PDEV* pdev, DWORD code, const BYTE* chr) {
  PXLWRITER* xl = &pdev->xl;
  if (!PCLReadChar(xl, code, sizeof kEmptyOutlineChar) || !WriteEmbedHeader(xl, sizeof kEmptyOutlineChar))
    return FALSE;
  return xl->pfnDevWrite(xl->pDevWriteOwner, chr, sizeof kEmptyOutlineChar);
}

// The PCL XL name of the entry's font that holds `code` (a bitmap entry owns
// one font per 256 codes).
void NameForCode(PDEV* pdev, JobFontEntry* e, DWORD code, char* out, size_t size) {
  // Writes to the caller's buffer, unlike CombineFontName, which overwrites pdev->szSoftFontName.
  // For a bitmap entry, code 320 gives 320 / 256 = 1 and so the font numbered wId + 1.
  if (e->dwType == kJobFontBitmap)
    std::snprintf(out, size, "BTT%u", static_cast<unsigned>(e->wId + code / 256));
  else if (e->dwType == kJobFontOutline)
    std::snprintf(out, size, "OTT%u", static_cast<unsigned>(e->wId));
  else
    std::snprintf(out, size, "%s", GetValidFontName(&pdev->xl, e->szFace, e->wId));
}

void ActivateCharMix(JobFontsInfo* jf, CharMix* b);
void DestroyCharMix(PDEV* pdev, CharMix* b, BOOL redefine);

// Works for a block anywhere in the ring: ActivateCharMix first makes it the most recent one,
// which is head->pNext, and stepping the head forward by one then turns that same block into the
// head.
void DeactivateCharMix(PDEV* pdev, CharMix* b, JobFontsInfo* jf, BOOL redefine) {
  DestroyCharMix(pdev, b, redefine);
  ActivateCharMix(jf, b);
  jf->pHead = jf->pHead->pNext;  // the freed block is the next to be reused
}

void InitFontMap(FontMap* map) {
  std::memset(map, 0, sizeof *map);
}

// Frees the blocks of a font without redefining them.
void DestroyFontMap(PDEV* pdev, JobFontsInfo* jf, FontMap* map) {
  while (map->pBlocks) DeactivateCharMix(pdev, map->pBlocks, jf, FALSE);
  InitFontMap(map);
}

// Each map is a block of its own rather than part of JobFontEntry, because the first owned block's
// ppOwner points into the map. ExpandJobFontsInfo may move the entry array, and those pointers
// stay valid only because the maps do not move with it.
FontMap* NewFontMap() {
  return static_cast<FontMap*>(AllocLocked(sizeof(FontMap), nullptr));
}

void InitCharMixList(JobFontsInfo* jf) {
  for (int b = 0; b < kCharMixBlocks; ++b) {
    CharMix& m = jf->aBlocks[b];
    std::memset(&m, 0, sizeof m);
    m.wBlock = static_cast<WORD>(b);
    m.pNext = &jf->aBlocks[(b + 1) % kCharMixBlocks];
    m.pPrev = &jf->aBlocks[(b + kCharMixBlocks - 1) % kCharMixBlocks];
  }
  jf->pHead = &jf->aBlocks[0];
}

// Searches the owned lists of all entries in use, so it finds an owner only while the block is
// still linked. Null means that no entry holds it.
JobFontEntry* FindOwner(JobFontsInfo* jf, const CharMix* b) {
  for (WORD i = 0; i < jf->wCount; ++i) {
    JobFontEntry* e = &jf->pList[i];
    if (!e->pMap) continue;
    for (CharMix* m = e->pMap->pBlocks; m; m = m->pNextOwned)
      if (m == b) return e;
  }
  return nullptr;
}

// Redefines the downloaded codes of a block as empty characters.  Only
// codes the printer was given are redefined, in the font that holds them.
void PDL_DestroyCharMix(PDEV* pdev, JobFontEntry* e, CharMix* b) {
  if (!b->wUsed || !b->dwReset || !e->pMap) return;
  // One font name serves the whole block, since 256 is a multiple of the 16 slots and a block
  // never straddles two bitmap fonts. Block 20 covers codes 320 to 335, all in the second font.
  const DWORD first = b->wBlock * kCharMixSlots;
  if (e->dwType == kJobFontBitmap ? !e->pMap->adwBitmapHeader[first / 256] : !e->pMap->dwOutlineHeader) return;
  char name[kSoftFontNameBytes];
  NameForCode(pdev, e, first, name, sizeof name);
  PXLWRITER* xl = &pdev->xl;
  PCLBeginChar(xl, reinterpret_cast<const BYTE*>(name), static_cast<DWORD>(std::strlen(name)));
  for (int i = 0; i < b->wUsed; ++i)
    if (b->dwReset >> i & 1)
      SendEmpty(pdev, first + i, e->dwType == kJobFontOutline ? kEmptyOutlineChar : kEmptyBitmapChar);
  WriteOperator(xl, pxl::op::EndChar);
}

void ClearDLChars(PDEV* pdev, CharMix* b) {
  JobFontsInfo* jf = GetJobFontsInfo(pdev);
  if (!jf) return;
  if (JobFontEntry* e = FindOwner(jf, b)) PDL_DestroyCharMix(pdev, e, b);
}

void DestroyCharMix(PDEV* pdev, CharMix* b, BOOL redefine) {
  JobFontsInfo* jf = GetJobFontsInfo(pdev);
  // Clearing has to come before unlinking, because ClearDLChars finds the font through the owned
  // lists. It also needs dwReset and wUsed, which are zeroed only at the end.
  if (b->ppOwner) {
    if (redefine) ClearDLChars(pdev, b);
    UnlinkOwned(b);
  }
  if (jf) {
    jf->wGlyphsReleased = static_cast<WORD>(jf->wGlyphsReleased + b->wDownloaded);
    jf->dwBytesReleased += b->dwBytes;
    // The subtractions are clamped with std::min so that the unsigned totals stop at 0 instead of
    // wrapping to a huge value, which would make OverLimit true for every glyph.
    jf->dwBytesInPrinter -= std::min(jf->dwBytesInPrinter, b->dwBytes);
    jf->wGlyphsInPrinter = static_cast<WORD>(jf->wGlyphsInPrinter - std::min(jf->wGlyphsInPrinter, b->wDownloaded));
  }
  b->wDownloaded = 0;
  b->dwBytes = 0;
  b->dwReset = 0;
  b->wUsed = 0;
}

// Makes a block the most recent one. The head needs no relinking: moving pHead to its newer
// neighbour leaves the old head at pHead->pNext, the most recent place. Any other block is cut out
// and inserted between the head and head->pNext.
void ActivateCharMix(JobFontsInfo* jf, CharMix* b) {
  CharMix* head = jf->pHead;
  if (head->pNext == b) return;
  if (head == b) {
    jf->pHead = b->pPrev;
    return;
  }
  b->pPrev->pNext = b->pNext;
  b->pNext->pPrev = b->pPrev;
  b->pNext = head->pNext;
  b->pPrev = head;
  head->pNext->pPrev = b;
  head->pNext = b;
}

bool LocateCharMixInFontMap(const FontMap* map, const CharMix* b) {
  for (const CharMix* m = map->pBlocks; m; m = m->pNextOwned)
    if (m == b) return true;
  return false;
}

// Compares only the first wUsed slots, since the codes beyond them are unset or left from an
// earlier owner. `slot` is written only when the code is found.
CharMix* LocateCharInFontMap(FontMap* map, WORD code, WORD* slot) {
  for (CharMix* b = map->pBlocks; b; b = b->pNextOwned)
    for (WORD i = 0; i < b->wUsed; ++i)
      if (b->awCodes[i] == code) {
        *slot = i;
        return b;
      }
  return nullptr;
}

// A block and slot for the glyph; null when the only block to recycle is
// the run's current block.
CharMix* GetCharMix(PDEV* pdev, FontMap* map, JobFontsInfo* jf, CharInfo* g, CharMix* current) {
  // Tries three sources in order: the slot that already holds this character, a free slot in the
  // font's front block, and the least recently used block of the ring. The block's place in the
  // ring is not updated here, so callers follow up with ActivateCharMix or ActivateBlockOfChars.
  WORD slot = 0;
  CharMix* b = LocateCharInFontMap(map, g->wCode, &slot);
  if (!b && map->pBlocks && map->pBlocks->wUsed < kCharMixSlots) {
    b = map->pBlocks;
    slot = b->wUsed++;
    b->awCodes[slot] = g->wCode;
  }
  if (!b) {
    b = jf->pHead;
    // A head block with an owner may belong to any font. Its downloaded codes are redefined as
    // empty and it is unlinked before the new owner takes it, so a block is never in two owned
    // lists.
    if (b->ppOwner) {
      if (b == current && LocateCharMixInFontMap(map, b)) return nullptr;
      DeactivateCharMix(pdev, b, jf, TRUE);
    }
    LinkOwned(map, b);
    b->wUsed = 1;
    b->awCodes[0] = g->wCode;
    slot = 0;
  }
  g->pCharMix = b;
  g->wPrinterCode = static_cast<WORD>(b->wBlock * kCharMixSlots + slot);
  return b;
}

// Marks the blocks of these glyphs as recently used, in glyph order, and returns the updated
// `current` marker that GetCharMix checks before recycling. Glyphs without a block are skipped.
CharMix* ActivateBlockOfChars(JobFontsInfo* jf, CharMix* current, CharInfo* glyphs, DWORD count) {
  for (DWORD i = 0; i < count; ++i) {
    CharMix* b = glyphs[i].pCharMix;
    if (!b) continue;
    if (!current) current = b;
    // The marker steps to the newer neighbour before the block moves, because ActivateCharMix can
    // change the block's pPrev.
    if (b == current && !IsMostRecent(jf, current)) current = current->pPrev;
    ActivateCharMix(jf, b);
  }
  return current;
}

DWORD EstimateTTOutlineCharSize() {
  return kOutlineCharEstimate;
}

// An estimate made before the glyph is rendered, with integer division throughout. With wMaxInc 64
// and wPoints 50 it is (96 * 4 + 124) / 32 = 15, times 50 = 750 bytes.
DWORD EstimateTTBitmapCharSize(const NTFontInfo* info) {
  const DWORD m = info->wMaxInc;
  return lmul(((m + m / 2) * 4 + 124) / 32, info->wPoints);
}

DWORD EstimateCharSize(const JobFontEntry* e, const NTFontInfo* info) {
  if (!NtfDownloadsGlyphs(info)) return 0;
  return e->dwType == kJobFontOutline ? EstimateTTOutlineCharSize() : EstimateTTBitmapCharSize(info);
}

bool OverLimit(const JobFontsInfo* jf, DWORD size) {
  // The sum is taken in 64 bits because the limit may be all ones; a 32-bit sum could wrap past it
  // and look small.
  return static_cast<unsigned long long>(jf->dwBytesInPrinter) + size > jf->dwMemLimit;
}

// Frees least recently used blocks until `size` more bytes fit; glyphs of
// the run pointing at a freed block lose it, and the run's first glyph gets
// a block again.
CharMix* ReleaseDLMem(PDEV* pdev, JobFontsInfo* jf, JobFontEntry* e, CharMix* current, DWORD size, CharInfo* glyphs,
                      DWORD count) {
  CharMix* b = jf->pHead;
  // Walks from the oldest block towards newer ones and visits each at most once. The bound ends
  // the loop even when `size` alone exceeds the limit: with a limit of 1000 and an estimate of
  // 1024, all 128 blocks are emptied and the caller still sends the glyph.
  for (int step = 0; step < kCharMixBlocks && OverLimit(jf, size); ++step) {
    CharMix* newer = b->pPrev;
    if (b == current) current = IsMostRecent(jf, current) ? nullptr : current->pPrev;
    DropBlock(glyphs, count, b);
    DestroyCharMix(pdev, b, TRUE);
    b = newer;
  }
  // Only the first glyph gets a block back, since the caller is about to send that one. Later
  // glyphs that lost theirs stay null, which ends the caller's download loop in front of them.
  if (count && !glyphs[0].pCharMix) {
    CharMix* got = GetCharMix(pdev, e->pMap, jf, &glyphs[0], current);
    if (got) {
      if (!current)
        current = got;
      else if (got == current && !IsMostRecent(jf, current))
        current = current->pPrev;
      ActivateCharMix(jf, got);
    }
  }
  return current;
}

// Sends one glyph and books its bytes on both the block and the job totals, so that DestroyCharMix
// can later subtract exactly what the block added. The caller has already opened the character
// sequence for the right font.
void DownloadChar(PDEV* pdev, JobFontsInfo* jf, JobFontEntry* e, NTFontInfo* info, CharInfo* g) {
  if (!NtfDownloadsGlyphs(info) || !g->pCharMix) return;
  const DWORD font = PDL_SelectDLSymSet(pdev, nullptr, e, info, g, TRUE);
  // The same character may occur twice in a run and shares one slot, so the second occurrence must
  // not be sent or counted again.
  if (SlotDownloaded(*g)) return;
  const DWORD bytes = e->dwType == kJobFontOutline ? DownloadTTOutlineChar(pdev, info, g, e)
                                                   : DownloadTTBitmapChar(pdev, info, g, e, font);
  CharMix* b = g->pCharMix;
  b->dwReset |= 1u << (g->wPrinterCode % kCharMixSlots);
  b->dwBytes += bytes;
  b->wDownloaded++;
  jf->dwBytesInPrinter += bytes;
  jf->wGlyphsInPrinter++;
}

}  // namespace

// Views raw bytes inside the PDEV as the selection state, so it can be used even when no
// JobFontsInfo exists.
FontSelectState* FontSelect(PDEV* pdev) {
  return reinterpret_cast<FontSelectState*>(pdev->JobFont.abSelection);
}

DWORD PDL_MaxJobFontsBlock() {
  return 8192;
}

DWORD lmul(DWORD a, DWORD b) {
  return a * b;
}

JobFontsInfo* GetJobFontsInfo(PDEV* pdev) {
  return pdev ? static_cast<JobFontsInfo*>(pdev->JobFont.pJobFonts) : nullptr;
}

JobFontEntry* GetPclFontDownList(PDEV* pdev) {
  JobFontsInfo* jf = GetJobFontsInfo(pdev);
  return jf ? jf->pList : nullptr;
}

BOOL CreateJobFontsInfo(PDEV* pdev) {
  if (!pdev) return FALSE;
  // Any earlier record is torn down first, which removes its fonts from the printer and frees its
  // maps. Calling this therefore also serves as a full reset, and ExpandJobFontsInfo uses it that
  // way.
  DestroyJobFontsInfo(pdev);
  HGLOBAL h = 0;
  auto* jf = static_cast<JobFontsInfo*>(AllocLocked(sizeof(JobFontsInfo), &h));
  if (!jf) return FALSE;
  pdev->JobFont.hJobFonts = h;
  pdev->JobFont.pJobFonts = jf;
  jf->pList = static_cast<JobFontEntry*>(AllocLocked(kInitialCapacity * sizeof(JobFontEntry), &jf->hList));
  if (!jf->pList) {
    DestroyJobFontsInfo(pdev);
    return FALSE;
  }
  InitCharMixList(jf);
  // PrinterMemory in bytes.  Absent and 0 both come back as -1, the
  // all-ones limit that never evicts: a description that says 0 has set no
  // budget, and reading 0 as "evict at every glyph" would redefine every
  // code the moment it was used.
  const LONG limit = CfgGetDLPrinterMemory(pdev);
  jf->dwMemLimit = static_cast<DWORD>(limit);
  ForgetSelection(pdev);
  // The capacity is set before the maps are made, because DestroyJobFontsInfo loops up to
  // wCapacity: if the third map fails, the first two are still freed and the null ones skipped.
  jf->wCapacity = kInitialCapacity;
  jf->wGrowth = kGrowth;
  for (WORD i = 0; i < kInitialCapacity; ++i) {
    jf->pList[i].pMap = NewFontMap();
    if (!jf->pList[i].pMap) {
      DestroyJobFontsInfo(pdev);
      return FALSE;
    }
  }
  return TRUE;
}

void DestroyJobFontsInfo(PDEV* pdev) {
  JobFontsInfo* jf = GetJobFontsInfo(pdev);
  if (!jf) {
    if (pdev) pdev->JobFont.hJobFonts = 0;
    return;
  }
  if (jf->pList) {
    for (WORD i = 0; i < jf->wCapacity; ++i) {
      JobFontEntry* e = &jf->pList[i];
      if (!e->pMap) continue;
      // Only entries below wCount stand for fonts, so only they send removals to the printer; the
      // spare entries up to wCapacity own just an empty map. The removal also zeroes the block
      // counters, so the DestroyFontMap that follows does not count them twice.
      if (i < jf->wCount) PDL_DestroyFontMap(pdev, e, e->pMap);
      DestroyFontMap(pdev, jf, e->pMap);
      FreeLocked(e->pMap);
      e->pMap = nullptr;
    }
    FreeLocked(jf->pList);
  }
  FreeLocked(jf);
  pdev->JobFont.hJobFonts = 0;
  pdev->JobFont.pJobFonts = nullptr;
  ForgetSelection(pdev);
}

void PCLClrFontDown(PDEV* pdev) {
  if (GetJobFontsInfo(pdev)) DestroyJobFontsInfo(pdev);
}

// Adds wGrowth entries, each with its own map. FALSE means that the old list is gone with every
// font in it, and that a fresh empty one stands in its place if memory allowed. The array may move
// even on success, so JobFontEntry pointers taken earlier must not be used afterwards.
BOOL ExpandJobFontsInfo(PDEV* pdev) {
  JobFontsInfo* jf = GetJobFontsInfo(pdev);
  if (!jf) return FALSE;
  const DWORD capacity = static_cast<DWORD>(jf->wCapacity) + jf->wGrowth;
  if (capacity * kJobFontEntryBytes > PDL_MaxJobFontsBlock() || jf->wCapacity > kMaxCapacity) {
    CreateJobFontsInfo(pdev);  // removes every font from the printer first
    return FALSE;
  }
  HGLOBAL h = jf->hList;
  // The block is unlocked so that GlobalReAlloc is free to move it. If that fails the old block is
  // still valid, and it is locked again so that the teardown can reach the maps through pList.
  GlobalUnlock(h);
  HGLOBAL grown = GlobalReAlloc(h, capacity * sizeof(JobFontEntry), GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (!grown) {
    jf->pList = static_cast<JobFontEntry*>(GlobalLock(h));
    CreateJobFontsInfo(pdev);
    return FALSE;
  }
  jf->hList = grown;
  jf->pList = static_cast<JobFontEntry*>(GlobalLock(grown));
  if (!jf->pList) {
    CreateJobFontsInfo(pdev);
    return FALSE;
  }
  const WORD old = jf->wCapacity;
  std::memset(&jf->pList[old], 0, (capacity - old) * sizeof(JobFontEntry));
  jf->wCapacity = static_cast<WORD>(capacity);
  for (WORD i = old; i < jf->wCapacity; ++i) {
    jf->pList[i].pMap = NewFontMap();
    if (!jf->pList[i].pMap) {
      CreateJobFontsInfo(pdev);
      return FALSE;
    }
  }
  return TRUE;
}

const char* CombineFontName(PDEV* pdev, JobFontEntry* e, DWORD number) {
  char* out = pdev->szSoftFontName;
  if (e->dwType == kJobFontSoft) {
    std::snprintf(out, kSoftFontNameBytes, "%s", GetValidFontName(&pdev->xl, e->szFace, e->wId));
    return out;
  }
  std::snprintf(out, kSoftFontNameBytes, "%s%u", e->dwType == kJobFontBitmap ? "BTT" : "OTT",
                static_cast<unsigned>(number));
  return out;
}

void InitializeJobFontStruct(PDEV* pdev, NTFontInfo* info, JobFontEntry* e, DWORD type, WORD id) {
  // The map pointer is carried across the memset, because the entry's map was allocated with the
  // list and InsertFontIntoJobFontList refuses an entry without one.
  FontMap* map = e->pMap;
  std::memset(e, 0, sizeof *e);
  e->pMap = map;
  e->Info = *info;
  // Names from the printer-data fonts list can be of any length: at most 33
  // characters, always terminated.
  size_t n = strnlen(info->szFace, sizeof info->szFace);
  n = std::min<size_t>(n, 33);
  std::memcpy(e->szFace, info->szFace, n);
  e->szFace[n] = 0;
  e->wId = id;
  e->dwType = type;
  e->dwSelectNeeded = 1;
  e->sOrient = static_cast<SHORT>(FontSelect(pdev)->lCharOrient);
  CombineFontName(pdev, e, id);
}

JobFontEntry* InsertFontIntoJobFontList(PDEV* pdev, NTFontInfo* info, DWORD type) {
  if (!pdev || !info) return nullptr;
  if (!GetJobFontsInfo(pdev) && !CreateJobFontsInfo(pdev)) return nullptr;
  JobFontsInfo* jf = GetJobFontsInfo(pdev);
  if (jf->wCount >= jf->wCapacity) {
    if (!ExpandJobFontsInfo(pdev)) PDL_DeleteAllFonts(pdev);
    // Read again because a failed expansion replaces the whole record. The new font then becomes
    // entry 0 of an empty list.
    jf = GetJobFontsInfo(pdev);
    if (!jf || jf->wCount >= jf->wCapacity) return nullptr;
  }
  JobFontEntry* e = &jf->pList[jf->wCount];
  if (!e->pMap) return nullptr;
  // A bitmap entry can name eight fonts, wId to wId + 7, for the 2048 codes of the ring, so
  // kJobFontIdStep must be at least 8 or the names of neighbouring entries would collide.
  InitializeJobFontStruct(pdev, info, e, type, static_cast<WORD>(jf->wCount * kJobFontIdStep + kJobFontFirstId));
  jf->wCount++;
  return e;
}

namespace {

JobFontEntry* Found(PDEV* pdev, JobFontEntry* e) {
  CombineFontName(pdev, e, e->wId);
  FontSelect(pdev)->lFontUniq = -1;
  return e;
}

bool CommonKeysMatch(const NTFontInfo& a, const NTFontInfo& b) {
  return a.bItalic == b.bItalic && a.wWeight == b.wWeight && a.bCharSet == b.bCharSet && SameFace(a.szFace, b.szFace) &&
         a.dwUniq == b.dwUniq && a.dwTTUniq == b.dwTTUniq && a.dwSize == b.dwSize && a.bDLMethod == b.bDLMethod &&
         a.dwSims == b.dwSims;
}

// Size, width and orientation must all match, unlike the outline lookup, which takes an entry of
// another wPoints and updates it.
JobFontEntry* LookupRaster(PDEV* pdev, NTFontInfo* info, DWORD type) {
  JobFontsInfo* jf = GetJobFontsInfo(pdev);
  if (!jf || !info) return nullptr;
  const LONG orient = FontSelect(pdev)->lCharOrient;
  for (WORD i = 0; i < jf->wCount; ++i) {
    JobFontEntry* e = &jf->pList[i];
    const NTFontInfo& k = e->Info;
    if (e->dwType != type) continue;
    if (k.wPoints == info->wPoints && k.wZero == info->wZero && k.wPoints2 == info->wPoints2 &&
        k.wAvgWidth == info->wAvgWidth && k.wMaxInc == info->wMaxInc && e->sOrient == orient &&
        CommonKeysMatch(k, *info))
      return Found(pdev, e);
  }
  return nullptr;
}

}  // namespace

JobFontEntry* GetOutlineFontFromJobFontList(PDEV* pdev, NTFontInfo* info) {
  JobFontsInfo* jf = GetJobFontsInfo(pdev);
  if (!jf || !info) return nullptr;
  for (WORD i = 0; i < jf->wCount; ++i) {
    JobFontEntry* e = &jf->pList[i];
    if (e->dwType != kJobFontOutline || !CommonKeysMatch(e->Info, *info)) continue;
    // An outline entry serves several sizes. The new metrics are stored in the entry and
    // dwSelectNeeded is set, while its map and downloaded glyphs are kept.
    if (e->Info.wPoints != info->wPoints || e->Info.wZero != info->wZero || e->Info.wPoints2 != info->wPoints2 ||
        e->Info.wMaxInc != info->wMaxInc) {
      e->Info.wPoints = info->wPoints;
      e->Info.wZero = info->wZero;
      e->Info.wPoints2 = info->wPoints2;
      e->Info.wMaxInc = info->wMaxInc;
      e->dwSelectNeeded = 1;
    }
    return Found(pdev, e);
  }
  return nullptr;
}

JobFontEntry* GetBitmapFontFromJobFontList(PDEV* pdev, NTFontInfo* info) {
  return LookupRaster(pdev, info, kJobFontBitmap);
}

JobFontEntry* GetSoftFontFromJobFontList(PDEV* pdev, NTFontInfo* info) {
  return LookupRaster(pdev, info, kJobFontSoft);
}

JobFontEntry* InitTTOutlineFont(PDEV* pdev, NTFontInfo* info, NTFontInfo* alt) {
  if (JobFontEntry* e = GetOutlineFontFromJobFontList(pdev, info)) return e;
  // An outline font whose header failed lives on as a bitmap entry made
  // from the same descriptor; without an alternative that entry is looked
  // for, so that a failed header does not make a new job font (and a new
  // failed header) at every text call.
  if (JobFontEntry* e = GetBitmapFontFromJobFontList(pdev, alt ? alt : info)) return e;
  return InsertFontIntoJobFontList(pdev, info, kJobFontOutline);
}

JobFontEntry* InitTTBitmapFont(PDEV* pdev, NTFontInfo* info) {
  if (JobFontEntry* e = GetBitmapFontFromJobFontList(pdev, info)) return e;
  return InsertFontIntoJobFontList(pdev, info, kJobFontBitmap);
}

JobFontEntry* InitTTSoftFont(PDEV* pdev, NTFontInfo* info) {
  if (JobFontEntry* e = GetSoftFontFromJobFontList(pdev, info)) return e;
  return InsertFontIntoJobFontList(pdev, info, kJobFontSoft);
}

// Removes the entry's fonts from the printer but leaves the entry, its blocks and their assigned
// codes in place. With dwReset cleared, the next run that uses those codes downloads the glyphs
// again. The header flags are cleared too, so a second call sends no further removals.
void PDL_DestroyFontMap(PDEV* pdev, JobFontEntry* e, FontMap* map) {
  if (!pdev || !e || !map) return;
  PXLWRITER* xl = &pdev->xl;
  char name[kSoftFontNameBytes];
  if (map->dwOutlineHeader) {
    NameForCode(pdev, e, 0, name, sizeof name);
    PCLRemoveFont(xl, reinterpret_cast<const BYTE*>(name), static_cast<DWORD>(std::strlen(name)));
    map->dwOutlineHeader = 0;
  }
  for (DWORD k = 0; k < 8; ++k) {
    if (!map->adwBitmapHeader[k]) continue;
    std::snprintf(name, sizeof name, "BTT%u", static_cast<unsigned>(e->wId + k));
    PCLRemoveFont(xl, reinterpret_cast<const BYTE*>(name), static_cast<DWORD>(std::strlen(name)));
    map->adwBitmapHeader[k] = 0;
  }
  if (JobFontsInfo* jf = GetJobFontsInfo(pdev)) {
    for (CharMix* b = map->pBlocks; b; b = b->pNextOwned) {
      jf->wGlyphsInPrinter = static_cast<WORD>(jf->wGlyphsInPrinter - std::min(jf->wGlyphsInPrinter, b->wDownloaded));
      jf->dwBytesInPrinter -= std::min(jf->dwBytesInPrinter, b->dwBytes);
      jf->wGlyphsReleased = static_cast<WORD>(jf->wGlyphsReleased + b->wDownloaded);
      jf->dwBytesReleased += b->dwBytes;
      b->wDownloaded = 0;
      b->dwBytes = 0;
      b->dwReset = 0;
    }
  }
  FontSelectState* s = FontSelect(pdev);
  s->szLastFont[0] = 0;
  s->lSelected = -1;
}

void PDL_DeleteAllFonts(PDEV* pdev) {
  JobFontsInfo* jf = GetJobFontsInfo(pdev);
  if (!jf) return;
  for (WORD i = 0; i < jf->wCount; ++i) PDL_DestroyFontMap(pdev, &jf->pList[i], jf->pList[i].pMap);
}

// Looks up existing codes only; it neither assigns blocks nor changes the ring order. A glyph not
// found gets a null pCharMix, which PDL_DownloadBlocksOfChars takes as a request for a code.
void InitializeBlockOfChars(PDEV*, JobFontEntry* e, CharInfo* glyphs, DWORD count) {
  for (DWORD i = 0; glyphs && i < count; ++i) {
    WORD slot = 0;
    CharMix* b = e && e->pMap ? LocateCharInFontMap(e->pMap, glyphs[i].wCode, &slot) : nullptr;
    glyphs[i].pCharMix = b;
    if (b) glyphs[i].wPrinterCode = static_cast<WORD>(b->wBlock * kCharMixSlots + slot);
  }
}

// Returns the font number for a glyph and leaves the matching name in both pdev->szSoftFontName
// and e->szCurName. With nameOnly set no bitmap header is sent, so it can be called while a
// character sequence is open.
DWORD PDL_SelectDLSymSet(PDEV* pdev, void*, JobFontEntry* e, NTFontInfo* info, CharInfo* g, BOOL nameOnly) {
  if (!e || !g) return 0;
  if (e->dwType != kJobFontBitmap) {
    CombineFontName(pdev, e, e->wId);
    std::snprintf(e->szCurName, sizeof e->szCurName, "%s", pdev->szSoftFontName);
    return e->wId;
  }
  // Code 600 gives k = 2, so the glyph belongs to the font numbered wId + 2, whose header is sent
  // once and recorded in adwBitmapHeader[2].
  const DWORD k = g->wPrinterCode / 256u;
  const DWORD font = e->wId + k;
  CombineFontName(pdev, e, font);
  if (!nameOnly && e->pMap && !e->pMap->adwBitmapHeader[k]) {
    e->pMap->adwBitmapHeader[k] = 1;
    DownloadTTBitmapFont(pdev, info, font);
  }
  std::snprintf(e->szCurName, sizeof e->szCurName, "%s", pdev->szSoftFontName);
  return font;
}

DWORD PDL_DownloadBlocksOfChars(PDEV* pdev, JobFontEntry* e, NTFontInfo* info, DWORD, CharInfo* glyphs,
                                DWORD n) {
  JobFontsInfo* jf = GetJobFontsInfo(pdev);
  if (!jf || !e || !e->pMap || !info || !glyphs || n == 0) return 0;
  CharMix* current = ActivateBlockOfChars(jf, nullptr, glyphs, n);

  // When the run starts with glyphs the printer already has, only that stretch is reported and
  // nothing is sent: with the first three of five downloaded, it returns 3.
  if (SlotDownloaded(glyphs[0])) {
    DWORD k = 1;
    while (k < n && SlotDownloaded(glyphs[k])) ++k;
    return k;
  }

  for (DWORD i = 0; i < n; ++i) {
    if (glyphs[i].pCharMix) continue;
    // A run longer than the ring must not recycle a block that earlier
    // glyphs of the same run still print from: the run ends before.
    if (i >= kCharMixBlocks - 1) {
      bool inUse = false;
      for (DWORD j = 0; j < i && !inUse; ++j) inUse = glyphs[j].pCharMix == jf->pHead;
      if (inUse) {
        n = i;
        break;
      }
    }
    // The first glyph passes no current block, so GetCharMix cannot refuse it and the run gets at
    // least one code.
    CharMix* b = GetCharMix(pdev, e->pMap, jf, &glyphs[i], i ? current : nullptr);
    if (!b) {
      n = i;
      break;
    }
    // A count of 1 means the block may just have been recycled, perhaps from this same font. Later
    // glyphs of the run that were matched to its old contents lose it here and are looked up again
    // in their turn.
    if (b->wUsed == 1) DropBlock(glyphs + i + 1, n - i - 1, b);
    current = ActivateBlockOfChars(jf, current, &glyphs[i], 1);
  }

  PXLWRITER* xl = &pdev->xl;
  bool open = false;
  DWORD openFont = 0;
  DWORD j = 0;
  for (; j < n && glyphs[j].pCharMix; ++j) {
    if (SlotDownloaded(glyphs[j])) continue;
    const DWORD size = EstimateCharSize(e, info);
    if (OverLimit(jf, size)) {
      // Making room now could empty codes that earlier glyphs of this run need, so the run ends
      // here. Blocks are released only for the run's first glyph.
      if (j > 0) break;
      if (open) {
        WriteOperator(xl, pxl::op::EndChar);
        open = false;
      }
      current = ReleaseDLMem(pdev, jf, e, current, size, glyphs + j, n - j);
      if (!glyphs[j].pCharMix) break;
    }
    const DWORD font = PDL_SelectDLSymSet(pdev, nullptr, e, info, &glyphs[j], TRUE);
    // One sequence defines characters of a single font, so it is closed when the codes cross into
    // another 256-code font. It must also be closed before the call below, which may send a new
    // font header.
    if (open && font != openFont) {
      WriteOperator(xl, pxl::op::EndChar);
      open = false;
    }
    if (!open) {
      PDL_SelectDLSymSet(pdev, nullptr, e, info, &glyphs[j], FALSE);
      PCLBeginChar(xl, reinterpret_cast<const BYTE*>(e->szCurName), static_cast<DWORD>(std::strlen(e->szCurName)));
      open = true;
      openFont = font;
    }
    DownloadChar(pdev, jf, e, info, &glyphs[j]);
  }
  if (open) WriteOperator(xl, pxl::op::EndChar);
  return j;
}
