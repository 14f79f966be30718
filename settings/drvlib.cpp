// Version, printer and driver information, printer data and library
// loading over the platform's kernel, spooler and module services.
#include "settings/drvlib.h"

#include <cstring>
#include <initializer_list>

#include "drvlib_internal.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/spooler.h"
#include "platform/text.h"

// Value names by index.  Slots 5 to 35 are reserved and looked up by nobody.
const WCHAR RegKeys[kRegKeySlots][kRegKeyChars] = {
    u"TTSubstTable", u"DraftMode", u"DLFonts", u"OldPort", u"WritePDLComment",
};

// Callers get the locked pointer, not the handle, so a block must go back through
// DRVLIB_FreeBlock. GHND makes the memory zero-filled. If the lock fails, the handle is freed here
// because nobody else would know it.
void* DRVLIB_AllocBlock(SIZE_T bytes) {
  HGLOBAL h = GlobalAlloc(GHND, bytes);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  if (!p) GlobalFree(h);
  return p;
}

// Finds the handle again from the pointer, undoes the one lock taken at allocation and then frees.
// Null is accepted, so cleanup paths can call this without a test.
void DRVLIB_FreeBlock(void* block) {
  if (!block) return;
  HGLOBAL h = GlobalHandle(block);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

int DRVLIB_GetWindowsVersion() {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof info);
  // GetVersionExA reads the size field to learn which structure it was given, so it must be set
  // before the call.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return WINVER_OTHER;
  const DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      return WINVER_WIN32S;
    case VER_PLATFORM_WIN32_WINDOWS:
      if (major == 4 && minor == 0) return WINVER_WIN95;
      if (major == 4 && minor == 10) return WINVER_WIN98;
      if (major == 4 && minor == 90) return WINVER_WINME;
      return WINVER_OTHER;
    case VER_PLATFORM_WIN32_NT:
      if (major == 3 && minor == 51) return WINVER_NT351;
      if (major == 4 && minor == 0) return WINVER_NT4;
      if (major == 5 && minor == 0) return WINVER_WIN2000;
      if (major == 5 && minor == 1) return WINVER_XP;
      if (major == 5 && minor == 2) return WINVER_SERVER2003;
      return WINVER_OTHER;
    default:
      return WINVER_OTHER;
  }
}

// ---- Information levels ----

namespace {

// The levels a system allows: bit n for level n, up to the maximum.
struct LevelTable {
  DWORD max;
  DWORD levels;
};

// Builds the bit mask at compile time: {1, 2, 5} gives 2 + 4 + 32 = 38. Levels must stay below 32
// to fit the DWORD.
constexpr DWORD Levels(std::initializer_list<int> list) {
  DWORD bits = 0;
  for (int l : list) bits |= DWORD{1} << l;
  return bits;
}

constexpr LevelTable kPrinter9x = {5, Levels({1, 2, 5})};
constexpr LevelTable kPrinterNT4 = {7, Levels({1, 2, 3, 4, 5, 7})};
constexpr LevelTable kPrinterNT5 = {9, Levels({1, 2, 3, 4, 5, 7, 8, 9})};
constexpr LevelTable kDriverOld = {7, Levels({1, 2, 3, 4, 5, 7})};
constexpr LevelTable kDriverNT5 = {6, Levels({1, 2, 3, 4, 5, 6})};

// Chosen at the first use that finds one, then kept for the process.
const LevelTable* g_printerLevels = nullptr;

// A system without a table leaves the pointer null. Every level is then refused, and the version
// is asked again at the next call. Once a table is set, a later change of version has no effect
// until DRVLIB_ResetLevelTable.
const LevelTable* PrinterLevels() {
  if (g_printerLevels) return g_printerLevels;
  switch (DRVLIB_GetWindowsVersion()) {
    case WINVER_WIN95:
    case WINVER_WIN98:
      g_printerLevels = &kPrinter9x;
      break;
    case WINVER_NT351:
    case WINVER_NT4:
      g_printerLevels = &kPrinterNT4;
      break;
    case WINVER_WIN2000:
    case WINVER_XP:
    case WINVER_SERVER2003:
      g_printerLevels = &kPrinterNT5;
      break;
    default:
      break;
  }
  return g_printerLevels;
}

// Unlike the printer table, this choice is made anew on each call. Windows NT 3.51 has no entry
// here, so driver information is refused there although printer information is not.
const LevelTable* DriverLevels() {
  switch (DRVLIB_GetWindowsVersion()) {
    case WINVER_WIN95:
    case WINVER_WIN98:
    case WINVER_NT4:
      return &kDriverOld;
    case WINVER_WIN2000:
    case WINVER_XP:
    case WINVER_SERVER2003:
      return &kDriverNT5;
    default:
      return nullptr;
  }
}

// The range test must come before the shift, since shifting a DWORD by 32 or more is undefined.
// With the 9x mask 38, level 3 gives 38 >> 3 = 4, whose low bit is 0, so it is refused; level 5
// gives 1 and passes.
bool Allowed(const LevelTable* table, DWORD level) {
  return table && level >= 1 && level <= table->max && (table->levels >> level & 1);
}

// Reads a spooler record of unknown size: probes for the size, then reads
// into a block of exactly that size.
template <typename Call>
LPBYTE ReadInfo(Call call) {
  // The results of the probing calls are ignored, because a call with too small a buffer is
  // expected to fail; only the reported size matters.
  DWORD needed = 0;
  call(nullptr, 0, &needed);
  if (!needed) {
    // Some spoolers answer no size for a null buffer; ask with an empty
    // buffer, then with a small one.
    BYTE probe[4] = {};
    call(probe, 0, &needed);
    if (!needed) call(probe, sizeof probe, &needed);
  }
  if (!needed) return nullptr;
  auto* block = static_cast<LPBYTE>(DRVLIB_AllocBlock(needed));
  if (!block) return nullptr;
  DWORD got = 0;
  // A record that grew since the probe makes this call fail. The block is then dropped and the
  // caller gets null, without a second try.
  if (!call(block, needed, &got)) {
    DRVLIB_FreeBlock(block);
    return nullptr;
  }
  return block;
}

}  // namespace

