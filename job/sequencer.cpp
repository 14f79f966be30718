// The job output sequencer.  While a job is recorded for reordering (the
// sort files have started) every piece is wrapped in the tags of the sort
// tag file and side headers are recorded as paper selections only;
// otherwise the sequencer writes the PCL XL framing in place.
#include <cstring>
#include <string>

#include "framing_internal.h"
#include "inserts_internal.h"
#include "render/rcfg.h"
#include "sequencer_internal.h"
#include "settings/cfg_access.h"
#include "settings/oem_host.h"

namespace {

// cmds: {sheet action, end action, duplex} of print methods 1 to 24.  The
// fourth method of each category is the duplex sheet printed on the front
// (its content goes on the side it starts, the back is filled), the fifth
// the one printed on the back (a blank or half side first), as the method
// attributes describe them and the page-type comments name them.
constexpr tagINSERTCMD cmds[kMaxPrintMethod] = {
    {1, 3, 1}, {3, 3, 1}, {1, 3, 2}, {3, 1, 2}, {0, 3, 2}, {3, 3, 2},  // 1-6
    {2, 3, 1}, {3, 3, 1}, {0, 3, 2}, {3, 0, 2}, {2, 3, 2}, {3, 3, 2},  // 7-12
    {2, 3, 1}, {3, 3, 1}, {0, 3, 2}, {3, 3, 2}, {2, 3, 2}, {3, 3, 2},  // 13-18
    {1, 1, 1}, {3, 1, 1}, {1, 1, 2}, {3, 1, 2}, {0, 1, 2}, {3, 3, 2},  // 19-24
};

// Sheet and end actions.
constexpr BYTE kSheetBlankSide = 0;
constexpr BYTE kSheetBlankSheet = 1;
constexpr BYTE kSheetHalfSide = 2;
constexpr BYTE kEndFillSide = 0;
constexpr BYTE kEndFillSheet = 1;

// Sort modes of the SortWord's low byte that the sequencer treats itself.
constexpr DWORD kModeHalfSheets = 2;
constexpr DWORD kModeBundles = 4;
constexpr DWORD kModeInterleave = 7;

// dwDMFlags: pad a booklet to whole bundles.
constexpr DWORD kDMPerfectBinding = 0x10000000;

// Default texts of the page-type comment.
constexpr char kDefaultInsertionKey[] = "ORBPAGESET Insertion = ";
constexpr char kDefaultInsertionCode[] = "NormalPage";
constexpr int kInsertionTextChars = 120;

DWORD Sides(const tagPAPERSELINFO* sel) {
  return IsDuplexSelection(sel) ? 2 : 1;
}
DWORD PlaceOnSide(const _UMPDDATA* rec) {
  return rec->cSubPages % PagesPerSheet(rec);
}
DWORD SideOfSheet(const _UMPDDATA* rec, const tagPAPERSELINFO* sel) {
  return (rec->cSubPages / PagesPerSheet(rec)) % Sides(sel);
}

void Tag(_UMPDDATA* rec, DWORD type) {
  if (SortStarted(rec)) SORTWriteTags(rec, type);
}

void Advance(_UMPDDATA* rec) {
  if (!NupOn(rec)) return;
  LAYOUTOWNER lo = LayoutOwner(rec);
  NewSubPage(&lo);
}

// The selection of the coming page: the devmode's with N-up off, else the
// layout's (set up afresh at the document's first page).
void PageSelection(_UMPDDATA* rec, tagPAPERSELINFO* sel, bool advance) {
  if (!NupOn(rec)) {
    DeterminePageSelection(rec, sel);
    DetermineTraySelections(rec, sel);
    return;
  }
  if (rec->cPages == 0) {
    LAYOUTOWNER lo = LayoutOwner(rec);
    InitSubPages(&lo);
    rec->cSubPages = 0;
  }
  if (advance) Advance(rec);
  *sel = rec->layout.PaperSel;
}

void SetCurrentInsert(_UMPDDATA* rec, DWORD method, DWORD page, DWORD tray, BYTE type) {
  rec->bInsertCurrent = TRUE;
  rec->CurInsert = tagINSERTPAGE{};
  rec->CurInsert.dwMethod = method;
  rec->CurInsert.dwPage = page;
  rec->CurInsert.dwTray = tray;
  rec->CurInsert.bInsertionType = type;
}

// The next entry for `page` of the wanted kind at or after *cursor (pass 0
// any, 1 blank, 2 printing), leaving *cursor behind it; null when none.
tagINSERTPAGE* GetNextInsertPageByMethod(_UMPDDATA* rec, DWORD page, tagPAPERSELINFO* sel, int pass, LONG* cursor) {
  tagINSERTLIST& list = rec->Inserts;
  while (*cursor >= 0 && static_cast<DWORD>(*cursor) < list.cEntries) {
    list.lCursor = *cursor;
    tagINSERTPAGE* e = GetInsertPage(rec, page, sel);
    if (!e) return nullptr;
    *cursor = list.lCursor + 1;
    if (pass == 0 || (pass == 1) == (IsBlankInsert(e->dwMethod) != 0)) return e;
  }
  return nullptr;
}

void BindForHook(_UMPDDATA* rec) {
  BindDevmode(rec);
}

}  // namespace

