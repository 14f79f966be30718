// The test plug-in.  It implements the entry points the driver looks up,
// records every call in a log, and answers what it is told to.
//
// Configuration: "Key=value;Key=v1,v2,..." through OrqTestPluginConfigure,
// or in $ORQ_TESTPLUGIN when the library loads.  A key answers its first
// value; list keys (OldHook) hand out one value per call.  Keys and their
// defaults:
//   BeginSession     the session value to answer (default: 0x100 + n; 0 refuses)
//   CustDataSize     OEM_GetCustDataSize (0)      CustDataSizeEx (0)
//   InitCustData ReadCustData WriteCustData UpdateCustData DevInstall
//   StartDoc EndDoc GetPropertyPages DocPropSheets DevPropSheets
//   GetWmarkParams   their answers (1)
//   WmarkWeight WmarkSize  the watermark's weight (700) and size (48)
//   WmarkSet         1: also answer WmarkStyle, WmarkAngle, WmarkRed,
//                    WmarkGreen, WmarkBlue, WmarkX, WmarkY, WmarkFlags (0)
//   WmarkFace        1: the face "DejaVu Sans" (else none)
//   PageCount        pages OEM_GetPropertyPages hands out (1)
//   SheetSet         key,value,key,value...: what the pages change through
//                    the host's DDISetDWord when their sheet is applied
//   SheetResult      the result the pages then report (DDISetDialogResult;
//                    none when unset)
//   DevCaps          answer a capability query with this value (unanswered)
//   DocumentEvent Bidi PJLCustJobHeader PDLCustJobHeader PDLCustPageHeader
//   PJLCustJobFooter their answers (0)
//   GetConfig        the verdict (default: whether a configuration was made)
//   IPPCount         insert pages OEM_GetIPPInfo enumerates (0); IPPPages,
//                    IPPTrays, IPPTypes give each one's page (2, 4, ...),
//                    tray (1) and printing type (0)
//   HookWrite        1: the newer header hooks write a marker into the job
//                    through the host's PDLDeviceWrite (a PJL comment from
//                    the PJL hooks, a PCL XL comment from the PDL hooks)
//   OldHook          answers of the older header hooks, one per call; then
//                    the value of OldHookForever (0)
//
// Built with ORQ_TESTPLUGIN_LEGACY it exports only the older names.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/propsheet.h"
#include "platform/text.h"
#include "settings/devmode.h"
#include "settings/oem_plugin.h"

#define PLUGIN_EXPORT extern "C" ORQ_EXPORT

namespace {

struct State {
  std::mutex lock;
  std::map<std::string, std::vector<long long>> values;
  std::map<std::string, size_t> next;
  std::string log;
  std::vector<BYTE> written;
  DWORD sessions = 0;
  HMODULE host = 0;  // the module handle of the last session start
};

void Apply(State& s, const char* settings) {
  if (!settings) return;
  std::string text(settings);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(pos, end - pos);
    pos = end + 1;
    size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::vector<long long> list;
    const char* p = item.c_str() + eq + 1;
    while (*p) {
      char* stop = nullptr;
      list.push_back(std::strtoll(p, &stop, 0));
      if (stop == p) break;
      p = *stop == ',' ? stop + 1 : stop;
    }
    s.values[item.substr(0, eq)] = list;
    s.next[item.substr(0, eq)] = 0;
  }
}

State& S() {
  // Destroyed when the library unloads, so a test that loads many copies
  // leaves nothing behind.
  static State s;
  static const bool configured = [] {
    Apply(s, std::getenv("ORQ_TESTPLUGIN"));
    return true;
  }();
  (void)configured;
  return s;
}

long long Value(const char* key, long long fallback) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.values.find(key);
  return it == s.values.end() || it->second.empty() ? fallback : it->second[0];
}

