// Watermarks (definitions, soft-font download and drawing) are not part of
// the job library yet; until they are, no job asks for one.  This file goes
// when they arrive.
#include "job_internal.h"

BOOL DoingWaterMarks(_UMPDDATA*) {
  return FALSE;
}

BOOL WM_RefreshFont(_UMPDDATA*) {
  return FALSE;
}

BOOL DownloadWaterMarkFont(_UMPDDATA*) {
  return FALSE;
}

void DeleteWaterMarkFont(_UMPDDATA*) {}

void DrawWaterMark(_UMPDDATA*) {}
