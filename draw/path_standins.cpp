// Stand-ins for what the path and graphics-state code takes from code that
// is not written yet: colour correction's object-type switch, the blit
// code's pattern download and realised-brush record.  Each moves out of
// this file as its code lands.

#include "gstate_internal.h"

BOOL DRVCC_SetObjectType(PDEV*, BYTE) {
  return TRUE;
}

BOOL PCLNTWritePattern(PDEV*, void*, DWORD*, DWORD*) {
  return FALSE;
}

namespace gs {

bool RealisedBrushStyle(PDEV*, const void*, ULONG*, ULONG*) {
  return false;
}

}  // namespace gs
