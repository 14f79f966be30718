// The exported font-substitution calls: an editing session on a devmode,
// with name lists and an index table of its own, committed into the
// process table and its storage on close.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fontsubst_internal.h"
#include "platform/kernel.h"
#include "settings/devmode.h"
#include "settings/fontsubst.h"

namespace {

// The size is read before the session fields, so a null pointer or a structure of another size is
// refused before those are touched.
bool IsDriverDevmode(const tagDRVDEVMODE* dm) {
  return dm && dm->wDevmodeSize == kDevmodeSize;
}

// Ends a session, whether complete or only partly opened. Handles are zeroed after the free, so a
// second call frees nothing twice.
void FreeSession(tagDRVDEVMODE* dm) {
  for (HGLOBAL* h : {&dm->lpHostFontNames, &dm->lpDevFontNames, &dm->lpFontSubsIndex}) {
    if (*h) GlobalFree(*h);
    *h = 0;
  }
  dm->bFontSubsOpen = 0;
}

// Copies `count` face slots of the table's rows into `out` (when given)
// and into the session list `session`.
template <class Row>
void CopyNames(HGLOBAL rows, DWORD count, LPWSTR out, HGLOBAL session) {
  // A null handle locks as zero elements, so a missing row block copies nothing.
  fs::Locked<Row> src(rows);
  fs::Locked<WCHAR> list(session);
  DWORD n = std::min<DWORD>(count, static_cast<DWORD>(src.size()));
  for (DWORD i = 0; i < n; ++i) {
    // Whole 32-character slots are copied, so a name that fills its slot arrives without a
    // terminator. `out` must have room for `count` slots: 17 names need 17 * 32 = 544 characters.
    if (out) std::memcpy(out + static_cast<size_t>(i) * kFaceChars, src[i].szFace, kFaceChars * sizeof(WCHAR));
    // The session list may be absent or shorter than the caller's buffer. Slot i is written only
    // when the block holds (i + 1) * 32 characters.
    if (list && (static_cast<size_t>(i) + 1) * kFaceChars <= list.size())
      std::memcpy(list.get() + static_cast<size_t>(i) * kFaceChars, src[i].szFace, kFaceChars * sizeof(WCHAR));
  }
}

// The name lists of requests 4 (host) and 8 (device).
void GetHostFontList(const FS_TABLE& t, DWORD count, LPWSTR out, HGLOBAL session) {
  CopyNames<FS_HOSTROW>(t.hHostRows, count, out, session);
}
void GetDeviceFontList(const FS_TABLE& t, DWORD count, LPWSTR out, HGLOBAL session) {
  CopyNames<FS_DEVROW>(t.hDevRows, count, out, session);
}

// Position of `name` among the slots of a session list of `count` faces,
// or -1.
long FindFace(HGLOBAL session, DWORD count, LPCWSTR name) {
  // Answers the first match; a null handle gives n = 0 and so -1. An empty name would match a
  // zero-filled slot, which is why the exported calls refuse empty names before coming here.
  fs::Locked<WCHAR> list(session);
  DWORD n = std::min<DWORD>(count, static_cast<DWORD>(list.size() / kFaceChars));
  for (DWORD i = 0; i < n; ++i)
    if (FontNamesMatch(name, list.get() + static_cast<size_t>(i) * kFaceChars)) return static_cast<long>(i);
  return -1;
}

// Session index table entry `i`, kNoSubstitute when outside it.
DWORD SessionIndex(HGLOBAL session, long i) {
  fs::Locked<DWORD> table(session);
  // The sign is tested before the cast, because -1 as a size_t would be a huge position.
  if (!table || i < 0 || static_cast<size_t>(i) >= table.size()) return kNoSubstitute;
  return table[static_cast<size_t>(i)];
}

// The process table's host and device counts (0 and 0 without a table).
void TableCounts(HGLOBAL h, DWORD* host, DWORD* dev) {
  *host = *dev = 0;
  fs::Locked<FS_TABLE> t(h);
  if (!t) return;
  *host = t[0].dwHostCount;
  *dev = t[0].dwDevCount;
}

// Stores the session's index table through the process table.
DWORD CommitIndexes(tagDRVDEVMODE* dm, bool defaults_first) {
  // Both the commit on close and the reset to defaults end here. The checks that can fail come
  // before the first write, so an error leaves the rows and the storage as they were.
  if (!dm->lpFontSubsIndex) return FS_ERR_INDEX_TABLE;
  fs::Locked<FS_TABLE> t(FS_ProcessTable());
  if (!t) return FS_ERR_INDEX_TABLE;
  WCHAR printer[MAX_PATH + 1] = {};
  ENV_GetPrinterName(dm, printer, MAX_PATH + 1);
  fs::Locked<DWORD> indexes(dm->lpFontSubsIndex);
  if (!indexes) return FS_ERR_INDEX_TABLE;
  // Bounded by the table's rows and by the session block, so neither is overrun if their sizes
  // differ.
  DWORD n = std::min<DWORD>(t[0].dwHostCount, static_cast<DWORD>(indexes.size()));
  if (defaults_first) {
    // Sized for the full host count and not for n, because DefaultFontSubList writes one entry per
    // host row.
    std::vector<DWORD> defaults(t[0].dwHostCount, kNoSubstitute);
    DefaultFontSubList(t.get(), printer, defaults.data());
    // The defaults also replace the session's own indexes, so later lookups in the same session
    // see them.
    std::copy(defaults.begin(), defaults.begin() + n, indexes.get());
  }
  // Puts the indexes into the process table's rows, then rewrites the INI file and the printer
  // data from those rows.
  UpdateFontSubList(dm, t.get(), printer, indexes.get(), n);
  return FS_OK;
}

}  // namespace

