// fuzz-libs: orqspool_objs
// The job channel's reading side: a job of a printer of a small
// description (with the minimal plug-in beside it) fed with a sequence of
// records and calls taken from the input.  Each step is an operation byte,
// a 16-bit little-endian length and that many payload bytes:
//   0 the payload as a whole record (type byte first)
//   1 a device record: a valid one with the payload laid over its fields
//   2 a devmode record: the printer's defaults with the payload laid over
//     everything after the public header's sizes (the private size word
//     kept), then the payload's tail as plug-in data
//   3 a document-name record, 4 a page-data record, 7 a host-rendered
//     objects record, each with the payload
//   5 a page start, 6 a page end
// The job ends with its document end and close.  Nothing may be read or
// written outside a record, and the job must leave no block behind.
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "job/spool_exports.h"
#include "fuzz_printer_setup.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "render/layout.h"
#include "render/pdev.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"

namespace {

const char kPdd[] = R"(*PDD-ORB: fuzz
*Product: "Fuzz Model"
*PrinterLanguage: pclxl
*LanguageLevel: xlc21
*ColorDevice: True
*DuplexDevice: True
*Collate: True
*Resolution 600dpi/600 dpi: "600"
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
*OutputBin Top/Top bin: 1
*DefaultOutputBin: Top
*Orientation Portrait: "@PJL SET ORIENTATION=PORTRAIT\n"
)";

HANDLE g_printer = 0;
tagDRVDEVMODE* g_defaults = nullptr;
std::unique_ptr<PDEV> g_pdev;

bool SetUpOnce() {
  g_printer = fuzz_setup::InstallPrinter("job", kPdd, sizeof kPdd - 1);
  g_defaults = ENV_MakePrinterDefaults(g_printer);
  if (!g_defaults) abort();
  // The device record the graphics library would send: its layout set up
  // for the defaults.
  g_pdev = std::make_unique<PDEV>();
  g_pdev->dwSignature = kPdevSignature;
  g_pdev->dwSignature2 = kPdevSignature;
  g_pdev->hPrinter = g_printer;
  g_pdev->xl.dwClassLevel = 21;
  InitLayout(&g_pdev->Layout, g_defaults->bPagesPerSheet & 0x3F);
  LAYOUTOWNER lo{};
  lo.pdm = g_defaults;
  lo.pLayout = &g_pdev->Layout;
  lo.pbPageState = &g_pdev->bPageState;
  lo.pDeviceFormat = &g_pdev->PaperFormat;
  lo.pWriter = &g_pdev->xl;
  DefaultLayout(&lo);
  GetPaperFormat(g_defaults, &g_pdev->PaperFormat, g_defaults->wPaperSize, 0, g_defaults->dmPublic.dmOrientation);
  if (g_pdev->Layout.nPagesPerSheet >= 0) InitSubPages(&lo);
  return true;
}

BOOL Send(PSPLJOB job, const std::vector<uint8_t>& record) {
  DWORD written = 0;
  // Each record in a block of its own size, as the sender builds it.
  std::vector<uint8_t> block(record);
  return DrvSplWritePrinter(job, block.empty() ? nullptr : block.data(), static_cast<DWORD>(block.size()), &written);
}

std::vector<uint8_t> Typed(uint8_t type, const uint8_t* payload, size_t n) {
  std::vector<uint8_t> r(n + 1);
  r[0] = type;
  if (n) std::memcpy(r.data() + 1, payload, n);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  (void)ready;
  // The configuration is the process's, not the job's: each job loads it
  // afresh and it is dropped again before the blocks are counted.
  DiscardDeviceInfo(nullptr);
  const uint32_t blocks = OrqGlobalLiveCount();
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"fuzz"), nullptr, nullptr};
  if (!StartDocPrinterW(g_printer, 1, reinterpret_cast<LPBYTE>(&doc))) abort();
  PSPLJOB job = DrvSplStartDoc(g_printer, 1);
  if (!job) abort();

  size_t pos = 0;
  for (int steps = 0; pos + 3 <= size && steps < 256; ++steps) {
    const uint8_t op = data[pos] & 7;
    size_t n = data[pos + 1] | (size_t{data[pos + 2]} << 8);
    pos += 3;
    if (n > size - pos) n = size - pos;
    const uint8_t* payload = data + pos;
    pos += n;
    switch (op) {
      case 0:
        Send(job, std::vector<uint8_t>(payload, payload + n));
        break;
      case 1: {
        std::vector<uint8_t> rec(sizeof(PDEV));
        std::memcpy(rec.data(), g_pdev.get(), sizeof(PDEV));
        // Over the fields after the first signature; the signatures stay.
        std::memcpy(rec.data() + 4, payload, std::min(n, rec.size() - 4));
        std::memcpy(rec.data() + offsetof(PDEV, dwSignature2), &kPdevSignature, 4);
        Send(job, Typed(1, rec.data(), rec.size()));
        break;
      }
      case 2: {
        constexpr size_t kOver = offsetof(DEVMODEW, dmFields);
        const size_t fixed = std::min(n, size_t{kDevmodeSize} - kOver);
        std::vector<uint8_t> dm(kDevmodeSize + (n - fixed));
        std::memcpy(dm.data(), g_defaults, kDevmodeSize);
        std::memcpy(dm.data() + kOver, payload, fixed);
        std::memcpy(dm.data() + kDevmodeSize, payload + fixed, n - fixed);
        auto* d = reinterpret_cast<tagDRVDEVMODE*>(dm.data());
        d->wDevmodeSize = kDevmodeSize;
        d->dmPublic.dmDriverExtra = static_cast<WORD>(dm.size() - 220);
        Send(job, Typed(2, dm.data(), dm.size()));
        break;
      }
      case 3:
        Send(job, Typed(8, payload, n));
        break;
      case 4:
        Send(job, Typed(4, payload, n));
        break;
      case 5:
        DrvSplStartPage(job);
        break;
      case 6:
        DrvSplEndPage(job);
        break;
      default:
        Send(job, Typed(100, payload, n));
        break;
    }
  }
  DrvSplEndDoc(job);
  DrvSplClose(job);
  EndDocPrinter(g_printer);
  DiscardDeviceInfo(nullptr);
  if (OrqGlobalLiveCount() != blocks) abort();  // the job left a block behind
  return 0;
}