const tagINSERTCMD* GetInsertCommand(DWORD method) {
  if (method < 1 || method > kMaxPrintMethod) return nullptr;
  return &cmds[method - 1];
}

LONG GetSafeTraySelect(tagDRVDEVMODE* dm, LONG index) {
  LONG v = GetTraySelect(dm, index);
  return v == -1 ? 1 : v;
}

LONG GetSafeDstTraySelect(tagDRVDEVMODE* dm, LONG index) {
  LONG v = GetDstTraySelect(dm, index);
  return v == -1 ? 1 : v;
}

void DeterminePageSelection(_UMPDDATA* rec, tagPAPERSELINFO* sel) {
  if (!rec || !rec->pdm || !sel) return;
  tagDRVDEVMODE* dm = rec->pdm;
  *sel = tagPAPERSELINFO{};
  sel->lOrientation = dm->dmPublic.dmOrientation;
  sel->lDuplex = dm->dmPublic.dmDuplex;
  sel->lPaperID = static_cast<WORD>(dm->dmPublic.dmPaperSize);
  sel->lPaperIndex = ValidateCurrPaperIndex(dm);
  sel->lDevmodeValue = dm->wFeed;
  sel->lPaperLength = dm->dmPublic.dmPaperLength;
  sel->lPaperWidth = dm->dmPublic.dmPaperWidth;
  if (!IsCustomPaperID(static_cast<WORD>(sel->lPaperID))) {
    char name[sizeof sel->abMediaName] = {};
    GetPaperSelect(dm, sel->lPaperIndex, name, sizeof name);
    name[sizeof name - 1] = 0;
    std::memcpy(sel->abMediaName, name, sizeof name);
  }
}

void DetermineTraySelections(_UMPDDATA* rec, tagPAPERSELINFO* sel) {
  if (!sel) return;
  if (!rec || !rec->pdm) {
    sel->lTraySelect = -1;
    sel->lBinSelect = -1;
    return;
  }
  sel->lTraySelect = GetSafeTraySelect(rec->pdm, rec->pdm->wPaperSource);
  sel->lBinSelect = GetSafeDstTraySelect(rec->pdm, rec->pdm->wPaperDest);
}

BOOL ForcedPageEject(_UMPDDATA* rec, const tagPAPERSELINFO* sel) {
  const tagPAPERSELINFO& sheet = rec->SheetSel;
  if (sel->lTraySelect != sheet.lTraySelect || sel->lBinSelect != sheet.lBinSelect || sel->lPaperID != sheet.lPaperID) {
    return TRUE;
  }
  return IsCustomPaperID(static_cast<WORD>(sel->lPaperID)) &&
         (sel->lPaperLength != sheet.lPaperLength || sel->lPaperWidth != sheet.lPaperWidth);
}

