// fuzz-libs: orqsettings orqplatform
// Arbitrary bytes as a configuration cache: the cache file's image and the
// BDD_Data image, each validated, loaded, fixed up and read through the
// accessors.  A refused image must leave no section behind; an accepted one
// must store back to an image that passes the same checks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/kernel.h"
#include "settings/bdd_cache.h"
#include "settings/bdd_format.h"
#include "settings/cfg_access.h"

namespace {

void ReadEverything(HGLOBAL header) {
  std::array<BYTE, 548> bytes{};
  std::memcpy(bytes.data() + 396, &header, sizeof header);  // hDeviceInfo
  auto* dm = reinterpret_cast<tagDRVDEVMODE*>(bytes.data());
  WCHAR text[300];
  BYTE item[128];
  for (int s = 0; s < kBddSectionCount; ++s) {
    DWORD n = SECTINFO_GetEntryCount(dm, s);
    for (DWORD i = 0; i < n && i < 64; ++i) {
      SECTINFO_GetString(dm, text, 300, static_cast<int>(i), s, nullptr);
      SECTINFO_GetStringA2W(dm, text, 300, static_cast<int>(i), s, nullptr);
      SECTINFO_GetWord(dm, static_cast<int>(i), s, nullptr);
      DDI_GetCfgSectDataByIndex(dm, s, static_cast<int>(i), item, sizeof item);
    }
    SECTINFO_GetDefaultEntry(dm, s);
  }
  GetModelName(dm);
  GetPlugInName(dm, text);
  CfgGetWMPtSizeThreshhold(dm);
  if (LPSTR v = GetEnvironmentEntry(dm, "FontCacheSize")) FreeEnvironmentEntry(dm, v);
  FORM_INFO_1W form{};
  char16_t name[] = u"A4";
  form.pName = name;
  FormSupportedOnPrinter(header, &form);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HGLOBAL header = DDIStartup(nullptr);
  if (!header) return 0;
  for (BddImageKind kind : {BddImageKind::kCacheFile, BddImageKind::kPrinterData}) {
    const bool exact = kind == BddImageKind::kCacheFile;
    if (!BddLoadImage(header, data, size, kind, exact)) {
      auto* h = static_cast<BDD*>(GlobalLock(header));
      for (const SECTINFO& s : h->Sect)
        if (s.hData) std::abort();
      GlobalUnlock(header);
      continue;
    }
    auto* h = static_cast<BDD*>(GlobalLock(header));
    UpdateCfgInfo(h, 0);
    std::vector<BYTE> image(BddImageSize(h));
    if (!BddBuildImage(h, image.data(), true) ||
        !BddValidateImage(image.data(), image.size(), BddImageKind::kCacheFile, true, nullptr))
      std::abort();
    GlobalUnlock(header);
    ReadEverything(header);
    h = static_cast<BDD*>(GlobalLock(header));
    FreeSectionHandles(h->Sect, kBddSectionCount);
    InitSectionInfo(h->Sect, kBddSectionCount);
    GlobalUnlock(header);
  }
  BddFree(header);
  return 0;
}
