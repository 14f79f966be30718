// The list of halftone screens: built from the configuration, selected per
// object type, set up lazily and freed with the list.

#include <cstring>

#include "draw/dithers.h"
#include "platform/kernel.h"
#include "settings/bdd_format.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"

namespace {

// GHND gives a movable, zero-filled block. Only the locked pointer is handed out, so the handle
// has to be recovered from it later, as FreeLocked does.
void* AllocZeroed(SIZE_T bytes) {
  HGLOBAL h = GlobalAlloc(GHND, bytes);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  if (!p) GlobalFree(h);
  return p;
}

// Takes the pointer by reference and nulls it, so freeing the same field twice does nothing the
// second time. The casts let it accept pointers to const data such as pMatrix and ppRows.
template <class T>
void FreeLocked(T*& p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(const_cast<void*>(static_cast<const void*>(p)));
  GlobalUnlock(h);
  GlobalFree(h);
  p = nullptr;
}

// A locked block for the life of the object; null when the handle does not
// lock or holds fewer bytes than asked.
class Locked {
 public:
  Locked(HGLOBAL h, SIZE_T need) : h_(h) {
    // GlobalSize may report more than was asked for, so the test is for at least the needed size.
    // When it fails nothing is locked, p_ stays null and the destructor has nothing to undo.
    if (h_ && GlobalSize(h_) >= need) p_ = static_cast<BYTE*>(GlobalLock(h_));
  }
  ~Locked() {
    if (p_) GlobalUnlock(h_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  BYTE* get() const { return p_; }

 private:
  HGLOBAL h_;
  BYTE* p_ = nullptr;
};

// Any side other than 8 gets the 16 x 16 renderers. A caller with another size has to replace them
// and correct the width and height, as DRVHT_AddExternalDither does.
constexpr DITHERRECORD FixedRecord(const BYTE* matrix, DWORD side) {
  DITHERRECORD r{};
  r.dwWidth = side;
  r.dwHeight = side;
  r.pMatrix = matrix;
  r.pfnInit = HT_InitDither;
  r.pfnFree = HT_FreeDither;
  r.pfnRenderRow = side == 8 ? HT_RenderRow8x8 : HT_RenderRow16x16;
  r.pfnWriteGrayRow = HT_WriteGrayRow;
  r.pfnWriteRunRow = side == 8 ? HT_WriteRunRender8x8 : HT_WriteRunRender16x16;
  r.pfnRowOut = PDLWriteCompressedScan;
  return r;
}

// Frees what HT_InitDither makes, keeping the matrix.
void FreeWorkingData(DITHERRECORD* rec) {
  FreeLocked(rec->pPatternCache);
  FreeLocked(rec->pDoubledRows);
  FreeLocked(rec->ppRows);
  FreeLocked(rec->pScratch);
  // Clearing the flag along with the buffers lets HT_InitDither build them again. Left set, it
  // would make HT_SelectDither accept a record whose buffers are gone.
  rec->dwFlags &= ~kHtInitialised;
}

}  // namespace

// The position in this table is the id stored in a configuration, since DRVHT_InitDitherList
// passes the id on as the index. Reordering the entries would change which screen a stored id
// selects.
constinit const DITHERRECORD DITHER_BuiltIns[kHtBuiltInCount] = {
    FixedRecord(DITHER_HP_Fine256, 16),     FixedRecord(DITHER_HP_HighCont256, 16),
    FixedRecord(DITHER_MSU_None256, 16),    FixedRecord(DITHER_MSU_Coarse256, 16),
    FixedRecord(DITHER_MSU_Fine256, 16),    FixedRecord(DITHER_MSU_LineArt256, 16),
    FixedRecord(DITHER_PS_Default256, 16),  FixedRecord(DITHER_ORB_Default64, 8),
};
const DITHERRECORD& DRVHT_Single = DITHER_BuiltIns[0];

// The copy shares the matrix of the table and carries no kHtOwnsMatrix, so HT_FreeDither leaves
// that matrix alone.
BOOL DRVHT_AddInternalDither(PDITHERRECORD record, DWORD builtIn) {
  if (!record || builtIn >= kHtBuiltInCount) return FALSE;
  *record = DITHER_BuiltIns[builtIn];
  return TRUE;
}

// Writes to the record only on success. The matrix is copied because the caller's section is
// locked only while the list is being built.
BOOL DRVHT_AddExternalDither(PDITHERRECORD record, const BYTE* descriptor, const BYTE* matrices,
                             DWORD matricesBytes) {
  if (!record || !descriptor) return FALSE;
  BDDHTMATRIX d;
  std::memcpy(&d, descriptor, sizeof d);
  // The side limits are tested before the product is formed, so huge sides are refused before they
  // can wrap: 0x10000 x 0x10000 would come to 0 in 32 bits. Likewise the offset is compared with
  // the section size before it is subtracted from it.
  const DWORD width = d.dwSecond, height = d.dwFirst;
  // Sizes and place come from a stored configuration: checked before use.
  if (width == 0 || height == 0 || width > kHtMaxMatrixSide || height > kHtMaxMatrixSide || !matrices ||
      d.dwOffset > matricesBytes || width * height > matricesBytes - d.dwOffset)
    return FALSE;
  BYTE* copy = static_cast<BYTE*>(AllocZeroed(width * height));
  if (!copy) return FALSE;
  std::memcpy(copy, matrices + d.dwOffset, width * height);
  const bool square8 = width == 8 && height == 8, square16 = width == 16 && height == 16;
  DITHERRECORD r = FixedRecord(copy, square8 ? 8 : 16);
  r.dwWidth = width;
  r.dwHeight = height;
  r.dwStride = width / 8;
  r.dwFlags = kHtOwnsMatrix;
  if (!square8 && !square16) {
    r.dwFlags |= kHtGeneric;
    r.pfnRenderRow = HT_RenderRowANY;
    r.pfnWriteRunRow = HT_WriteRunRenderANY;
  }
  *record = r;
  return TRUE;
}

// Fills pRecords and cDithers only; choosing the current screen is left to the caller. The number
// of screens comes from the text section, while ids and descriptors are looked up by the same
// index in sections of their own.
BOOL DRVHT_InitDitherList(PDITHERLIST list, tagDRVDEVMODE* dm) {
  if (!list || !dm) return FALSE;
  Locked header(dm->hDeviceInfo, kBddHeaderBytes);
  const BDD* h = reinterpret_cast<const BDD*>(header.get());
  if (!h || h->wVersion != kBddVersion) return FALSE;

  const DWORD count = h->Sect[kSectDrvHtText].dwCount;
  // A configuration without screens still yields one record, so DRVHT_CreateDithers can take
  // pRecords[0] without a check.
  if (count == 0) {
    list->pRecords = static_cast<DITHERRECORD*>(AllocZeroed(sizeof(DITHERRECORD)));
    if (!list->pRecords) return FALSE;
    list->cDithers = 1;
    list->pRecords[0] = DRVHT_Single;
    return TRUE;
  }
  if (count > 0xFFFF) return FALSE;  // the option lists are far shorter

  const SECTINFO& ids = h->Sect[kSectDrvHtId];
  const SECTINFO& descs = h->Sect[kSectHtMatrix];
  const SECTINFO& bytes = h->Sect[kSectHtBytes];
  // Each section is locked only when its descriptor is consistent; an id or
  // descriptor that is not there counts as a screen that names nothing.
  Locked idData(ids.dwItemSize == 2 && ids.dwTotal >= 2ull * ids.dwCount ? ids.hData : 0, ids.dwTotal);
  // The factor 1ull makes the product 64 bits wide, so a huge dwCount cannot wrap to a small
  // number and pass the size test.
  Locked descData(descs.dwItemSize == kHtMatrixDescBytes && descs.dwTotal >= 1ull * kHtMatrixDescBytes * descs.dwCount
                      ? descs.hData
                      : 0,
                  descs.dwTotal);
  Locked byteData(bytes.dwTotal ? bytes.hData : 0, bytes.dwTotal);
  // Unusable ids fail the whole list, whereas unusable descriptors or matrix bytes only turn the
  // external screens into the default one.
  if (ids.dwCount && !idData.get()) return FALSE;

  list->pRecords = static_cast<DITHERRECORD*>(AllocZeroed(sizeof(DITHERRECORD) * count));
  if (!list->pRecords) return FALSE;
  list->cDithers = count;
  for (DWORD i = 0; i < count; ++i) {
    // 0xFFFF stands for a missing id. It is above 256 like an external id, so the branch for
    // external screens excludes it by name and it ends at the default screen.
    WORD id = 0xFFFF;
    if (i < ids.dwCount && idData.get()) std::memcpy(&id, idData.get() + 2 * i, 2);
    DITHERRECORD& rec = list->pRecords[i];
    if (id < kHtBuiltInCount) {
      DRVHT_AddInternalDither(&rec, id);
    } else if (id > 256 && id != 0xFFFF && i < descs.dwCount && descData.get()) {
      if (!DRVHT_AddExternalDither(&rec, descData.get() + kHtMatrixDescBytes * i, byteData.get(), bytes.dwTotal)) {
        // A malformed matrix (or no memory for its copy) prints with the
        // default screen rather than failing the job.
        rec = DRVHT_Single;
      }
    } else {
      // Ids 8 to 256 name no built-in screen (256 is what the compiler
      // gives an unknown name).
      rec = DRVHT_Single;
    }
  }
  return TRUE;
}

PDITHERLIST DRVHT_CreateDithers(tagDRVDEVMODE* dm) {
  if (!dm || !RetrieveDeviceInfo(dm, nullptr)) return nullptr;
  PDITHERLIST list = static_cast<PDITHERLIST>(AllocZeroed(sizeof(DITHERLIST)));
  if (!list) return nullptr;
  // DRVHT_DeleteDithers copes with a list that has no records yet and returns null, which becomes
  // the answer here.
  if (!DRVHT_InitDitherList(list, dm)) return DRVHT_DeleteDithers(list);
  list->iCurrent = 0;
  list->pCurrent = &list->pRecords[0];
  HT_SelectDither(list->pCurrent);
  return list;
}

PDITHERRECORD DRVHT_SelectDither(PDITHERLIST list, DWORD index) {
  if (!list || !list->pRecords || index >= list->cDithers) return nullptr;
  // Selecting the screen that is already current returns it without going through setup again.
  if (list->pCurrent && index == list->iCurrent) return list->pCurrent;
  list->iCurrent = index;
  list->pCurrent = &list->pRecords[index];
  // A screen that cannot be set up is still current; it renders from its
  // matrix and tries again at its next use.
  HT_SelectDither(list->pCurrent);
  return list->pCurrent;
}

BOOL HT_SelectDither(PDITHERRECORD record) {
  if (!record) return FALSE;
  if (record->dwFlags & kHtInitialised) return TRUE;
  return record->pfnInit ? record->pfnInit(record) : FALSE;
}

PDITHERLIST DRVHT_DeleteDithers(PDITHERLIST list) {
  if (!list) return nullptr;
  for (DWORD i = 0; list->pRecords && i < list->cDithers; ++i) {
    DITHERRECORD& rec = list->pRecords[i];
    // This has to run before the array is freed, because the records hold the pointers to their
    // working buffers and to any matrix they own.
    if (rec.pfnFree) rec.pfnFree(&rec);
  }
  FreeLocked(list->pRecords);
  FreeLocked(list);
  return nullptr;
}

// Prepares one of two layouts. Generic sizes get row pointers straight into the matrix and a
// scratch row; 8 x 8 and 16 x 16 screens get doubled rows and a cache of ready-made patterns. A
// failed allocation releases what was already made and leaves the flag clear.
BOOL HT_InitDither(PDITHERRECORD rec) {
  if (!rec || !rec->pMatrix || !rec->dwWidth || !rec->dwHeight) return FALSE;
  if (rec->dwFlags & kHtInitialised) return TRUE;
  const DWORD w = rec->dwWidth, h = rec->dwHeight;
  // Rounds the row up to an even number of bytes: width 8 gives (1 + 1) & ~1 = 2, width 16 gives
  // (2 + 1) & ~1 = 2, and width 24 gives 4.
  rec->dwPatternRowBytes = ((w + 7) / 8 + 1) & ~1u;
  rec->dwTileBytes = rec->dwPatternRowBytes * h;
  rec->ppRows = static_cast<const BYTE**>(AllocZeroed(sizeof(BYTE*) * h));
  if (!rec->ppRows) return FreeWorkingData(rec), FALSE;

  if (rec->dwFlags & kHtGeneric) {
    rec->dwStride = w;
    for (DWORD r = 0; r < h; ++r) rec->ppRows[r] = rec->pMatrix + r * w;
    rec->pScratch = static_cast<BYTE*>(AllocZeroed(w));
    if (!rec->pScratch) return FreeWorkingData(rec), FALSE;
    rec->dwFlags |= kHtInitialised;
    return TRUE;
  }

  // Each matrix row is stored twice in a row, so w thresholds can be read from any phase below w
  // without wrapping. With w = 8 and phase 3, positions 3 to 10 hold columns 3 to 7 and then 0 to
  // 2.
  rec->dwStride = 2 * w;
  rec->pDoubledRows = static_cast<BYTE*>(AllocZeroed(2 * w * h));
  // The loop below writes a tile for each of 256 gray levels, so kHtCacheSlots must not be less
  // than 256.
  rec->pPatternCache = static_cast<BYTE*>(AllocZeroed(kHtCacheSlots * rec->dwTileBytes));
  if (!rec->pDoubledRows || !rec->pPatternCache) return FreeWorkingData(rec), FALSE;
  for (DWORD r = 0; r < h; ++r) {
    BYTE* doubled = rec->pDoubledRows + r * 2 * w;
    std::memcpy(doubled, rec->pMatrix + r * w, w);
    std::memcpy(doubled + w, rec->pMatrix + r * w, w);
    rec->ppRows[r] = doubled;
  }
  // The one-bit pattern of every matrix row at every gray level.
  BYTE level[kHtMaxMatrixSide];
  // Runs after ppRows and dwStride are set, since the renderer is handed this same record. For an
  // 8 x 8 screen a tile is 16 bytes, so level 100, row 2 lands at 100 * 16 + 2 * 2 = 1604.
  for (DWORD g = 0; g < 256; ++g) {
    std::memset(level, static_cast<int>(g), w);
    for (DWORD r = 0; r < h; ++r)
      rec->pfnRenderRow(rec, w, 0, r, rec->dwPatternRowBytes, level,
                        rec->pPatternCache + g * rec->dwTileBytes + r * rec->dwPatternRowBytes);
  }
  // Set last, so the flag is never seen on a half-built record.
  rec->dwFlags |= kHtInitialised;
  return TRUE;
}

BOOL HT_FreeDither(PDITHERRECORD rec) {
  if (!rec) return FALSE;
  // Working data goes first because the row pointers of a generic screen point into the matrix.
  // Afterwards an owned matrix is null, and HT_InitDither then refuses the record.
  FreeWorkingData(rec);
  if (rec->dwFlags & kHtOwnsMatrix) {
    FreeLocked(rec->pMatrix);
    rec->dwFlags &= ~kHtOwnsMatrix;
  }
  return TRUE;
}