// ---- Headers ----

void WriteJobHeader(_UMPDDATA* rec) {
  Tag(rec, kTagJobHeader);
  PDL_WriteJobHeader(rec);
  BindForHook(rec);
  OEMPJLCustJobHeader(rec->pdm);
}

void WriteDocHeader(_UMPDDATA* rec) {
  PDL_WriteDocHeader(rec);
  BindForHook(rec);
  OEMPDLCustJobHeader(rec->pdm);
  Tag(rec, kTagEndOfSection);
}

BOOL WriteHeaders(_UMPDDATA* rec) {
  // Every writer flushes its command bytes, so the job's buffer is empty
  // here and serves the headers as it is.
  if (!(rec->bPageState & kPageBegun)) {
    rec->bPageState |= kPageBegun;
    if (!(rec->bPageState & kHeadersWritten)) {
      rec->bPageState |= kHeadersWritten;
      WriteJobHeader(rec);
      WriteDocHeader(rec);
    }
  }
  WritePageFooter(rec);
  WritePageHeader(rec);
  rec->bPageState |= kPageHeaderWritten;
  return TRUE;
}

void WritePageHeader(_UMPDDATA* rec) {
  tagPAPERSELINFO sel;
  PageSelection(rec, &sel, true);
  const DWORD n = PagesPerSheet(rec);
  DWORD p = PlaceOnSide(rec);

  if (!rec->bInsertCurrent && p != 0 && ForcedPageEject(rec, &sel)) {
    tagPAPERSELINFO sheet = rec->SheetSel;
    PerformSheetInsertion(rec, &sheet, nullptr);
    Advance(rec);
  } else if (p != 0 && SortModeOf(rec) == kModeHalfSheets && p >= n / 2) {
    if (n > p) {
      WriteBlankSubPages(rec, n - p);
      SendPageFooter(rec, rec->wPageCopies);
    }
    Advance(rec);
  }
  if (!rec->bInsertCurrent && p == 0 && rec->cSubPages != 0 &&
      IsDuplexSelection(&sel) != IsDuplexSelection(&rec->SheetSel)) {
    // Duplex turned on or off: the page starts a sheet of its own.  A
    // duplex sheet whose back is still empty gets a blank back side, and
    // a simplex sheet's count does not make the new sheet's front a back.
    tagPAPERSELINFO sheet = rec->SheetSel;
    if (SideOfSheet(rec, &sheet) != 0) FillSheetWithBlanks(rec, &sheet);
    rec->cSubPages = 0;
  }
  if (rec->bInsertCurrent) CheckPrintInsertionEndTask(rec, &sel);
  if (NupOn(rec)) p = PlaceOnSide(rec);

  if (!(rec->bSeqBits & (kSeqSideOpen | kSeqSideSuppressed)) && p == 0) {
    BindForHook(rec);
    OEMPDLCustPageHeader(rec->pdm);
    if (SideOfSheet(rec, &sel) == 0 && SortModeOf(rec) == kModeInterleave) {
      tagINSERTPAGE interleave{};
      interleave.dwMethod = 1;
      interleave.dwPage = 0;
      interleave.dwTray = rec->pdm->wInterleaveTray;
      interleave.bInsertionType = kInsertBlank;
      PerformSheetInsertion(rec, &sel, &interleave);
    } else {
      PerformInsertion(rec, &sel);
    }
    const DWORD s = SideOfSheet(rec, &sel);
    SendPageHeader(rec, &sel, s == 0 ? FALSE : (rec->SheetSel.lDuplex == 1));
  }
  WriteSubPageHeader(rec, FALSE);
}