extern "C" {

// Answers counts, names or indexes according to the bits in `request`. Callers ask for the counts
// first, size their buffers from them, then ask for the lists; a list request also fills the
// session's own copy. Pointers are checked before the table is loaded, so a refused request writes
// nothing.
DWORD DDIGetSubstitutionFontList(tagDRVDEVMODE* dm, DWORD request, LPWSTR deviceNames, LPWORD deviceCount,
                                 LPWSTR hostNames, LPWORD hostCount, LPDWORD indexes) {
  if (!IsDriverDevmode(dm)) return FS_ERR_DEVMODE;
  if (!dm->bFontSubsOpen) return FS_ERR_NOT_OPEN;
  // Only these combinations are accepted, although the values are bits: 28 (4 + 8 + 16) asks for
  // all the lists, while 5 (1 + 4) is refused.
  switch (request) {
    case FS_LIST_HOST_COUNT:
      if (!hostCount) return FS_ERR_HOST_COUNT;
      break;
    case FS_LIST_DEV_COUNT:
      if (!deviceCount) return FS_ERR_DEV_COUNT;
      break;
    case FS_LIST_COUNTS:
      if (!hostCount) return FS_ERR_HOST_COUNT;
      if (!deviceCount) return FS_ERR_DEV_COUNT;
      break;
    case FS_LIST_HOST_NAMES:
      if (!hostNames) return FS_ERR_NAME_LIST;
      break;
    case FS_LIST_DEV_NAMES:
      if (!deviceNames) return FS_ERR_NAME_LIST;
      break;
    case FS_LIST_INDEXES:
      if (!indexes) return FS_ERR_INDEX_TABLE;
      break;
    case FS_LIST_ALL:
      if (!hostNames || !deviceNames) return FS_ERR_NAME_LIST;
      if (!indexes) return FS_ERR_INDEX_TABLE;
      break;
    default:
      return FS_ERR_REQUEST;
  }
  // The first call in a process builds the table here, which may also store the printer's
  // defaults. Without a table both counts are 0.
  HGLOBAL table = LoadFontSubTable(dm);
  DWORD host = 0, dev = 0;
  TableCounts(table, &host, &dev);
  // Font families number far fewer than 65536; the counts are 16 bits.
  host = std::min<DWORD>(host, 0xFFFF);
  // Unclamped, a count of 65536 would turn into 0 in the casts to WORD below.
  dev = std::min<DWORD>(dev, 0xFFFF);
  if (request & FS_LIST_HOST_COUNT) {
    *hostCount = static_cast<WORD>(host);
    // Kept as the bound for later list requests and name lookups, so that a later request does not
    // write past buffers sized from this answer.
    dm->wHostFontCount = static_cast<WORD>(host);
  }
  if (request & FS_LIST_DEV_COUNT) {
    *deviceCount = static_cast<WORD>(dev);
    dm->wDevFontCount = static_cast<WORD>(dev);
  }
  if (!(request & (FS_LIST_HOST_NAMES | FS_LIST_DEV_NAMES | FS_LIST_INDEXES))) return FS_OK;
  fs::Locked<FS_TABLE> t(table);
  // No table is not an error here; the caller's buffers stay untouched.
  if (!t) return FS_OK;
  // The caller sized its lists from the counts it was given.
  if (request & FS_LIST_HOST_NAMES)
    GetHostFontList(t[0], std::min<DWORD>(host, dm->wHostFontCount), hostNames, dm->lpHostFontNames);
  if (request & FS_LIST_DEV_NAMES)
    GetDeviceFontList(t[0], std::min<DWORD>(dev, dm->wDevFontCount), deviceNames, dm->lpDevFontNames);
  if (request & FS_LIST_INDEXES) {
    fs::Locked<FS_HOSTROW> rows(t[0].hHostRows);
    fs::Locked<DWORD> session(dm->lpFontSubsIndex);
    // Entry i belongs to host name i of the name list, and its value is a position in the device
    // list or kNoSubstitute.
    DWORD n = std::min<DWORD>({host, dm->wHostFontCount, static_cast<DWORD>(rows.size())});
    for (DWORD i = 0; i < n; ++i) {
      indexes[i] = rows[i].dwDevIndex;
      // This replaces the session's index, so edits not yet committed are lost when indexes are
      // requested again.
      if (session && i < session.size()) session[i] = rows[i].dwDevIndex;
    }
  }
  return FS_OK;
}

// Allocates zero-filled lists only. The caller has to request names and indexes next, since
// lookups by name find nothing until then.
DWORD DDIOpenFontSubstitutions(tagDRVDEVMODE* dm) {
  if (!IsDriverDevmode(dm)) return FS_ERR_DEVMODE;
  if (dm->bFontSubsOpen) return FS_ERR_ALREADY_OPEN;
  // Set before the counts are requested, because that call refuses a devmode without an open
  // session.
  dm->bFontSubsOpen = 1;
  // Zeroed ahead of the first failure exit, since FreeSession frees whatever these handles hold.
  dm->lpHostFontNames = dm->lpDevFontNames = dm->lpFontSubsIndex = 0;
  WORD host = 0, dev = 0;
  if (DDIGetSubstitutionFontList(dm, FS_LIST_COUNTS, nullptr, &dev, nullptr, &host, nullptr) != FS_OK) {
    FreeSession(dm);
    return FS_ERR_COUNTS;
  }
  // A list without entries cannot be allocated either.
  dm->lpHostFontNames = host ? GlobalAlloc(GHND, static_cast<SIZE_T>(host) * kFaceChars * sizeof(WCHAR)) : 0;
  dm->lpDevFontNames = dev ? GlobalAlloc(GHND, static_cast<SIZE_T>(dev) * kFaceChars * sizeof(WCHAR)) : 0;
  // A printer without a table has counts of 0 and ends here.
  if (!dm->lpHostFontNames || !dm->lpDevFontNames) {
    FreeSession(dm);
    return FS_ERR_NAME_LIST;
  }
  dm->lpFontSubsIndex = GlobalAlloc(GHND, static_cast<SIZE_T>(host) * sizeof(DWORD));
  if (!dm->lpFontSubsIndex) {
    FreeSession(dm);
    return FS_ERR_INDEX_TABLE;
  }
  return FS_OK;
}

// A failed commit or an unknown mode returns with the session still open, so the caller can try
// again or discard.
DWORD DDICloseFontSubstitutions(tagDRVDEVMODE* dm, DWORD mode) {
  if (!IsDriverDevmode(dm)) return FS_ERR_DEVMODE;
  if (!dm->bFontSubsOpen) return FS_ERR_NOT_OPEN;
  if (mode == FS_CLOSE_COMMIT) {
    DWORD rc = CommitIndexes(dm, false);
    if (rc != FS_OK) return rc;
  } else if (mode != FS_CLOSE_DISCARD) {
    return FS_ERR_CLOSE_MODE;
  }
  FreeSession(dm);
  return FS_OK;
}

// Works from the session's copies, so it shows edits before they are committed. `deviceName` must
// hold 32 characters.
DWORD DDIGetSubstitutionFont(tagDRVDEVMODE* dm, LPCWSTR hostName, LPWSTR deviceName) {
  if (!IsDriverDevmode(dm)) return FS_ERR_DEVMODE;
  if (!dm->bFontSubsOpen) return FS_ERR_NOT_OPEN;
  if (!hostName || !hostName[0]) return FS_ERR_HOST_NAME;
  if (!deviceName) return FS_ERR_DEVICE_NAME;
  long host = FindFace(dm->lpHostFontNames, dm->wHostFontCount, hostName);
  if (host < 0) return FS_ERR_HOST_NAME;
  DWORD index = SessionIndex(dm->lpFontSubsIndex, host);
  fs::Locked<WCHAR> dev(dm->lpDevFontNames);
  size_t dev_slots = std::min<size_t>(dm->wDevFontCount, dev.size() / kFaceChars);
  // A device list that cannot be locked gives dev_slots = 0, so this test also keeps the copy
  // below from reading a null pointer.
  if (index == kNoSubstitute || index >= dev_slots) {
    deviceName[0] = 0;
    return FS_ERR_NO_SUBSTITUTE;
  }
  std::memcpy(deviceName, dev.get() + static_cast<size_t>(index) * kFaceChars, kFaceChars * sizeof(WCHAR));
  return FS_OK;
}

// Changes the session's index only; storage follows on a committing close. A null `deviceName`
// removes the substitution, while an empty one is an error.
DWORD DDISetSubstitutionFont(tagDRVDEVMODE* dm, LPCWSTR hostName, LPCWSTR deviceName) {
  if (!IsDriverDevmode(dm)) return FS_ERR_DEVMODE;
  if (!dm->bFontSubsOpen) return FS_ERR_NOT_OPEN;
  if (!hostName || !hostName[0]) return FS_ERR_HOST_NAME;
  if (deviceName && !deviceName[0]) return FS_ERR_DEVICE_NAME;
  DWORD index = kNoSubstitute;
  if (deviceName) {
    long dev = FindFace(dm->lpDevFontNames, dm->wDevFontCount, deviceName);
    if (dev < 0) return FS_ERR_DEVICE_NAME;
    index = static_cast<DWORD>(dev);
  }
  long host = FindFace(dm->lpHostFontNames, dm->wHostFontCount, hostName);
  if (host < 0) return FS_ERR_HOST_NAME;
  fs::Locked<DWORD> table(dm->lpFontSubsIndex);
  if (!table || static_cast<size_t>(host) >= table.size()) return FS_ERR_INDEX_TABLE;
  table[static_cast<size_t>(host)] = index;
  return FS_OK;
}

// Stores at once and leaves the session open; closing with discard afterwards does not bring the
// earlier substitutions back.
DWORD DDISetDefaultFontSubstitution(tagDRVDEVMODE* dm) {
  if (!IsDriverDevmode(dm)) return FS_ERR_DEVMODE;
  if (!dm->bFontSubsOpen) return FS_ERR_NOT_OPEN;
  return CommitIndexes(dm, true);
}

}  // extern "C"
