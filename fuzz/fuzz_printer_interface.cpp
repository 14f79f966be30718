// fuzz-libs: orqui_objs orqsettings orqplatform
// Arbitrary bytes as the devmode a caller hands the printer interface
// entry points, in a buffer exactly as large as its header claims: the
// print-ability query, the conversions into buffers of the sizes they ask
// for, the capability queries and the document events of a printer of a
// small description (with the minimal plug-in beside it).  Nothing may be
// read or written past the devmode's end or an output buffer's, and no
// block may be left behind: the same input given again leaves as many
// blocks as the first time (what the process keeps, such as the loaded
// configuration, may change with one input, never grow with each).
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
#include "ui/orqui.h"

namespace {

const char kPdd[] = R"(*PDD-ORB: fuzz
*Product: "Fuzz Model"
*PrinterLanguage: pclxl
*LanguageLevel: xl21
*ColorDevice: False
*DuplexDevice: True
*Collate: True
*Resolution 600dpi/600 dpi: "600"
*DefaultResolution: 600dpi
*PageSize A4/A4: "2"
*PaperDimension A4: "595.3 841.9"
*ImageableArea A4: "12 12 583.3 829.9"
*CustomPageSize Custom/Custom: 216 360 612 1008
*DefaultPageSize: A4
*InputSlot Auto/Automatic: 1
*DefaultInputSlot: Auto
)";

HANDLE g_printer = 0;
std::u16string g_name = u"Fuzz";

bool SetUpOnce() {
  g_printer = fuzz_setup::InstallPrinter("ui", kPdd, sizeof kPdd - 1);
  if (!DrvPrinterEvent(g_name.data(), PRINTER_EVENT_INITIALIZE, 0, 0)) abort();
  return true;
}

// Converts into a buffer of exactly the size the entry point asks for.
void ConvertToAskedSize(DEVMODEW* in, DWORD mode) {
  LONG needed = 0;
  DrvConvertDevMode(g_name.data(), in, nullptr, &needed, mode);
  if (needed <= 0 || needed > 0x20000) return;
  std::vector<uint8_t> out(static_cast<size_t>(needed), 0);
  // The output's header describes its own buffer.
  auto* o = reinterpret_cast<DEVMODEW*>(out.data());
  if (out.size() >= offsetof(DEVMODEW, dmFields)) {
    o->dmSize = static_cast<WORD>(out.size() < sizeof(DEVMODEW) ? out.size() : sizeof(DEVMODEW));
    o->dmDriverExtra = static_cast<WORD>(out.size() - o->dmSize);
  }
  DrvConvertDevMode(g_name.data(), in, o, &needed, mode);
}

// Every entry point, once, on the devmode of the input.
void Exercise(const uint8_t* data, size_t size) {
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

  // The query reads the fields it tests only when the header holds them.
  if (dm_size >= offsetof(DEVMODEW, dmYResolution)) {
    DEVQUERYPRINT_INFO info{sizeof(DEVQUERYPRINT_INFO), 1, g_printer, in, nullptr, 0, 0};
    DevQueryPrintEx(&info);
  }
  ConvertToAskedSize(in, CDM_CONVERT351);
  ConvertToAskedSize(in, CDM_CONVERT);

  DrvDeviceCapabilities(g_printer, g_name.data(), DC_FIELDS, nullptr, in);
  std::vector<LONG> sizes(2 * 8);
  if (DrvDeviceCapabilities(g_printer, g_name.data(), DC_PAPERS, nullptr, in) <= 8) {
    DrvDeviceCapabilities(g_printer, g_name.data(), DC_PAPERSIZE, sizes.data(), in);
  }

  DOCEVENT_CREATEDCPRE pre{nullptr, nullptr, in, FALSE};
  DEVMODEW* copy = nullptr;
  DrvDocumentEvent(g_printer, 0, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof copy, &copy);
  DrvDocumentEvent(g_printer, 0, DOCUMENTEVENT_CREATEDCPOST, sizeof copy, &copy, 0, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  (void)ready;
  Exercise(data, size);
  const uint32_t blocks = OrqGlobalLiveCount();
  Exercise(data, size);
  if (OrqGlobalLiveCount() > blocks) abort();  // an entry point left a block behind
  return 0;
}
