// Whether a devmode is the driver's own, and conversion between the public
// sizes of the devmode versions.
//
// Devmodes from applications and from storage are outside input: their
// dmSize and dmDriverExtra say how far they may be read, and nothing is read
// or written beyond what a header claims for its own buffer.
#include <cstring>

#include "devmode_internal.h"
#include "platform/text.h"
#include "settings/devmode.h"

namespace {

// A devmode header must reach past dmDriverExtra for its sizes to mean
// anything.
constexpr DWORD kMinHeaderSize = offsetof(DEVMODEW, dmFields);

WORD VersionOfSize(WORD size, WORD own) {
  switch (size) {
    case kDevmodeSize320:
      return 0x320;
    case kDevmodeSize400:
      return 0x400;
    case kPublicDevmodeSize:
      return kDevmodeSpecVersion;
    default:
      return own;
  }
}

}  // namespace

BOOL ENV_ValidSize(const tagDRVDEVMODE* dm, DWORD expected_total) {
  return dm && dm->dmPublic.dmSize == kPublicDevmodeSize &&
         DWORD{dm->dmPublic.dmDriverExtra} + kPublicDevmodeSize == expected_total;
}

BOOL ENV_ValidVersion(const tagDRVDEVMODE* dm) {
  return dm && dm->dmPublic.dmSpecVersion == kDevmodeSpecVersion &&
         dm->dmPublic.dmDriverVersion == kDevmodeDriverVersion;
}

BOOL ENV_ValidModelName(const tagDRVDEVMODE* dm, LPCSTR model_name) {
  if (!dm || !model_name) return FALSE;
  size_t mine = strnlen(dm->szModelName, kModelNameBytes);
  size_t theirs = std::strlen(model_name);
  if (mine != theirs) return FALSE;
  char a[kModelNameBytes + 1] = {};
  std::memcpy(a, dm->szModelName, mine);
  return lstrcmpiA(a, model_name) == 0;
}

BOOL ENV_ValidDevmode(const tagDRVDEVMODE* dm, LPCSTR model_name, DWORD expected_total) {
  // The size comes first: the private part is read only once the header
  // says the devmode has one of the expected length.
  return dm && expected_total >= kDevmodeSize && ENV_ValidSize(dm, expected_total) && ENV_ValidVersion(dm) &&
         ENV_ValidModelName(dm, model_name);
}

BOOL ENV_ValidDeviceName(const tagDRVDEVMODE* dm, LPCWSTR printer_name) {
  if (!dm || !printer_name) return FALSE;
  WCHAR name[MAX_PATH + 1] = {};
  int len = ENV_GetPrinterName(dm, name, MAX_PATH + 1);
  if (len > 0 && len == lstrlenW(printer_name) && lstrcmpiW(name, printer_name) == 0) return TRUE;
  // A devmode may also carry the model's name where a printer's is asked.
  char model[kModelNameBytes + 1] = {};
  std::memcpy(model, dm->szModelName, kModelNameBytes);
  WCHAR wide[kModelNameBytes + 1] = {};
  if (MultiByteToWideChar(CP_ACP, 0, model, -1, wide, kModelNameBytes + 1) <= 0) return FALSE;
  return lstrcmpW(wide, printer_name) == 0;
}

BOOL ENV_HeaderFits(const DEVMODEW* dm, DWORD buffer_bytes) {
  if (!dm || buffer_bytes < kMinHeaderSize) return FALSE;
  DWORD total = DWORD{dm->dmSize} + dm->dmDriverExtra;
  return dm->dmSize >= kMinHeaderSize && total <= buffer_bytes;
}

WORD CheckDevmodeVersion(const DEVMODEW* dm) {
  if (!dm) return 0;
  return VersionOfSize(dm->dmSize, dm->dmSpecVersion);
}

LONG ConvertDevmode(const DEVMODEW* source, DEVMODEW* target) {
  if (CheckDevmodeVersion(source) == 0 || CheckDevmodeVersion(target) == 0) return -1;
  // Headers too short to hold their own sizes describe no buffer.
  if (source->dmSize < kMinHeaderSize || target->dmSize < kMinHeaderSize) return -1;
  const WORD size = target->dmSize;
  const WORD extra = target->dmDriverExtra;
  const WORD driver = target->dmDriverVersion;
  const WORD source_size = source->dmSize;
  const WORD source_extra = source->dmDriverExtra;
  size_t pub = source_size < size ? source_size : size;
  std::memmove(target, source, pub);
  target->dmSpecVersion = VersionOfSize(size, target->dmSpecVersion);
  target->dmSize = size;
  target->dmDriverExtra = extra;
  target->dmDriverVersion = driver;
  size_t priv = source_extra < extra ? source_extra : extra;
  std::memmove(reinterpret_cast<BYTE*>(target) + size, reinterpret_cast<const BYTE*>(source) + source_size, priv);
  return static_cast<LONG>(pub + priv);
}

BOOL ConvertDevmodeOut(const DEVMODEW* source, const DEVMODEW* caller_in, DEVMODEW* out, DWORD out_bytes) {
  if (!source || !out || source->dmSize < kMinHeaderSize) return FALSE;
  if (!caller_in) {
    DWORD total = DWORD{source->dmSize} + source->dmDriverExtra;
    if (total > out_bytes) return FALSE;
    std::memmove(out, source, total);
    return TRUE;
  }
  if (out_bytes < kMinHeaderSize) return FALSE;
  // The smaller public layout and the smaller private layout of the two.
  WORD spec = source->dmSpecVersion;
  WORD size = source->dmSize;
  if (caller_in->dmSize < source->dmSize) {
    spec = caller_in->dmSpecVersion;
    size = caller_in->dmSize;
  }
  WORD driver = source->dmDriverVersion;
  WORD extra = source->dmDriverExtra;
  if (caller_in->dmDriverExtra < source->dmDriverExtra) {
    driver = caller_in->dmDriverVersion;
    extra = caller_in->dmDriverExtra;
  }
  if (size < kMinHeaderSize || DWORD{size} + extra > out_bytes) return FALSE;
  out->dmSpecVersion = spec;
  out->dmSize = size;
  out->dmDriverVersion = driver;
  out->dmDriverExtra = extra;
  return ConvertDevmode(source, out) > 0;
}
