// A tiny plug-in for the module tests: one standard-call decorated export
// through the export table, one plain ELF export through dlsym.
#include "platform/module.h"

namespace {

int Probe(int x) {
  return 2 * x + 1;
}

const OrqExport kExports[] = {{"_Probe@4", reinterpret_cast<FARPROC>(&Probe)}};

}  // namespace

extern "C" ORQ_EXPORT int PlainProbe(int x) {
  return x + 100;
}

ORQ_REGISTER_EXPORTS(kExports)
