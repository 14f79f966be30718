// liborqui.so: the printer interface library.  DllInitialize sets up and
// tears down the process state of the library; on Linux the library runs it
// itself when it is loaded and unloaded (there are no thread notifications
// to turn off).
#include "platform/kernel.h"
#include "platform/module.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/fontsubst.h"
#include "settings/oem_host.h"
#include "ui/orqui.h"

// The plug-in host's forwarding calls, found by their decorated names.
ORQ_REGISTER_EXPORTS(OEMForwardExports());

BOOL DllInitialize(HMODULE module, ULONG reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // The defaults lock exists before the first installation or query.
      ENV_DefaultsLock();
      // The plug-in and the property sheets reach the settings API of this
      // library through its module handle.
      OEMSetHostModule(module);
      break;
    case DLL_PROCESS_DETACH:
      DiscardDeviceInfo(nullptr);
      FreeFontSubTable();
      DeleteCriticalSection(ENV_DefaultsLock());
      break;
    default:
      break;
  }
  return TRUE;
}

namespace {

__attribute__((constructor)) void LibraryLoaded() {
  DllInitialize(OrqModuleFromAddress(reinterpret_cast<const void*>(&DllInitialize)), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void LibraryUnloaded() {
  DllInitialize(0, DLL_PROCESS_DETACH, nullptr);
}

}  // namespace
