// The job output sequencer: at every page start and at the end of the
// document it decides which framing is due, in which order: job and
// document headers once, side headers and footers, sub-page headers and
// footers, forced ejects on a paper change, blank sub-pages and sides,
// inserted sheets and covers, the interleaved sheet, the fill of the last
// sheet, the back cover and the padding of booklet bundles.
//
// Counting: with n pages per sheet (1 with N-up off) and the sub-page
// counter c, a page's place on its side is p = c mod n and its side
// s = (c div n) mod sides, where sides is 2 for a duplex selection.
#pragma once

#include "job_internal.h"

// One row of the insert command table.
struct tagINSERTCMD {
  BYTE bSheetAction;  // what inserting the sheet writes (0 to 3)
  BYTE bEndAction;    // what ends the insert at the next side start (0, 1, 3)
  BYTE bDuplex;       // 1 forces the sheet to simplex, 2 keeps the page's duplex
};

// ---- Called by the entry points ----

BOOL WriteHeaders(_UMPDDATA* rec);
BOOL WritePageFooter(_UMPDDATA* rec);
void WriteJobCleanUp(_UMPDDATA* rec);
void WriteDocFooter(_UMPDDATA* rec);
void WriteJobFooter(_UMPDDATA* rec);

// ---- Pieces (shared with the tests) ----

void WriteJobHeader(_UMPDDATA* rec);
void WriteDocHeader(_UMPDDATA* rec);
void WritePageHeader(_UMPDDATA* rec);
void SendPageHeader(_UMPDDATA* rec, tagPAPERSELINFO* sel, BOOL suppress);
void SendPageFooter(_UMPDDATA* rec, DWORD copies);
void WriteSubPageHeader(_UMPDDATA* rec, BOOL blank);
void WriteSubPageFooter(_UMPDDATA* rec, BOOL blank);
void WriteBlankSubPages(_UMPDDATA* rec, DWORD count);
BOOL ForcedPageEject(_UMPDDATA* rec, const tagPAPERSELINFO* sel);
BOOL CheckPrintInsertionEndTask(_UMPDDATA* rec, tagPAPERSELINFO* sel);
void PerformInsertion(_UMPDDATA* rec, tagPAPERSELINFO* sel);
void PerformSheetInsertion(_UMPDDATA* rec, tagPAPERSELINFO* sel, const tagINSERTPAGE* insert);
// The command of print methods 1 to 24, else null.
const tagINSERTCMD* GetInsertCommand(DWORD method);
void FillSheetWithBlanks(_UMPDDATA* rec, const tagPAPERSELINFO* sel);
void FinishLastSheet(_UMPDDATA* rec);
void PerformBackCover(_UMPDDATA* rec, tagPAPERSELINFO* sel, DWORD blanks_added);
void PeformPerfectPadding(_UMPDDATA* rec, tagPAPERSELINFO* sel);
void DeterminePageSelection(_UMPDDATA* rec, tagPAPERSELINFO* sel);
void DetermineTraySelections(_UMPDDATA* rec, tagPAPERSELINFO* sel);
LONG GetSafeTraySelect(tagDRVDEVMODE* dm, LONG index);
LONG GetSafeDstTraySelect(tagDRVDEVMODE* dm, LONG index);
DWORD GetPageType(_UMPDDATA* rec, const tagPAPERSELINFO* sel);
void WritePageType(_UMPDDATA* rec, DWORD type);
