// The graphics library's configuration loader.  It never compiles the PDD
// file: it takes the cache that the printer interface or the job library
// wrote, the cache file beside the PDD file or the printer-data value
// BDD_Data, chosen by the Windows version code recorded in the devmode.  A
// printer whose cache was never written cannot be enabled here.
//
// Both caches are outside input; they are checked field by field
// (BddValidateImage, through BddLoadImage) before anything is taken over.
#include <cstring>
#include <string>
#include <vector>

#include "gfx_config_internal.h"
#include "gfx_internal.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "settings/bdd_cache.h"
#include "settings/bdd_format.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"

namespace {

constexpr WCHAR kBddDataValue[] = u"BDD_Data";

bool UsesPrinterData(int code) {
  return code == 7 || code == 8 || code == 10 || code == 11;
}

// The PDD path of the devmode's owning device record, or null.  The record
// is the block that pOwner names; its path stays valid while the record
// lives, which is longer than any retrieval through its devmode.
LPCWSTR OwnerDataFile(const tagDRVDEVMODE* dm) {
  if (!dm->pOwner) return nullptr;
  auto* pdev = static_cast<PDEV*>(GlobalLock(dm->pOwner));
  if (!pdev) return nullptr;
  LPCWSTR path = bValidatePDEV(pdev) ? pdev->pDataFile : nullptr;
  GlobalUnlock(dm->pOwner);
  return path;
}

// A new header block in the devmode's hDeviceInfo; 0 when memory is short.
HGLOBAL NewHeader(tagDRVDEVMODE* dm) {
  HGLOBAL h = GlobalAlloc(GHND, kBddHeaderBytes);
  dm->hDeviceInfo = h;
  return h;
}

void DropHeader(tagDRVDEVMODE* dm) {
  if (dm->hDeviceInfo) BddFree(dm->hDeviceInfo);
  dm->hDeviceInfo = 0;
}

// Papers matched to spooler forms (passes 1 and 2 of the paper ids): a
// built-in form of the same size and name, then any built-in or printer
// form of the same size.  0 stays "no form".
void MatchForms(WORD* ids, DWORD n, const BDD* header, const BYTE* geom, const BYTE* text, const SECTINFO& textSect,
                const FORM_INFO_1W* forms, DWORD count) {
  auto name = [&](DWORD i, WCHAR* out) {
    out[0] = 0;
    if (!text || i >= textSect.dwCount || textSect.dwItemSize < 2) return;
    const DWORD chars = textSect.dwItemSize / 2 - 1;
    std::memcpy(out, text + static_cast<size_t>(i) * textSect.dwItemSize, chars * sizeof(WCHAR));
    out[chars] = 0;
  };
  auto record = [&](DWORD i) {
    BDDPAPER r;
    std::memcpy(&r, geom + static_cast<size_t>(i) * kPaperRecordBytes, sizeof r);
    return r;
  };
  std::u16string slot(textSect.dwItemSize / 2 + 1, u'\0');
  for (int pass = 0; pass < 2; ++pass) {
    for (DWORD i = 0; i < n; ++i) {
      if (CfgIsCustomPaperIndex(header, static_cast<int>(i)) || (pass == 1 && ids[i])) continue;
      name(i, slot.data());
      const BDDPAPER r = record(i);
      int id = FindWindowsPaper(slot[0] ? slot.c_str() : nullptr, forms, count, r.lWidth, r.lHeight,
                                pass == 0 ? TRUE : FALSE);
      WORD w = id == 256 ? 0 : static_cast<WORD>(id);
      if (w && CheckForUniqueID(w, ids, static_cast<int>(pass == 0 ? i : n))) ids[i] = w;
    }
  }
}

}  // namespace

BOOL MAPFILE(LPCWSTR path, void** view, const BYTE** data, DWORD* size) {
  if (!path || !view || !data || !size) return FALSE;
  *view = nullptr;
  *data = nullptr;
  *size = 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  DWORD high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = GetFileSize(file, &high);
  if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 || low == 0) {
    CloseHandle(file);
    return FALSE;
  }
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  void* v = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
  if (mapping) CloseHandle(mapping);
  CloseHandle(file);
  if (!v) return FALSE;
  *view = v;
  *data = static_cast<const BYTE*>(v);
  *size = low;
  return TRUE;
}

// The cache file holds the configuration after its fix-ups: it is mapped,
// checked and copied into the header's blocks, and nothing else runs.
BOOL ReadCfgBinary(HGLOBAL header, LPCWSTR cache_path) {
  void* view = nullptr;
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!header || !MAPFILE(cache_path, &view, &data, &size)) return FALSE;
  // The file must hold the header and every section's bytes; what follows
  // them is not read.
  BOOL ok = size <= kMaxBddImageBytes && BddLoadImage(header, data, size, BddImageKind::kCacheFile, false);
  UnmapViewOfFile(view);
  return ok;
}

