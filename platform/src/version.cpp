// File versions registered by name, the version-resource calls over them,
// and the (empty) thread message pump.
#include "platform/version.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/text.h"

namespace {

constexpr char16_t kKey[] = u"VS_VERSION_INFO";
// Header words (length, value length, type), the key with its terminator,
// padding to 32 bits, then the fixed information.
constexpr size_t kKeyOffset = 6;
// The key takes 32 bytes with its terminator, so it ends at 38, and rounding up to a multiple of 4
// puts the fixed information at offset 40.
constexpr size_t kValueOffset = (kKeyOffset + sizeof kKey + 3) & ~size_t{3};
constexpr size_t kBlockBytes = kValueOffset + sizeof(VS_FIXEDFILEINFO);
// The block's length is stored in a 16-bit header word, so it has to fit there.
static_assert(kBlockBytes < 0x10000);

// The table behind all the version calls. Hold lock for any access to by_name, and use NameOf for
// its keys, or lookups will miss entries.
struct Versions {
  std::mutex lock;
  std::map<std::u16string, VS_FIXEDFILEINFO> by_name;  // upper-case file names
};

// The function-local static is built on first use, so registration during another file's static
// initialisation finds a constructed table.
Versions& versions() {
  static Versions v;
  return v;
}

// The upper-case file name of a path: what follows its last separator.
std::u16string NameOf(std::u16string_view path) {
  size_t cut = path.find_last_of(u"\\/");
  std::u16string name(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
  for (char16_t& c : name) c = OrqToUpperW(c);
  return name;
}

// Gives an empty string when the module name can't be read. A return of MAX_PATH means the path
// was cut, and the length is then held to MAX_PATH - 1 to leave out the terminator.
std::u16string MainProgramName() {
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(0, path, MAX_PATH);
  return n ? NameOf(std::u16string_view(path, n < MAX_PATH ? n : MAX_PATH - 1)) : std::u16string();
}

// Copies the entry out while the lock is held, so the caller's result stays valid if the table is
// changed or cleared afterwards. A null or empty name, or one that isn't registered, gives false
// and leaves out unwritten.
bool Find(LPCWSTR file, VS_FIXEDFILEINFO* out) {
  if (!file || !*file) return false;
  std::u16string name = NameOf(file);
  Versions& v = versions();
  std::lock_guard<std::mutex> guard(v.lock);
  auto it = v.by_name.find(name);
  if (it == v.by_name.end()) return false;
  *out = it->second;
  return true;
}

std::u16string Widen(LPCSTR file) {
  return file ? OrqAnsiToUtf16(file) : std::u16string();
}

// Copying bytes avoids an unaligned WORD access, since the caller's buffer may start at any
// address.
void PutWord(BYTE* p, WORD w) {
  std::memcpy(p, &w, 2);
}
WORD GetWord(const BYTE* p) {
  WORD w;
  std::memcpy(&w, p, 2);
  return w;
}

bool IsRoot(std::u16string_view sub) {
  return sub == u"\\" || sub == u"/";
}

// Shared by both VerQueryValue forms. On success value points into the caller's block, not to a
// copy, so it is valid just as long as that block. On failure value and length are left as they
// were.
BOOL QueryRoot(LPCVOID block, bool root, LPVOID* value, UINT* length) {
  if (!block || !value || !root) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  const BYTE* b = static_cast<const BYTE*>(block);
  // Only blocks of our own making are read, and only within their length.
  if (GetWord(b) != kBlockBytes || GetWord(b + 2) != sizeof(VS_FIXEDFILEINFO) ||
      std::memcmp(b + kKeyOffset, kKey, sizeof kKey) != 0) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  *value = const_cast<BYTE*>(b + kValueOffset);
  if (length) *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}

}  // namespace

extern "C" {

// The size is the same for each registered file, because a block holds nothing but the key and the
// fixed information. The handle is zeroed even when the lookup fails.
DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) {
  if (handle) *handle = 0;
  VS_FIXEDFILEINFO info;
  if (!Find(file, &info)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(kBlockBytes);
}

DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
  std::u16string w = Widen(file);
  // Widen turns null into an empty string, so null is passed on separately to keep the two apart.
  return GetFileVersionInfoSizeW(file ? w.c_str() : nullptr, handle);
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD, DWORD size, LPVOID data) {
  VS_FIXEDFILEINFO info;
  if (!Find(file, &info)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  // The name is looked up first, so an unknown file reports a missing resource even if the buffer
  // is also too small.
  if (!data || size < kBlockBytes) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  BYTE* b = static_cast<BYTE*>(data);
  // Clearing first sets the type word and the padding after the key to zero; neither is written
  // below.
  std::memset(b, 0, kBlockBytes);
  PutWord(b, static_cast<WORD>(kBlockBytes));
  PutWord(b + 2, static_cast<WORD>(sizeof(VS_FIXEDFILEINFO)));
  std::memcpy(b + kKeyOffset, kKey, sizeof kKey);
  std::memcpy(b + kValueOffset, &info, sizeof info);
  return TRUE;
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data) {
  std::u16string w = Widen(file);
  return GetFileVersionInfoW(file ? w.c_str() : nullptr, handle, size, data);
}

// A null subBlock counts as not being the root, and so fails with ERROR_RESOURCE_TYPE_NOT_FOUND.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, UINT* length) {
  return QueryRoot(block, subBlock && IsRoot(subBlock), value, length);
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, UINT* length) {
  return QueryRoot(block, subBlock && IsRoot(Widen(subBlock)), value, length);
}

// The queue is permanently empty: msg is zeroed if given, and FALSE ends a caller's peek loop at
// once.
BOOL PeekMessageW(LPMSG msg, HWND, UINT, UINT, UINT) {
  if (msg) std::memset(msg, 0, sizeof *msg);
  return FALSE;
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;
}

LONG_PTR DispatchMessageW(const MSG*) {
  return 0;
}

// A null file stands for the running program. Registering a name again replaces its entry, and
// paths that differ just in directory or letter case share one entry.
void OrqSetFileVersion(LPCWSTR file, DWORD productMS, DWORD productLS, DWORD fileMS, DWORD fileLS) {
  std::u16string name = file ? NameOf(file) : MainProgramName();
  // An empty key could never be found again, as when a path ends in a separator.
  if (name.empty()) return;
  VS_FIXEDFILEINFO info{};
  info.dwSignature = VS_FFI_SIGNATURE;
  info.dwStrucVersion = VS_FFI_STRUCVERSION;
  info.dwFileVersionMS = fileMS;
  info.dwFileVersionLS = fileLS;
  info.dwProductVersionMS = productMS;
  info.dwProductVersionLS = productLS;
  info.dwFileFlagsMask = 0x3F;
  info.dwFileOS = 0x40004;  // VOS_NT_WINDOWS32
  info.dwFileType = 1;      // VFT_APP
  Versions& v = versions();
  std::lock_guard<std::mutex> guard(v.lock);
  v.by_name[name] = info;
}

void OrqSetApplicationVersion(LPCWSTR name, WORD major, WORD minor) {
  // Major goes in the high half and minor in the low: 5 and 2 give 0x00050002. Widening before the
  // shift keeps the arithmetic unsigned.
  DWORD ms = DWORD{major} << 16 | minor;
  OrqSetFileVersion(name, ms, 0, ms, 0);
}

void OrqClearFileVersions() {
  Versions& v = versions();
  std::lock_guard<std::mutex> guard(v.lock);
  v.by_name.clear();
}

}  // extern "C"