// Element i of a list key, `fallback` when the list is shorter.
[[maybe_unused]] long long ValueAt(const char* key, size_t i, long long fallback) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.values.find(key);
  return it == s.values.end() || i >= it->second.size() ? fallback : it->second[i];
}

bool Has(const char* key) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  return s.values.count(key) != 0;
}

// The next value of a list key; after the list, the value of
// `<key>Forever` when set, else 0.
long long Next(const char* key) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  auto forever = s.values.find(std::string(key) + "Forever");
  long long after = forever == s.values.end() || forever->second.empty() ? 0 : forever->second[0];
  auto it = s.values.find(key);
  if (it == s.values.end()) return after;
  size_t& i = s.next[key];
  return i < it->second.size() ? it->second[i++] : after;
}

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* fmt, ...) {
  char line[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.log += line;
  s.log += '\n';
}

std::string Utf8(LPCWSTR s) {
  return s ? OrqUtf16ToUtf8(s) : std::string("(null)");
}

DWORD Session(const tagDRVDEVMODE* dm) {
  return dm ? dm->hOEMSession : 0;
}

// The custom data the host placed behind the devmode: a pattern the tests
// look for after copies, merges and storage.
void FillCustData(tagDRVDEVMODE* dm) {
  BYTE* cust = ENV_CustData(dm);
  DWORD n = ENV_CustDataBytes(dm);
  if (dm->dwCustDataSize < n) n = dm->dwCustDataSize;
  for (DWORD i = 0; cust && i < n; ++i) cust[i] = static_cast<BYTE>(0xC0 + i);
}

[[maybe_unused]] LONG OldHook(const char* name, BYTE* buffer, DWORD capacity) {
  long long n = Next("OldHook");
  Log("%s capacity=%u answer=%lld", name, capacity, n);
  for (long long i = 0; i < n && static_cast<DWORD>(i) < capacity; ++i) buffer[i] = static_cast<BYTE>(n + i);
  return static_cast<LONG>(n);
}

}  // namespace

// ---- Controls for tests ----

PLUGIN_EXPORT void OrqTestPluginConfigure(const char* settings) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  Apply(s, settings);
}

PLUGIN_EXPORT void OrqTestPluginReset() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.values.clear();
  s.next.clear();
  s.log.clear();
  s.written.clear();
  s.sessions = 0;
}

// The call log, one line per call; answers its length (copied terminated
// when it fits `capacity`).
PLUGIN_EXPORT int OrqTestPluginLog(char* out, int capacity) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  int n = static_cast<int>(s.log.size());
  if (out && capacity > n) std::memcpy(out, s.log.c_str(), s.log.size() + 1);
  return n;
}

// The bytes PDLDeviceWrite received.
PLUGIN_EXPORT int OrqTestPluginWritten(BYTE* out, int capacity) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  int n = static_cast<int>(s.written.size());
  if (out && capacity >= n) std::memcpy(out, s.written.data(), s.written.size());
  return n;
}

// ---- The data-stream write hook ----

PLUGIN_EXPORT LONG PDLDeviceWrite(tagDRVDEVMODE*, const BYTE* bytes, LONG length) {
  {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (bytes && length > 0) s.written.insert(s.written.end(), bytes, bytes + length);
  }
  Log("PDLDeviceWrite length=%d", length);
  return length;
}

#ifndef ORQ_TESTPLUGIN_LEGACY

// ---- Current entry points ----

PLUGIN_EXPORT DWORD OEM_BeginSession(tagDRVDEVMODE* dm, HMODULE host, LPCWSTR name, DWORD, DWORD reason) {
  // Whether the host's forwarding exports are found through the handle.
  bool exports = GetProcAddress(host, "_OEMGetConfig@8") != nullptr;
  {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.host = host;
  }
  long long v = Value("BeginSession", -1);
  DWORD session;
  if (v == -1) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    session = 0x100 + ++s.sessions;
  } else {
    session = static_cast<DWORD>(v);
  }
  Log("BeginSession reason=%u name=%s outer=%u exports=%d answer=%u", reason, Utf8(name).c_str(), Session(dm), exports,
      session);
  return session;
}

