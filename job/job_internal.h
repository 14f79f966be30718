// The job library's records and the operations its sources share: the job
// handle (tagSPLJOB) that the graphics library holds as an opaque value,
// the per-job record (_UMPDDATA) that is the job library's counterpart of
// the graphics library's device record, and the job's byte sink.
//
// Both records live only in this process: they keep their fields' order at
// native pointer width and are never stored or sent.
#pragma once

#include "job/spool_exports.h"
#include "platform/win_types.h"
#include "render/layout.h"
#include "render/pxl_writer.h"
#include "settings/devmode.h"

struct _UMPDDATA;
struct tagSORTSTATE;
struct tagINSERTPAGE;
struct WaterMarkJob;

// ---- Job handle ----

// The bytes "TNPP" in memory order.
inline constexpr DWORD kSplJobSignature = 0x50504E54;

// tagSPLJOB::dwState.  Only kJobFirstPageBegun steers the entry points;
// kJobAborted also stops every later page (see DrvSplStartPage).
inline constexpr DWORD kJobOpened = 0x1;
inline constexpr DWORD kJobDocEnded = 0x2;
inline constexpr DWORD kJobAborted = 0x4;
inline constexpr DWORD kJobFirstPageBegun = 0x8;

// The JOBTIME flags of "QuillPCL.INI".
inline constexpr DWORD kJobTimeMessageBox = 0x1;
inline constexpr DWORD kJobTimeLogFile = 0x2;

struct tagSPLJOB {
  DWORD dwSignature;    // kSplJobSignature
  HANDLE hPrinter;      // given to DrvSplStartDoc
  HGLOBAL hName;        // document name, UTF-16 with a terminator; 0 when none came
  _UMPDDATA* pRecord;   // the per-job record
  DWORD dwJobValue;     // DrvSplStartDoc's second argument; kept, not used
  DWORD dwState;        // kJob* bits
  BYTE bPageState;      // the per-job record's page-state byte between calls
  LONG lWMDirection;    // rotation code of the last N-up page start (watermark font)
  LONG nPagesPerSheet;  // the Layout's pages per sheet between calls
  DWORD dwTimerStart;   // GetTickCount at the start, later the elapsed milliseconds
  DWORD dwTimerFlags;   // kJobTime* bits
  DWORD bWMFontLoaded;  // the watermark font is in the printer
  DWORD hOEMSession;    // the devmode's plug-in session as the start-of-document hook left it
  HGLOBAL lpOEMFuncs;
  DWORD hOEMSavedSession;
};

// ---- Per-job record ----

// Page-state bits (_UMPDDATA::bPageState).
inline constexpr BYTE kPageBegun = 0x01;
inline constexpr BYTE kHeadersWritten = 0x02;
// 0x08 belongs to page layout (kPageStateFrameDrawn).
inline constexpr BYTE kPageHeaderWritten = 0x10;

// Sequencer bits (_UMPDDATA::bSeqBits).
inline constexpr BYTE kSeqSideOpen = 0x01;
inline constexpr BYTE kSeqSideSuppressed = 0x02;
inline constexpr BYTE kSeqSubPageOpen = 0x04;

// Status bit of the output-failed latch (_UMPDDATA::dwStatus), the same
// bit as in the device record's state word.
inline constexpr DWORD kStatusOutputFailed = 0x2;

// One entry of a job's insert and cover list (a 16-byte record; the
// insert-list exports hand out arrays of it).
#pragma pack(push, 1)
struct tagINSERTPAGE {
  DWORD dwMethod;       // print method 1 to 24, 0 none
  DWORD dwPage;         // document page (from 1) before which the sheet goes; 0 the front cover
  DWORD dwTray;         // paper source of the sheet
  BYTE bInsertionType;  // 0 to 17, 18 none
  BYTE abReserved[3];
};
#pragma pack(pop)
static_assert(sizeof(tagINSERTPAGE) == 16);

// The insert and cover list of a job.
struct tagINSERTLIST {
  LONG lCursor;  // next entry to look at; -1 when there is no further one
  DWORD cEntries;
  tagINSERTPAGE* pEntries;  // cEntries entries in one zero-filled global block, or null
};

