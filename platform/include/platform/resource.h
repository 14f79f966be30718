// Module resources.  A library carries its resources as data compiled into
// it and registers them, keyed by the library, from a static constructor:
//
//   static const OrqResource kResources[] = {{258, 1, 1033, kFont1, sizeof kFont1}, ...};
//   ORQ_REGISTER_RESOURCES(kResources);
//
// FindResourceExW and FindResourceW find a resource of a module by integer
// type and id (MAKEINTRESOURCEW values; named resources are not kept);
// LoadResource and LockResource hand out its bytes, which stay valid and
// unchanged for the life of the process; FreeResource does nothing.
#pragma once

#include "platform/win_types.h"

struct OrqResource {
  WORD type;
  WORD id;
  WORD language;
  const BYTE* data;
  DWORD size;
};

// An integer resource name or type, as LPCWSTR.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))

extern "C" {

// The resource of `type` and `name` in `module` (0: the main program) in
// `language`, or, when there is none in that language, in any language.
// 0 with ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND or
// ERROR_INVALID_PARAMETER for a named (not integer) type or name.
ORQ_EXPORT HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
ORQ_EXPORT HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// A handle for the resource's bytes; 0 with ERROR_INVALID_HANDLE for a
// handle FindResource did not give.
ORQ_EXPORT HGLOBAL LoadResource(HMODULE module, HRSRC resource);
ORQ_EXPORT LPVOID LockResource(HGLOBAL loaded);
ORQ_EXPORT DWORD SizeofResource(HMODULE module, HRSRC resource);
ORQ_EXPORT BOOL FreeResource(HGLOBAL loaded);

// Registers the resources of the library that contains `anchor`, and
// forgets them again when that library is unloaded.
ORQ_EXPORT void OrqRegisterResources(const void* anchor, const OrqResource* table, size_t count);
ORQ_EXPORT void OrqUnregisterResources(const void* anchor);

}  // extern "C"

#define ORQ_REGISTER_RESOURCES(table)                                                                       \
  namespace {                                                                                               \
  struct OrqResourceRegistration {                                                                          \
    OrqResourceRegistration() {                                                                             \
      OrqRegisterResources(reinterpret_cast<const void*>(&table), table, sizeof(table) / sizeof(table[0])); \
    }                                                                                                       \
    ~OrqResourceRegistration() { OrqUnregisterResources(reinterpret_cast<const void*>(&table)); }           \
  };                                                                                                        \
  [[maybe_unused]] const OrqResourceRegistration orq_resources_registered_;                                 \
  }
