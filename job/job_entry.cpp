// The job exports that the graphics library calls at every job and page
// boundary: the job handle, the per-job record and the order in which the
// sequencer, the sort files and the watermark are called.
#include "draw/dithers.h"
#include "draw/xfers.h"
#include "inserts_internal.h"
#include "job_internal.h"
#include "platform/kernel.h"
#include "sequencer_internal.h"
#include "settings/cfg_access.h"
#include "settings/drvlib.h"
#include "settings/oem_host.h"

namespace {

template <typename T>
T* AllocLocked(SIZE_T bytes) {
  HGLOBAL h = GlobalAlloc(GHND, bytes);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  if (!p) GlobalFree(h);
  return static_cast<T*>(p);
}

void FreeLocked(void* p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(p);
  GlobalUnlock(h);
  GlobalFree(h);
}

// A job handle that this library handed out (the graphics library keeps it
// opaque; anything else is taken as no job).
bool IsJob(const tagSPLJOB* job) {
  return job && job->dwSignature == kSplJobSignature;
}

bool Monochrome(const tagDRVDEVMODE* dm) {
  return (dm->wEmulation & kEmulationColor) == 0;
}

// Steps shared by the page and document calls: bind the record to the job,
// let the values kept in the job handle win over what a device record
// brought, and point the devmode copy at the job's printer.
void Preamble(tagSPLJOB* job, _UMPDDATA* rec, bool load_configuration) {
  rec->pJob = job;
  SplUpdateUMlpDev(rec, job);
  rec->pdm->hPrinter = job->hPrinter;
  rec->hPrinter = rec->pdm->hPrinter;
  BindDevmode(rec);
  if (load_configuration) RetrieveDeviceInfo(rec->pdm, nullptr);
}

// The first page of the job: the plug-in's start-of-document hook, the
// transfer tables of a monochrome job and the sort files.  FALSE when the
// job must be aborted.
bool StartFirstPage(tagSPLJOB* job, _UMPDDATA* rec, LPCWSTR name) {
  tagDRVDEVMODE* dm = rec->pdm;
  LONG started = OEMStartDoc(dm, name);
  // Kept at once, whatever the answer: the table and session the hook left
  // in the devmode are what the abort hook needs to find.
  job->hOEMSession = dm->hOEMSession;
  job->lpOEMFuncs = dm->lpOEMFuncs;
  job->hOEMSavedSession = dm->hOEMSavedSession;
  if (started != 1) return false;
  if (Monochrome(dm)) {
    if (!AllocXfers(&rec->apXfers[0], &rec->apXfers[1], &rec->apXfers[2]) ||
        !InitializeXfers(dm, rec->apXfers[0], rec->apXfers[1], rec->apXfers[2])) {
      return false;
    }
  }
  if (SortWordOf(rec) != 0 && !SORTStartJob(rec)) return false;
  rec->bInsertCurrent = FALSE;
  rec->cSubPages = 0;
  rec->cJobSubPages = 0;
  return true;
}

BOOL OutputOk(const _UMPDDATA* rec) {
  return (rec->dwStatus & kStatusOutputFailed) ? FALSE : TRUE;
}

}  // namespace

void SplUpdateUMlpDev(_UMPDDATA* rec, tagSPLJOB* job) {
  rec->bPageState = job->bPageState;
  rec->layout.nPagesPerSheet = job->nPagesPerSheet;
}

void SplUpdateUMData(tagSPLJOB* job, _UMPDDATA* rec) {
  job->bPageState = rec->bPageState;
  job->nPagesPerSheet = rec->layout.nPagesPerSheet;
}

void RestoreOEMSession(_UMPDDATA* rec) {
  if (!rec->pdm || !rec->pJob) return;
  rec->pdm->hOEMSession = rec->pJob->hOEMSession;
  rec->pdm->lpOEMFuncs = rec->pJob->lpOEMFuncs;
  rec->pdm->hOEMSavedSession = rec->pJob->hOEMSavedSession;
}

