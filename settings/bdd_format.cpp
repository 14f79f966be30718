// Section memory, the stored image and its validation.
#include "settings/bdd_format.h"

#include <cstring>

#include "platform/kernel.h"
#include "settings/bdd_cache.h"

namespace {

// Option groups: the sections of one list share its item count.  A group's
// reference section is a fixed-size one that always has one item per
// option; its text sections may be empty (all their texts empty).
struct SectRule {
  // The kind selects the item size rule and the content checks that BddValidateImage applies to
  // the section.
  BddSectKind kind;
  int group;  // -1: none
};

// The values index kGroupRef and group_count, so their order must match the entries of kGroupRef.
// kNoGroup is negative, which is why code tests g >= 0 before it uses a group as an index.
enum Group : int {
  kNoGroup = -1,
  kGrpPaper,
  kGrpTray,
  kGrpRes,
  kGrpBin,
  kGrpMedia,
  kGrpFontMap,
  kGrpDl,
  kGrpDrvHt,
  kGrpEnv,
  kGrpCMap,
  kGrpCSpace,
  kGrpPrnHt,
  kGroupCount,
};

// The reference section of each group, -1 when the group has none (its
// count is then the largest of its members).
constexpr int kGroupRef[kGroupCount] = {
    kSectPaperGeom, kSectTrayId,  kSectResDpi, kSectBinFlags, -1, kSectFontMapId,
    kSectDlId,      kSectDrvHtId, -1,          kSectCMapGray, -1, -1,
};

constexpr BddSectKind W = BddSectKind::kTextW;
constexpr BddSectKind A = BddSectKind::kTextA;
constexpr BddSectKind U16 = BddSectKind::kWord;

// Row s describes section s, so rows follow the stored section order and none can move on its own.
// A row left out at the end would still compile, as zeros, and would put the last section into
// kGrpPaper.
constexpr SectRule kRules[kBddSectionCount] = {
    {W, kGrpPaper},
    {W, kGrpPaper},
    {BddSectKind::kPaper, kGrpPaper},
    {W, kGrpPaper},
    {U16, kGrpPaper},  // 4
    {W, kGrpTray},
    {W, kGrpTray},
    {W, kGrpTray},
    {U16, kGrpTray},  // 5-8
    {W, kGrpRes},
    {W, kGrpRes},
    {W, kGrpRes},
    {BddSectKind::kPair, kGrpRes},  // 9-12
    {A, kNoGroup},
    {A, kNoGroup},
    {W, kNoGroup},  // 13-15
    {W, kGrpBin},
    {W, kGrpBin},
    {W, kGrpBin},
    {U16, kGrpBin},  // 16-19
    {W, kGrpMedia},
    {W, kGrpMedia},
    {W, kGrpMedia},  // 20-22
    {A, kNoGroup},
    {A, kNoGroup},
    {W, kNoGroup},  // 23-25
    {W, kGrpFontMap},
    {W, kGrpFontMap},
    {W, kGrpFontMap},
    {U16, kGrpFontMap},  // 26-29
    {W, kGrpDl},
    {W, kGrpDl},
    {U16, kGrpDl},  // 30-32
    {W, kGrpDrvHt},
    {W, kGrpDrvHt},
    {U16, kGrpDrvHt},
    {BddSectKind::kHtDesc, kGrpDrvHt},  // 33-36
    {BddSectKind::kBytes, kNoGroup},    // 37
    {A, kNoGroup},
    {A, kNoGroup},                     // 38-39
    {BddSectKind::kPixels, kNoGroup},  // 40
    {W, kGrpEnv},
    {W, kGrpEnv},  // 41-42
    {W, kGrpCMap},
    {W, kGrpCMap},
    {W, kGrpCMap},
    {U16, kGrpCMap},  // 43-46
    {W, kGrpCSpace},
    {W, kGrpCSpace},
    {W, kGrpCSpace},  // 47-49
    {W, kGrpPrnHt},
    {W, kGrpPrnHt},
    {W, kGrpPrnHt},  // 50-52
};

// Sections that hold one text at most.
bool IsSingle(int s) {
  // BddValidateImage lets these sections be empty but refuses a count above one.
  return s == kSectModel || s == kSectFileVersion || s == kSectPlugIn || s == kSectOrientPortrait ||
         s == kSectOrientLandscape || s == kSectRenderer || s == kSectInsKey || s == kSectHtBytes;
}

// Item size that a fixed-size kind must have, 0 for the variable kinds.
DWORD FixedItemSize(BddSectKind k) {
  // A result of 0 makes the caller skip the size comparison, since those slots take their size
  // from the descriptor. A kPaper item holds a pair of 44-byte records, hence 88 bytes. A kPixels
  // item is 8 bytes in each half; the second half is counted in the section total, not here.
  switch (k) {
    case BddSectKind::kWord:
      return 2;
    case BddSectKind::kPaper:
      return 2 * kPaperRecordBytes;
    case BddSectKind::kPair:
      return 8;
    case BddSectKind::kHtDesc:
      return kHtMatrixDescBytes;
    case BddSectKind::kPixels:
      return 8;
    default:
      return 0;
  }
}

// Returns false so that a check can report and leave in one statement. Only the pointer is stored,
// so the text must outlive the call, as a string literal does.
bool Fail(const char** why, const char* text) {
  if (why) *why = text;
  return false;
}

// Reads one descriptor out of an unaligned image.
SECTINFO SectAt(const BYTE* image, int s) {
  SECTINFO d;
  // The bytes are copied because the image may start at any address, where reading through a
  // SECTINFO pointer could be misaligned.
  std::memcpy(&d, image + offsetof(BDD, Sect) + static_cast<size_t>(s) * sizeof(SECTINFO), sizeof d);
  return d;
}

// The slot's ANSI text length, or -1 when the slot holds no terminator.
long AnsiSlotLength(const BYTE* slot, DWORD size) {
  // The search stops at the slot's end, so a slot without a zero byte cannot run on into the next
  // slot.
  const void* z = std::memchr(slot, 0, size);
  return z ? static_cast<const BYTE*>(z) - slot : -1;
}

bool WideSlotTerminated(const BYTE* slot, DWORD size) {
  // Steps by whole UTF-16 units, so two zero bytes that belong to neighbouring units do not count:
  // 41 00 00 42 has no terminator. The i + 1 bound keeps the second byte inside the slot.
  for (DWORD i = 0; i + 1 < size; i += 2)
    if (slot[i] == 0 && slot[i + 1] == 0) return true;
  return false;
}

// Text slots of one section: every slot terminated; while widening is
// pending, every ANSI text must fit its slot as UTF-16.
bool CheckTextSlots(const SECTINFO& d, const BYTE* data, bool ansi, bool widen, const char** why) {
  for (DWORD i = 0; i < d.dwCount; ++i) {
    const BYTE* slot = data + static_cast<size_t>(i) * d.dwItemSize;
    // A text that waits for widening is still ANSI although its section is of the UTF-16 kind, so
    // it takes the byte-wise check.
    if (ansi || widen) {
      long n = AnsiSlotLength(slot, d.dwItemSize);
      if (n < 0) return Fail(why, "text slot without terminator");
      // Counts the terminator too: an 8-byte slot takes at most 3 characters, since 2 x (3 + 1) =
      // 8. The 64-bit product cannot wrap.
      if (widen && 2 * (static_cast<uint64_t>(n) + 1) > d.dwItemSize) return Fail(why, "text too long to widen");
    } else if (!WideSlotTerminated(slot, d.dwItemSize)) {
      return Fail(why, "text slot without terminator");
    }
  }
  return true;
}

}  // namespace

