// The configuration cache: the file beside the PDD file or the printer's
// BDD_Data and BDD_Time values, when each is current, and the load that
// falls back to compiling the PDD file.
#include "settings/bdd_cache.h"

#include <cstring>
#include <vector>

#include "cfg_services_internal.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/store.h"
#include "platform/text.h"
#include "settings/pdd_compile.h"
#include "settings/variant.h"

namespace {

constexpr WCHAR kBddDataValue[] = u"BDD_Data";
constexpr WCHAR kBddTimeValue[] = u"BDD_Time";

// Version codes whose cache lives in the printer's data: NT 4.0, 2000, XP,
// Server 2003.
bool UsesPrinterData(int code) {
  return code == 7 || code == 8 || code == 10 || code == 11;
}

// The settled ids of section 4 must all be set; a 0 id is a fix-up that
// found no forms, and caching it would keep it until the PDD file changes.
bool PaperIdsStorable(const BDD* h) {
  const SECTINFO& s = h->Sect[kSectPaperId];
  if (s.dwFixup != kFixupNone || !s.dwTotal) return true;
  const BYTE* ids = s.hData ? static_cast<const BYTE*>(GlobalLock(s.hData)) : nullptr;
  if (!ids) return false;
  bool ok = true;
  for (DWORD i = 0; i < s.dwCount && ok; ++i) ok = ids[2 * i] != 0 || ids[2 * i + 1] != 0;
  GlobalUnlock(s.hData);
  return ok;
}

// The stored image of a locked header, or empty when a section cannot be read.
std::vector<BYTE> StoredImage(const BDD* h, bool clear_context) {
  std::vector<BYTE> image(BddImageSize(h));
  if (!BddBuildImage(h, image.data(), clear_context)) image.clear();
  return image;
}

// The loading steps both cache paths share; `fresh`, `read` and `stored`
// are the path's own freshness test, reader and writer.
template <class Fresh, class Read, class Compiled>
BOOL LoadOrCompile(HGLOBAL header, HANDLE printer, const WCHAR* pdd, BYTE* cfg_flags, Fresh fresh, Read read,
                   Compiled compiled) {
  auto* h = static_cast<BDD*>(GlobalLock(header));
  if (!h) return FALSE;
  BOOL ok = FALSE;
  if (cfg_flags && (*cfg_flags & kCfgFlagCacheWritten) && fresh()) ok = read();
  if (!ok) {
    ok = DDIReadPDDFile(printer, header, h, pdd);
    if (ok) {
      compiled(h);
      if (cfg_flags) *cfg_flags |= kCfgFlagCacheWritten;
    }
  }
  GlobalUnlock(header);
  return ok;
}

}  // namespace

HGLOBAL DDIStartup(void*) {
  return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kBddHeaderBytes);
}

HGLOBAL PDDGetConfig(HANDLE printer, const void* name, BYTE* cfg_flags) {
  HGLOBAL header = DDIStartup(nullptr);
  if (header) DDIReadCfgFile(header, printer, name, cfg_flags);
  return header;
}

BOOL DDIReadCfgFile(HGLOBAL header, HANDLE printer, const void* devmode, BYTE* cfg_flags) {
  BOOL ok = UsesPrinterData(cfgsvc::WindowsVersion()) ? BDD_ReadRegistry(header, printer, devmode, cfg_flags)
                                                      : BDD_ReadFile(header, printer, devmode, cfg_flags);
  if (ok) {
    auto* h = static_cast<BDD*>(GlobalLock(header));
    if (h) {
      UpdateCfgInfo(h, printer);
      GlobalUnlock(header);
    }
  }
  return ok;
}

BOOL BDD_ReadFile(HGLOBAL header, HANDLE printer, const void* devmode, BYTE* cfg_flags) {
  WCHAR pdd[MAX_PATH] = {};
  WCHAR cache[MAX_PATH] = {};
  if (!header || !GetCfgFileName(printer, devmode, pdd, MAX_PATH) || !MakeCfgBinaryName(pdd, cache, MAX_PATH, 1))
    return FALSE;
  return LoadOrCompile(
      header, printer, pdd, cfg_flags, [&] { return CfgBinaryCurrent(pdd, cache) != FALSE; },
      [&] { return ReadCfgBinary(header, cache); },
      [&](BDD* h) {
        UpdateCfgInfo(h, printer);
        WriteCfgBinary(header, cache);
      });
}

BOOL BDD_ReadRegistry(HGLOBAL header, HANDLE printer, const void* devmode, BYTE* cfg_flags) {
  WCHAR pdd[MAX_PATH] = {};
  if (!header || !GetCfgFileName(printer, devmode, pdd, MAX_PATH)) return FALSE;
  // BDD_Data keeps the image before the fix-ups, which then run at every
  // load (DDIReadCfgFile).
  return LoadOrCompile(
      header, printer, pdd, cfg_flags, [&] { return CfgRegistryCurrent(printer, pdd) != FALSE; },
      [&] { return ReadCfgRegistry(printer, header); }, [&](BDD*) { WriteRegBinary(printer, header); });
}

