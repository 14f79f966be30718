// The network provider: remote (UNC) names of local device names.  The
// stand-in has no network of its own; a test connects names with
// OrqSetNetworkConnection.
#pragma once

#include "platform/win_types.h"

constexpr DWORD ERROR_BAD_DEVICE = 1200;
constexpr DWORD ERROR_NOT_CONNECTED = 2250;

extern "C" {

// The remote name of `localName` ("LPT1:", "X:"), matched without regard
// to case.  `length` in characters: the buffer's on entry, the size needed
// (with the terminator) when it answers ERROR_MORE_DATA.  NO_ERROR,
// ERROR_MORE_DATA, ERROR_NOT_CONNECTED, ERROR_BAD_DEVICE (no name) or
// ERROR_INVALID_PARAMETER.
ORQ_EXPORT DWORD WNetGetConnectionW(LPCWSTR localName, LPWSTR remoteName, LPDWORD length);

// ---- Platform controls (not Windows calls) ----

// Connects `localName` to `remoteName`; a null remote name disconnects it,
// a null local name disconnects everything.
ORQ_EXPORT void OrqSetNetworkConnection(LPCWSTR localName, LPCWSTR remoteName);

}  // extern "C"
