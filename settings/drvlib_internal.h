// What the service modules of the library share beyond their public names.
#pragma once

#include "platform/win_types.h"

// The printer's name into a buffer of `capacity` characters; a name that
// does not fit fails.
BOOL DRVLIB_GetPrinterNameN(HANDLE hPrinter, LPWSTR name, int capacity);

// Forgets the information levels chosen at the first printer-information
// call, so that a test can run under another Windows version code.
void DRVLIB_ResetLevelTable();
