// The loader's view of the printer-data, driver and version services.
#include <cstring>

#include "cfg_services_internal.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "settings/drvlib.h"

namespace cfgsvc {

namespace {

// FILETIME counts 100 ns from 1601; Unix time starts 11644473600 s later.
constexpr int64_t kFileTimeToUnix = 11644473600LL;

// Joins the two halves into one 64-bit count and drops the fraction of a second:
// 116444736000000000 ticks give 11644473600 s, which is Unix time 0. The subtraction is signed, so
// times before 1970 come out negative.
int64_t UnixSeconds(const FILETIME& ft) {
  uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<int64_t>(t / 10000000ULL) - kFileTimeToUnix;
}

}  // namespace

int WindowsVersion() {
  return DRVLIB_GetWindowsVersion();
}

bool PddPath(HANDLE printer, WCHAR* path) {
  return GetPrinterDriverDataFile(printer, path) != FALSE;
}

// The block is copied into the caller's vector before it is freed, so nothing points into it
// afterwards. When the value is absent, `bytes` and `type` keep what they held.
bool ReadPrinterData(HANDLE printer, const WCHAR* name, std::vector<BYTE>& bytes, DWORD* type) {
  DWORD t = 0, size = 0;
  LPBYTE data = DRVLIB_GetPrinterData(printer, name, &t, &size);
  if (!data) return false;
  bytes.assign(data, data + size);
  if (type) *type = t;
  DRVLIB_FreeBlock(data);
  return true;
}

DWORD WritePrinterData(HANDLE printer, const WCHAR* name, DWORD type, const void* data, DWORD size) {
  return DRVLIB_SetPrinterData(printer, name, type, static_cast<const BYTE*>(data), size);
}

int64_t NowUnixSeconds() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return UnixSeconds(ft);
}

bool FileTimeUnixSeconds(const WCHAR* path, int64_t* seconds, uint64_t* size) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (f == INVALID_HANDLE_VALUE) return false;
  FILETIME written{};
  bool ok = GetFileTime(f, nullptr, nullptr, &written) != FALSE;
  if (ok && size) {
    DWORD high = 0;
    // A low half of 0xFFFFFFFF is both the failure value and a possible size, such as 4294967295
    // bytes; only the last error tells them apart, so an older error must be cleared first.
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(f, &high);
    ok = !(low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR);
    *size = (static_cast<uint64_t>(high) << 32) | low;
  }
  CloseHandle(f);
  // On failure `seconds` is left untouched.
  if (ok && seconds) *seconds = UnixSeconds(written);
  return ok;
}

}  // namespace cfgsvc
