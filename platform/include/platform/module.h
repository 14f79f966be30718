// Module loading.  A Windows library name ("MODEL.DLL", "C:\...\OrqSpool.DLL")
// resolves case-insensitively in the given folder (or, for a bare name, in
// the folder of the program's libraries, where liborqplatform.so lives, then
// the driver directory): the file
// itself when it is a shared object, else lib<name in lower case>.so beside
// it ("OrqSpool.DLL" -> liborqspool.so).  Handles are kModule handles; the
// same library loaded twice gives the same handle with a reference count.
//
// Standard-call decorated names such as "_OEMGetConfig@8" cannot be ELF
// symbols, so a library registers them in an export table, which
// GetProcAddress consults before dlsym:
//
//   static const OrqExport kExports[] = {{"_OEMGetConfig@8", (FARPROC)&OEMGetConfig}, ...};
//   ORQ_REGISTER_EXPORTS(kExports);
#pragma once

#include "platform/win_types.h"

struct OrqExport {
  const char* name;
  FARPROC proc;
};

extern "C" {

ORQ_EXPORT HMODULE LoadLibraryW(LPCWSTR name);
ORQ_EXPORT HMODULE LoadLibraryA(LPCSTR name);
ORQ_EXPORT BOOL FreeLibrary(HMODULE module);
// The library's registered export table first, then its own ELF symbols
// (not those of the libraries it depends on).  ERROR_PROC_NOT_FOUND, or
// ERROR_INVALID_HANDLE for a stale module handle.
ORQ_EXPORT FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// The Windows path of a loaded module ("C:\...\LIBORQUI.SO" style paths of
// the store, or the native path for a module outside the store); NULL
// module: the main program.  Answers the length, or `size` when cut.
ORQ_EXPORT DWORD GetModuleFileNameW(HMODULE module, LPWSTR out, DWORD size);
// A module already loaded, by Windows name (as LoadLibraryW resolves it) or
// NULL for the main program; no reference is added.
ORQ_EXPORT HMODULE GetModuleHandleW(LPCWSTR name);

// Registers the decorated exports of the library that contains `anchor`
// (any address inside it).  Called from a static constructor.
ORQ_EXPORT void OrqRegisterExports(const void* anchor, const OrqExport* table, size_t count);
// The module handle of the library that contains `address` (loading a
// reference-free handle for it when none exists yet), 0 when none.
ORQ_EXPORT HMODULE OrqModuleFromAddress(const void* address);

}  // extern "C"

#define ORQ_REGISTER_EXPORTS(table)                                                       \
  namespace {                                                                               \
  [[maybe_unused]] const bool orq_exports_registered_ = [] {                               \
    OrqRegisterExports(reinterpret_cast<const void*>(&table), table, sizeof(table) / sizeof(table[0])); \
    return true;                                                                            \
  }();                                                                                      \
  }
