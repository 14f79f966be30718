// The sort files of reordered jobs (recording at the first page, play-back
// at the document's end) are not part of the job library yet.  Until they
// are, a job whose SortWord asks for reordering is never recorded: its
// sort state never starts, so the sequencer writes its framing in place and
// the job prints in the order its pages came.  This file goes when the
// sort files arrive.
#include "job_internal.h"

BOOL SORTStartJob(_UMPDDATA* rec) {
  return rec && rec->pSortState ? TRUE : FALSE;
}

BOOL SORTEndJob(_UMPDDATA* rec) {
  return rec && rec->pSortState ? TRUE : FALSE;
}

BOOL SORTAbortJob(_UMPDDATA* rec) {
  return rec && rec->pSortState ? TRUE : FALSE;
}

void SORTWriteTags(_UMPDDATA*, DWORD) {}

BOOL SORTWriteFile(_UMPDDATA*, const BYTE*, DWORD) {
  return FALSE;
}

void SORTStoreOriginData(_UMPDDATA*, LONG, LONG) {}
