// The calling application's name, path and version.
#include "render/callerid.h"

#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/text.h"
#include "platform/version.h"
#include "settings/drvlib.h"

namespace {

// Finds the running program's path, takes the file name from its end, reads the four-part version
// from the executable's version resource and keeps all three in one heap record.
// CALLERID_InitAppInfo drives the chain: GetCallingAppName fills scratch buffers, CopyOf makes
// exact-length copies, and CALLERID_GetExeVersion goes through DRVLIB_GetExeVersion. A record is
// handed out only when a version was read; the getters then read from it until
// CALLERID_FreeAppInfo releases it. Blocks come from AllocZeroed and must go back through
// FreeBlock.
template <class T>
T* AllocZeroed(size_t count) {
  HGLOBAL h = GlobalAlloc(GHND, count * sizeof(T));
  T* p = h ? static_cast<T*>(GlobalLock(h)) : nullptr;
  if (h && !p) GlobalFree(h);
  return p;
}

// p must be null or the start of a block from AllocZeroed: GlobalHandle finds the handle again, so
// callers keep only the pointer.
void FreeBlock(const void* p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(p);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

// The extra zeroed character is the terminator, so text need not have one; length 0 gives an empty
// string, not null.
LPWSTR CopyOf(LPCWSTR text, DWORD length) {
  LPWSTR copy = AllocZeroed<WCHAR>(size_t{length} + 1);
  if (copy && length) std::memcpy(copy, text, length * sizeof(WCHAR));
  return copy;
}

bool UsesWideVersionCalls(int code) {
  return code == 7 || code == 8 || code == 10 || code == 11;
}
bool UsesAnsiVersionCalls(int code) {
  return code == 4 || code == 5 || code == 9;
}

// The version block of `path`, in a new block; null when there is none.
BYTE* ReadVersionBlock(LPCWSTR path, int code) {
  // Any code outside the wide set falls to the ANSI calls, so DRVLIB_GetExeVersion turns away
  // unsupported codes first. The caller owns the returned block.
  if (UsesWideVersionCalls(code)) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    BYTE* block = size ? AllocZeroed<BYTE>(size) : nullptr;
    if (block && !GetFileVersionInfoW(path, handle, size, block)) {
      FreeBlock(block);
      block = nullptr;
    }
    return block;
  }
  std::string ansi = OrqUtf16ToAnsi(std::u16string_view(path));
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(ansi.c_str(), &handle);
  BYTE* block = size ? AllocZeroed<BYTE>(size) : nullptr;
  if (block && !GetFileVersionInfoA(ansi.c_str(), handle, size, block)) {
    FreeBlock(block);
    block = nullptr;
  }
  return block;
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

DWORD FilenameFromPath(LPWSTR out, LPCWSTR path, DWORD length) {
  if (!out || !path) return 0;
  DWORD from = 0;
  // The scan ends at i = 2, so a separator at index 0 stays in the name. For C:\dir\app.exe,
  // length 14, the separator at index 6 gives from = 7 and n = 7.
  for (DWORD i = length; i > 1; --i) {
    if (path[i - 1] == u'/' || path[i - 1] == u'\\') {
      from = i;
      break;
    }
  }
  DWORD n = length - from;
  std::memmove(out, path + from, n * sizeof(WCHAR));
  out[n] = 0;
  return n;
}

// The incoming *nameChars is not read as a capacity: name must have room for as much as path,
// since a path without separators is copied whole. TRUE with both counts 0 means no usable path.
BOOL GetCallingAppName(LPWSTR name, DWORD* nameChars, LPWSTR path, DWORD* pathChars) {
  if (!name || !nameChars || !path || !pathChars || *pathChars == 0) return FALSE;
  name[0] = 0;
  *nameChars = 0;
  DWORD n = GetModuleFileNameW(0, path, *pathChars);
  // A path cut to the buffer is no path of the executable.
  if (n == 0 || n >= *pathChars) {
    path[0] = 0;
    *pathChars = 0;
    return TRUE;
  }
  *pathChars = n;
  *nameChars = FilenameFromPath(name, path, n);
  return TRUE;
}

BOOL DRVLIB_GetExeVersion(LPCWSTR path, WORD* major, WORD* minor, WORD* build, WORD* revision) {
  if (!path || !*path) return FALSE;
  const int code = DRVLIB_GetWindowsVersion();
  if (!UsesWideVersionCalls(code) && !UsesAnsiVersionCalls(code)) return FALSE;
  BYTE* block = ReadVersionBlock(path, code);
  if (!block) return FALSE;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  BOOL queried = VerQueryValueA(block, "\\", reinterpret_cast<LPVOID*>(&fixed), &length);
  // Dispatching runs the thread's window procedures while the block is still held and fixed not
  // yet read.
  if (queried && UsesAnsiVersionCalls(code)) PumpMessages();
  BOOL set = FALSE;
  if (queried && fixed && length >= sizeof(VS_FIXEDFILEINFO)) {
    DWORD ms = 0, ls = 0;
    // A zero upper half counts as no version, even when the lower half is set. 0x00020003 with
    // 0x00040005 splits into 2, 3, 4, 5.
    if (fixed->dwProductVersionMS) {
      ms = fixed->dwProductVersionMS;
      ls = fixed->dwProductVersionLS;
    } else if (fixed->dwFileVersionMS) {
      ms = fixed->dwFileVersionMS;
      ls = fixed->dwFileVersionLS;
    }
    if (ms) {
      if (major) *major = static_cast<WORD>(ms >> 16);
      if (minor) *minor = static_cast<WORD>(ms & 0xFFFF);
      if (build) *build = static_cast<WORD>(ls >> 16);
      if (revision) *revision = static_cast<WORD>(ls & 0xFFFF);
      set = TRUE;
    }
  }
  // fixed points into the block, so the block goes only after the numbers are copied out.
  FreeBlock(block);
  return set;
}

BOOL GetCallingAppVersion(LPCWSTR path, WORD* major, WORD* minor, WORD* build, WORD* revision) {
  return DRVLIB_GetExeVersion(path, major, minor, build, revision);
}

BOOL CALLERID_GetExeVersion(CallerAppInfo* info, LPCWSTR path) {
  if (!info || !path || !*path) return FALSE;
  WORD v[4] = {};
  info->bVersionValid = DRVLIB_GetExeVersion(path, &v[0], &v[1], &v[2], &v[3]) ? 1 : 0;
  if (info->bVersionValid) std::memcpy(info->awVersion, v, sizeof v);
  return info->bVersionValid;
}

CallerAppInfo* CALLERID_InitAppInfo() {
  CallerAppInfo* info = AllocZeroed<CallerAppInfo>(1);
  LPWSTR name = AllocZeroed<WCHAR>(kCallerPathChars);
  LPWSTR path = AllocZeroed<WCHAR>(kCallerPathChars);
  bool ok = info && name && path;
  if (ok) {
    DWORD nameChars = 0;
    DWORD pathChars = kCallerPathChars;
    GetCallingAppName(name, &nameChars, path, &pathChars);
    info->bNameFromPath = 0;
    if (nameChars == 0 && pathChars) {
      nameChars = FilenameFromPath(name, path, pathChars);
      info->bNameFromPath = 1;
    }
    info->pszExePath = CopyOf(path, pathChars);
    info->pszModName = CopyOf(name, nameChars);
    // A failed path lookup is copied as an empty string, which CALLERID_GetExeVersion refuses, so
    // it ends without a record.
    ok = info->pszExePath && info->pszModName && CALLERID_GetExeVersion(info, info->pszExePath);
  }
  FreeBlock(name);
  FreeBlock(path);
  // Fields not yet set are still null from the zeroed allocation, so a half-built record can be
  // freed here.
  if (!ok) info = CALLERID_FreeAppInfo(info);
  return info;
}

CallerAppInfo* CALLERID_FreeAppInfo(CallerAppInfo* info) {
  if (!info) return nullptr;
  FreeBlock(info->pszModName);
  FreeBlock(info->pszExePath);
  std::memset(info, 0, sizeof *info);
  FreeBlock(info);
  return nullptr;
}

BOOL CALLERID_GetModName(CallerAppInfo** info, LPWSTR buffer, DWORD* size) {
  if (!size) return FALSE;
  const CallerAppInfo* rec = info ? *info : nullptr;
  const DWORD length = rec && rec->pszModName ? static_cast<DWORD>(lstrlenW(rec->pszModName)) : 0;
  if (length == 0) {
    *size = 0;
    return FALSE;
  }
  // Taken before *size is overwritten with the length needed. An 18-character name with capacity
  // 18 answers FALSE, puts 19 in *size and leaves buffer untouched.
  const DWORD capacity = *size;
  *size = length + 1;
  if (!buffer || length >= capacity) return FALSE;
  std::memcpy(buffer, rec->pszModName, (length + 1) * sizeof(WCHAR));
  return TRUE;
}

BOOL CALLERID_GetAppVersion(const CallerAppInfo* info, WORD* major, WORD* minor, WORD* build, WORD* revision) {
  if (!info || !info->bVersionValid) return FALSE;
  if (major) *major = info->awVersion[0];
  if (minor) *minor = info->awVersion[1];
  if (build) *build = info->awVersion[2];
  if (revision) *revision = info->awVersion[3];
  return TRUE;
}