PLUGIN_EXPORT BOOL OEM_EndSession(tagDRVDEVMODE* dm) {
  Log("EndSession session=%u", Session(dm));
  return TRUE;
}

PLUGIN_EXPORT DWORD OEM_GetCustDataSize() {
  Log("GetCustDataSize");
  return static_cast<DWORD>(Value("CustDataSize", 0));
}

PLUGIN_EXPORT DWORD OEM_GetCustDataSizeEx(LPCWSTR name, HANDLE) {
  Log("GetCustDataSizeEx name=%s", Utf8(name).c_str());
  return static_cast<DWORD>(Value("CustDataSizeEx", 0));
}

PLUGIN_EXPORT BOOL OEM_InitCustData(tagDRVDEVMODE* dm) {
  Log("InitCustData");
  FillCustData(dm);
  return static_cast<BOOL>(Value("InitCustData", 1));
}

PLUGIN_EXPORT BOOL OEM_InitCustDataEx(tagDRVDEVMODE* dm, HMODULE host) {
  Log("InitCustDataEx host=%d", host != 0);
  FillCustData(dm);
  return static_cast<BOOL>(Value("InitCustData", 1));
}

PLUGIN_EXPORT BOOL OEM_ReadCustData(tagDRVDEVMODE* dm) {
  Log("ReadCustData session=%u", Session(dm));
  return static_cast<BOOL>(Value("ReadCustData", 1));
}

PLUGIN_EXPORT BOOL OEM_WriteCustData(tagDRVDEVMODE* dm) {
  Log("WriteCustData session=%u", Session(dm));
  return static_cast<BOOL>(Value("WriteCustData", 1));
}

PLUGIN_EXPORT LONG OEM_UpdateCustData(tagDRVDEVMODE* dm, DWORD value) {
  Log("UpdateCustData value=%u session=%u", value, Session(dm));
  return static_cast<LONG>(Value("UpdateCustData", 1));
}

PLUGIN_EXPORT DWORD OEM_DevCaps(LPCWSTR device, LPCWSTR, WORD capability, void*, DEVMODEW*, BOOL* answered) {
  Log("DevCaps device=%s capability=%u", Utf8(device).c_str(), capability);
  if (!Has("DevCaps")) return 0;
  if (answered) *answered = TRUE;
  return static_cast<DWORD>(Value("DevCaps", 0));
}

PLUGIN_EXPORT BOOL OEM_DevInstall(tagDRVDEVMODE* dm, DWORD, LPCWSTR name, DWORD, DWORD, DWORD) {
  Log("DevInstall name=%s session=%u", Utf8(name).c_str(), Session(dm));
  return static_cast<BOOL>(Value("DevInstall", 1));
}

// The pages' dialog procedure: when the sheet is applied, the first page
// makes the changes SheetSet lists on the sheet's devmode and reports
// SheetResult, through the settings API of the host that began the session.
namespace {

bool g_sheet_applied = false;
HGLOBAL g_sheet_devmode = 0;

LONG_PTR PageProc(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    g_sheet_devmode = static_cast<HGLOBAL>(lParam);
    Log("PageInit");
    return 1;
  }
  if (message != WM_NOTIFY || lParam != PSN_APPLY || g_sheet_applied) return 0;
  g_sheet_applied = true;
  HMODULE host = 0;
  std::vector<long long> changes;
  {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    host = s.host;
    auto it = s.values.find("SheetSet");
    if (it != s.values.end()) changes = it->second;
  }
  auto* dm = static_cast<tagDRVDEVMODE*>(GlobalLock(g_sheet_devmode));
  if (!dm) return 0;
  GlobalUnlock(g_sheet_devmode);  // blocks stay in place while they live
  using SetDWord = DWORD (*)(tagDRVDEVMODE*, DWORD, DWORD);
  using SetResult = BOOL (*)(tagDRVDEVMODE*, DWORD);
  auto set = reinterpret_cast<SetDWord>(GetProcAddress(host, "DDISetDWord"));
  auto result = reinterpret_cast<SetResult>(GetProcAddress(host, "DDISetDialogResult"));
  for (size_t i = 0; set && i + 1 < changes.size(); i += 2) {
    set(dm, static_cast<DWORD>(changes[i]), static_cast<DWORD>(changes[i + 1]));
    Log("PageSet key=%lld value=%lld", changes[i], changes[i + 1]);
  }
  if (result && Has("SheetResult")) {
    long long r = Value("SheetResult", 0);
    Log("PageResult result=%lld answer=%d", r, result(dm, static_cast<DWORD>(r)));
  }
  return 1;
}

}  // namespace

