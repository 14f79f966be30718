// Private profiles (INI files) with Windows semantics.  A file name without
// a folder is looked up in the Windows directory; names are matched
// case-insensitively; writes are atomic.
#pragma once

#include "platform/win_types.h"

extern "C" {

// NULL section: the section names, each terminated, the list ended by a
// second terminator.  NULL key: the key names of the section, the same way.
// Otherwise the value (or the default) with trailing blanks removed.
// Truncation answers as Windows: a value that does not fit is cut to size-1
// characters and the answer is size-1; a name list that does not fit is cut
// and doubly terminated, answering size-2.
ORQ_EXPORT DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR out, DWORD size,
                                          LPCWSTR file);
ORQ_EXPORT DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size, LPCSTR file);
// The value's leading decimal number (a leading '-' allowed), 0 when the
// value has no digits, `def` when the key is absent.
ORQ_EXPORT UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file);
ORQ_EXPORT UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR file);
// NULL key deletes the section; NULL value deletes the key.
ORQ_EXPORT BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
ORQ_EXPORT BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
// The section's "key=value" lines, each terminated, ended by a second terminator.
ORQ_EXPORT DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR out, DWORD size, LPCWSTR file);

}  // extern "C"
