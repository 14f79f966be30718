// The insert and cover list of a job and the print-method model.
//
// A print method m (1 to 24) belongs to sorting category (m - 1) / 6 and
// has kind (m - 1) mod 6 + 1: a blank simplex sheet, a printed simplex
// sheet, a blank duplex sheet, a duplex sheet printed on the front, on the
// back, or on both sides.
#include <algorithm>

#include "inserts_internal.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "settings/oem_host.h"

namespace {

// Attribute rows by kind (row 0 is method 0, no sheet).
constexpr tagMETHODATTRIB kKindAttrib[7] = {
    {0, 0, 0, 0, 3},  // none
    {1, 1, 0, 0, 3},  // blank simplex sheet
    {2, 0, 1, 0, 2},  // printed simplex sheet
    {3, 2, 0, 1, 3},  // blank duplex sheet
    {4, 1, 1, 1, 2},  // duplex sheet printed on the front
    {5, 1, 1, 1, 0},  // duplex sheet printed on the back
    {6, 0, 2, 1, 1},  // duplex sheet printed on both sides
};

// attribtable: 25 rows {method, unprinted, printed, duplex, printed-sides
// code}, the kind's row for every category.
constexpr auto MakeAttribTable() {
  struct Table {
    tagMETHODATTRIB rows[kMaxPrintMethod + 1];
  } t{};
  t.rows[0] = kKindAttrib[0];
  for (DWORD m = 1; m <= kMaxPrintMethod; ++m) {
    t.rows[m] = kKindAttrib[(m - 1) % 6 + 1];
    t.rows[m].dwMethod = m;
  }
  return t;
}
constexpr auto attribtable = MakeAttribTable();

// Printed-sides codes: {code, front printed, back printed}.
constexpr DWORD kSidesPrinted[4][3] = {{0, 0, 1}, {1, 1, 1}, {2, 1, 0}, {3, 0, 0}};

// sMode: sorting category of booklet and sheet-order modes 0 to 8.
constexpr DWORD sMode[9] = {0, 1, 3, 2, 1, 1, 1, 0, 0};

// sDup: printing type on a one-sided (row 0) and a two-sided (row 1) sheet,
// as {key, value} pairs.
constexpr DWORD sDup[2][6][2] = {
    {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 0}},
    {{0, 5}, {1, 4}, {2, 2}, {3, 3}, {4, 4}, {5, 5}},
};

// Kind of the method for each printing type 0 to 5 (method = 6c + kind).
constexpr DWORD kKindOfType[6] = {1, 2, 6, 4, 5, 3};

// Insertion type category table (LookupInsertCatagory): {code, category}.
constexpr BYTE kInsertCategory[18][2] = {
    {0, 0}, {1, 1},  {2, 2},  {3, 4},  {4, 3},  {5, 1},  {6, 2},  {7, 4},  {8, 3},
    {9, 1}, {10, 2}, {11, 4}, {12, 3}, {13, 1}, {14, 2}, {15, 4}, {16, 3}, {17, 5},
};

// One of the three method tables (sCS): insertion types by category and
// printing type, and how each category maps the printing type first (2 not
// at all, 1 with the job's duplex, 0 with the previous method's).
struct MethodTable {
  BYTE insertion[4][6];
  DWORD duplexSource[4];
};

constexpr MethodTable kCoverTable = {
    {{1, 9, 13, 13, 13, 5}, {4, 12, 16, 16, 16, 8}, {1, 9, 13, 13, 13, 5}, {1, 9, 13, 13, 13, 5}},
    {2, 2, 1, 2},
};
constexpr MethodTable kInsertTable = {
    {{3, 11, 15, 15, 15, 7}, {3, 11, 15, 15, 15, 7}, {3, 11, 15, 15, 15, 7}, {3, 11, 15, 15, 15, 7}},
    {2, 1, 1, 2},
};
constexpr MethodTable kBackCoverTable = {
    {{2, 10, 14, 14, 14, 6}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {2, 10, 14, 14, 14, 6}},
    {2, 0, 1, 2},
};

void MethodOf(const MethodTable& table, DWORD previous, DWORD stacking, DWORD mode, DWORD type, DWORD* method,
              BYTE* insertion, const tagPAPERSELINFO* sel) {
  const DWORD c = GetSortingCatagory(mode);
  const BOOL job_duplex = IsDuplexSelection(sel) ? TRUE : FALSE;
  DWORD duplex = 1;
  if (table.duplexSource[c] == 0) duplex = IsDuplexInsert(previous, job_duplex) ? 1 : 0;
  if (table.duplexSource[c] == 1) duplex = job_duplex ? 1 : 0;
  if (stacking != 0) duplex = 1;
  if (table.duplexSource[c] != 2 || stacking != 0) type = LookupInsertWithDuplex(duplex, type);
  DWORD m = 0;
  BYTE t = kInsertNone;
  if (type < 6) {
    m = 6 * c + kKindOfType[type];
    t = table.insertion[c][type];
  }
  if (method) *method = m;
  if (insertion) *insertion = t;
}

