// What the plug-in host's files share: the printer name of a call, table
// references for one call, and the session steps around a plug-in entry.
#pragma once

#include "settings/devmode.h"
#include "settings/oem_host.h"

namespace oem_internal {

// Printer names up to the longest a printer can have, with the terminator.
constexpr int kNameChars = MAX_PATH + 1;
// The buffer the plug-in path is built in.
constexpr DWORD kDllPathChars = 400;

// The printer name of a call: `name` when given, else the devmode's (its
// attached long name, else dmDeviceName).  Empty when there is none.
struct CallName {
  WCHAR text[kNameChars] = {};
  CallName(const tagDRVDEVMODE* dm, LPCWSTR name);
  bool empty() const { return text[0] == 0; }
};

// The live table of `handle` with one more reference when it belongs to the
// printer `name`; null otherwise (*other_printer tells a live table of
// another printer apart).
FTAB* AddRefKept(HGLOBAL handle, LPCWSTR name, bool* other_printer);

// A table for one forwarding call: the devmode's kept table when it is
// live and of the same printer (one more reference), else a fresh one.
// Released at the end of the call.
class CallTable {
 public:
  CallTable(tagDRVDEVMODE* dm, LPCWSTR name);
  ~CallTable();
  CallTable(const CallTable&) = delete;
  CallTable& operator=(const CallTable&) = delete;
  FTAB* get() const { return table_; }
  FTAB* operator->() const { return table_; }
  explicit operator bool() const { return table_ != nullptr; }

 private:
  FTAB* table_ = nullptr;
};

// Opens a session of `reason` when the plug-in exports OEM_BeginSession,
// saving the devmode's current session first when `save` is set.  False
// when the plug-in refused (the saved session is then restored).
bool BeginSession(const FTAB* table, tagDRVDEVMODE* dm, HMODULE module, LPCWSTR name, DWORD reason, bool save);
// Ends it when the plug-in exports OEM_EndSession and restores the saved
// session.
void EndSession(const FTAB* table, tagDRVDEVMODE* dm);

// Sign-extends the low 16 bits of a plug-in's answer.
inline LONG Answer16(LONG r) {
  return static_cast<SHORT>(static_cast<WORD>(r & 0xFFFF));
}

}  // namespace oem_internal
