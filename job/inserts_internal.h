// The insert and cover list of a job (a front cover from the devmode and
// the sheets the plug-in announces, sorted) and the print-method model that
// the sequencer uses: what a print method prints on which side of a sheet,
// whether it is duplex, and which insertion type names the sheet.
#pragma once

#include "job_internal.h"

// Insertion types (the insertion vocabulary of printer descriptions).
inline constexpr BYTE kInsertNormalPage = 0;
inline constexpr BYTE kInsertBlank = 3;
inline constexpr BYTE kInsertBlankDummy = 17;
inline constexpr BYTE kInsertNone = 18;
inline constexpr DWORD kMaxPrintMethod = 24;

// dwDMFlags: the plug-in supplies inserted sheets.
inline constexpr DWORD kDMPlugInInserts = 0x100;
// wFrontCover / wBackCover: enabled, and the printing type in bits 8 to 10.
inline constexpr WORD kCoverEnabled = 0x1000;
inline WORD CoverType(WORD cover) {
  return (cover >> 8) & 0x7;
}

// Whether a selection's sheet is printed on both sides.  A duplex code of 0
// (a printer without a duplex unit) is one-sided.
inline bool IsDuplexSelection(const tagPAPERSELINFO* sel) {
  return sel && sel->lDuplex > 1;
}

// ---- The list ----

// Builds the list (front cover and plug-in entries, sorted); the entry
// array, or null when the job has none.
tagINSERTPAGE* ReadInsertPages(_UMPDDATA* rec, tagPAPERSELINFO* sel);
// The entry for `page` at or after the list's cursor, which it leaves on
// that entry (or on the first entry of a later page); null when none.
tagINSERTPAGE* GetInsertPage(_UMPDDATA* rec, DWORD page, tagPAPERSELINFO* sel);
// Frees the entries; cursor -1, count 0.
void ClearInsertPages(tagINSERTLIST* list);
inline void ClearInsertPages(_UMPDDATA* rec) {
  ClearInsertPages(&rec->Inserts);
}

// ---- The method model ----

// One row of the method attribute table.
struct tagMETHODATTRIB {
  DWORD dwMethod;
  DWORD dwUnprinted;  // sides left blank
  DWORD dwPrinted;    // sides that carry document pages
  DWORD dwDuplex;     // 1: a two-sided sheet
  DWORD dwSidesCode;  // printed-sides code 0 to 3 (also the back-cover fill mode)
};

// The row of a method; methods outside 0 to 24 read as method 0.
const tagMETHODATTRIB& GetMethodAttrib(DWORD method);
BOOL IsBlankInsert(DWORD method);
BOOL IsDuplexInsert(DWORD method, BOOL def);
DWORD GetPagesNeeded(DWORD method, BOOL unprinted);
DWORD GetBackCoverMode(DWORD method);
// Whether the method prints on the side the job's next sub-page falls on.
BOOL IsCurrentSidePrinted(_UMPDDATA* rec, const tagPAPERSELINFO* sel, DWORD method);

// Sorting category of a booklet or sheet-order mode: 1 booklets, 2
// cut-and-stack, 3 duplicated half-sheets, 0 the others.
DWORD GetSortingCatagory(DWORD mode);
// Printing type mapped for a two-sided (duplex 1) or one-sided sheet.
DWORD LookupInsertWithDuplex(DWORD duplex, DWORD type);
// Category of an insertion type (codes outside 0 to 17 read as 0).
DWORD LookupInsertCatagory(DWORD code);
DWORD CreateInsertTypeFromCat(DWORD category, BOOL duplex, BOOL printed);

// Method and insertion type of a front cover, an inserted sheet and a back
// cover: `previous` is the method before it (0 none), `stacking` the
// SortWord's bits 0x400 and 0x800 as 0 to 3, `mode` the booklet or
// sheet-order mode, `type` the printing type 0 to 5.
void CoverPrintMethod(DWORD previous, DWORD stacking, DWORD mode, DWORD type, DWORD* method, BYTE* insertion,
                      const tagPAPERSELINFO* sel);
void InsertPrintMethod(DWORD previous, DWORD stacking, DWORD mode, DWORD type, DWORD* method, BYTE* insertion,
                       const tagPAPERSELINFO* sel);
void BackCoverMethod(DWORD previous, DWORD stacking, DWORD mode, DWORD type, DWORD* method, BYTE* insertion,
                     const tagPAPERSELINFO* sel);