PLUGIN_EXPORT BOOL OEM_GetPropertyPages(tagDRVDEVMODE* dm, HGLOBAL* pages, DWORD* count) {
  long long n = Value("PageCount", 1);
  Log("GetPropertyPages session=%u pages=%lld", Session(dm), n);
  if (n > 0 && pages && count) {
    *pages = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(n) * sizeof(PROPSHEETPAGEW));
    *count = *pages ? static_cast<DWORD>(n) : 0;
    auto* list = static_cast<PROPSHEETPAGEW*>(*pages ? GlobalLock(*pages) : nullptr);
    for (long long i = 0; list && i < n; ++i) {
      list[i].dwSize = sizeof(PROPSHEETPAGEW);
      list[i].pfnDlgProc = OrqRegisterPageProc(&PageProc);
      list[i].lParam = GlobalHandle(dm);
    }
    if (list) GlobalUnlock(*pages);
    g_sheet_applied = false;
  }
  return static_cast<BOOL>(Value("GetPropertyPages", 1));
}

PLUGIN_EXPORT BOOL OEM_InitUIData(tagDRVDEVMODE* dm) {
  Log("InitUIData session=%u", Session(dm));
  return TRUE;
}

PLUGIN_EXPORT LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM) {
  Log("DocPropSheets reason=%d", info ? info->Reason : -1);
  return static_cast<LONG>(Value("DocPropSheets", 1));
}

PLUGIN_EXPORT LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM) {
  Log("DevPropSheets reason=%d", info ? info->Reason : -1);
  return static_cast<LONG>(Value("DevPropSheets", 1));
}

PLUGIN_EXPORT LONG OEM_StartDoc(tagDRVDEVMODE* dm, LPCWSTR document) {
  Log("StartDoc document=%s session=%u", Utf8(document).c_str(), Session(dm));
  return static_cast<LONG>(Value("StartDoc", 1));
}

PLUGIN_EXPORT BOOL OEM_EndDoc(tagDRVDEVMODE* dm) {
  Log("EndDoc session=%u", Session(dm));
  return static_cast<BOOL>(Value("EndDoc", 1));
}

PLUGIN_EXPORT BOOL OEM_AbortDoc(tagDRVDEVMODE* dm) {
  Log("AbortDoc session=%u", Session(dm));
  return TRUE;
}

// A header hook's marker, written through the host's PDLDeviceWrite.
void HookWrite(tagDRVDEVMODE* dm, const char* key, bool pjl) {
  if (!Has("HookWrite")) return;
  HMODULE host = 0;
  {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    host = s.host;
  }
  auto write = reinterpret_cast<PFN_PDLDeviceWrite>(GetProcAddress(host, "PDLDeviceWrite"));
  if (!write) return;
  std::string bytes;
  if (pjl) {
    bytes = std::string("@PJL COMMENT hook ") + key + "\n";
  } else {
    // ubyte_array CommentData, then Comment.
    bytes = std::string("\xC8\xC0") + static_cast<char>(std::strlen(key)) + key + "\xF8\x81\x47";
  }
  write(dm, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<LONG>(bytes.size()));
}

