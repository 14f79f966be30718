// The records of the Windows printer interface and of the common property
// sheet UI that the driver and its plug-in exchange.  Field order as in the
// Windows printer driver model, native pointer width: they live in one
// process only.
#pragma once

#include "platform/spooler.h"
#include "platform/win_types.h"

// The sheet records shared with the common property-sheet UI.
#include "platform/propsheet.h"

// DOCUMENTPROPERTYHEADER.fMode bits.
constexpr DWORD DM_UPDATE = 1;
constexpr DWORD DM_COPY = 2;
constexpr DWORD DM_PROMPT = 4;
constexpr DWORD DM_MODIFY = 8;
constexpr DWORD DM_PRINTING_PREFERENCES = 0x40;  // opened as printing preferences

struct DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  DEVMODEW* pdmIn;
  DEVMODEW* pdmOut;
  DWORD cbOut;
  DWORD fMode;
};

struct DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
};