DWORD StackingBits(const _UMPDDATA* rec) {
  return (SortWordOf(rec) & (kSortSwapPages | kSortReverseSheets)) >> 10;
}

void FreeEntries(tagINSERTPAGE* entries) {
  if (!entries) return;
  HGLOBAL h = GlobalHandle(entries);
  GlobalUnlock(h);
  GlobalFree(h);
}

// The announced count is the plug-in's: a count this large is taken as
// this many entries at most.
constexpr DWORD kMaxPlugInEntries = 4096;
// What OEMGetIPPInfo's outputs hold until the plug-in writes them: a
// plug-in without the entry point writes nothing.
constexpr DWORD kUnset = 0xFFFFFFFFu;

}  // namespace

const tagMETHODATTRIB& GetMethodAttrib(DWORD method) {
  return attribtable.rows[method <= kMaxPrintMethod ? method : 0];
}

BOOL IsBlankInsert(DWORD method) {
  return GetMethodAttrib(method).dwPrinted == 0;
}

BOOL IsDuplexInsert(DWORD method, BOOL def) {
  if (method == 0) return def;
  return GetMethodAttrib(method).dwDuplex ? TRUE : FALSE;
}

DWORD GetPagesNeeded(DWORD method, BOOL unprinted) {
  const tagMETHODATTRIB& a = GetMethodAttrib(method);
  return unprinted ? a.dwUnprinted : a.dwPrinted;
}

DWORD GetBackCoverMode(DWORD method) {
  return GetMethodAttrib(method).dwSidesCode;
}

BOOL IsCurrentSidePrinted(_UMPDDATA* rec, const tagPAPERSELINFO* sel, DWORD method) {
  const DWORD sides = IsDuplexSelection(sel) ? 2 : 1;
  const DWORD per = NupOn(rec) ? PagesPerSheet(rec) : 1;
  const DWORD side = (rec->cSubPages / per) % sides;
  const DWORD code = GetBackCoverMode(method);
  return kSidesPrinted[code][side + 1] ? TRUE : FALSE;
}

DWORD GetSortingCatagory(DWORD mode) {
  return mode < 9 ? sMode[mode] : 0;
}

DWORD LookupInsertWithDuplex(DWORD duplex, DWORD type) {
  const auto& row = sDup[duplex == 1 ? 1 : 0];
  for (const auto& pair : row) {
    if (pair[0] == type) return pair[1];
  }
  return type;
}

DWORD LookupInsertCatagory(DWORD code) {
  if (code > 17) code = 0;
  for (const auto& pair : kInsertCategory) {
    if (pair[0] == code) return pair[1];
  }
  return 0;
}

DWORD CreateInsertTypeFromCat(DWORD category, BOOL duplex, BOOL printed) {
  const DWORD b = printed ? 8 : 0;
  switch (category) {
    case 0:
    case 5:
      return printed ? 0 : 17;
    case 1:
      return b + (duplex ? 5 : 1);
    case 2:
      return b + (duplex ? 6 : 2);
    case 3:
      return b + (duplex ? 8 : 4);
    case 4:
      return b + (duplex ? 7 : 3);
    default:
      return 18;
  }
}

void CoverPrintMethod(DWORD previous, DWORD stacking, DWORD mode, DWORD type, DWORD* method, BYTE* insertion,
                      const tagPAPERSELINFO* sel) {
  MethodOf(kCoverTable, previous, stacking, mode, type, method, insertion, sel);
}

void InsertPrintMethod(DWORD previous, DWORD stacking, DWORD mode, DWORD type, DWORD* method, BYTE* insertion,
                       const tagPAPERSELINFO* sel) {
  MethodOf(kInsertTable, previous, stacking, mode, type, method, insertion, sel);
}

void BackCoverMethod(DWORD previous, DWORD stacking, DWORD mode, DWORD type, DWORD* method, BYTE* insertion,
                     const tagPAPERSELINFO* sel) {
  MethodOf(kBackCoverTable, previous, stacking, mode, type, method, insertion, sel);
}

void ClearInsertPages(tagINSERTLIST* list) {
  if (!list) return;
  FreeEntries(list->pEntries);
  list->pEntries = nullptr;
  list->cEntries = 0;
  list->lCursor = -1;
}

