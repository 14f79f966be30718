// The driver devmode fields the configuration code reads and writes, as
// accessors over the devmode record (settings/devmode.h).  The offsets are
// those of the record; tests use them to build devmodes byte by byte.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/win_types.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"

namespace dmf {

// Gives typed access to single fields of the driver devmode record in two ways. The offset
// constants work with Get and Put, which copy a field's bytes at a given distance from the start
// of the record. The named accessors reach the same fields through the struct members. Both act on
// the record passed in and hold no state, and none of them checks the pointer for null.
constexpr size_t kOrientation = offsetof(DEVMODEW, dmOrientation);
constexpr size_t kPrinter = offsetof(tagDRVDEVMODE, hPrinter);
constexpr size_t kModelName = offsetof(tagDRVDEVMODE, szModelName);
constexpr size_t kModelNameBytes = ::kModelNameBytes;
constexpr size_t kEmulation = offsetof(tagDRVDEVMODE, wEmulation);
constexpr size_t kFontMapping = offsetof(tagDRVDEVMODE, bFontMapping);
constexpr size_t kCfgFlags = offsetof(tagDRVDEVMODE, bCfgFlags);
constexpr size_t kDeviceInfo = offsetof(tagDRVDEVMODE, hDeviceInfo);
constexpr size_t kCustomWidth = offsetof(tagDRVDEVMODE, wCustomWidth);
constexpr size_t kCustomHeight = offsetof(tagDRVDEVMODE, wCustomHeight);
constexpr size_t kWinVersion = offsetof(tagDRVDEVMODE, wWinVersion);
constexpr size_t kLongName = offsetof(tagDRVDEVMODE, lpLongName);
constexpr size_t kDMFlags = offsetof(tagDRVDEVMODE, dwDMFlags);

// T must have the width of the field at `off`, because sizeof v alone decides how many bytes are
// read. The memcpy keeps the read valid where the offset is not aligned for T.
template <class T>
inline T Get(const tagDRVDEVMODE* dm, size_t off) {
  T v;
  std::memcpy(&v, reinterpret_cast<const BYTE*>(dm) + off, sizeof v);
  return v;
}

// The type of `v` sets the number of bytes written, so a plain int passed for a WORD field would
// also overwrite the two bytes behind it.
template <class T>
inline void Put(tagDRVDEVMODE* dm, size_t off, T v) {
  std::memcpy(reinterpret_cast<BYTE*>(dm) + off, &v, sizeof v);
}

inline HANDLE Printer(const tagDRVDEVMODE* dm) {
  return dm->hPrinter;
}
inline HGLOBAL DeviceInfo(const tagDRVDEVMODE* dm) {
  return dm->hDeviceInfo;
}
// Replaces the handle only; the one stored before is not freed here.
inline void SetDeviceInfo(tagDRVDEVMODE* dm, HGLOBAL h) {
  dm->hDeviceInfo = h;
}
// Points into the record itself, so writes change the devmode and the pointer is good only as long
// as the record is.
inline char* ModelName(tagDRVDEVMODE* dm) {
  return dm->szModelName;
}
inline BYTE* CfgFlags(tagDRVDEVMODE* dm) {
  return &dm->bCfgFlags;
}
inline WORD Emulation(const tagDRVDEVMODE* dm) {
  return dm->wEmulation;
}
inline BYTE FontMapping(const tagDRVDEVMODE* dm) {
  return dm->bFontMapping;
}
inline WORD CustomWidth(const tagDRVDEVMODE* dm) {
  return dm->wCustomWidth;
}
inline WORD CustomHeight(const tagDRVDEVMODE* dm) {
  return dm->wCustomHeight;
}
inline HGLOBAL LongName(const tagDRVDEVMODE* dm) {
  return dm->lpLongName;
}

}  // namespace dmf