void DRVLIB_ResetLevelTable() {
  g_printerLevels = nullptr;
}

// A level the system lacks returns null before the spooler is called, so the last error stays as
// it was. A non-null result is a block for the caller to free with DRVLIB_FreeBlock; the strings
// its structure points to lie in the same block.
LPBYTE DRVLIB_GetPrinter(HANDLE hPrinter, DWORD level) {
  if (!Allowed(PrinterLevels(), level)) return nullptr;
  return ReadInfo(
      [&](LPBYTE buffer, DWORD size, LPDWORD needed) { return GetPrinterW(hPrinter, level, buffer, size, needed); });
}

// The null environment asks for the driver of the current one. Ownership is as for
// DRVLIB_GetPrinter.
LPBYTE DRVLIB_GetPrinterDriver(HANDLE hPrinter, DWORD level) {
  if (!Allowed(DriverLevels(), level)) return nullptr;
  return ReadInfo([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterDriverW(hPrinter, nullptr, level, buffer, size, needed);
  });
}

// ---- Printer data ----

DWORD NTGetPrinterData(HANDLE hPrinter, LPCWSTR valueName, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed) {
  return GetPrinterDataW(hPrinter, valueName, type, data, size, needed);
}

// Both outputs are cleared first, so after any failure they read 0. The block returned belongs to
// the caller.
LPBYTE DRVLIB_GetPrinterData(HANDLE hPrinter, LPCWSTR valueName, LPDWORD type, LPDWORD size) {
  if (type) *type = 0;
  if (size) *size = 0;
  if (!hPrinter || !valueName || !*valueName) return nullptr;
  DWORD t = 0, needed = 0;
  DWORD r = GetPrinterDataW(hPrinter, valueName, &t, nullptr, 0, &needed);
  // The size probe may report success or either "buffer too small" code. An empty value has needed
  // == 0 and gives null, just like a missing one.
  if ((r != ERROR_SUCCESS && r != ERROR_INSUFFICIENT_BUFFER && r != ERROR_MORE_DATA) || needed == 0) return nullptr;
  auto* block = static_cast<LPBYTE>(DRVLIB_AllocBlock(needed));
  if (!block) return nullptr;
  DWORD got = 0;
  if (GetPrinterDataW(hPrinter, valueName, &t, block, needed, &got) != ERROR_SUCCESS) {
    // The value went or grew between the two reads: nothing is handed out
    // that was not read.
    DRVLIB_FreeBlock(block);
    return nullptr;
  }
  if (type) *type = t;
  // Reports the bytes really read, which can be fewer than the block holds if the value shrank
  // after the probe.
  if (size) *size = got;
  return block;
}

// Reads the stored value first and skips the write when type, size and bytes already match. A
// handle without write access therefore still gets ERROR_SUCCESS for an unchanged value.
DWORD NTSetPrinterData(HANDLE hPrinter, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD size) {
  BYTE local[100];
  // Sizes up to 99 use the stack buffer and 100 or more a heap block. If that block cannot be had,
  // only the comparison is dropped and the write still goes ahead.
  BYTE* scratch = size < sizeof local ? local : static_cast<BYTE*>(DRVLIB_AllocBlock(size));
  bool same = false;
  if (scratch && (data || size == 0)) {
    DWORD storedType = 0, storedSize = 0;
    // The buffer is just `size` bytes, so a longer stored value fails this read and counts as
    // different. A shorter one is caught by storedSize.
    DWORD r = GetPrinterDataW(hPrinter, valueName, &storedType, scratch, size, &storedSize);
    same = r == ERROR_SUCCESS && storedSize == size && storedType == type &&
           (size == 0 || std::memcmp(scratch, data, size) == 0);
  }
  if (scratch != local) DRVLIB_FreeBlock(scratch);
  if (same) return ERROR_SUCCESS;
  return SetPrinterDataW(hPrinter, valueName, type, data, size);
}

