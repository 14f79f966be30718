// The key tables of the settings API and what their getters and setters
// share.  Each key has at most a number getter, a number setter and a text
// getter; the tables of the key modules are gathered by the dispatcher.
#pragma once

#include <cstddef>

#include "cfg_internal.h"
#include "platform/win_types.h"
#include "settings/devmode.h"

namespace ddikeys {

using Getter = DWORD (*)(tagDRVDEVMODE* dm);
using Setter = DWORD (*)(tagDRVDEVMODE* dm, DWORD value);
// Writes at most `capacity` characters (0: a size query); answers a count.
using TextGetter = int (*)(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity);

struct NumberKey {
  int key;
  Getter get;  // null: DDIGetDWord answers -1
  Setter set;  // null: DDISetDWord answers 0
};

struct TextKey {
  int key;
  TextGetter get;
};

// The failure answer of getters (and of some setters), -1.
constexpr DWORD kFail = 0xFFFFFFFFu;

// Keys of paper, media, trays, bins, resolution, copies, orientation,
// duplex, collation, layout, finishing and job information.
extern const NumberKey kPaperKeys[];
extern const size_t kPaperKeyCount;
// Keys of colour, halftoning, fonts, emulation, output options,
// watermarks, load balancing, and the constant keys.
extern const NumberKey kColorKeys[];
extern const size_t kColorKeyCount;
// The text keys.
extern const TextKey kTextKeys[];
extern const size_t kTextKeyCount;

// The devmode's configuration header, locked for the getter's call; null
// without one (hDeviceInfo 0 or stale).
class Config {
 public:
  explicit Config(const tagDRVDEVMODE* dm) : lock_(dm ? dm->hDeviceInfo : 0) {}
  explicit operator bool() const { return static_cast<bool>(lock_); }
  BDD* operator->() const { return lock_.get(); }
  BDD* get() const { return lock_.get(); }

 private:
  cfg::HeaderLock lock_;
};

// Items of a section of the devmode's configuration (0 without one).
DWORD Count(tagDRVDEVMODE* dm, int section);

// A flag field with the bits of `mask` set (non-zero value) or cleared.
// Packed fields are read and written by value, never by reference.
inline DWORD WithFlag(DWORD field, DWORD mask, DWORD value) {
  return value ? (field | mask) : (field & ~mask);
}

// 16-bit values as the keys answer them: zero-extended, or signed.
inline DWORD Unsigned16(WORD v) {
  return v;
}
inline DWORD Signed16(WORD v) {
  return static_cast<DWORD>(static_cast<LONG>(static_cast<SHORT>(v)));
}

}  // namespace ddikeys