extern "C" {

PSPLJOB DrvSplStartDoc(HANDLE hPrinter, DWORD jobValue) {
  // A printer handle is good when it gives level-1 printer information.
  LPBYTE info = DRVLIB_GetPrinter(hPrinter, 1);
  if (!info) return nullptr;
  DRVLIB_FreeBlock(info);

  auto* job = AllocLocked<tagSPLJOB>(sizeof(tagSPLJOB));
  WritePDLCommentToReg(hPrinter);
  if (!job) return nullptr;
  job->dwSignature = kSplJobSignature;
  job->hPrinter = hPrinter;
  job->dwJobValue = jobValue;
  job->dwState = kJobOpened;

  auto* cmd = AllocLocked<BYTE>(kPxlCmdBufSize);
  _UMPDDATA* rec = cmd ? CreateUMPDDev(cmd) : nullptr;
  auto* sort = rec ? AllocLocked<tagSORTSTATE>(sizeof(tagSORTSTATE)) : nullptr;
  if (!sort) {
    if (rec) FreeUMPDDev(rec);
    FreeLocked(cmd);
    FreeLocked(job);
    return nullptr;
  }
  rec->pJob = job;
  rec->pSortState = sort;
  rec->hPrinter = hPrinter;
  job->pRecord = rec;
  ClearInsertPages(rec);
  JT_SetStartTime(job);
  return job;
}

BOOL DrvSplStartPage(PSPLJOB job) {
  if (!IsJob(job)) return TRUE;
  _UMPDDATA* rec = job->pRecord;
  if (!rec) return TRUE;
  // A page that cannot be framed (no devmode arrived, or its copy failed)
  // is refused rather than printed without its headers; so is every page
  // after an abort or a failed write.
  if (!rec->pdm || (job->dwState & kJobAborted) || !OutputOk(rec)) return FALSE;
  Preamble(job, rec, true);
  tagDRVDEVMODE* dm = rec->pdm;

  if (Monochrome(dm) && !rec->pDithers) rec->pDithers = DRVHT_CreateDithers(dm);

  // The resolution pair stays as the graphics library drew it (1200 x 600
  // is an entry of its own): the session's units and the PJL line follow
  // it, never one axis made the other's.
  dm->hJobName = job->hName;
  auto* name = static_cast<LPCWSTR>(job->hName ? GlobalLock(job->hName) : nullptr);
  if (!(job->dwState & kJobFirstPageBegun)) {
    job->dwState |= kJobFirstPageBegun;
    bool ok = StartFirstPage(job, rec, name);
    if (name) GlobalUnlock(job->hName);
    if (!ok) {
      DrvSplAbort(job);
      SplUpdateUMData(job, rec);
      return FALSE;
    }
  } else if (name) {
    GlobalUnlock(job->hName);
  }

  if (NupOn(rec)) {
    job->lWMDirection = rec->layout.lRotation;
    LAYOUTOWNER lo = LayoutOwner(rec);
    if (rec->cPages == 0) {
      InitSubPages(&lo);
      rec->cSubPages = 0;
      rec->cJobSubPages = 0;
      lo = LayoutOwner(rec);
    }
    NewSubPage(&lo);
  }
  RestoreOEMSession(rec);
  WriteHeaders(rec);
  SplUpdateUMData(job, rec);
  return OutputOk(rec);
}

BOOL DrvSplEndPage(PSPLJOB job) {
  if (!IsJob(job)) return TRUE;
  _UMPDDATA* rec = job->pRecord;
  // Nothing to close for a page that was never framed.
  if (!rec || !rec->pdm || (job->dwState & kJobAborted)) return TRUE;
  Preamble(job, rec, true);
  tagDRVDEVMODE* dm = rec->pdm;

  if (DoingWaterMarks(rec)) {
    RestoreOEMSession(rec);
    if (WM_RefreshFont(rec) && job->bWMFontLoaded) {
      DeleteWaterMarkFont(rec);
      job->bWMFontLoaded = 0;
    }
    if (!job->bWMFontLoaded) job->bWMFontLoaded = DownloadWaterMarkFont(rec);
    // The page that downloads the font is drawn on too.
    if (job->bWMFontLoaded) DrawWaterMark(rec);
  }
  const WORD language = dm->wEmulation & 0xF;
  if (language == kEmulationPCLXL || language == kEmulationGDI) WritePageFooter(rec);
  rec->bPageState &= static_cast<BYTE>(~kPageBegun);
  SplUpdateUMData(job, rec);
  return OutputOk(rec);
}

BOOL DrvSplEndDoc(PSPLJOB job) {
  if (!IsJob(job)) return FALSE;
  _UMPDDATA* rec = job->pRecord;
  if (!rec || !rec->pdm) return FALSE;
  Preamble(job, rec, false);
  RestoreOEMSession(rec);

  const bool headers = (rec->bPageState & kHeadersWritten) != 0;
  if (headers) WriteJobCleanUp(rec);
  if (job->bWMFontLoaded) {
    DeleteWaterMarkFont(rec);
    job->bWMFontLoaded = 0;
  }
  if (headers) {
    WriteDocFooter(rec);
    WriteJobFooter(rec);
  }
  SplUpdateUMData(job, rec);
  OEMEndDoc(rec->pdm);
  job->dwState |= kJobDocEnded;
  if (SortWordOf(rec) != 0) SORTEndJob(rec);
  return OutputOk(rec);
}

void DrvSplClose(PSPLJOB job) {
  if (!IsJob(job)) return;
  _UMPDDATA* rec = job->pRecord;
  if (!(job->dwState & (kJobDocEnded | kJobAborted)) && job->lpOEMFuncs) {
    // Closed without its document end: the plug-in's job ends as aborted
    // and its table is released (on a devmode that holds only the session
    // when no copy is left).
    tagDRVDEVMODE scratch{};
    scratch.dmPublic.dmSize = kPublicDevmodeSize;
    scratch.dmPublic.dmDriverExtra = kPrivateDevmodeSize;
    scratch.wDevmodeSize = kDevmodeSize;
    scratch.hPrinter = job->hPrinter;
    tagDRVDEVMODE* dm = rec && rec->pdm ? rec->pdm : &scratch;
    dm->hOEMSession = job->hOEMSession;
    dm->lpOEMFuncs = job->lpOEMFuncs;
    dm->hOEMSavedSession = job->hOEMSavedSession;
    OEMAbortDoc(dm);
    job->lpOEMFuncs = 0;
  }
  if (rec) {
    ClearInsertPages(rec);
    FreeWaterMarkJob(rec);
    FreeXfers(&rec->apXfers[0], &rec->apXfers[1], &rec->apXfers[2]);
    if (rec->pdm) {
      ENV_FreeLongPrinterName(rec->pdm);
      FreeLocked(rec->pdm);
      rec->pdm = nullptr;
    }
    // Sort files a job left open (it was closed without its document end)
    // are removed with it.
    if (rec->pSortState) {
      SORTAbortJob(rec);
      FreeLocked(rec->pSortState);
    }
    rec->pSortState = nullptr;
    rec->pDithers = DRVHT_DeleteDithers(static_cast<PDITHERLIST>(rec->pDithers));
    BYTE* cmd = rec->writer.pCmdBuf;
    FreeUMPDDev(rec);
    FreeLocked(cmd);
    job->pRecord = nullptr;
  }
  JT_ShowEndTime(job);
  if (job->hName) GlobalFree(job->hName);
  job->hName = 0;
  job->dwSignature = 0;
  FreeLocked(job);
}

void DrvSplAbort(PSPLJOB job) {
  if (!IsJob(job)) return;
  _UMPDDATA* rec = job->pRecord;
  if (rec && rec->pdm) {
    RestoreOEMSession(rec);
    OEMAbortDoc(rec->pdm);
    // The hook released the job's table and session.
    job->hOEMSession = rec->pdm->hOEMSession;
    job->lpOEMFuncs = rec->pdm->lpOEMFuncs;
    job->hOEMSavedSession = rec->pdm->hOEMSavedSession;
    if (SortWordOf(rec) != 0) SORTAbortJob(rec);
  }
  job->dwState |= kJobAborted;
}

}  // extern "C"
