// The few driver devmode fields the configuration code reads and writes,
// reached by their fixed offsets.  The devmode record itself belongs to the
// devmode module; these helpers only touch the bytes of the fields named.
// Run-time fields hold 32-bit platform handle ids.
#pragma once

#include <cstring>

#include "platform/win_types.h"
#include "settings/cfg_access.h"

namespace dmf {

constexpr size_t kOrientation = 76;   // SHORT dmOrientation
constexpr size_t kPrinter = 224;      // HANDLE hPrinter
constexpr size_t kModelName = 240;    // 64 ANSI bytes szModelName
constexpr size_t kModelNameBytes = 64;
constexpr size_t kEmulation = 348;    // WORD wEmulation
constexpr size_t kFontMapping = 364;  // BYTE bFontMapping
constexpr size_t kCfgFlags = 367;     // BYTE bCfgFlags
constexpr size_t kDeviceInfo = 396;   // HGLOBAL hDeviceInfo
constexpr size_t kCustomWidth = 402;  // WORD wCustomWidth
constexpr size_t kCustomHeight = 404; // WORD wCustomHeight
constexpr size_t kWinVersion = 406;   // WORD wWinVersion
constexpr size_t kLongName = 444;     // HGLOBAL lpLongName (UTF-16 block)
constexpr size_t kDMFlags = 448;      // DWORD dwDMFlags

template <class T>
inline T Get(const tagDRVDEVMODE* dm, size_t off) {
  T v;
  std::memcpy(&v, reinterpret_cast<const BYTE*>(dm) + off, sizeof v);
  return v;
}

template <class T>
inline void Put(tagDRVDEVMODE* dm, size_t off, T v) {
  std::memcpy(reinterpret_cast<BYTE*>(dm) + off, &v, sizeof v);
}

inline HANDLE Printer(const tagDRVDEVMODE* dm) { return Get<HANDLE>(dm, kPrinter); }
inline HGLOBAL DeviceInfo(const tagDRVDEVMODE* dm) { return Get<HGLOBAL>(dm, kDeviceInfo); }
inline void SetDeviceInfo(tagDRVDEVMODE* dm, HGLOBAL h) { Put<HGLOBAL>(dm, kDeviceInfo, h); }
inline char* ModelName(tagDRVDEVMODE* dm) { return reinterpret_cast<char*>(dm) + kModelName; }
inline BYTE* CfgFlags(tagDRVDEVMODE* dm) { return reinterpret_cast<BYTE*>(dm) + kCfgFlags; }
inline WORD Emulation(const tagDRVDEVMODE* dm) { return Get<WORD>(dm, kEmulation); }
inline BYTE FontMapping(const tagDRVDEVMODE* dm) { return Get<BYTE>(dm, kFontMapping); }
inline WORD CustomWidth(const tagDRVDEVMODE* dm) { return Get<WORD>(dm, kCustomWidth); }
inline WORD CustomHeight(const tagDRVDEVMODE* dm) { return Get<WORD>(dm, kCustomHeight); }
inline HGLOBAL LongName(const tagDRVDEVMODE* dm) { return Get<HGLOBAL>(dm, kLongName); }

}  // namespace dmf
