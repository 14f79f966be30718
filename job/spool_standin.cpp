// Stand-ins for the six job exports, so that liborqspool.so offers what
// liborqgfx.so links against until the job entry points are written; this
// file is removed then.  Each refuses the job: no job can be opened, so the
// graphics library's document start fails cleanly.
#include "job/spool_exports.h"

extern "C" {

PSPLJOB DrvSplStartDoc(HANDLE, DWORD) {
  return nullptr;
}
BOOL DrvSplStartPage(PSPLJOB) {
  return FALSE;
}
BOOL DrvSplEndPage(PSPLJOB) {
  return FALSE;
}
BOOL DrvSplEndDoc(PSPLJOB) {
  return FALSE;
}
void DrvSplClose(PSPLJOB) {}

BOOL DrvSplWritePrinter(PSPLJOB, LPVOID, DWORD, LPDWORD written) {
  if (written) *written = 0;
  return FALSE;
}

}  // extern "C"