BddSectKind BddSectionKind(int section) {
  // A number outside the table is reported as plain bytes, so no text or record rule gets applied
  // to it.
  return section >= 0 && section < kBddSectionCount ? kRules[section].kind : BddSectKind::kBytes;
}

void InitSectionInfo(SECTINFO* sect, int count) {
  // Only clears the memory. Handles still stored in the descriptors are lost, so
  // FreeSectionHandles has to run first when there are any.
  if (sect && count > 0) std::memset(sect, 0, sizeof(SECTINFO) * static_cast<size_t>(count));
}

BOOL AllocSectionHandles(SECTINFO* sect, int count) {
  if (!sect) return FALSE;
  // All handles are cleared before the first allocation. If one fails later, FreeSectionHandles
  // then sees either a handle made here or zero, never a stale value copied in with the header.
  for (int i = 0; i < count; ++i) {
    sect[i].hData = 0;
    sect[i].dwLocked = 0;
  }
  BOOL ok = TRUE;
  for (int i = 0; i < count; ++i) {
    if (sect[i].dwTotal == 0) continue;
    sect[i].hData = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sect[i].dwTotal);
    // The loop goes on after a failure and frees nothing; the caller releases what was allocated
    // through FreeSectionHandles.
    if (!sect[i].hData) ok = FALSE;
  }
  return ok;
}

