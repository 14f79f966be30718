// liborqspool.so: the job library.  Its entry points are added beside this
// file and listed in orqspool.map.
#include "platform/module.h"
#include "settings/cfg_access.h"
#include "settings/fontsubst.h"
#include "settings/oem_host.h"

// The plug-in host's forwarding calls, found by their decorated names.
ORQ_REGISTER_EXPORTS(OEMForwardExports());

namespace {

// Load and unload of the library.  At load the plug-in host finds this
// library's module handle itself (the handle through which the plug-in
// reaches the settings API), and no configuration is held yet; at unload
// the process-wide font substitution table and configuration go.
struct LibraryLifetime {
  ~LibraryLifetime() {
    FreeFontSubTable();
    DiscardDeviceInfo(nullptr);
  }
};
LibraryLifetime g_lifetime;

}  // namespace