void SendPageHeader(_UMPDDATA* rec, tagPAPERSELINFO* sel, BOOL suppress) {
  if (rec->bSeqBits & (kSeqSideOpen | kSeqSideSuppressed)) return;
  rec->bSeqBits |= kSeqSideOpen;
  const bool sheet_start = PlaceOnSide(rec) == 0 && (Sides(sel) == 1 || SideOfSheet(rec, sel) == 0);
  if (SortStarted(rec)) {
    if (sheet_start) SORTWriteTags(rec, kTagSheet);
    SORTWriteTags(rec, kTagPageHeader);
  } else if (sheet_start && SortWordOf(rec) != 0 && rec->pSortState) {
    // A job to be reordered that is printed in its own order still counts
    // its sheets, for the padding of its bundles.
    rec->pSortState->cSheets++;
  }
  if (!suppress) {
    if (!SortStarted(rec)) {
      PDL_SendPageHeader(rec, sel);
      WritePageType(rec, GetPageType(rec, sel));
    } else {
      sel->lInsertCategory =
          rec->bInsertCurrent ? static_cast<LONG>(LookupInsertCatagory(rec->CurInsert.bInsertionType)) : 0;
      SORTWriteTags(rec, kTagEndOfSection);
      SORTWriteTags(rec, kTagPaperSel);
      DevWrite(rec, reinterpret_cast<const BYTE*>(sel), sizeof *sel);
    }
    rec->SheetSel = *sel;
  } else {
    rec->bSeqBits |= kSeqSideSuppressed;
  }
  Tag(rec, kTagEndOfSection);
}

void SendPageFooter(_UMPDDATA* rec, DWORD copies) {
  if (!(rec->bSeqBits & (kSeqSideOpen | kSeqSideSuppressed))) return;
  rec->bSeqBits &= static_cast<BYTE>(~kSeqSideOpen);
  Tag(rec, kTagPageFooter);
  if (!(rec->bSeqBits & kSeqSideSuppressed)) PDL_SendPageFooter(rec, copies);
  rec->bSeqBits &= static_cast<BYTE>(~kSeqSideSuppressed);
  if (SortStarted(rec)) {
    SORTWriteTags(rec, kTagEndOfSection);
    const DWORD n = PagesPerSheet(rec);
    const bool sheet_end = IsDuplexSelection(&rec->SheetSel) ? (rec->cSubPages / n) % 2 == 0 : true;
    if (rec->cSubPages % n == 0 && sheet_end) SORTWriteTags(rec, kTagEndOfSection);
  }
}

void WriteSubPageHeader(_UMPDDATA* rec, BOOL blank) {
  if (rec->bSeqBits & kSeqSubPageOpen) return;
  rec->bSeqBits |= kSeqSubPageOpen;
  if (SortStarted(rec)) {
    SORTWriteTags(rec, kTagSubpage);
    SORTWriteTags(rec, kTagPageProps);
    const DWORD props[3] = {
        rec->bInsertCurrent ? LookupInsertCatagory(rec->CurInsert.bInsertionType) : 0,
        blank ? 0u : 1u,
        0,
    };
    DevWrite(rec, reinterpret_cast<const BYTE*>(props), sizeof props);
    SORTWriteTags(rec, kTagEndOfSection);
  }
  if (!blank) PDL_WriteSubPageHeader(rec);
}

void WriteSubPageFooter(_UMPDDATA* rec, BOOL blank) {
  if (!(rec->bSeqBits & kSeqSubPageOpen)) return;
  rec->bSeqBits &= static_cast<BYTE>(~kSeqSubPageOpen);
  rec->cSubPages++;
  rec->cJobSubPages++;
  if (!blank) PDL_WriteSubPageFooter(rec);
  Tag(rec, kTagEndOfSection);
}

void WriteBlankSubPages(_UMPDDATA* rec, DWORD count) {
  for (DWORD i = 0; i < count; ++i) {
    WriteSubPageHeader(rec, TRUE);
    WriteSubPageFooter(rec, TRUE);
  }
}

