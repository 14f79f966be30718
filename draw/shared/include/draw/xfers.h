// Transfer tables of a monochrome job: three 256-entry tables that turn an
// RGB colour into a gray level (gray = R[r] + G[g] + B[b]), built from the
// devmode's colour settings.
#pragma once

#include "platform/win_types.h"

struct tagDRVDEVMODE;

constexpr DWORD kXferEntries = 256;

// Three new tables (old ones freed first); 0 with all three null.
BOOL AllocXfers(BYTE** red, BYTE** green, BYTE** blue);
void FreeXfers(BYTE** red, BYTE** green, BYTE** blue);
// Fills the tables from the devmode; 0 when a table is missing.
BOOL InitializeXfers(tagDRVDEVMODE* dm, BYTE* red, BYTE* green, BYTE* blue);
