// The process-wide configuration record: the loaded configuration of one
// model, shared by every devmode of that model in this library.
#include <cstring>

#include "cfg_internal.h"
#include "dm_fields_internal.h"
#include "platform/kernel.h"
#include "settings/bdd_cache.h"
#include "settings/cfg_access.h"
#include "settings/oem_host.h"
#include "settings/variant.h"

namespace {

// No lock guards these: one model is used at a time per process.  A devmode
// of another model replaces the configuration for the whole process; the
// devmodes that still hold the old handle then fail to lock it.
HGLOBAL hCfg = 0;
char* CfgModel = nullptr;  // locked block of its own, or null

// Loads a configuration for the devmode into its hDeviceInfo.  This is the
// one place a load starts, and it goes through the plug-in host: without a
// plug-in library that loads there is no configuration.  The answer is the
// plug-in's verdict, or whether a header was made.
BOOL LoadDeviceInfo(tagDRVDEVMODE* dm) {
  dmf::SetDeviceInfo(dm, 0);
  return OEMGetConfig(dm, 0);
}

}  // namespace

ORQ_REPLACEABLE BOOL RetrieveDeviceInfo(tagDRVDEVMODE* dm, void*) {
  if (!dm) return FALSE;
  if (hCfg && ValidCfgModel(dm)) {
    dmf::SetDeviceInfo(dm, hCfg);
    return TRUE;
  }
  if (hCfg) DiscardDeviceInfo(dm);
  BOOL loaded = LoadDeviceInfo(dm);
  HGLOBAL header = dmf::DeviceInfo(dm);
  if (!header) return FALSE;
  BOOL result = FALSE;
  {
    cfg::HeaderLock lock(header);
    if (!lock) {
      BddFree(header);
      dmf::SetDeviceInfo(dm, 0);
      return FALSE;
    }
    hCfg = header;
    if (loaded) result = SetCfgModel(lock.get());
  }
  BuildTreeConfig(dm);
  // A configuration without a model name (also what a failed compile
  // leaves) is never kept.
  if (!result) DiscardDeviceInfo(dm);
  return result;
}

void DiscardDeviceInfo(tagDRVDEVMODE* dm) {
  if (hCfg) BddFree(hCfg);
  hCfg = 0;
  if (dm) dmf::SetDeviceInfo(dm, 0);
}

BOOL ValidCfgModel(tagDRVDEVMODE* dm) {
  if (!dm || !CfgModel) return FALSE;
  // The devmode keeps 64 bytes of the name, without a terminator when the
  // name fills them; compare what it can hold, so that a longer model name
  // still matches its own devmodes instead of reloading at every call.
  const char* mine = dmf::ModelName(dm);
  size_t dm_len = strnlen(mine, dmf::kModelNameBytes);
  size_t cfg_len = strnlen(CfgModel, dmf::kModelNameBytes);
  return dm_len == cfg_len && std::memcmp(mine, CfgModel, dm_len) == 0;
}

BOOL SetCfgModel(BDD* locked_header) {
  cfg::SectionLock model(locked_header, kSectModel);
  const BYTE* slot = model.item(0);
  if (!slot) return FALSE;
  size_t len = cfg::SlotLenA(slot, model.item_size());
  if (len == 0) return FALSE;
  if (CfgModel) {
    HGLOBAL old = GlobalHandle(CfgModel);
    GlobalUnlock(old);
    GlobalFree(old);
    CfgModel = nullptr;
  }
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, len + 1);
  char* p = h ? static_cast<char*>(GlobalLock(h)) : nullptr;
  if (!p) {
    if (h) GlobalFree(h);
    return FALSE;
  }
  std::memcpy(p, slot, len);
  CfgModel = p;
  return TRUE;
}

BOOL BuildTreeConfig(tagDRVDEVMODE*) {
  return TRUE;
}

HGLOBAL DDISetCfgHandle(tagDRVDEVMODE* dm, HGLOBAL) {
  return dm ? dmf::DeviceInfo(dm) : 0;
}

HGLOBAL CfgCurrentHandle() {
  return hCfg;
}

void CfgSetCurrentHandle(HGLOBAL header) {
  hCfg = header;
}
