// The driver-wide INI file "QuillPCL.INI" (in the Windows directory): the
// PCL XL comment setting that every job start copies into the printer data,
// and the job time log of its debug flags.
#include <cstdio>
#include <mutex>

#include "job_internal.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "platform/version.h"
#include "settings/drvlib.h"

namespace {

constexpr WCHAR kDriverIni[] = u"QuillPCL.INI";
constexpr WCHAR kDebugFlags[] = u"DebugFlags";

// The document name of a log line, converted to ANSI, at most this many
// bytes with its terminator.
constexpr int kLogNameBytes = 520;

void FormatSeconds(char* out, size_t size, DWORD ms) {
  std::snprintf(out, size, "%ld.%03ld", static_cast<long>(ms / 1000), static_cast<long>(ms % 1000));
}

void PopUpJobTime(DWORD ms) {
  char text[32];
  FormatSeconds(text, sizeof text, ms);
  std::u16string wide = OrqAnsiToUtf16(text);
  // The platform's message box never blocks.
  MessageBoxW(0, wide.c_str(), u"Elapsed Job Time", MB_OK);
  MSG msg;
  while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void LogJobTime(const tagSPLJOB* job, DWORD ms) {
  WCHAR dir[MAX_PATH + 1] = {};
  UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  std::u16string path(dir, n);
  path += u"\\JOBTIME.LOG";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);

  char line[64];
  FormatSeconds(line, sizeof line - 3, ms);
  std::string text = line;
  text += " : ";
  char name[kLogNameBytes] = {};
  int converted = 0;
  auto* wide = static_cast<LPCWSTR>(job->hName ? GlobalLock(job->hName) : nullptr);
  if (wide) {
    converted = WideCharToMultiByte(CP_ACP, 0, wide, -1, name, kLogNameBytes, nullptr, nullptr);
    if (converted <= 0) {
      // Too long for the buffer: as much of it as fits, terminated.
      converted = WideCharToMultiByte(CP_ACP, 0, wide, lstrlenW(wide), name, kLogNameBytes - 1, nullptr, nullptr);
      if (converted < 0) converted = 0;
      name[converted] = 0;
    }
    GlobalUnlock(job->hName);
  }
  text += wide ? name : "(Unknown JobName)";
  text += "\r\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

UINT GetPCLProfileInt(LPCWSTR section, LPCWSTR key, INT def) {
  return GetPrivateProfileIntW(section, key, def, kDriverIni);
}

BOOL SaveByteToRegistry(HANDLE printer, BYTE value, int index) {
  // Jobs of one process may start together: each call reads the printer's
  // name into a buffer of its own.
  WCHAR name[kDrvNameChars + 1] = {};
  if (!GetPrinterName(printer, name)) return FALSE;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE writable = 0;
  if (!OpenPrinterW(name, &writable, &defaults)) return FALSE;
  BOOL ok = SavePrinterDataToRegistry(writable, &value, 1, index);
  ClosePrinter(writable);
  return ok;
}

void WritePDLCommentToReg(HANDLE printer) {
  UINT level = GetPCLProfileInt(u"WritePDLComment", u"Write", 0);
  SaveByteToRegistry(printer, static_cast<BYTE>(level), REGKEY_WRITEPDLCOMMENT);
}

void JT_SetStartTime(tagSPLJOB* job) {
  if (job->dwTimerStart != 0) return;
  job->dwTimerFlags = GetPCLProfileInt(kDebugFlags, u"JOBTIME", 0);
  if (job->dwTimerFlags) job->dwTimerStart = GetTickCount();
}

void JT_ShowEndTime(tagSPLJOB* job) {
  if (job->dwTimerStart == 0) return;
  job->dwTimerStart = GetTickCount() - job->dwTimerStart;
  if (job->dwTimerFlags & kJobTimeMessageBox) PopUpJobTime(job->dwTimerStart);
  if (job->dwTimerFlags & kJobTimeLogFile) LogJobTime(job, job->dwTimerStart);
  job->dwTimerStart = 0;
}