tagINSERTPAGE* ReadInsertPages(_UMPDDATA* rec, tagPAPERSELINFO* sel) {
  if (!rec || !rec->pdm) return nullptr;
  tagDRVDEVMODE* dm = rec->pdm;
  tagINSERTLIST& list = rec->Inserts;
  ClearInsertPages(&list);

  DWORD n = 0;
  DWORD handle = 0;
  DWORD page = kUnset, tray = kUnset, type = kUnset, count = kUnset;
  bool plugin = false;
  if (dm->dwDMFlags & kDMPlugInInserts) {
    handle = OEMGetIPPInfo(dm, 0, &page, &tray, &type, &count);
    // A plug-in without the enumeration answers 0 and fills nothing: no
    // entries, rather than one made of whatever the outputs held.
    if (handle != 0 || count != kUnset) {
      plugin = true;
      n = (count == kUnset ? 0 : std::min(count, kMaxPlugInEntries)) + 1;
    }
  }
  const bool front = (dm->wFrontCover & kCoverEnabled) != 0;
  if (front) n++;
  if (n == 0) return nullptr;

  HGLOBAL h = GlobalAlloc(GHND, SIZE_T{n} * sizeof(tagINSERTPAGE));
  auto* entries = static_cast<tagINSERTPAGE*>(h ? GlobalLock(h) : nullptr);
  if (!entries) {
    if (h) GlobalFree(h);
    if (plugin && handle != 0) OEMGetIPPInfo(dm, handle, nullptr, nullptr, nullptr, nullptr);
    return nullptr;
  }
  list.pEntries = entries;
  rec->dwFrontCoverMethod = 0;
  rec->dwBackCoverMethod = 0;

  const DWORD stacking = StackingBits(rec);
  const DWORD mode = SortModeOf(rec);
  DWORD stored = 0;
  DWORD previous = 0;
  if (front) {
    tagINSERTPAGE& e = entries[stored++];
    e.dwPage = 0;
    e.dwTray = dm->wFrontCover & 0xFF;
    CoverPrintMethod(0, stacking, mode, CoverType(dm->wFrontCover), &e.dwMethod, &e.bInsertionType, sel);
    rec->dwFrontCoverMethod = e.dwMethod;
    previous = e.dwMethod;
  }
  if (plugin) {
    auto store = [&](DWORD p, DWORD t, DWORD ty) {
      tagINSERTPAGE& e = entries[stored++];
      e.dwPage = p;
      e.dwTray = t;
      InsertPrintMethod(previous, stacking, mode, ty, &e.dwMethod, &e.bInsertionType, sel);
    };
    store(page, tray, type);
    // Each further call fills the next entry, also the one that answers 0.
    while (handle != 0 && stored < n) {
      page = tray = type = kUnset;
      handle = OEMGetIPPInfo(dm, handle, &page, &tray, &type, &count);
      if (page == kUnset && tray == kUnset && type == kUnset) break;
      store(page, tray, type);
    }
  }
  // Entries the plug-in announced but never gave are not kept.
  list.cEntries = stored;
  if (stored > 1) {
    std::stable_sort(entries, entries + stored, [](const tagINSERTPAGE& a, const tagINSERTPAGE& b) {
      if (a.dwPage != b.dwPage) return a.dwPage < b.dwPage;
      const bool ablank = IsBlankInsert(a.dwMethod), bblank = IsBlankInsert(b.dwMethod);
      if (ablank != bblank) return ablank;
      return a.dwMethod < b.dwMethod;
    });
  }
  list.lCursor = 0;
  return entries;
}

tagINSERTPAGE* GetInsertPage(_UMPDDATA* rec, DWORD page, tagPAPERSELINFO* sel) {
  if (!rec) return nullptr;
  tagINSERTLIST& list = rec->Inserts;
  if (!list.pEntries && !ReadInsertPages(rec, sel)) return nullptr;
  if (list.lCursor < 0) return nullptr;
  for (DWORD i = static_cast<DWORD>(list.lCursor); i < list.cEntries; ++i) {
    if (list.pEntries[i].dwPage == page) {
      list.lCursor = static_cast<LONG>(i);
      return &list.pEntries[i];
    }
    if (list.pEntries[i].dwPage > page) {
      list.lCursor = static_cast<LONG>(i);
      return nullptr;
    }
  }
  list.lCursor = -1;
  return nullptr;
}

namespace {

// The exports take the job library's per-job record, as the plug-in's
// callers inside this library hand it.
tagINSERTPAGE* ReadInsertPagesExport(_UMPDDATA* rec, tagPAPERSELINFO* sel) {
  return ReadInsertPages(rec, sel);
}
tagINSERTPAGE* GetInsertPageExport(_UMPDDATA* rec, DWORD page, tagPAPERSELINFO* sel) {
  return GetInsertPage(rec, page, sel);
}
void ClearInsertPagesExport(tagINSERTLIST* list) {
  ClearInsertPages(list);
}

const OrqExport kInsertExports[] = {
    {"_ReadInsertPages@8", reinterpret_cast<FARPROC>(&ReadInsertPagesExport)},
    {"_GetInsertPage@12", reinterpret_cast<FARPROC>(&GetInsertPageExport)},
    {"_ClearInsertPages@4", reinterpret_cast<FARPROC>(&ClearInsertPagesExport)},
};

}  // namespace

ORQ_REGISTER_EXPORTS(kInsertExports);