#define CUST_HOOK(entry, key, pjl)                                           \
  PLUGIN_EXPORT LONG entry(tagDRVDEVMODE* dm, DWORD hook_data, BYTE* cust) { \
    Log(key " hook=0x%x cust=%d", hook_data, cust != nullptr);               \
    HookWrite(dm, key, pjl);                                                 \
    return static_cast<LONG>(Value(key, 0));                                 \
  }
CUST_HOOK(OEM_PJLCustJobHeader, "PJLCustJobHeader", true)
CUST_HOOK(OEM_PDLCustJobHeader, "PDLCustJobHeader", false)
CUST_HOOK(OEM_PDLCustPageHeader, "PDLCustPageHeader", false)
CUST_HOOK(OEM_PJLCustJobFooter, "PJLCustJobFooter", true)

PLUGIN_EXPORT LONG OEM_GetWmarkParamsEx(tagDRVDEVMODE*, DWORD watermark, LPWSTR text, LPWSTR face, LONG* style,
                                        LONG* weight, LONG* size, LONG* angle, LONG* red, LONG* green, LONG* blue,
                                        LONG* x, LONG* y, LONG* flags) {
  Log("GetWmarkParamsEx watermark=%u", watermark);
  if (text) std::memcpy(text, u"DRAFT", 12);
  // WmarkFace 1 names the test fonts' face.
  if (face && Value("WmarkFace", 0) == 1) std::memcpy(face, u"DejaVu Sans", 24);
  auto put = [](LONG* out, const char* key, long long fallback) {
    if (out) *out = static_cast<LONG>(Value(key, fallback));
  };
  put(weight, "WmarkWeight", 700);
  put(size, "WmarkSize", 48);
  if (Value("WmarkSet", 0)) {
    put(style, "WmarkStyle", 0);
    put(angle, "WmarkAngle", 0);
    put(red, "WmarkRed", 0);
    put(green, "WmarkGreen", 0);
    put(blue, "WmarkBlue", 0);
    put(x, "WmarkX", 0);
    put(y, "WmarkY", 0);
    put(flags, "WmarkFlags", 0);
  }
  return static_cast<LONG>(Value("GetWmarkParams", 1));
}

PLUGIN_EXPORT DWORD OEM_GetIPPInfo(tagDRVDEVMODE*, DWORD handle, DWORD* page, DWORD* tray, DWORD* type, DWORD* count) {
  Log("GetIPPInfo handle=%u", handle);
  const DWORD n = static_cast<DWORD>(Value("IPPCount", 0));
  if (handle >= n) return 0;
  if (page) *page = static_cast<DWORD>(ValueAt("IPPPages", handle, 2 * (handle + 1)));
  if (tray) *tray = static_cast<DWORD>(ValueAt("IPPTrays", handle, 1));
  if (type) *type = static_cast<DWORD>(ValueAt("IPPTypes", handle, 0));
  if (count) *count = n - 1 - handle;
  // The last entry answers 0 (and is still filled).
  return handle + 1 < n ? handle + 1 : 0;
}

PLUGIN_EXPORT LONG OEM_DocumentEvent(HANDLE, HDC, INT event, ULONG, void* pv_in, ULONG, void* pv_out) {
  auto* dm = static_cast<tagDRVDEVMODE*>(event == 1 || event == 3   ? pv_out
                                         : event == 2 || event == 4 ? pv_in
                                                                    : nullptr);
  Log("DocumentEvent event=%d session=%u", event, Session(dm));
  return static_cast<LONG>(Value("DocumentEvent", 0));
}

PLUGIN_EXPORT DWORD OEM_BidiGetPrinterData(tagDRVDEVMODE*, DWORD value) {
  Log("BidiGetPrinterData value=%u", value);
  return static_cast<DWORD>(Value("Bidi", 0));
}

