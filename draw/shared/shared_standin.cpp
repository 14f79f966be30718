// Stand-ins for the transfer tables and the halftone screens, until the
// colour and halftoning code is written; this file is removed then.  They
// give a job what it needs to start: three zero-filled tables and an empty
// screen list.
#include <cstring>
#include <initializer_list>

#include "draw/dithers.h"
#include "draw/xfers.h"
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

BOOL AllocXfers(BYTE** red, BYTE** green, BYTE** blue) {
  if (!red || !green || !blue) return FALSE;
  FreeXfers(red, green, blue);
  *red = static_cast<BYTE*>(Alloc(kXferEntries));
  *green = static_cast<BYTE*>(Alloc(kXferEntries));
  *blue = static_cast<BYTE*>(Alloc(kXferEntries));
  if (*red && *green && *blue) return TRUE;
  FreeXfers(red, green, blue);
  return FALSE;
}

void FreeXfers(BYTE** red, BYTE** green, BYTE** blue) {
  for (BYTE** t : {red, green, blue}) {
    if (t && *t) {
      Free(*t);
      *t = nullptr;
    }
  }
}

BOOL InitializeXfers(tagDRVDEVMODE*, BYTE* red, BYTE* green, BYTE* blue) {
  return red && green && blue ? TRUE : FALSE;
}

PDITHERLIST DRVHT_CreateDithers(tagDRVDEVMODE* dm) {
  return dm ? static_cast<PDITHERLIST>(Alloc(sizeof(tagDITHERLIST))) : nullptr;
}

PDITHERLIST DRVHT_DeleteDithers(PDITHERLIST list) {
  Free(list);
  return nullptr;
}