DWORD DRVLIB_SetPrinterData(HANDLE hPrinter, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD size) {
  return NTSetPrinterData(hPrinter, valueName, type, data, size);
}

BOOL SavePrinterDataToRegistry(HANDLE hPrinter, const BYTE* data, DWORD size, int index) {
  // The index is checked before the table is touched. Reserved slots hold empty names and are
  // refused too.
  if (index < 0 || index >= kRegKeySlots || !RegKeys[index][0]) return FALSE;
  return DRVLIB_SetPrinterData(hPrinter, RegKeys[index], REG_BINARY, data, size) == ERROR_SUCCESS;
}

// ---- Names ----

namespace {

// The length must be below the capacity to leave room for the terminator: 4 characters need a
// capacity of 5. A name that does not fit leaves `out` untouched.
bool CopyName(LPCWSTR source, LPWSTR out, int capacity) {
  if (!source) return false;
  int n = lstrlenW(source);
  if (n >= capacity) return false;
  std::memcpy(out, source, static_cast<size_t>(n + 1) * sizeof(WCHAR));
  return true;
}

}  // namespace

BOOL DRVLIB_GetPrinterNameN(HANDLE hPrinter, LPWSTR name, int capacity) {
  if (!name || capacity <= 0) return FALSE;
  bool ok = false;
  // Level 5 is asked only when level 2 gives no record. A level 2 name that is missing or too long
  // fails at once, without trying level 5.
  if (LPBYTE info = DRVLIB_GetPrinter(hPrinter, 2)) {
    ok = CopyName(reinterpret_cast<PRINTER_INFO_2W*>(info)->pPrinterName, name, capacity);
    DRVLIB_FreeBlock(info);
  } else if (LPBYTE info5 = DRVLIB_GetPrinter(hPrinter, 5)) {
    ok = CopyName(reinterpret_cast<PRINTER_INFO_5W*>(info5)->pPrinterName, name, capacity);
    DRVLIB_FreeBlock(info5);
  }
  return ok;
}

// `name` must have room for kDrvNameChars characters, as no capacity is passed in.
BOOL GetPrinterName(HANDLE hPrinter, LPWSTR name) {
  return DRVLIB_GetPrinterNameN(hPrinter, name, kDrvNameChars);
}

// The caller's handle may lack the right to write, so it serves only to find the printer's name.
// The printer is opened again by that name with full access, and this second handle is closed
// whether or not the write worked.
BOOL SaveTrueTypeSubstTable(HANDLE hPrinter, const BYTE* data, DWORD size) {
  WCHAR name[kDrvReopenNameChars];
  if (!DRVLIB_GetPrinterNameN(hPrinter, name, kDrvReopenNameChars)) return FALSE;
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE writable = 0;
  if (!OpenPrinterW(name, &writable, &defaults)) return FALSE;
  BOOL ok = SavePrinterDataToRegistry(writable, data, size, REGKEY_TTSUBSTTABLE);
  ClosePrinter(writable);
  return ok;
}

BOOL GetPrinterDriverDataFile(HANDLE hPrinter, LPWSTR path) {
  if (!path) return FALSE;
  LPBYTE info = DRVLIB_GetPrinterDriver(hPrinter, 2);
  if (!info) return FALSE;
  // pDataFile points into the block, so the copy has to be made before the block is freed. `path`
  // must hold kDrvNameChars characters.
  bool ok = CopyName(reinterpret_cast<DRIVER_INFO_2W*>(info)->pDataFile, path, kDrvNameChars);
  DRVLIB_FreeBlock(info);
  return ok;
}

// ---- Libraries ----

HMODULE DRVLIB_LoadSubDirLibraryW(LPWSTR dir, LPCWSTR subdir, LPCWSTR name) {
  // The path is built in place, so `dir` needs room for the subfolder and the name behind its
  // text. Cutting it back to its old length afterwards lets the caller try the next subfolder with
  // the same buffer.
  int n = lstrlenW(dir);
  lstrcatW(dir, subdir);
  lstrcatW(dir, name);
  HMODULE module = LoadLibraryW(dir);
  dir[n] = 0;
  return module;
}