PLUGIN_EXPORT BOOL OEM_GetConfig(tagDRVDEVMODE* dm, DWORD value) {
  Log("GetConfig value=%u header=%d", value, dm && dm->hDeviceInfo != 0);
  if (Has("GetConfig")) return static_cast<BOOL>(Value("GetConfig", 1));
  return dm && dm->hDeviceInfo != 0;
}

#else  // ORQ_TESTPLUGIN_LEGACY

// ---- Older entry points only ----

PLUGIN_EXPORT DWORD OEMGetCustDataSize() {
  Log("OldGetCustDataSize");
  return static_cast<DWORD>(Value("CustDataSize", 0));
}

PLUGIN_EXPORT DWORD OEMGetCustDataSizeEx(LPCWSTR name, HANDLE) {
  Log("OldGetCustDataSizeEx name=%s", Utf8(name).c_str());
  return static_cast<DWORD>(Value("CustDataSizeEx", 0));
}

PLUGIN_EXPORT BOOL OEMInitCustData(tagDRVDEVMODE* dm) {
  Log("OldInitCustData");
  FillCustData(dm);
  return static_cast<BOOL>(Value("InitCustData", 1));
}

PLUGIN_EXPORT BOOL OEMReadCustData(tagDRVDEVMODE* dm) {
  Log("OldReadCustData session=%u", Session(dm));
  return static_cast<BOOL>(Value("ReadCustData", 1));
}

PLUGIN_EXPORT BOOL OEMWriteCustData(tagDRVDEVMODE* dm) {
  Log("OldWriteCustData session=%u", Session(dm));
  return static_cast<BOOL>(Value("WriteCustData", 1));
}

PLUGIN_EXPORT LONG OEMUpdateCustData(tagDRVDEVMODE*, DWORD value) {
  Log("OldUpdateCustData value=%u", value);
  return static_cast<LONG>(Value("UpdateCustData", 1));
}

PLUGIN_EXPORT DWORD OEMDevCaps(LPCWSTR device, LPCWSTR, WORD capability, void*, DEVMODEW*, BOOL* answered) {
  Log("OldDevCaps device=%s capability=%u", Utf8(device).c_str(), capability);
  if (!Has("DevCaps")) return 0;
  if (answered) *answered = TRUE;
  return static_cast<DWORD>(Value("DevCaps", 0));
}

PLUGIN_EXPORT LONG OEMPJLCustJobHeader(tagDRVDEVMODE*, BYTE* buffer, DWORD capacity, DWORD, BYTE*) {
  return OldHook("OldPJLCustJobHeader", buffer, capacity);
}
PLUGIN_EXPORT LONG OEMPCLCustJobHeader(tagDRVDEVMODE*, BYTE* buffer, DWORD capacity, DWORD, BYTE*) {
  return OldHook("OldPCLCustJobHeader", buffer, capacity);
}
PLUGIN_EXPORT LONG OEMPCLCustPageHeader(tagDRVDEVMODE*, BYTE* buffer, DWORD capacity, DWORD, BYTE*) {
  return OldHook("OldPCLCustPageHeader", buffer, capacity);
}
PLUGIN_EXPORT LONG OEMPJLCustJobFooter(tagDRVDEVMODE*, BYTE* buffer, DWORD capacity, DWORD, BYTE*) {
  return OldHook("OldPJLCustJobFooter", buffer, capacity);
}

PLUGIN_EXPORT LONG OEM_GetWmarkParams(tagDRVDEVMODE*, DWORD watermark, LPWSTR text, LPWSTR, LONG*, LONG* size, LONG*,
                                      LONG*, LONG*, LONG*, LONG*, LONG*, LONG*) {
  Log("GetWmarkParams watermark=%u", watermark);
  if (text) std::memcpy(text, u"OLD", 8);
  if (size) *size = 36;
  return static_cast<LONG>(Value("GetWmarkParams", 1));
}

#endif  // ORQ_TESTPLUGIN_LEGACY
