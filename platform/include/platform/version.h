// File version information, as the Windows version resources give it, and
// the thread's window-message pump.
//
// Linux executables carry no version resource.  A program (the host, a
// test) registers the version of a file by name instead; the version calls
// then answer for any path whose file name matches, ignoring case, and fail
// with ERROR_RESOURCE_TYPE_NOT_FOUND for every other file, as they do on
// Windows for an executable without version information.
//
// The block that GetFileVersionInfoW fills is this platform's own: a
// 16-bit length, a 16-bit value length, a 16-bit type, the key
// "VS_VERSION_INFO" in UTF-16 with its terminator, padding to 32 bits, then
// the VS_FIXEDFILEINFO record.  VerQueryValue reads it back; callers treat
// it as opaque.
#pragma once

#include "platform/win_types.h"

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // VS_FFI_SIGNATURE
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;  // major << 16 | minor
  DWORD dwFileVersionLS;  // build << 16 | revision
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// A thread message (the pump only ever finds none on this platform: there
// are no windows).
struct MSG {
  HWND hwnd;
  UINT message;
  UINT_PTR wParam;
  LONG_PTR lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

extern "C" {

// Bytes of the version block of `file`, 0 when it has none.  *handle (when
// given) is set to 0.
ORQ_EXPORT DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle);
ORQ_EXPORT DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle);
// Fills `data` (at least `size` bytes) with the block; FALSE with
// ERROR_INSUFFICIENT_BUFFER when `size` is short.
ORQ_EXPORT BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size, LPVOID data);
ORQ_EXPORT BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data);
// Only the root block "\" (the fixed information) is known; *value points
// into `block`, *length is its size.
ORQ_EXPORT BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, UINT* length);
ORQ_EXPORT BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, UINT* length);

// Never finds a message: FALSE.
ORQ_EXPORT BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMessage);
ORQ_EXPORT BOOL TranslateMessage(const MSG* msg);
ORQ_EXPORT LONG_PTR DispatchMessageW(const MSG* msg);

// ---- Platform controls (not Windows calls) ----

// Registers the version of the file named `file` (a file name or a path, of
// which the name counts; null: the main program): product and file version
// as the fixed information's most and least significant halves.  A second
// registration of the same name replaces the first.
ORQ_EXPORT void OrqSetFileVersion(LPCWSTR file, DWORD productMS, DWORD productLS, DWORD fileMS, DWORD fileLS);
// The short form for an application: product and file version
// major.minor.0.0 of `name` (null: the main program).
ORQ_EXPORT void OrqSetApplicationVersion(LPCWSTR name, WORD major, WORD minor);
// Forgets every registration.
ORQ_EXPORT void OrqClearFileVersions();

}  // extern "C"