BOOL LockSectionHandles(SECTINFO* sect, int count, BYTE** ptrs) {
  if (!sect || !ptrs) return FALSE;
  BOOL ok = TRUE;
  for (int i = 0; i < count; ++i) {
    // A null pointer records that no lock was taken, either because the section is empty or
    // because locking failed. UnlockSectionHandles relies on this to release just the locks that
    // were taken.
    ptrs[i] = nullptr;
    if (!sect[i].hData) continue;
    ptrs[i] = static_cast<BYTE*>(GlobalLock(sect[i].hData));
    if (!ptrs[i]) ok = FALSE;
  }
  return ok;
}

void UnlockSectionHandles(SECTINFO* sect, int count, BYTE** ptrs) {
  if (!sect || !ptrs) return;
  for (int i = 0; i < count; ++i) {
    if (ptrs[i] && sect[i].hData) GlobalUnlock(sect[i].hData);
    ptrs[i] = nullptr;
  }
}

void FreeSectionHandles(SECTINFO* sect, int count) {
  if (!sect) return;
  for (int i = 0; i < count; ++i) {
    if (sect[i].hData) GlobalFree(sect[i].hData);
    // Sizes and counts stay as they were; only the handle and the lock count are reset. A second
    // call therefore finds nothing left to free.
    sect[i].hData = 0;
    sect[i].dwLocked = 0;
  }
}

void BddFree(HGLOBAL header) {
  if (!header) return;
  auto* h = static_cast<BDD*>(GlobalLock(header));
  if (h) {
    // The section handles are stored inside the header block, so they must be freed while it is
    // still locked and before it goes itself.
    FreeSectionHandles(h->Sect, kBddSectionCount);
    GlobalUnlock(header);
  }
  GlobalFree(header);
}

BOOL CfgIsCustomPaperIndex(const BDD* header, int index) {
  if (!header) return FALSE;
  // With no custom paper the field is -1, so an index of -1 would match here. Callers pass a list
  // position of zero or more.
  if (index == header->lCustPaperIndex) return TRUE;
  // The alias is a second list position for the custom paper, and -1 means there is none.
  return header->lCustAliasIndex != -1 && index == header->lCustAliasIndex;
}

SECTINFO* DuplicateSectInfo(const SECTINFO* sect, BDD* header, HANDLE printer) {
  if (!sect) return nullptr;
  // One block has room for the descriptor and the section's bytes, so a single free releases both.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(sect->dwTotal) + kSectInfoBytes);
  if (!h) return nullptr;
  auto* copy = static_cast<SECTINFO*>(GlobalLock(h));
  if (!copy) {
    GlobalFree(h);
    return nullptr;
  }
  *copy = *sect;
  // The copied handle still belongs to the source section. Clearing it keeps the duplicate from
  // sharing ownership of that block.
  copy->hData = 0;
  copy->dwLocked = 0;
  BYTE* data = DuplicateSectData(copy);
  if (sect->dwTotal && sect->hData) {
    const void* src = GlobalLock(sect->hData);
    if (!src) {
      DeleteDuplicateSect(copy);
      return nullptr;
    }
    std::memcpy(data, src, sect->dwTotal);
    GlobalUnlock(sect->hData);
  }
  // A source without a handle passes null instead of the zeroed data area, so the callee can tell
  // the two cases apart.
  UpdateSectInfo(copy, sect->hData ? data : nullptr, header, printer);
  // The block stays locked, because the caller works through this pointer. DeleteDuplicateSect
  // ends its life.
  return copy;
}