BOOL CfgBinaryCurrent(LPCWSTR pdd_path, LPCWSTR cache_path) {
  int64_t cache_time = 0, pdd_time = 0;
  uint64_t cache_size = 0;
  if (!pdd_path || !cache_path) return FALSE;
  if (!cfgsvc::FileTimeUnixSeconds(cache_path, &cache_time, &cache_size) || cache_size == 0) return FALSE;
  if (!cfgsvc::FileTimeUnixSeconds(pdd_path, &pdd_time, nullptr)) return FALSE;
  return pdd_time < cache_time;
}

BOOL CfgRegistryCurrent(HANDLE printer, LPCWSTR pdd_path) {
  std::vector<BYTE> value;
  DWORD type = 0;
  if (!cfgsvc::ReadPrinterData(printer, kBddTimeValue, value, &type) || value.size() != sizeof(DWORD)) return FALSE;
  DWORD stamp;
  std::memcpy(&stamp, value.data(), sizeof stamp);
  int64_t pdd_time = 0;
  if (!pdd_path || !cfgsvc::FileTimeUnixSeconds(pdd_path, &pdd_time, nullptr)) return FALSE;
  return pdd_time < static_cast<int64_t>(stamp);
}

ORQ_REPLACEABLE BOOL ReadCfgBinary(HGLOBAL header, LPCWSTR cache_path) {
  if (!header || !cache_path) return FALSE;
  HANDLE f = CreateFileW(cache_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (f == INVALID_HANDLE_VALUE) return FALSE;
  DWORD high = 0;
  SetLastError(NO_ERROR);
  DWORD size = GetFileSize(f, &high);
  bool ok = high == 0 && !(size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) && size >= kBddHeaderBytes &&
            size <= kMaxBddImageBytes;
  std::vector<BYTE> image;
  if (ok) {
    image.resize(size);
    DWORD pos = 0;
    while (ok && pos < size) {
      DWORD got = 0;
      ok = ReadFile(f, image.data() + pos, size - pos, &got, nullptr) && got > 0;
      pos += got;
    }
  }
  CloseHandle(f);
  // A cache file is written whole after the fix-ups: its size must be the
  // header's own count to the byte.
  return ok && BddLoadImage(header, image.data(), image.size(), BddImageKind::kCacheFile, true);
}

BOOL ReadCfgRegistry(HANDLE printer, HGLOBAL header) {
  std::vector<BYTE> value;
  DWORD type = 0;
  if (!header || !cfgsvc::ReadPrinterData(printer, kBddDataValue, value, &type) || type != REG_BINARY) return FALSE;
  return BddLoadImage(header, value.data(), value.size(), BddImageKind::kPrinterData, false);
}

BOOL WriteCfgBinary(HGLOBAL header, LPCWSTR cache_path) {
  if (!header || !cache_path) return FALSE;
  auto* h = static_cast<const BDD*>(GlobalLock(header));
  if (!h) return FALSE;
  std::vector<BYTE> image;
  if (PaperIdsStorable(h)) image = StoredImage(h, true);
  GlobalUnlock(header);
  if (image.empty()) return FALSE;
  // A temporary name and a rename: a reader in another process sees the
  // old file or the new one, never a part.
  return OrqWriteFileAtomic(OrqMapPath(cache_path), image.data(), image.size()) ? TRUE : FALSE;
}

BOOL WriteRegBinary(HANDLE printer, HGLOBAL header) {
  if (!header) return FALSE;
  auto* h = static_cast<const BDD*>(GlobalLock(header));
  if (!h) return FALSE;
  std::vector<BYTE> image;
  if (PaperIdsStorable(h)) image = StoredImage(h, false);
  GlobalUnlock(header);
  if (image.empty() || image.size() > 0xFFFFFFFFu) return FALSE;
  if (cfgsvc::WritePrinterData(printer, kBddDataValue, REG_BINARY, image.data(), static_cast<DWORD>(image.size())))
    return FALSE;
  DWORD stamp = static_cast<DWORD>(cfgsvc::NowUnixSeconds());
  return cfgsvc::WritePrinterData(printer, kBddTimeValue, REG_DWORD, &stamp, sizeof stamp) == ERROR_SUCCESS;
}

BOOL GetCfgFileName(HANDLE printer, const void* devmode, LPWSTR buffer, int capacity) {
  if (!printer || !devmode || !buffer || capacity <= 0) return FALSE;
  WCHAR path[MAX_PATH + 1] = {};
  if (!cfgsvc::PddPath(printer, path)) return FALSE;
  path[MAX_PATH] = 0;
  lstrcpynW(buffer, path, capacity);
  return TRUE;
}

BOOL MakeCfgBinaryName(LPCWSTR path, LPWSTR buffer, int capacity, int type) {
  if (type != 1 || !path || !buffer || capacity <= 0) return FALSE;
  int len = lstrlenW(path);
  // A name shorter than its extension, or one cut by the buffer, would put
  // the cache somewhere else than beside the PDD file.
  if (len < 3 || len > capacity - 1) return FALSE;
  lstrcpynW(buffer, path, capacity);
  buffer[len - 3] = u'b';
  buffer[len - 2] = u'd';
  buffer[len - 1] = u'd';
  return TRUE;
}
