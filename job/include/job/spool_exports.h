// The job exports of liborqspool.so that the graphics library calls: one
// job per device record, opened at the first document or page start, fed
// with typed job-channel records, and closed at the document's end.  This
// header is all of the job library that the graphics library sees.
//
// The job handle is opaque to the caller.  Every pointer argument may be
// null; a null job handle is answered with success and nothing done.
#pragma once

#include "platform/win_types.h"

struct tagSPLJOB;  // the job library's own record
using PSPLJOB = tagSPLJOB*;

extern "C" {

// Opens a job on the printer; `jobValue` is kept, not used (the graphics
// library passes 1).  The job handle, or null when no job can be opened.
ORQ_EXPORT PSPLJOB DrvSplStartDoc(HANDLE hPrinter, DWORD jobValue);
// Nonzero to go on with the page; 0 when the job was aborted at its first
// page.
ORQ_EXPORT BOOL DrvSplStartPage(PSPLJOB job);
ORQ_EXPORT BOOL DrvSplEndPage(PSPLJOB job);
ORQ_EXPORT BOOL DrvSplEndDoc(PSPLJOB job);
// Frees the job; the handle is dead afterwards.
ORQ_EXPORT void DrvSplClose(PSPLJOB job);
// One job-channel record: its first byte the record type, the rest the
// payload.  Nonzero when the record was accepted; *written is set to the
// bytes taken.
ORQ_EXPORT BOOL DrvSplWritePrinter(PSPLJOB job, LPVOID record, DWORD length, LPDWORD written);

}  // extern "C"
