// Kernel services: last error, global memory, version, tick count, message
// boxes and critical sections, with the Windows semantics the driver relies on.
#pragma once

#include "platform/win_types.h"

// Global memory flags (Windows values, never change).
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;

// Platform ids of OSVERSIONINFOA.
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);
using LPOSVERSIONINFOA = OSVERSIONINFOA*;

// Message box styles and answers used by the system.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct CRITICAL_SECTION {
  void* impl;  // owned by the platform
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

extern "C" {

ORQ_EXPORT DWORD GetLastError();
ORQ_EXPORT void SetLastError(DWORD code);

ORQ_EXPORT HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
ORQ_EXPORT HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
// Returns nullptr when the block was freed, `mem` on failure.
ORQ_EXPORT HGLOBAL GlobalFree(HGLOBAL mem);
ORQ_EXPORT LPVOID GlobalLock(HGLOBAL mem);
// Nonzero while the block stays locked; 0 with ERROR_SUCCESS when the last
// lock went, 0 with ERROR_NOT_LOCKED when it was not locked.
ORQ_EXPORT BOOL GlobalUnlock(HGLOBAL mem);
// The handle of a block from the address GlobalLock returned (or any
// address inside the block's first byte), 0 for an unknown address.
ORQ_EXPORT HGLOBAL GlobalHandle(LPCVOID mem);
ORQ_EXPORT SIZE_T GlobalSize(HGLOBAL mem);
ORQ_EXPORT UINT GlobalFlags(HGLOBAL mem);

ORQ_EXPORT BOOL GetVersionExA(LPOSVERSIONINFOA info);
ORQ_EXPORT DWORD GetTickCount();
ORQ_EXPORT void Sleep(DWORD ms);
// Never blocks: writes caption and text to standard error and answers the
// default button (IDOK, IDYES for yes/no boxes, IDRETRY for retry boxes),
// or what a test set with OrqSetMessageBoxAnswer.
ORQ_EXPORT int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
ORQ_EXPORT int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

ORQ_EXPORT void InitializeCriticalSection(LPCRITICAL_SECTION cs);
ORQ_EXPORT void DeleteCriticalSection(LPCRITICAL_SECTION cs);
ORQ_EXPORT void EnterCriticalSection(LPCRITICAL_SECTION cs);
ORQ_EXPORT BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
ORQ_EXPORT void LeaveCriticalSection(LPCRITICAL_SECTION cs);

// ---- Platform controls (not Windows calls) ----

// Makes the next `count` allocations (GlobalAlloc, GlobalReAlloc) fail with
// ERROR_NOT_ENOUGH_MEMORY after `skip` more succeed.  count 0 disarms.
ORQ_EXPORT void OrqFailAllocations(uint32_t skip, uint32_t count);
// Live global-memory blocks, for leak checks in tests.
ORQ_EXPORT uint32_t OrqGlobalLiveCount();

// The Windows version code GetVersionExA pretends to be: the driver's own
// codes (1 Win32s, 4 95, 5 98, 6 NT 3.51, 7 NT 4.0, 8 2000, 9 Me, 10 XP,
// 11 Server 2003, 12 a later system).  Default 10, or ORQ_WINVER from the
// environment.  0 restores the default.
ORQ_EXPORT void OrqSetWindowsVersion(int code);
ORQ_EXPORT int OrqGetWindowsVersionCode();

// Tick source for GetTickCount: a function returning milliseconds, or
// nullptr for the monotonic clock.
ORQ_EXPORT void OrqSetTickSource(DWORD (*source)());

// Answer MessageBoxW/A give from now on; 0 restores the default answers.
// The count of boxes shown is kept for tests.
ORQ_EXPORT void OrqSetMessageBoxAnswer(int answer);
ORQ_EXPORT uint32_t OrqMessageBoxCount();

}  // extern "C"