BOOL WritePageFooter(_UMPDDATA* rec) {
  if (rec->bSeqBits & kSeqSubPageOpen) WriteSubPageFooter(rec, FALSE);
  if ((rec->bSeqBits & (kSeqSideOpen | kSeqSideSuppressed)) && (!NupOn(rec) || PlaceOnSide(rec) == 0)) {
    SendPageFooter(rec, rec->wPageCopies);
  }
  if (NupOn(rec)) {
    LAYOUTOWNER lo = LayoutOwner(rec);
    EndSubPage(&lo);
  }
  return TRUE;
}

// ---- Blank sheets and inserts ----

void FillSheetWithBlanks(_UMPDDATA* rec, const tagPAPERSELINFO* sel) {
  const DWORD n = PagesPerSheet(rec);
  const DWORD sides = Sides(sel);
  DWORD s = SideOfSheet(rec, sel);
  const DWORD p = PlaceOnSide(rec);
  if (p != 0) {
    WriteBlankSubPages(rec, n - p);
    s++;
  }
  SendPageFooter(rec, rec->wPageCopies);
  if (s != 0 && s < sides) {
    // The back side is still empty.
    const bool temporary = !rec->bInsertCurrent;
    if (temporary) SetCurrentInsert(rec, 0, rec->cPages, static_cast<DWORD>(sel->lTraySelect), kInsertBlankDummy);
    tagPAPERSELINFO back = *sel;
    SendPageHeader(rec, &back, rec->SheetSel.lDuplex == 1);
    WriteBlankSubPages(rec, n);
    if (temporary) rec->bInsertCurrent = FALSE;
  }
  rec->cSubPages = 0;
  SendPageFooter(rec, rec->wPageCopies);
}

void PerformSheetInsertion(_UMPDDATA* rec, tagPAPERSELINFO* sel, const tagINSERTPAGE* insert) {
  tagPAPERSELINFO copy = *sel;
  const tagINSERTCMD* cmd = insert ? GetInsertCommand(insert->dwMethod) : nullptr;
  // Every insertion starts on a fresh sheet.
  FillSheetWithBlanks(rec, sel);
  if (!cmd) return;
  const DWORD n = PagesPerSheet(rec);
  rec->bInsertCurrent = TRUE;
  rec->CurInsert = *insert;
  copy.lTraySelect = GetSafeTraySelect(rec->pdm, static_cast<LONG>(insert->dwTray));
  if (cmd->bDuplex == 1 || copy.lDuplex == 1) copy.lDuplex = cmd->bDuplex;
  switch (cmd->bSheetAction) {
    case kSheetBlankSide:
      SendPageHeader(rec, &copy, FALSE);
      WriteBlankSubPages(rec, n);
      SendPageFooter(rec, rec->wPageCopies);
      break;
    case kSheetBlankSheet:
      SendPageHeader(rec, &copy, FALSE);
      WriteBlankSubPages(rec, n);
      FillSheetWithBlanks(rec, &copy);
      rec->bInsertCurrent = FALSE;
      break;
    case kSheetHalfSide:
      SendPageHeader(rec, &copy, FALSE);
      WriteBlankSubPages(rec, n / 2);
      break;
    default:
      break;
  }
  // The following pages print with the insert's tray and duplex setting.
  if (rec->bInsertCurrent) *sel = copy;
}