HMODULE DRVLIB_LoadSubDirLibraryA(LPSTR dir, LPCSTR subdir, LPCSTR name) {
  int n = lstrlenA(dir);
  lstrcatA(dir, subdir);
  lstrcatA(dir, name);
  HMODULE module = LoadLibraryA(dir);
  dir[n] = 0;
  return module;
}

namespace {

bool HasVersionedFolders() {
  int v = DRVLIB_GetWindowsVersion();
  return v == WINVER_WIN2000 || v == WINVER_XP || v == WINVER_SERVER2003;
}

// The printer driver directory of this machine in a new block with `extra`
// more bytes; null when it cannot be read.
LPWSTR DriverDirectory(SIZE_T extra, DWORD* bytes) {
  DWORD needed = 0;
  // Asks only for the size, which is in bytes and includes the terminator.
  GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed);
  if (!needed) return nullptr;
  auto* dir = static_cast<LPWSTR>(DRVLIB_AllocBlock(needed + extra));
  if (!dir) return nullptr;
  // The spooler is told of `needed` bytes only; the `extra` bytes behind them are left for the
  // caller to append to.
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), needed, &needed)) {
    DRVLIB_FreeBlock(dir);
    return nullptr;
  }
  if (bytes) *bytes = needed;
  return dir;
}

}  // namespace

HMODULE DRVLIB_LoadPrinterLibraryW(LPCWSTR name) {
  if (!name || !*name) return 0;
  // Two bytes for each character of the name, and 8 for the subfolder: the longest, "\3\", takes
  // 6. The terminator is already counted in the directory's size.
  LPWSTR dir = DriverDirectory(2 * static_cast<SIZE_T>(lstrlenW(name)) + 8, nullptr);
  if (!dir) return 0;
  HMODULE module = 0;
  // The order decides which copy wins when several folders hold the library: "3" where the system
  // has it, then "2", then the directory itself.
  if (HasVersionedFolders()) module = DRVLIB_LoadSubDirLibraryW(dir, u"\\3\\", name);
  if (!module) module = DRVLIB_LoadSubDirLibraryW(dir, u"\\2\\", name);
  if (!module) module = DRVLIB_LoadSubDirLibraryW(dir, u"\\", name);
  DRVLIB_FreeBlock(dir);
  return module;
}

HMODULE DRVLIB_LoadPrinterLibraryA(LPCSTR name) {
  if (!name || !*name) return 0;
  LPWSTR wide = DriverDirectory(0, nullptr);
  if (!wide) return 0;
  // The length -1 makes the count include the terminator. The 4 bytes added below cover the 3 of
  // "\3\" and leave one over.
  int ansiBytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  HMODULE module = 0;
  if (ansiBytes > 0) {
    auto* dir = static_cast<LPSTR>(DRVLIB_AllocBlock(static_cast<SIZE_T>(ansiBytes) + std::strlen(name) + 4));
    // A failed allocation skips the search and leaves module 0; freeing the null `dir` afterwards
    // does nothing.
    if (dir && WideCharToMultiByte(CP_ACP, 0, wide, -1, dir, ansiBytes, nullptr, nullptr) > 0) {
      if (HasVersionedFolders()) module = DRVLIB_LoadSubDirLibraryA(dir, "\\3\\", name);
      if (!module) module = DRVLIB_LoadSubDirLibraryA(dir, "\\2\\", name);
      if (!module) module = DRVLIB_LoadSubDirLibraryA(dir, "\\", name);
    }
    DRVLIB_FreeBlock(dir);
  }
  DRVLIB_FreeBlock(wide);
  return module;
}

// Tries the system's own search first and the printer driver directory second. Win32s, 95, 98 and
// ME take the ANSI route below, with the name converted once for both attempts.
HMODULE DRVLIB_LoadLibrary(LPCWSTR name) {
  if (!name || !*name) return 0;
  switch (DRVLIB_GetWindowsVersion()) {
    case WINVER_WIN32S:
    case WINVER_WIN95:
    case WINVER_WIN98:
    case WINVER_WINME:
      break;
    default: {
      // The NT family and every system without a code of its own.
      HMODULE module = LoadLibraryW(name);
      return module ? module : DRVLIB_LoadPrinterLibraryW(name);
    }
  }
  int bytes = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return 0;
  auto* ansi = static_cast<LPSTR>(DRVLIB_AllocBlock(static_cast<SIZE_T>(bytes)));
  if (!ansi) return 0;
  HMODULE module = 0;
  if (WideCharToMultiByte(CP_ACP, 0, name, -1, ansi, bytes, nullptr, nullptr) > 0) {
    module = LoadLibraryA(ansi);
    if (!module) module = DRVLIB_LoadPrinterLibraryA(ansi);
  }
  DRVLIB_FreeBlock(ansi);
  return module;
}
