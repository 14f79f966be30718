// DrvDocumentEvent: GDI tells the driver about a device context of the
// printer.  When a DC is created or reset with an application's devmode, the
// driver hands GDI a private copy of it (kept until the matching POST
// event), so that the plug-in can adjust the settings of that DC.
#include <mutex>
#include <set>

#include "platform/kernel.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"
#include "settings/oem_host.h"
#include "ui/orqui.h"
#include "ui_internal.h"

namespace {

// The copies handed to GDI at PRE events and not yet taken back.  A POST
// event frees only a copy listed here, so a pointer GDI did not get from us,
// or one it hands back twice, is never freed.
struct HandedOut {
  std::mutex lock;
  std::set<const void*> copies;
};

HandedOut& Copies() {
  static HandedOut* h = new HandedOut;  // outlives every caller at exit
  return *h;
}

void Register(const void* copy) {
  HandedOut& h = Copies();
  std::lock_guard<std::mutex> g(h.lock);
  h.copies.insert(copy);
}

bool TakeBack(const void* copy) {
  HandedOut& h = Copies();
  std::lock_guard<std::mutex> g(h.lock);
  return h.copies.erase(copy) != 0;
}

INT PreEvent(HANDLE printer, HDC hdc, INT event, ULONG cb_in, LPVOID pv_in, ULONG cb_out, LPVOID pv_out, LPCWSTR name) {
  const DEVMODEW* app = nullptr;
  if (pv_in) {
    app = event == DOCUMENTEVENT_CREATEDCPRE ? static_cast<const DOCEVENT_CREATEDCPRE*>(pv_in)->pdm
                                             : *static_cast<DEVMODEW* const*>(pv_in);
  }
  if (!app || !pv_out) return DOCUMENTEVENT_SUCCESS;
  auto** slot = static_cast<DEVMODEW**>(pv_out);
  tagDRVDEVMODE* copy = MakeOutputDM(printer, app, name);
  *slot = copy ? &copy->dmPublic : nullptr;
  // The plug-in sees the copy where GDI passed the place for it.
  LONG answer = OEMDocumentEvent(printer, hdc, event, cb_in, pv_in, cb_out, copy, name);
  if (answer == DOCUMENTEVENT_SUCCESS) {
    if (copy) Register(copy);
    return DOCUMENTEVENT_SUCCESS;
  }
  ENV_FreeDevmode(copy);
  *slot = nullptr;
  return answer;
}

INT PostEvent(HANDLE printer, HDC hdc, INT event, ULONG cb_in, LPVOID pv_in, ULONG cb_out, LPVOID pv_out,
              LPCWSTR name) {
  // pv_in points to the devmode pointer the PRE event stored at pv_out.
  DEVMODEW* copy = pv_in ? *static_cast<DEVMODEW* const*>(pv_in) : nullptr;
  if (copy && !TakeBack(copy)) copy = nullptr;
  LONG answer = OEMDocumentEvent(printer, hdc, event, cb_in, copy, cb_out, pv_out, name);
  ENV_FreeDevmode(reinterpret_cast<tagDRVDEVMODE*>(copy));
  return answer;
}

}  // namespace

tagDRVDEVMODE* MakeOutputDM(HANDLE printer, const DEVMODEW* dm, LPCWSTR printer_name) {
  tagDRVDEVMODE* defaults = ENV_GetPrinterDefaults(printer, nullptr, nullptr);
  bool own = IsOwnDevmode(dm, defaults);
  ENV_FreeDevmode(defaults);
  if (!own) return nullptr;
  const DWORD total = ENV_TotalSize(reinterpret_cast<const tagDRVDEVMODE*>(dm));
  auto* copy = static_cast<tagDRVDEVMODE*>(DRVLIB_AllocBlock(total));
  if (!copy) return nullptr;
  copy->dmPublic.dmSpecVersion = dm->dmSpecVersion;
  copy->dmPublic.dmDriverVersion = dm->dmDriverVersion;
  copy->dmPublic.dmSize = dm->dmSize;
  copy->dmPublic.dmDriverExtra = dm->dmDriverExtra;
  if (ConvertDevmode(dm, &copy->dmPublic) <= 0) {
    ENV_FreeDevmode(copy);
    return nullptr;
  }
  ClearReferences(copy);
  // The configuration is loaded through this printer, and the plug-in is
  // found by the whole printer name.
  copy->hPrinter = printer;
  if (!ENV_AttachLongPrinterName(copy, printer_name)) {
    ENV_FreeDevmode(copy);
    return nullptr;
  }
  RetrieveDeviceInfo(copy, nullptr);
  return copy;
}

INT DrvDocumentEvent(HANDLE printer, HDC hdc, INT event, ULONG cb_in, LPVOID pv_in, ULONG cb_out, LPVOID pv_out) {
  WCHAR name[kDrvNameChars] = {};
  if (!GetPrinterName(printer, name)) return DOCUMENTEVENT_FAILURE;
  switch (event) {
    case DOCUMENTEVENT_CREATEDCPRE:
    case DOCUMENTEVENT_RESETDCPRE:
      return PreEvent(printer, hdc, event, cb_in, pv_in, cb_out, pv_out, name);
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_RESETDCPOST:
      return PostEvent(printer, hdc, event, cb_in, pv_in, cb_out, pv_out, name);
    default:
      return OEMDocumentEvent(printer, hdc, event, cb_in, pv_in, cb_out, pv_out, name);
  }
}