BOOL CheckPrintInsertionEndTask(_UMPDDATA* rec, tagPAPERSELINFO* sel) {
  const DWORD n = PagesPerSheet(rec);
  DWORD method;
  if (rec->bInsertCurrent) {
    method = rec->CurInsert.dwMethod;
  } else {
    // The paper changes on a back side: the sheet is ended as a method-21
    // sheet would end.
    method = (SideOfSheet(rec, &rec->SheetSel) != 0 && ForcedPageEject(rec, sel)) ? 21 : 0;
  }
  const tagINSERTCMD* cmd = GetInsertCommand(method);
  if (!cmd) return FALSE;
  if (cmd->bEndAction == kEndFillSide) {
    WriteBlankSubPages(rec, n - rec->cSubPages % n);
    SendPageFooter(rec, rec->wPageCopies);
    rec->bInsertCurrent = TRUE;
    rec->CurInsert.dwMethod = 12;
    rec->CurInsert.bInsertionType = kInsertBlankDummy;
  } else if (cmd->bEndAction == kEndFillSheet) {
    tagPAPERSELINFO sheet = rec->SheetSel;
    FillSheetWithBlanks(rec, &sheet);
  }
  if (PlaceOnSide(rec) == 0 && SideOfSheet(rec, &rec->SheetSel) == 0) {
    rec->cSubPages = 0;
    rec->bInsertCurrent = FALSE;
  } else {
    // The page goes on on the insert's sheet.
    *sel = rec->SheetSel;
  }
  return FALSE;
}

void PerformInsertion(_UMPDDATA* rec, tagPAPERSELINFO* sel) {
  CheckPrintInsertionEndTask(rec, sel);
  const DWORD n = PagesPerSheet(rec);
  const DWORD from = rec->cPages + 1;
  const DWORD to = !NupOn(rec) ? rec->cPages + 2 : from + (SortModeOf(rec) == kModeHalfSheets ? n / 2 : n);

  tagINSERTLIST& list = rec->Inserts;
  if (!list.pEntries && !ReadInsertPages(rec, sel)) return;
  const LONG start = list.lCursor;
  if (start < 0) return;
  LONG furthest = start;
  for (int pass = 0; pass < 3 && !rec->bInsertCurrent; ++pass) {
    const DWORD first = pass == 0 ? 0 : from;
    const DWORD last = pass == 0 ? 1 : to;
    for (DWORD page = first; page < last && !rec->bInsertCurrent; ++page) {
      LONG cursor = start;
      while (!rec->bInsertCurrent) {
        tagINSERTPAGE* e = GetNextInsertPageByMethod(rec, page, sel, pass, &cursor);
        if (!e) break;
        // Each entry is inserted once: the cursor moves past it.
        const tagINSERTPAGE entry = *e;
        if (cursor > furthest) furthest = cursor;
        PerformSheetInsertion(rec, sel, &entry);
        // The list may have been cleared meanwhile (it never is by the
        // insertion itself); stop rather than read a freed entry.
        if (!list.pEntries) return;
      }
    }
  }
  list.lCursor = static_cast<DWORD>(furthest) >= list.cEntries ? -1 : furthest;
}

// ---- Page-type comment ----

DWORD GetPageType(_UMPDDATA* rec, const tagPAPERSELINFO* sel) {
  if (!rec->bInsertCurrent) return 0;
  const DWORD method = rec->CurInsert.dwMethod;
  DWORD type = CreateInsertTypeFromCat(LookupInsertCatagory(rec->CurInsert.bInsertionType),
                                       IsDuplexInsert(method, IsDuplexSelection(sel) ? TRUE : FALSE),
                                       IsCurrentSidePrinted(rec, sel, method));
  return type > 17 ? 18 : type;
}

