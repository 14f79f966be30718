// Last error, version, ticks, message boxes and critical sections.
#include "platform/kernel.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/text.h"

namespace {

// Kept per thread, so a failure on one thread cannot overwrite the code another thread is about to
// read.
thread_local DWORD g_last_error = 0;
// 0 means no override, and the code then comes from DefaultVersionCode.
std::atomic<int> g_version_code{0};
std::atomic<DWORD (*)()> g_tick_source{nullptr};
std::atomic<int> g_message_answer{0};
std::atomic<uint32_t> g_message_count{0};

// ORQ_WINVER counts only as a number from 1 to 12. Anything else gives 10, including text without
// a leading number, for which atoi returns 0.
int DefaultVersionCode() {
  const char* env = std::getenv("ORQ_WINVER");
  if (env && *env) {
    int v = std::atoi(env);
    if (v >= 1 && v <= 12) return v;
  }
  return 10;
}

// The codes are labels without an order: code 9 stands for 4.90 and code 6 for NT 3.51, so they
// must be looked up, not compared.
struct VersionRow {
  int code;
  DWORD platform;
  DWORD major;
  DWORD minor;
};

// What GetVersionExA reports for each code; code 12 is a later NT (6.0).
constexpr VersionRow kVersions[] = {
    {1, VER_PLATFORM_WIN32s, 3, 10},      {4, VER_PLATFORM_WIN32_WINDOWS, 4, 0},
    {5, VER_PLATFORM_WIN32_WINDOWS, 4, 10}, {9, VER_PLATFORM_WIN32_WINDOWS, 4, 90},
    {6, VER_PLATFORM_WIN32_NT, 3, 51},    {7, VER_PLATFORM_WIN32_NT, 4, 0},
    {8, VER_PLATFORM_WIN32_NT, 5, 0},     {10, VER_PLATFORM_WIN32_NT, 5, 1},
    {11, VER_PLATFORM_WIN32_NT, 5, 2},    {12, VER_PLATFORM_WIN32_NT, 6, 0},
};

// The low four bits select the button set. Masking drops the icon and default-button flags, so
// MB_YESNO combined with an icon still answers IDYES.
int DefaultAnswer(UINT type) {
  switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

// Never waits for a user: the text goes to stderr, and the answer is the one set by
// OrqSetMessageBoxAnswer or, while that is 0, the default for the button set.
int ShowBox(const std::string& text, const std::string& caption, UINT type) {
  g_message_count++;
  std::fprintf(stderr, "%s: %s\n", caption.empty() ? "message" : caption.c_str(), text.c_str());
  int answer = g_message_answer.load();
  return answer ? answer : DefaultAnswer(type);
}

}  // namespace

extern "C" {

DWORD GetLastError() { return g_last_error; }
void SetLastError(DWORD code) { g_last_error = code; }

int OrqGetWindowsVersionCode() {
  int v = g_version_code.load();
  return v ? v : DefaultVersionCode();
}

// A code outside 1 to 12 clears the override, so 0 and 13 both bring back the default.
void OrqSetWindowsVersion(int code) { g_version_code = (code >= 1 && code <= 12) ? code : 0; }

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  // A larger size is accepted, but only sizeof(OSVERSIONINFOA) bytes are written below.
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  int code = OrqGetWindowsVersionCode();
  // Index 7 is the row for code 10 (NT 5.1). It stays selected for codes that have no row, such as
  // 2 and 3, so reordering the table would change that fallback.
  const VersionRow* row = &kVersions[7];
  for (const VersionRow& r : kVersions)
    if (r.code == code) row = &r;
  // Clears everything after the leading size field, which belongs to the caller.
  std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, sizeof(OSVERSIONINFOA) - sizeof(DWORD));
  info->dwMajorVersion = row->major;
  info->dwMinorVersion = row->minor;
  info->dwPlatformId = row->platform;
  info->dwBuildNumber = 2600;
  return TRUE;
}

DWORD GetTickCount() {
  if (auto source = g_tick_source.load()) return source();
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void OrqSetTickSource(DWORD (*source)()) { g_tick_source = source; }

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  return ShowBox(text ? OrqUtf16ToUtf8(text) : std::string(), caption ? OrqUtf16ToUtf8(caption) : std::string(), type);
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  return ShowBox(text ? OrqAnsiToUtf8(text) : std::string(), caption ? OrqAnsiToUtf8(caption) : std::string(), type);
}

void OrqSetMessageBoxAnswer(int answer) { g_message_answer = answer; }
uint32_t OrqMessageBoxCount() { return g_message_count.load(); }

// The section owns a heap mutex through impl, so each initialised section needs a matching
// DeleteCriticalSection.
void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  auto* m = new pthread_mutex_t;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);  // Windows sections are re-entrant
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  cs->impl = m;
}

// The section must not be held here, because POSIX leaves destroying a locked mutex undefined.
// Clearing impl turns a repeated delete into a no-op.
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs || !cs->impl) return;
  auto* m = static_cast<pthread_mutex_t*>(cs->impl);
  pthread_mutex_destroy(m);
  delete m;
  cs->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs && cs->impl) pthread_mutex_lock(static_cast<pthread_mutex_t*>(cs->impl));
}

// Returns at once either way. A thread that already owns the section succeeds again, because the
// mutex is recursive, and then owes one more LeaveCriticalSection.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs || !cs->impl) return FALSE;
  return pthread_mutex_trylock(static_cast<pthread_mutex_t*>(cs->impl)) == 0;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs && cs->impl) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(cs->impl));
}

}  // extern "C"
