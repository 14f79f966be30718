// The stand-in for the common property-sheet UI: runs a sheet without a
// window, as if its user accepted (or cancelled) it at once, and records
// what the sheet handed the UI through its callback.
#include "platform/propsheet.h"

#include <mutex>

#include "platform/kernel.h"

namespace {

constexpr DWORD kMaxPageProcs = 64;
// Ids of page procedures carry a tag, so that 0 or a stray small number in
// a page record names none.
constexpr DWORD kPageProcTag = 0x50470000;  // "PG"

struct SheetState {
  std::mutex lock;
  PFN_PAGEPROC procs[kMaxPageProcs] = {};
  DWORD proc_count = 0;
  LONG_PTR answer = CPSUI_OK;
  OrqSheetRecord last;
};

SheetState& State() {
  static SheetState* s = new SheetState;  // used until the process ends
  return *s;
}

PFN_PAGEPROC PageProc(DWORD id) {
  SheetState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if ((id & 0xFFFF0000) != kPageProcTag) return nullptr;
  DWORD index = id & 0xFFFF;
  return index >= 1 && index <= s.proc_count ? s.procs[index - 1] : nullptr;
}

// The sheet being run: the UI handle the sheet passes back is its address.
struct Sheet {
  OrqSheetRecord record;
};

bool CopyPage(LPARAM p, PROPSHEETPAGEW* page) {
  if (!p) return false;
  const auto* src = reinterpret_cast<const PROPSHEETPAGEW*>(p);
  if (src->dwSize != sizeof(PROPSHEETPAGEW)) return false;
  *page = *src;
  return true;
}

LONG_PTR ComPropSheet(HANDLE ui, UINT function, LPARAM lParam1, LPARAM lParam2);

// The sheet currently run on this thread (sheets of one process run on its
// UI thread, one at a time).
thread_local Sheet* t_sheet = nullptr;

Sheet* SheetOf(HANDLE ui) {
  return t_sheet && ui == static_cast<HANDLE>(1) ? t_sheet : nullptr;
}

LONG_PTR ComPropSheet(HANDLE ui, UINT function, LPARAM lParam1, LPARAM lParam2) {
  Sheet* sheet = SheetOf(ui);
  if (!sheet) return 0;
  PROPSHEETPAGEW page{};
  switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW:
      if (!CopyPage(lParam1, &page)) return 0;
      sheet->record.added.push_back(page);
      return static_cast<LONG_PTR>(sheet->record.added.size() + sheet->record.inserted.size());
    case CPSFUNC_INSERT_PSUIPAGEW: {
      const auto* insert = reinterpret_cast<const INSERTPSUIPAGE_INFO*>(lParam2);
      if (!insert || insert->Type != PSUIPAGEINSERT_PROPSHEETPAGEW ||
          !CopyPage(static_cast<LPARAM>(insert->dwData1), &page)) {
        return 0;
      }
      sheet->record.inserted.push_back(page);
      return static_cast<LONG_PTR>(sheet->record.added.size() + sheet->record.inserted.size());
    }
    case CPSFUNC_SET_RESULT:
      sheet->record.results.push_back(lParam2);
      return 1;
    default:
      sheet->record.unknown.push_back(function);
      return 0;
  }
}

void RunPages(const std::vector<PROPSHEETPAGEW>& pages, bool apply) {
  for (const PROPSHEETPAGEW& page : pages) {
    PFN_PAGEPROC proc = PageProc(page.pfnDlgProc);
    if (!proc) continue;
    proc(0, WM_INITDIALOG, 0, static_cast<LPARAM>(page.lParam));
    if (apply) proc(0, WM_NOTIFY, 0, PSN_APPLY);
  }
}

}  // namespace

extern "C" {

DWORD OrqRegisterPageProc(PFN_PAGEPROC proc) {
  if (!proc) return 0;
  SheetState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  for (DWORD i = 0; i < s.proc_count; ++i) {
    if (s.procs[i] == proc) return kPageProcTag | (i + 1);
  }
  if (s.proc_count == kMaxPageProcs) return 0;
  s.procs[s.proc_count++] = proc;
  return kPageProcTag | s.proc_count;
}

void OrqSetSheetAnswer(LONG_PTR answer) {
  SheetState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.answer = answer == CPSUI_CANCEL ? CPSUI_CANCEL : CPSUI_OK;
}

LONG CommonPropertySheetUIW(HWND /*owner*/, PFNPROPSHEETUI pfn, LPARAM lParam, LPDWORD result) {
  if (!pfn || t_sheet) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  LONG_PTR answer;
  {
    SheetState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    answer = s.answer;
  }
  Sheet sheet;
  t_sheet = &sheet;
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.Version = 0x0100;
  info.hComPropSheet = static_cast<HANDLE>(1);
  info.pfnComPropSheet = &ComPropSheet;
  info.lParamInit = lParam;

  info.Reason = PROPSHEETUI_REASON_INIT;
  LONG r = pfn(&info, lParam);
  sheet.record.answers[PROPSHEETUI_REASON_INIT] = r;
  if (r <= 0) {
    // A sheet that fails INIT is not shown, and gets no DESTROY.
    t_sheet = nullptr;
    SheetState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.last = sheet.record;
    return -1;
  }

  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof header;
  info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  sheet.record.answers[PROPSHEETUI_REASON_GET_INFO_HEADER] = pfn(&info, reinterpret_cast<LPARAM>(&header));
  sheet.record.header_flags = header.Flags;
  if (header.pTitle) sheet.record.title = header.pTitle;

  const bool ok = answer == CPSUI_OK;
  RunPages(sheet.record.added, ok);
  RunPages(sheet.record.inserted, ok);

  SETRESULT_INFO set{};
  set.cbSize = sizeof set;
  set.hSetResult = info.hComPropSheet;
  set.Result = answer;
  info.Reason = PROPSHEETUI_REASON_SET_RESULT;
  sheet.record.answers[PROPSHEETUI_REASON_SET_RESULT] = pfn(&info, reinterpret_cast<LPARAM>(&set));

  info.Reason = PROPSHEETUI_REASON_DESTROY;
  sheet.record.answers[PROPSHEETUI_REASON_DESTROY] = pfn(&info, ok ? 1 : 0);
  sheet.record.final_result = info.Result;
  t_sheet = nullptr;

  if (result) {
    *result = static_cast<DWORD>(sheet.record.results.empty() ? info.Result : sheet.record.results.back());
  }
  SheetState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.last = sheet.record;
  return 1;
}

}  // extern "C"

OrqSheetRecord OrqLastSheet() {
  SheetState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.last;
}