// Passes 1, 2 and 4 of the paper ids: no spooler form is added for a paper
// that matches none; such papers are numbered at once (257 the custom-paper
// alias, 258 upwards the others; the custom paper keeps 256).
BOOL UpdatePaperIDs(SECTINFO* sect, BYTE* data, BDD* header, HANDLE printer) {
  if (!sect || !data || !header || sect->dwItemSize != 2) return TRUE;
  const SECTINFO geomSect = header->Sect[kSectPaperGeom];
  const SECTINFO textSect = header->Sect[kSectPaperText];
  const DWORD n = sect->dwCount;
  if (geomSect.dwCount < n || !geomSect.hData || uint64_t{n} * kPaperRecordBytes > geomSect.dwTotal ||
      uint64_t{n} * 2 > sect->dwTotal)
    return TRUE;
  DWORD formCount = 0;
  FORM_INFO_1W* forms = GetDatabaseForms(printer, &formCount);
  const BYTE* geom = static_cast<const BYTE*>(GlobalLock(geomSect.hData));
  const BYTE* text = textSect.hData ? static_cast<const BYTE*>(GlobalLock(textSect.hData)) : nullptr;
  std::vector<WORD> id_store(n, 0);
  WORD* ids = id_store.data();
  if (geom && forms) MatchForms(ids, n, header, geom, text, textSect, forms, formCount);
  if (text) GlobalUnlock(textSect.hData);
  if (geom) GlobalUnlock(geomSect.hData);
  if (forms) FreeDatabaseForms(forms);
  WORD next = 258;
  for (DWORD i = 0; i < n; ++i) {
    const int idx = static_cast<int>(i);
    if (idx == header->lCustPaperIndex) {
      ids[i] = 256;
    } else if (header->lCustAliasIndex != -1 && idx == header->lCustAliasIndex) {
      ids[i] = 257;
    } else if (!ids[i]) {
      ids[i] = next++;
    }
  }
  std::memcpy(data, ids, static_cast<size_t>(n) * 2);
  return TRUE;
}

BOOL LoadFileCfgInfo(tagDRVDEVMODE* dm, LPCWSTR path) {
  if (!dm) return FALSE;
  if (HGLOBAL current = CfgCurrentHandle()) {
    dm->hDeviceInfo = current;
    return TRUE;
  }
  WCHAR cache[MAX_PATH] = {};
  if (!path || !MakeCfgBinaryName(path, cache, MAX_PATH, 1)) return FALSE;
  if (!NewHeader(dm)) return FALSE;
  if (!ReadCfgBinary(dm->hDeviceInfo, cache)) {
    DropHeader(dm);
    return FALSE;
  }
  CfgSetCurrentHandle(dm->hDeviceInfo);
  return TRUE;
}

BOOL LoadRegistryCfgInfo(tagDRVDEVMODE* dm, LPCWSTR) {
  if (!dm) return FALSE;
  if (HGLOBAL current = CfgCurrentHandle()) {
    dm->hDeviceInfo = current;
    return TRUE;
  }
  DWORD type = 0, size = 0;
  BYTE* value = DRVLIB_GetPrinterData(dm->hPrinter, kBddDataValue, &type, &size);
  if (!value) return FALSE;
  BOOL ok = type == REG_BINARY && NewHeader(dm) &&
            BddLoadImage(dm->hDeviceInfo, value, size, BddImageKind::kPrinterData, false);
  DRVLIB_FreeBlock(value);
  if (ok) {
    auto* h = static_cast<BDD*>(GlobalLock(dm->hDeviceInfo));
    ok = h && UpdateCfgInfo(h, dm->hPrinter);
    if (h) GlobalUnlock(dm->hDeviceInfo);
  }
  if (!ok) {
    DropHeader(dm);
    return FALSE;
  }
  CfgSetCurrentHandle(dm->hDeviceInfo);
  return TRUE;
}

BOOL LoadCfgInfo(tagDRVDEVMODE* dm, LPCWSTR path) {
  if (!dm) return FALSE;
  return UsesPrinterData(dm->wWinVersion) ? LoadRegistryCfgInfo(dm, path) : LoadFileCfgInfo(dm, path);
}

BOOL RetrieveDeviceInfo(tagDRVDEVMODE* dm, void* path_arg) {
  if (!dm) return FALSE;
  if (CfgCurrentHandle()) {
    if (ValidCfgModel(dm)) {
      dm->hDeviceInfo = CfgCurrentHandle();
      return TRUE;
    }
    DiscardDeviceInfo(dm);
  }
  LPCWSTR path = static_cast<LPCWSTR>(path_arg);
  if (!path) path = OwnerDataFile(dm);
  BOOL loaded = path ? LoadCfgInfo(dm, path) : FALSE;
  HGLOBAL header = CfgCurrentHandle();
  if (!header) {
    dm->hDeviceInfo = 0;
    return FALSE;
  }
  BOOL result = FALSE;
  if (auto* h = static_cast<BDD*>(GlobalLock(header))) {
    if (loaded) result = SetCfgModel(h);
    GlobalUnlock(header);
  }
  BuildTreeConfig(dm);
  // A configuration without a model name is never kept.
  if (!result) DiscardDeviceInfo(dm);
  return result;
}
