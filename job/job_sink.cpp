// The job's byte sink, through which every writer of the job library and
// the plug-in's own writes reach the output: the sort data file while the
// job is recorded, else the spooler.  A write that does not deliver every
// byte latches the job's output failure; from then on nothing more is
// written, so that a job with a hole in it is never taken for a whole one.
#include "job_internal.h"
#include "platform/module.h"
#include "platform/spooler.h"

bool SortStarted(const _UMPDDATA* rec) {
  return SortWordOf(rec) != 0 && rec->pSortState && (rec->pSortState->wFlags & kSortStarted);
}

bool SortRecording(const _UMPDDATA* rec) {
  return SortWordOf(rec) != 0 && rec->pSortState && (rec->pSortState->wFlags & kSortRecording);
}

BOOL DevWrite(_UMPDDATA* rec, const BYTE* bytes, LONG length) {
  if (length == 0) return TRUE;
  if (!rec || !bytes || length < 0) return FALSE;
  if (rec->dwStatus & kStatusOutputFailed) return FALSE;
  BOOL ok;
  if (SortRecording(rec)) {
    ok = SORTWriteFile(rec, bytes, static_cast<DWORD>(length));
  } else if (rec->pSortState && rec->pSortState->pBuffers) {
    ok = SORTPlayBackWrite(rec, bytes, static_cast<DWORD>(length));
  } else {
    DWORD written = 0;
    ok = WritePrinter(rec->hPrinter, const_cast<BYTE*>(bytes), static_cast<DWORD>(length), &written) &&
         written == static_cast<DWORD>(length);
  }
  if (!ok) rec->dwStatus |= kStatusOutputFailed;
  return ok;
}

extern "C" LONG PDLDeviceWrite(tagDRVDEVMODE* dm, const BYTE* bytes, LONG length) {
  if (!dm || !dm->pOwner || !bytes || length <= 0) return 0;
  _UMPDDATA* rec = JobRecordFromOwner(dm->pOwner);
  if (!rec) return 0;
  return DevWrite(rec, bytes, length);
}

namespace {

// Also in the export table, so that a plug-in finds it through the module
// handle it was given wherever this library is linked.
const OrqExport kSinkExports[] = {
    {"PDLDeviceWrite", reinterpret_cast<FARPROC>(&PDLDeviceWrite)},
};

}  // namespace

ORQ_REGISTER_EXPORTS(kSinkExports);
