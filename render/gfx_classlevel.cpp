// The job's PCL XL class level and halftone screens, from the
// configuration of the device record's printer.
#include "draw/dithers.h"
#include "gfx_internal.h"
#include "platform/kernel.h"
#include "render/pxl_framing.h"
#include "settings/bdd_format.h"
#include "settings/cfg_access.h"

namespace {

// The owner is the record that SetJobClassLevel puts first in its source; any other pointer would
// break the cast.
BOOL LoadConfig(void* owner) {
  auto* pdev = static_cast<PDEV*>(owner);
  return RetrieveDeviceInfo(pdev->pdm, pdev->pDataFile);
}

BOOL LockFacts(void*, XLCLASSFACTS* facts) {
  HGLOBAL h = CfgCurrentHandle();
  // Only a block of exactly the header's size is read as a BDD. On FALSE nothing stays locked; on
  // TRUE the lock is held until UnlockFacts.
  const auto* header = h && GlobalSize(h) == kBddHeaderBytes ? static_cast<const BDD*>(GlobalLock(h)) : nullptr;
  if (!header) return FALSE;
  facts->dwLevelFlags = header->dwLevel;
  facts->cColorTreatments = header->Sect[kSectCMapValue].dwCount;
  return TRUE;
}

void UnlockFacts(void*) {
  // Looks the handle up again, so the current configuration must not change between the two calls.
  if (HGLOBAL h = CfgCurrentHandle()) GlobalUnlock(h);
}

}  // namespace

BOOL SetJobClassLevel(PDEV* pdev) {
  const XLCLASSSOURCE source{pdev, &LoadConfig, &LockFacts, &UnlockFacts};
  return InitXLClassLevel(&pdev->xl, &source);
}

BOOL InitDeviceDither(PDEV* pdev) {
  // The configuration is loaded first because DRVHT_CreateDithers is handed nothing but the
  // devmode.
  if (!RetrieveDeviceInfo(pdev->pdm, pdev->pDataFile)) return FALSE;
  pdev->pDithers = DRVHT_CreateDithers(pdev->pdm);
  return pdev->pDithers != nullptr;
}

void FreeDeviceDither(PDEV* pdev) {
  if (!pdev) return;
  pdev->pDithers = DRVHT_DeleteDithers(static_cast<PDITHERLIST>(pdev->pDithers));
}
