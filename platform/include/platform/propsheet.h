// The common property-sheet UI as a driver reaches it: the records a
// sheet's function and the UI exchange, the callback the UI hands the
// sheet (pfnComPropSheet) and a non-interactive stand-in for the UI itself.
//
// The stand-in shows no window.  CommonPropertySheetUIW runs a sheet the
// way the UI runs one that its user closes at once: INIT, GET_INFO_HEADER,
// each added page's dialog procedure (WM_INITDIALOG, then PSN_APPLY when the
// sheet is accepted), SET_RESULT and DESTROY.  Everything the sheet hands
// the callback is recorded for the caller (OrqLastSheet).
//
// Records live in one process and keep native pointer width, except the
// plug-in's 48-byte pages, whose pointer fields hold 32-bit ids (a page's
// dialog procedure is an id from OrqRegisterPageProc).
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

using LPARAM = LONG_PTR;
using WPARAM = UINT_PTR;
using PFNCOMPROPSHEET = LONG_PTR (*)(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2);

// PROPSHEETUI_INFO.Reason values.
constexpr WORD PROPSHEETUI_REASON_INIT = 0;
constexpr WORD PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
constexpr WORD PROPSHEETUI_REASON_DESTROY = 2;
constexpr WORD PROPSHEETUI_REASON_SET_RESULT = 3;

struct PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;  // the DOCUMENTPROPERTYHEADER or DEVICEPROPERTYHEADER
  ULONG_PTR UserData;
  ULONG_PTR Result;
};

using PFNPROPSHEETUI = LONG (*)(PROPSHEETUI_INFO* info, LPARAM lParam);

// lParam of GET_INFO_HEADER.
struct PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPCWSTR pTitle;
  HWND hWndParent;
  HMODULE hInst;
  ULONG_PTR IconID;
};
constexpr WORD PSUIHDRF_NOAPPLYNOW = 0x0002;
constexpr WORD PSUIHDRF_PROPTITLE = 0x0004;

// lParam of SET_RESULT.
struct SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;
  LONG_PTR Result;
};

// Sheet results.
constexpr LONG_PTR CPSUI_CANCEL = 0;
constexpr LONG_PTR CPSUI_OK = 1;

// Functions of the callback.
constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
constexpr UINT CPSFUNC_SET_RESULT = 9;
constexpr UINT CPSFUNC_INSERT_PSUIPAGEW = 17;

// A property page as the plug-in hands it out: 48 bytes, every pointer
// field a 32-bit id.
struct PROPSHEETPAGEW {
  DWORD dwSize;  // 48
  DWORD dwFlags;
  DWORD hInstance;
  DWORD pszTemplate;
  DWORD hIcon;
  DWORD pszTitle;
  DWORD pfnDlgProc;  // an id from OrqRegisterPageProc
  DWORD lParam;      // handed to the dialog procedure at WM_INITDIALOG
  DWORD pfnCallback;
  DWORD pcRefParent;
  DWORD pszHeaderTitle;
  DWORD pszHeaderSubTitle;
};
static_assert(sizeof(PROPSHEETPAGEW) == 48);

// lParam2 of CPSFUNC_INSERT_PSUIPAGEW.
struct INSERTPSUIPAGE_INFO {
  WORD cbSize;  // 16, as the UI counts it
  BYTE Type;
  BYTE Mode;
  ULONG_PTR dwData1;
  ULONG_PTR dwData2;
  ULONG_PTR dwData3;
};
constexpr BYTE PSUIPAGEINSERT_PROPSHEETPAGEW = 3;
constexpr BYTE INSPSUIPAGE_MODE_LAST_CHILD = 3;

// Dialog messages a page procedure receives from the stand-in.
constexpr UINT WM_INITDIALOG = 0x0110;  // lParam: the page's lParam
constexpr UINT WM_NOTIFY = 0x004E;      // lParam: the notification code
constexpr LPARAM PSN_APPLY = -202;
using PFN_PAGEPROC = LONG_PTR (*)(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

extern "C" {

// An id for `proc` to put in a page's pfnDlgProc (the same id for the same
// procedure), 0 when the table is full.
ORQ_EXPORT DWORD OrqRegisterPageProc(PFN_PAGEPROC proc);

// Runs the sheet `pfn` with `lParam` as its property header.  *result
// receives the result the sheet reported (CPSFUNC_SET_RESULT), else its
// info.Result.  Answers 1, or -1 when the sheet refused INIT.
ORQ_EXPORT LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI pfn, LPARAM lParam, LPDWORD result);

// How the next sheets close: CPSUI_OK (the default; the pages are
// applied) or CPSUI_CANCEL.
ORQ_EXPORT void OrqSetSheetAnswer(LONG_PTR answer);

}  // extern "C"

// What the last sheet of this process handed the UI.
struct OrqSheetRecord {
  std::vector<PROPSHEETPAGEW> added;     // CPSFUNC_ADD_PROPSHEETPAGEW
  std::vector<PROPSHEETPAGEW> inserted;  // CPSFUNC_INSERT_PSUIPAGEW
  std::vector<LONG_PTR> results;         // CPSFUNC_SET_RESULT
  std::vector<UINT> unknown;             // other functions, refused
  WORD header_flags = 0;
  std::u16string title;
  LONG answers[4] = {0, 0, 0, 0};  // the sheet's answer per reason
  ULONG_PTR final_result = 0;      // info.Result after DESTROY
};
ORQ_EXPORT OrqSheetRecord OrqLastSheet();
