// fuzz-libs: orqsettings orqplatform
// Arbitrary bytes as a caller's devmode, in a buffer exactly as large as
// its header claims: the checks, the version and size conversions, and the
// merge over the defaults of a printer of a small description (with the
// minimal plug-in beside it).  Nothing may be read or written past the
// devmode's end, and a merge must leave no block behind.
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_printer_setup.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "settings/devmode.h"

namespace {

const char kPdd[] = R"(*PDD-ORB: fuzz
*Product: "Fuzz Model"
*PrinterLanguage: pclxl
*LanguageLevel: xl21
*ColorDevice: False
*DuplexDevice: True
*Collate: True
*Resolution 600dpi/600 dpi: "600"
*Resolution 300dpi/300 dpi: "300"
*DefaultResolution: 600dpi
*PageSize A4/A4: "2"
*PaperDimension A4: "595.3 841.9"
*ImageableArea A4: "12 12 583.3 829.9"
*PageSize Letter/Letter: "0"
*PaperDimension Letter: "612 792"
*ImageableArea Letter: "12 12 600 780"
*CustomPageSize Custom/Custom: 216 360 612 1008
*DefaultPageSize: A4
*InputSlot Auto/Automatic: 1
*InputSlot Manual/Manual feed: 3
*DefaultInputSlot: Auto
)";

HANDLE g_printer = 0;
tagDRVDEVMODE* g_defaults = nullptr;

bool SetUpOnce() {
  g_printer = fuzz_setup::InstallPrinter("devmode", kPdd, sizeof kPdd - 1);
  // The defaults are built and stored once; every merge reads them back.
  g_defaults = ENV_GetPrinterDefaults(g_printer, nullptr, nullptr);
  if (!g_defaults) abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  (void)ready;
  // A devmode pointer reaches at least over its header; beyond it the
  // buffer ends where dmSize + dmDriverExtra say.
  constexpr size_t kHeader = offsetof(DEVMODEW, dmFields);
  std::vector<uint8_t> head(kHeader, 0);
  std::memcpy(head.data(), data, size < kHeader ? size : kHeader);
  WORD dm_size, dm_extra;
  std::memcpy(&dm_size, head.data() + offsetof(DEVMODEW, dmSize), 2);
  std::memcpy(&dm_extra, head.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
  size_t total = size_t{dm_size} + dm_extra;
  if (total < kHeader) total = kHeader;
  std::vector<uint8_t> bytes(total, 0);
  std::memcpy(bytes.data(), data, size < total ? size : total);
  auto* in = reinterpret_cast<DEVMODEW*>(bytes.data());
  auto* own = reinterpret_cast<tagDRVDEVMODE*>(bytes.data());

  CheckDevmodeVersion(in);
  ENV_HeaderFits(in, static_cast<DWORD>(total));
  ENV_ValidDevmode(own, "Fuzz Model", kDevmodeSize);

  const uint32_t blocks = OrqGlobalLiveCount();
  ENV_FreeDevmode(GetDM(g_printer, in, u"Fuzz"));
  ENV_FreeDevmode(ENV_CreateInputDM(in, g_printer, u"Fuzz", nullptr));
  if (OrqGlobalLiveCount() != blocks) abort();  // a merge left a block behind

  // Conversions towards and from a buffer of the driver's own size.
  std::vector<uint8_t> out(kDevmodeSize, 0);
  auto* o = reinterpret_cast<DEVMODEW*>(out.data());
  std::memcpy(o, &g_defaults->dmPublic, kDevmodeSize);
  ConvertDevmode(in, o);
  ConvertDevmodeOut(&g_defaults->dmPublic, in, o, kDevmodeSize);
  ConvertDevmodeOut(in, nullptr, o, kDevmodeSize);
  return 0;
}