struct _UMPDDATA {
  tagDRVDEVMODE* pdm;  // the job's own devmode copy, replaced by every devmode record
  Layout layout;       // copy of the graphics library's layout, replaced by every device record
  // The PCL XL writer: command buffer, class level, fill count, character
  // angle, cache flags and graphics-state caches, the font-name field.  Its
  // sink is this record's DevWrite.
  PXLWRITER writer;
  DWORD dwStatus;              // kStatusOutputFailed latches
  HANDLE hPrinter;             // what DevWrite writes to
  tagPAPERFORMAT PaperFormat;  // the device's paper format
  DWORD cPages;                // pages the graphics library has ended (0 during the first)
  WORD wBrushNumber;           // current pattern-brush number of the writer
  BYTE abBrushColors[3][4];    // brush colour table of the writer
  WORD wBrushIndex;            // its current entry
  DWORD cSubPages;             // sub-page counter c (logical pages of the current run of sheets)
  BYTE bWritePDLComment;       // comment level
  BYTE* apXfers[3];            // transfer tables of a monochrome job (red, green, blue)
  WORD wPageCopies;            // PageCopies of every page footer
  BYTE bFontSelected;          // current-font mark
  WaterMarkJob* pWaterMark;    // the job's watermark definition and font name; null until the first download
  tagSPLJOB* pJob;             // back-reference, set at every entry point
  tagSORTSTATE* pSortState;
  tagPAPERSELINFO SheetSel;  // selection of the last side header sent
  BYTE bPageState;           // kPage* bits
  tagINSERTLIST Inserts;     // the job's inserts and covers
  LONG lSubPageDepth;        // PushGS of sub-page headers not yet closed
  // The insert entry that the sheets now written belong to.  Kept by value:
  // entries of the list and temporary ones alike stay valid while current.
  BOOL bInsertCurrent;
  tagINSERTPAGE CurInsert;
  void* pDithers;      // halftone screens of a monochrome job
  BYTE bSeqBits;       // kSeq* bits
  DWORD cJobSubPages;  // sub-pages ended in the job, real and blank
  DWORD dwFrontCoverMethod;
  DWORD dwBackCoverMethod;
  HGLOBAL hSelf;  // this block; the devmode copy's owner
};

// The sort state of a job: the two sort files it is recorded into and
// where recording stands.
inline constexpr WORD kSortStarted = 0x1;
inline constexpr WORD kSortRecording = 0x2;
inline constexpr WORD kSortEnded = 0x4;
inline constexpr WORD kSortPlayBack = 0x8;
inline constexpr int kSortPathChars = 260;
struct tagSORTSTATE {
  WORD wFlags;
  WCHAR szDataPath[kSortPathChars];
  HANDLE hData;
  WCHAR szTagPath[kSortPathChars];
  HANDLE hTag;
  BYTE bCommentBits;
  WORD wFileNumber;
  DWORD cSheets;  // Sheet tags written so far
  uint64_t cbData;  // bytes in the data file
  struct SortBuffers* pBuffers;  // the play-back's copy buffers while it runs
};

// Sort tag types written by the sequencer.
enum SortTag : DWORD {
  kTagEndOfSection = 0,
  kTagJobHeader = 1,
  kTagJobFooter = 2,
  kTagSheet = 3,
  kTagPageHeader = 4,
  kTagPageFooter = 5,
  kTagSubpage = 6,
  kTagSubpageOrigin = 7,
  kTagPaperSel = 10,
  kTagPageProps = 12,
};

extern "C" {
// Called by the job library itself when a job cannot start: the plug-in's
// abort hook runs, the sort files go, and every later page is refused.
ORQ_EXPORT void DrvSplAbort(PSPLJOB job);
// The plug-in's writes into the job of the devmode's owner: the DevWrite
// answer, 0 for a null devmode or buffer, a devmode without owner or a
// length of 0 or less.  Also the entry the data-stream write hook loads.
ORQ_EXPORT LONG PDLDeviceWrite(tagDRVDEVMODE* dm, const BYTE* bytes, LONG length);
}

// ---- Record helpers ----

// The job's byte sink: appends to the sort data file while the job is
// recorded, else writes to the spooler.  1 written, 0 failed; a length of 0
// is success.  Once a write has failed, every later one answers 0.
BOOL DevWrite(_UMPDDATA* rec, const BYTE* bytes, LONG length);
// The per-job record whose devmode copy names it as owner, or null for a
// handle that is no live record.
_UMPDDATA* JobRecordFromOwner(HANDLE owner);

