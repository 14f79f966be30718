// The process-wide handle table.  Every Windows handle the system sees is a
// 32-bit id naming a slot of this table, tagged with the kind of object it
// refers to and with the slot's generation, so that a stale handle (its
// object freed, the slot reused) or a handle of the wrong kind is refused
// with ERROR_INVALID_HANDLE instead of reaching freed or foreign memory.
#pragma once

#include "platform/win_types.h"

// Kinds of object behind a handle.  Four bits in the id; 0 is never used.
enum class HandleKind : uint8_t {
  kNone = 0,
  kGlobalMemory = 1,
  kFile = 2,
  kFileMapping = 3,
  kModule = 4,
  kPrinter = 5,
  kFind = 6,
  kSurface = 7,
  kPalette = 8,
  kDeviceContext = 9,
  kFont = 10,
  kPath = 11,
  kEngineObject = 12,
  kSemaphore = 13,
  kRegistryKey = 14,
  kTest = 15,
};

extern "C" {

// Registers `object` under a fresh handle of `kind`; 0 when the table is full
// (ERROR_NOT_ENOUGH_MEMORY).
ORQ_EXPORT HANDLE OrqHandleCreate(HandleKind kind, void* object);

// The object behind `h`, or nullptr with ERROR_INVALID_HANDLE when `h` is 0,
// stale, or of another kind.
ORQ_EXPORT void* OrqHandleGet(HANDLE h, HandleKind kind);

// Releases the slot of `h`; the object itself belongs to the caller.  Returns
// the object, or nullptr with ERROR_INVALID_HANDLE as OrqHandleGet does.
ORQ_EXPORT void* OrqHandleRelease(HANDLE h, HandleKind kind);

// The kind a live handle has, kNone for a stale or unknown one.
ORQ_EXPORT HandleKind OrqHandleKindOf(HANDLE h);

// Number of live handles of a kind (kNone: of every kind), for leak checks.
ORQ_EXPORT uint32_t OrqHandleLiveCount(HandleKind kind);

}  // extern "C"