void WritePageType(_UMPDDATA* rec, DWORD type) {
  if (type == 0 || type >= 18 || !rec->pdm) return;
  char key[kInsertionTextChars + 1] = {};
  char code[kInsertionTextChars + 1] = {};
  if (!GetInsertionKey(rec->pdm, key, kInsertionTextChars)) std::strcpy(key, kDefaultInsertionKey);
  if (!GetInsertionCode(rec->pdm, static_cast<int>(type), code, kInsertionTextChars)) {
    std::strcpy(code, kDefaultInsertionCode);
  }
  std::string text = std::string(key) + code;
  PDL_WritePageType(rec, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
}

// ---- End of the job ----

void PerformBackCover(_UMPDDATA* rec, tagPAPERSELINFO* sel, DWORD blanks_added) {
  tagDRVDEVMODE* dm = rec->pdm;
  const DWORD mode = SortModeOf(rec);
  const DWORD category = GetSortingCatagory(mode);
  const DWORD stacking = (SortWordOf(rec) & (kSortSwapPages | kSortReverseSheets)) >> 10;
  DWORD method = 0;
  BYTE type = kInsertNone;
  BackCoverMethod(rec->dwFrontCoverMethod, stacking, mode, CoverType(dm->wBackCover), &method, &type, sel);
  rec->dwBackCoverMethod = method;
  const bool whole_sheet = category == 0 || category == 3;
  if (!whole_sheet && blanks_added >= GetPagesNeeded(method, TRUE)) return;
  tagINSERTPAGE entry{};
  entry.dwPage = rec->cPages;
  entry.bInsertionType = type;
  const bool duplex = IsDuplexSelection(sel);
  if (!whole_sheet) {
    entry.dwMethod = duplex ? 3 : 1;
    entry.dwTray = static_cast<DWORD>(sel->lSourceIndex);
  } else {
    entry.dwTray = dm->wBackCover & 0xFF;
    entry.dwMethod = IsDuplexInsert(method, duplex ? TRUE : FALSE) ? 3 : 1;
  }
  PerformSheetInsertion(rec, sel, &entry);
}

void PeformPerfectPadding(_UMPDDATA* rec, tagPAPERSELINFO* sel) {
  if (!rec->pSortState) return;
  DWORD b = rec->pdm->bBundleSize;
  const DWORD sheets = rec->pSortState->cSheets;
  if (sheets < b) b = sheets;
  if (b == 0 || sheets == 0) return;
  // At most b - 1 sheets complete a bundle; a sheet that does not count
  // (its tag could not be written) does not make the padding go on.
  for (DWORD added = 0; added + 1 < b && rec->pSortState->cSheets % b != 0; ++added) {
    tagINSERTPAGE blank{};
    blank.dwMethod = IsDuplexSelection(sel) ? 3 : 1;
    blank.dwPage = rec->cPages;
    blank.dwTray = static_cast<DWORD>(sel->lSourceIndex);
    blank.bInsertionType = kInsertBlankDummy;
    PerformSheetInsertion(rec, sel, &blank);
  }
}

void FinishLastSheet(_UMPDDATA* rec) {
  tagPAPERSELINFO sel;
  PageSelection(rec, &sel, false);
  WriteSubPageFooter(rec, FALSE);
  CheckPrintInsertionEndTask(rec, &sel);
  const DWORD before = rec->cJobSubPages;
  if (SortWordOf(rec) != 0) {
    tagPAPERSELINFO fill = sel;
    PerformSheetInsertion(rec, &fill, nullptr);
  }
  const DWORD added = rec->cJobSubPages - before;
  if (rec->pdm->wBackCover & kCoverEnabled) PerformBackCover(rec, &sel, added);
  if (SortModeOf(rec) == kModeBundles && (rec->pdm->dwDMFlags & kDMPerfectBinding)) PeformPerfectPadding(rec, &sel);
  SendPageFooter(rec, rec->wPageCopies);
}

void WriteJobCleanUp(_UMPDDATA* rec) {
  FinishLastSheet(rec);
}

void WriteDocFooter(_UMPDDATA* rec) {
  Tag(rec, kTagJobFooter);
  PDL_WriteDocFooter(rec);
  ClearInsertPages(rec);
  Tag(rec, kTagEndOfSection);
}

void WriteJobFooter(_UMPDDATA* rec) {
  BindForHook(rec);
  PDL_WriteJobFooter(rec, OEMPJLCustJobFooter(rec->pdm));
}
