// liborqspool.so: the job library.  Its entry points are added beside this
// file and listed in orqspool.map.
#include "platform/module.h"
#include "settings/oem_host.h"

// The plug-in host's forwarding calls, found by their decorated names.
ORQ_REGISTER_EXPORTS(OEMForwardExports());
