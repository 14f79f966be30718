// The application that prints: the file name and full path of the current
// process's executable and its four-part version, for the PJL header.
#pragma once

#include "platform/win_types.h"

// One zero-filled movable block; both strings are owned blocks of their own.
struct CallerAppInfo {
  LPWSTR pszModName;   // the executable's file name, UTF-16
  LPWSTR pszExePath;   // its full path, UTF-16
  BYTE bNameFromPath;  // 1 when the name had to be taken from the path again
  BYTE bVersionValid;
  WORD awVersion[4];  // major, minor, build, revision
};

constexpr int kCallerPathChars = 512;

// A new record, or null when the version cannot be read or memory runs
// short.
CallerAppInfo* CALLERID_InitAppInfo();
// Frees both strings and the record; answers null.  Null is ignored.
CallerAppInfo* CALLERID_FreeAppInfo(CallerAppInfo* info);
// `*size` holds the buffer's capacity in characters.  With a non-empty name
// shorter than the capacity: the name and its terminator are copied,
// *size := length + 1, answer 1.  Otherwise *size := length + 1 (0 without
// a name) and answer 0, nothing copied.
BOOL CALLERID_GetModName(CallerAppInfo** info, LPWSTR buffer, DWORD* size);
// 1 and the four parts (each output may be null) when the version is valid.
BOOL CALLERID_GetAppVersion(const CallerAppInfo* info, WORD* major, WORD* minor, WORD* build, WORD* revision);
// Reads the version of `path` into the record; answers the valid flag (0
// for a missing record or an empty path).
BOOL CALLERID_GetExeVersion(CallerAppInfo* info, LPCWSTR path);
BOOL GetCallingAppVersion(LPCWSTR path, WORD* major, WORD* minor, WORD* build, WORD* revision);
// The executable's path into `path` (capacity *pathChars characters); on
// success *pathChars becomes its length, and `name` (at least as large as
// `path`) receives its file name, *nameChars its length.  Answers 1.
BOOL GetCallingAppName(LPWSTR name, DWORD* nameChars, LPWSTR path, DWORD* pathChars);
// The file name of the first `length` characters of `path`: what follows
// the last "/" or "\" after the first character, else the whole path;
// copied with a terminator into `out` (room for length + 1 characters).
// Answers the characters copied.
DWORD FilenameFromPath(LPWSTR out, LPCWSTR path, DWORD length);
// The product version of the file, else its file version; 1 when set.
BOOL DRVLIB_GetExeVersion(LPCWSTR path, WORD* major, WORD* minor, WORD* build, WORD* revision);