void DeleteDuplicateSect(SECTINFO* copy) {
  if (!copy) return;
  // The caller holds only the pointer, so the handle is recovered from it before the block is
  // unlocked and freed.
  HGLOBAL h = GlobalHandle(copy);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

// The passes build on each other: section sizes and offsets first, then counts across groups, then
// header indexes, and last the contents, which are read only once every offset is known to lie
// inside the image. With exact false, bytes after the last section are accepted. The reason in why
// is optional.
bool BddValidateImage(const BYTE* image, size_t size, BddImageKind kind, bool exact, const char** why) {
  if (!image || size < kBddHeaderBytes) return Fail(why, "shorter than the header");
  if (size > kMaxBddImageBytes) return Fail(why, "larger than any configuration");
  WORD version;
  std::memcpy(&version, image + offsetof(BDD, wVersion), sizeof version);
  if (version != kBddVersion) return Fail(why, "format version is not 36");

  SECTINFO d[kBddSectionCount];
  for (int s = 0; s < kBddSectionCount; ++s) d[s] = SectAt(image, s);

  // Sizes of each section on its own, and where its bytes lie.
  uint64_t offset[kBddSectionCount];
  uint64_t pos = kBddHeaderBytes;
  for (int s = 0; s < kBddSectionCount; ++s) {
    const SECTINFO& x = d[s];
    const BddSectKind k = kRules[s].kind;
    uint64_t expect = static_cast<uint64_t>(x.dwItemSize) * x.dwCount;
    if (k == BddSectKind::kPixels) expect *= 2;  // two halves
    if (k == BddSectKind::kBytes) {
      // This section is one blob: the item size equals the total, and the count is 1 when there
      // are bytes.
      if (x.dwCount > 1 || x.dwItemSize != x.dwTotal || (x.dwTotal && x.dwCount != 1))
        return Fail(why, "matrix byte section malformed");
    } else if (expect != x.dwTotal) {
      return Fail(why, "section total differs from item size x count");
    }
    if (x.dwCount && x.dwTotal) {
      DWORD fixed = FixedItemSize(k);
      if (fixed && x.dwItemSize != fixed) return Fail(why, "wrong item size");
      if (k == BddSectKind::kTextW && (x.dwItemSize % 2) != 0) return Fail(why, "odd UTF-16 slot size");
    }
    if (x.dwTotal == 0 && x.dwCount != 0 && k != BddSectKind::kBytes) return Fail(why, "items without bytes");
    if (IsSingle(s) && x.dwCount > 1) return Fail(why, "more than one text in a single-text section");
    // Pending fix-ups: none in the cache file; in BDD_Data only the codes the
    // compiler leaves (paper ids on section 4, widening on UTF-16 texts).
    if (x.dwFixup != kFixupNone) {
      bool allowed = kind == BddImageKind::kPrinterData && ((x.dwFixup == kFixupPaperIds && s == kSectPaperId) ||
                                                            (x.dwFixup == kFixupWidenText && k == BddSectKind::kTextW));
      if (!allowed) return Fail(why, "unexpected pending fix-up");
    }
    // Sections lie back to back after the header in table order, so an offset is the sum of all
    // earlier totals. An empty section takes no space.
    offset[s] = pos;
    pos += x.dwTotal;
    // Checked after each addition, so pos never exceeds size by more than one DWORD and cannot
    // wrap.
    if (pos > size) return Fail(why, "sections run past the end");
  }
  if (exact && pos != size) return Fail(why, "bytes after the last section");

  // Counts shared by the sections of one option group.
  DWORD group_count[kGroupCount] = {};
  for (int g = 0; g < kGroupCount; ++g) {
    if (kGroupRef[g] >= 0) {
      group_count[g] = d[kGroupRef[g]].dwCount;
    } else {
      // Without a reference section the largest count stands for the list, so each member must
      // either match it or be empty.
      for (int s = 0; s < kBddSectionCount; ++s)
        if (kRules[s].group == g && d[s].dwCount > group_count[g]) group_count[g] = d[s].dwCount;
    }
  }
  for (int s = 0; s < kBddSectionCount; ++s) {
    const int g = kRules[s].group;
    const DWORD n = g >= 0 ? group_count[g] : d[s].dwCount;
    if (g >= 0 && d[s].dwCount != 0 && d[s].dwCount != n) return Fail(why, "section count differs from its list");
    // A default of 0 passes even for an empty list. For a grouped section the limit is the list's
    // count, so an empty text section may still carry a default.
    if (d[s].dwDefault != 0 && d[s].dwDefault >= n) return Fail(why, "default index outside the list");
  }
  // The group check above lets a member be empty. Paper ids may not be, because they are looked up
  // in step with the paper records.
  if (d[kSectPaperId].dwCount != group_count[kGrpPaper]) return Fail(why, "paper ids do not match the papers");
  if (d[kSectHtMatrix].dwCount != group_count[kGrpDrvHt]) return Fail(why, "matrix descriptors do not match");
  const uint64_t papers = group_count[kGrpPaper];
  const uint64_t pixels = papers * group_count[kGrpRes];
  // One entry for each pair of paper and resolution: 10 papers at 3 resolutions need a count of
  // 30, or 30 x 8 x 2 = 480 bytes with both halves.
  if (d[kSectPagePixels].dwCount != 0 && d[kSectPagePixels].dwCount != pixels)
    return Fail(why, "page pixels do not match papers x resolutions");

  // Header values that readers use as indexes or counts.
  BDD h;
  std::memcpy(&h, image, sizeof h);
  // -1 means no custom paper. The sign is tested before the cast, which would turn a negative
  // value into a huge one.
  if (h.lCustPaperIndex < -1 || (h.lCustPaperIndex >= 0 && static_cast<uint64_t>(h.lCustPaperIndex) >= papers))
    return Fail(why, "custom paper index outside the papers");
  if (h.lCustAliasIndex < -1 || (h.lCustAliasIndex >= 0 && static_cast<uint64_t>(h.lCustAliasIndex) >= papers))
    return Fail(why, "custom paper alias outside the papers");
  if (h.lPrinterFonts != 0 && h.lPrinterFonts != 12 && h.lPrinterFonts != 45 && h.lPrinterFonts != 80)
    return Fail(why, "printer font count");
  if (h.lWMarkFontType < -1 || h.lWMarkFontType > 1) return Fail(why, "watermark font type");

  // Contents: text terminators, matrix descriptors inside section 37.
  for (int s = 0; s < kBddSectionCount; ++s) {
    const SECTINFO& x = d[s];
    if (!x.dwTotal) continue;
    const BYTE* data = image + offset[s];
    const BddSectKind k = kRules[s].kind;
    if (k == BddSectKind::kTextA || k == BddSectKind::kTextW) {
      if (!CheckTextSlots(x, data, k == BddSectKind::kTextA, x.dwFixup == kFixupWidenText, why)) return false;
    } else if (k == BddSectKind::kHtDesc) {
      for (DWORD i = 0; i < x.dwCount; ++i) {
        BDDHTMATRIX m;
        std::memcpy(&m, data + static_cast<size_t>(i) * sizeof m, sizeof m);
        uint64_t bytes = static_cast<uint64_t>(m.dwFirst) * m.dwSecond;
        // A descriptor with a zero product refers to no bytes, so its offset is not checked. The
        // sum cannot wrap, as the largest product plus the largest offset still fits 64 bits.
        if (bytes && static_cast<uint64_t>(m.dwOffset) + bytes > d[kSectHtBytes].dwTotal)
          return Fail(why, "threshold matrix outside its bytes");
      }
    }
  }
  return true;
}

BOOL BddLoadImage(HGLOBAL header, const BYTE* image, size_t size, BddImageKind kind, bool exact) {
  auto* h = static_cast<BDD*>(GlobalLock(header));
  if (!h) return FALSE;
  BOOL ok = FALSE;
  if (BddValidateImage(image, size, kind, exact, nullptr)) {
    // This overwrites the whole header, including its handle fields, so the block passed in should
    // own no sections yet. The handles that arrive with the image mean nothing here and are
    // replaced by AllocSectionHandles.
    std::memcpy(h, image, kBddHeaderBytes);
    h->hContext = 0;
    BYTE* ptrs[kBddSectionCount];
    if (AllocSectionHandles(h->Sect, kBddSectionCount) && LockSectionHandles(h->Sect, kBddSectionCount, ptrs)) {
      size_t pos = kBddHeaderBytes;
      for (int s = 0; s < kBddSectionCount; ++s) {
        if (!h->Sect[s].dwTotal) continue;
        std::memcpy(ptrs[s], image + pos, h->Sect[s].dwTotal);
        pos += h->Sect[s].dwTotal;
      }
      ok = TRUE;
    }
    UnlockSectionHandles(h->Sect, kBddSectionCount, ptrs);
  }
  if (!ok) {
    // Freeing comes before clearing, since clearing would lose the handles.
    FreeSectionHandles(h->Sect, kBddSectionCount);
    InitSectionInfo(h->Sect, kBddSectionCount);
  }
  GlobalUnlock(header);
  return ok;
}

size_t BddImageSize(const BDD* header) {
  size_t n = kBddHeaderBytes;
  if (!header) return n;
  // BddBuildImage writes exactly this many bytes on success, so this is the size to allocate for
  // its output.
  for (const SECTINFO& s : header->Sect) n += s.dwTotal;
  return n;
}

BOOL BddBuildImage(const BDD* header, BYTE* out, bool clear_context) {
  if (!header || !out) return FALSE;
  BDD copy;
  std::memcpy(&copy, header, sizeof copy);
  // Handles and lock counts are valid only in the running process, so they are zeroed in a copy
  // and the live header stays untouched.
  for (SECTINFO& s : copy.Sect) {
    s.hData = 0;
    s.dwLocked = 0;
  }
  if (clear_context) {
    copy.hContext = 0;
    copy.wVersion = kBddVersion;
  }
  std::memcpy(out, &copy, sizeof copy);
  size_t pos = kBddHeaderBytes;
  for (const SECTINFO& s : header->Sect) {
    if (!s.dwTotal) continue;
    const void* src = s.hData ? GlobalLock(s.hData) : nullptr;
    // A section that claims bytes but cannot be read fails the build. The output is then partly
    // written and must be discarded.
    if (!src) return FALSE;
    std::memcpy(out + pos, src, s.dwTotal);
    GlobalUnlock(s.hData);
    pos += s.dwTotal;
  }
  return TRUE;
}
