// Stand-ins for the halftone screens, until the halftoning code is
// written; this file is removed then.  They give a job what it needs to
// start: an empty screen list.
#include <cstring>

#include "draw/dithers.h"
#include "platform/kernel.h"

struct tagDITHERLIST {
  DWORD cDithers;
};

namespace {

void* Alloc(SIZE_T bytes) {
  HGLOBAL h = GlobalAlloc(GHND, bytes);
  void* p = h ? GlobalLock(h) : nullptr;
  if (h && !p) GlobalFree(h);
  return p;
}

void Free(void* p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(p);
  GlobalUnlock(h);
  GlobalFree(h);
}

}  // namespace

PDITHERLIST DRVHT_CreateDithers(tagDRVDEVMODE* dm) {
  return dm ? static_cast<PDITHERLIST>(Alloc(sizeof(tagDITHERLIST))) : nullptr;
}

PDITHERLIST DRVHT_DeleteDithers(PDITHERLIST list) {
  Free(list);
  return nullptr;
}