// A new per-job record (zero-filled, sheet selection unknown, writer
// attached to `cmdBuf` and DevWrite), or null.
_UMPDDATA* CreateUMPDDev(BYTE* cmdBuf);
void FreeUMPDDev(_UMPDDATA* rec);
// Takes the device record's fields over; frees the devmode copy (a devmode
// record must follow).  `bytes` is the record's payload of `size` bytes.
BOOL CopyDeviceInfo(HANDLE printer, _UMPDDATA* rec, const BYTE* bytes, DWORD size);
// The printer's name as the devmode's lpLongName when it has 32 or more
// characters; 1, or 0 when the name cannot be read.
BOOL UMPD_AttachLongPrinterName(HANDLE printer, tagDRVDEVMODE* dm);
void SplUpdateUMlpDev(_UMPDDATA* rec, tagSPLJOB* job);
void SplUpdateUMData(tagSPLJOB* job, _UMPDDATA* rec);
// Points the devmode copy's plug-in data pointer rule and owner at this
// job, so that the plug-in's writes land here.
void BindDevmode(_UMPDDATA* rec);
// Puts the plug-in session kept in the job handle into the devmode copy.
void RestoreOEMSession(_UMPDDATA* rec);

// Whether recording into the sort files has started (SortWord non-zero and
// the sort state's started flag), and whether bytes go to the data file.
bool SortStarted(const _UMPDDATA* rec);
bool SortRecording(const _UMPDDATA* rec);

// The view through which page layout sees this record.
LAYOUTOWNER LayoutOwner(_UMPDDATA* rec);
// Pages per sheet for counting: the Layout's, or 1 with N-up off.
DWORD PagesPerSheet(const _UMPDDATA* rec);
inline bool NupOn(const _UMPDDATA* rec) {
  return rec->layout.nPagesPerSheet >= 0;
}
inline DWORD SortWordOf(const _UMPDDATA* rec) {
  return rec->layout.Info.dwSortWord;
}
inline DWORD SortModeOf(const _UMPDDATA* rec) {
  return rec->layout.Info.dwSortWord & kSortModeMask;
}

// ---- Driver INI file and printer data ----

// An integer of "QuillPCL.INI" in the Windows directory.
UINT GetPCLProfileInt(LPCWSTR section, LPCWSTR key, INT def);
// One byte into the printer-data value of RegKeys[index]; 1 or 0.
BOOL SaveByteToRegistry(HANDLE printer, BYTE value, int index);
// Copies [WritePDLComment] Write of the INI file into the printer data.
void WritePDLCommentToReg(HANDLE printer);
// The job time log: read the flags and start the clock; report at close.
void JT_SetStartTime(tagSPLJOB* job);
void JT_ShowEndTime(tagSPLJOB* job);

// ---- Sort files (recording and play-back of reordered jobs) ----

BOOL SORTStartJob(_UMPDDATA* rec);
BOOL SORTEndJob(_UMPDDATA* rec);
BOOL SORTAbortJob(_UMPDDATA* rec);
void SORTWriteTags(_UMPDDATA* rec, DWORD type);
// Appends to the data file; a failure (or a file that outgrows its 32-bit
// tag offsets) fails the job.
BOOL SORTWriteFile(_UMPDDATA* rec, const BYTE* bytes, DWORD count);
void SORTStoreOriginData(_UMPDDATA* rec, LONG x, LONG y);
// While a play-back runs, the job's bytes to the spooler gather in its
// buffer; 1, or 0 when the spooler took less than it was given.
BOOL SORTPlayBackWrite(_UMPDDATA* rec, const BYTE* bytes, DWORD count);

// ---- Watermarks ----

BOOL DoingWaterMarks(_UMPDDATA* rec);
BOOL WM_RefreshFont(_UMPDDATA* rec);
BOOL DownloadWaterMarkFont(_UMPDDATA* rec);
void DeleteWaterMarkFont(_UMPDDATA* rec);
void DrawWaterMark(_UMPDDATA* rec);
// Frees the job's watermark state (at the job's close).
void FreeWaterMarkJob(_UMPDDATA* rec);
