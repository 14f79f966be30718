// The per-printer INI file: the base name of the printer's PDD file with
// the extension ".INI", without a folder, so that the profile functions find
// it in the Windows directory (C:\DRIVERS\MODEL.PDD gives MODEL.INI).
#pragma once

#include "platform/win_types.h"

// The INI file name of a printer in a new block of 260 characters (free it
// with DRVLIB_FreeBlock), or null.
LPWSTR DRVINI_GetProfileName(LPCWSTR printerName);

// Private-profile calls on the printer's INI file.  An empty or null
// printer name means no INI file: reads answer the default, writes 0.
DWORD DRVINI_GetDevProfileString(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buffer,
                                 int capacity);
UINT DRVINI_GetDevProfileInt(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, INT def);
// A null key deletes the section.
BOOL DRVINI_PutDevProfileString(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, LPCWSTR value);
BOOL DRVINI_PutDevProfileInt(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, INT value);
