// The per-printer INI file over the private-profile functions.
#include "settings/drvini.h"

#include <cstring>

#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "settings/drvlib.h"

// Keeps per-printer settings in a private-profile file named after the printer's driver data file.
// The name function opens the printer, takes the data file's base name and swaps its extension for
// .INI, so C:\DRIVERS\V1.0\MODEL.PDD gives MODEL.INI. The name is a new block that its caller
// frees with DRVLIB_FreeBlock; the readers and the string writer do so after one profile call.
// Without a name, the readers fall back to the default and the writers return FALSE.
LPWSTR DRVINI_GetProfileName(LPCWSTR printerName) {
  if (!printerName || !*printerName) return nullptr;
  HANDLE printer = 0;
  if (!OpenPrinterW(printerName, &printer, nullptr)) return nullptr;
  WCHAR path[kDrvNameChars];
  BOOL ok = GetPrinterDriverDataFile(printer, path);
  ClosePrinter(printer);
  if (!ok) return nullptr;

  // The base name after the last separator, up to its last dot.
  LPCWSTR base = path;
  for (LPCWSTR p = path; *p; p++)
    if (*p == u'\\' || *p == u'/') base = p + 1;
  LPCWSTR dot = nullptr;
  // The search starts at the base name, so a dot in a folder name does not count. A base name
  // without a dot, or with its only dot in front, yields no INI name.
  for (LPCWSTR p = base; *p; p++)
    if (*p == u'.') dot = p;
  if (!dot || dot == base) return nullptr;
  const size_t n = static_cast<size_t>(dot - base);
  static constexpr WCHAR kExtension[] = u".INI";
  constexpr size_t kExtensionChars = sizeof kExtension / sizeof kExtension[0];  // with the terminator
  // The extension counts 5 characters with its terminator. MODEL has n = 5 and needs 10 characters
  // in all; a name that would pass the block's size is refused, not cut.
  if (n + kExtensionChars > static_cast<size_t>(kDrvNameChars)) return nullptr;
  auto* name = static_cast<LPWSTR>(DRVLIB_AllocBlock(kDrvNameChars * sizeof(WCHAR)));
  if (!name) return nullptr;
  std::memcpy(name, base, n * sizeof(WCHAR));
  std::memcpy(name + n, kExtension, sizeof kExtension);
  return name;
}

DWORD DRVINI_GetDevProfileString(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buffer,
                                 int capacity) {
  if (!buffer || capacity <= 0) return 0;
  if (LPWSTR ini = DRVINI_GetProfileName(printerName)) {
    DWORD r = GetPrivateProfileStringW(section, key, def, buffer, static_cast<DWORD>(capacity), ini);
    DRVLIB_FreeBlock(ini);
    return r;
  }
  if (!def) {
    buffer[0] = 0;
    return 0;
  }
  // Copies at most capacity - 1 characters and terminates them: "default" into 4 characters
  // becomes "def", and the result is 3.
  lstrcpynW(buffer, def, capacity);
  return static_cast<DWORD>(lstrlenW(buffer));
}

UINT DRVINI_GetDevProfileInt(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, INT def) {
  LPWSTR ini = DRVINI_GetProfileName(printerName);
  if (!ini) return static_cast<UINT>(def);
  UINT r = GetPrivateProfileIntW(section, key, def, ini);
  DRVLIB_FreeBlock(ini);
  return r;
}

// A null value deletes the key and a null key deletes the whole section, as
// WritePrivateProfileStringW defines it.
BOOL DRVINI_PutDevProfileString(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  LPWSTR ini = DRVINI_GetProfileName(printerName);
  if (!ini) return FALSE;
  BOOL r = WritePrivateProfileStringW(section, key, value, ini);
  DRVLIB_FreeBlock(ini);
  return r;
}

BOOL DRVINI_PutDevProfileInt(LPCWSTR printerName, LPCWSTR section, LPCWSTR key, INT value) {
  // The longest INT, -2147483648, takes 11 characters and a terminator, so 16 are enough.
  WCHAR text[16];
  wsprintfW(text, u"%d", value);
  return DRVINI_PutDevProfileString(printerName, section, key, text);
}
