// Driver escapes: which escapes are supported, the copy count, and bytes
// the application passes straight into the data stream.  The buffers come
// from the application: every read and write is bounded by its size.
#include <cstring>

#include "gfx_internal.h"
#include "render/gfx_entry.h"
#include "settings/devmode.h"

namespace {

constexpr ULONG kEscapeFailed = static_cast<ULONG>(-1);

ULONG QueryEscSupport(ULONG cjIn, PVOID pvIn) {
  DWORD escape = 0;
  if (!pvIn || cjIn < sizeof escape) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::memcpy(&escape, pvIn, sizeof escape);
  switch (escape) {
    case SETCOPYCOUNT:
      return kMaxCopies;
    case QUERYESCSUPPORT:
    case PASSTHROUGH:
      return 1;
    default:
      return 0;
  }
}

ULONG SetCopyCount(PDEV* pdev, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  DWORD count = 0;
  if (!pvIn || cjIn < sizeof count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kEscapeFailed;
  }
  std::memcpy(&count, pvIn, sizeof count);
  if (count > kMaxCopies) count = kMaxCopies;
  if (count < 1) count = 1;
  pdev->pdm->dmPublic.dmCopies = static_cast<SHORT>(count);
  // The answer goes out only where the caller left room for it.
  const DWORD copies = static_cast<DWORD>(pdev->pdm->dmPublic.dmCopies);
  if (pvOut && cjOut >= sizeof copies) std::memcpy(pvOut, &copies, sizeof copies);
  return 1;
}

ULONG PassThrough(PDEV* pdev, ULONG cjIn, PVOID pvIn) {
  WORD n = 0;
  if (!pvIn || cjIn < sizeof n) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kEscapeFailed;
  }
  std::memcpy(&n, pvIn, sizeof n);
  // The count must lie within what the caller handed in.
  if (n > cjIn - sizeof n) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kEscapeFailed;
  }
  if (n == 0) return 0;
  // Bytes that cannot reach the printer are not reported as written.
  if (pdev->dwFlags & kPdevOutputFailed) return kEscapeFailed;
  return DevWrite(pdev, static_cast<const BYTE*>(pvIn) + sizeof n, n) ? n : kEscapeFailed;
}

}  // namespace

extern "C" {

ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  switch (iEsc) {
    case QUERYESCSUPPORT:
      return QueryEscSupport(cjIn, pvIn);
    case SETCOPYCOUNT:
    case PASSTHROUGH: {
      PDEV* pdev = gfx::PdevOf(pso);
      if (!gfx::CheckPdev(pdev)) return 0;
      return iEsc == SETCOPYCOUNT ? SetCopyCount(pdev, cjIn, pvIn, cjOut, pvOut) : PassThrough(pdev, cjIn, pvIn);
    }
    default:
      return 0;
  }
}

}  // extern "C"
