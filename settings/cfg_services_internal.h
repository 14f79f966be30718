// The printer-data, driver-information and version services the
// configuration loader calls, in the one place that names them, with the
// conversions the loader needs (owned byte vectors, Unix seconds).
#pragma once

#include <vector>

#include "platform/win_types.h"

namespace cfgsvc {

// Windows version code of the running system (1 to 12).
int WindowsVersion();

// The printer's PDD path into `path` (at least MAX_PATH characters); false
// when it cannot be read.
bool PddPath(HANDLE printer, WCHAR* path);

// A printer-data value's bytes and type; false when absent.
bool ReadPrinterData(HANDLE printer, const WCHAR* name, std::vector<BYTE>& bytes, DWORD* type);
// The Windows error code of the write (0 also when nothing changed).
DWORD WritePrinterData(HANDLE printer, const WCHAR* name, DWORD type, const void* data, DWORD size);

// Seconds since 1 January 1970 now, and a file's modification time; the
// file time is false when the file cannot be opened.  `size` (optional)
// receives the file's size in bytes.
int64_t NowUnixSeconds();
bool FileTimeUnixSeconds(const WCHAR* path, int64_t* seconds, uint64_t* size);

}  // namespace cfgsvc
