// The reading side of the job channel: typed records from the graphics
// library (device record, devmode, document name, page data, page start and
// end) and the per-job record they fill.
//
// Every record is outside input to this library: its length is checked
// against what its type must hold before a byte of it is read, and a
// devmode copy keeps no run-time value of the sender (handles, owner,
// plug-in session) but those this job sets.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "job_internal.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "render/pdev.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"

namespace {

// Job-channel record types (a wire format; the values never change).
constexpr BYTE kPacketDevice = 1;
constexpr BYTE kPacketDevmode = 2;
constexpr BYTE kPacketDocName = 8;
constexpr BYTE kPacketStartPage = 32;
constexpr BYTE kPacketEndPage = 64;
constexpr BYTE kPacketHostObjects = 100;

// Live per-job records, by the handle a devmode copy names as its owner:
// an owner value that came from anywhere else resolves to nothing.
std::mutex& LiveLock() {
  static std::mutex m;
  return m;
}
std::vector<_UMPDDATA*>& Live() {
  static std::vector<_UMPDDATA*> v;
  return v;
}

BOOL WriterSink(void* owner, const BYTE* data, LONG length) {
  return DevWrite(static_cast<_UMPDDATA*>(owner), data, length);
}

void FreeBlock(void* p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(p);
  GlobalUnlock(h);
  GlobalFree(h);
}

void FreeDevmodeCopy(_UMPDDATA* rec) {
  if (!rec->pdm) return;
  ENV_FreeLongPrinterName(rec->pdm);
  FreeBlock(rec->pdm);
  rec->pdm = nullptr;
}

// A devmode payload this library can work with: the whole fixed part, the
// driver's private part of 548 bytes, and no more claimed than was sent.
bool DevmodeFits(const BYTE* payload, DWORD size) {
  if (size < kDevmodeSize) return false;
  DEVMODEW pub;
  std::memcpy(&pub, payload, sizeof pub);
  if (!ENV_HeaderFits(&pub, size)) return false;
  if (DWORD{pub.dmSize} + pub.dmDriverExtra < kDevmodeSize) return false;
  WORD private_size;
  std::memcpy(&private_size, payload + offsetof(tagDRVDEVMODE, wDevmodeSize), sizeof private_size);
  return private_size == kDevmodeSize;
}

BOOL TakeDevmode(tagSPLJOB* job, _UMPDDATA* rec, const BYTE* payload, DWORD size) {
  FreeDevmodeCopy(rec);
  if (!DevmodeFits(payload, size)) return FALSE;
  HGLOBAL h = GlobalAlloc(GHND, size);
  auto* dm = static_cast<tagDRVDEVMODE*>(h ? GlobalLock(h) : nullptr);
  if (!dm) {
    if (h) GlobalFree(h);
    return FALSE;
  }
  std::memcpy(dm, payload, size);
  // The sender's run-time values name its own objects.
  ClearReferences(dm);
  dm->hPrinter = job->hPrinter;
  if (!UMPD_AttachLongPrinterName(job->hPrinter, dm)) {
    GlobalUnlock(h);
    GlobalFree(h);
    return FALSE;
  }
  dm->hJobName = job->hName;
  rec->pdm = dm;
  BindDevmode(rec);
  RestoreOEMSession(rec);
  return TRUE;
}

BOOL TakeDocumentName(tagSPLJOB* job, _UMPDDATA* rec, const BYTE* payload, DWORD size) {
  const DWORD chars = size / 2;
  HGLOBAL h = GlobalAlloc(GHND, SIZE_T{chars} * 2 + 2);
  auto* name = static_cast<WCHAR*>(h ? GlobalLock(h) : nullptr);
  if (!name) {
    if (h) GlobalFree(h);
    return FALSE;
  }
  std::memcpy(name, payload, SIZE_T{chars} * 2);
  name[chars] = 0;
  GlobalUnlock(h);
  // A new name replaces the one before it (a device reset sends it again).
  if (job->hName) GlobalFree(job->hName);
  job->hName = h;
  if (rec && rec->pdm) rec->pdm->hJobName = h;
  return TRUE;
}

}  // namespace

_UMPDDATA* CreateUMPDDev(BYTE* cmdBuf) {
  HGLOBAL h = GlobalAlloc(GHND, sizeof(_UMPDDATA));
  auto* rec = static_cast<_UMPDDATA*>(h ? GlobalLock(h) : nullptr);
  if (!rec) {
    if (h) GlobalFree(h);
    return nullptr;
  }
  rec->hSelf = h;
  // N-up off until the first device record brings the graphics library's
  // layout; the sub-page pointer stays inside this record.
  InitLayout(&rec->layout, -1);
  SetPaperInfoToUnknown(&rec->SheetSel);
  rec->Inserts.lCursor = -1;
  PCL6_InitWriter(&rec->writer, cmdBuf, &WriterSink, rec);
  std::lock_guard<std::mutex> g(LiveLock());
  Live().push_back(rec);
  return rec;
}

void FreeUMPDDev(_UMPDDATA* rec) {
  if (!rec) return;
  {
    std::lock_guard<std::mutex> g(LiveLock());
    auto& v = Live();
    v.erase(std::remove(v.begin(), v.end(), rec), v.end());
  }
  FreeDevmodeCopy(rec);
  HGLOBAL h = rec->hSelf;
  GlobalUnlock(h);
  GlobalFree(h);
}

_UMPDDATA* JobRecordFromOwner(HANDLE owner) {
  if (!owner) return nullptr;
  std::lock_guard<std::mutex> g(LiveLock());
  for (_UMPDDATA* rec : Live()) {
    if (rec->hSelf == owner) return rec;
  }
  return nullptr;
}

void BindDevmode(_UMPDDATA* rec) {
  // The plug-in data pointer is derived from the devmode's sizes where it
  // is used (ENV_CustData); only the owner is stored.
  if (rec->pdm) rec->pdm->pOwner = rec->hSelf;
}

LAYOUTOWNER LayoutOwner(_UMPDDATA* rec) {
  LAYOUTOWNER lo{};
  lo.pdm = rec->pdm;
  lo.pLayout = &rec->layout;
  // The sub-page counter places the pages: the framing of this library
  // counts blank sub-pages the graphics library never sees.
  lo.cLayoutPages = rec->cSubPages;
  lo.pbPageState = &rec->bPageState;
  lo.pDeviceFormat = &rec->PaperFormat;
  lo.pWriter = &rec->writer;
  return lo;
}

DWORD PagesPerSheet(const _UMPDDATA* rec) {
  LONG n = rec->layout.nPagesPerSheet;
  return n >= 1 ? static_cast<DWORD>(n) : 1;
}

BOOL CopyDeviceInfo(HANDLE printer, _UMPDDATA* rec, const BYTE* bytes, DWORD size) {
  if (!printer || !rec || !bytes) return FALSE;
  if (size != sizeof(PDEV)) return FALSE;
  // Read as a copy: the payload need not be aligned for the record.
  auto* pdev = static_cast<PDEV*>(::operator new(sizeof(PDEV)));
  std::memcpy(static_cast<void*>(pdev), bytes, sizeof(PDEV));
  BOOL ok = pdev->dwSignature == kPdevSignature && pdev->dwSignature2 == kPdevSignature;
  if (ok) {
    FreeDevmodeCopy(rec);
    // The device record's failure joins this job's latch; nothing a device
    // record carries clears a failure either side has seen.
    rec->dwStatus = (pdev->dwFlags & ~kStatusOutputFailed) | (rec->dwStatus & kStatusOutputFailed) |
                    (pdev->dwFlags & kStatusOutputFailed);
    rec->hPrinter = printer;
    rec->PaperFormat = pdev->PaperFormat;
    rec->cPages = pdev->cPages;
    rec->wBrushNumber = pdev->wPatternBrush;
    rec->bWritePDLComment = pdev->bWritePDLComment;
    PXLWRITER& w = rec->writer;
    const PXLWRITER& g = pdev->xl;
    w.dwClassLevel = g.dwClassLevel;
    w.dwPageFlags = g.dwPageFlags;
    w.bCmdFill = 0;  // the sender's waiting command bytes stay in its own buffer
    w.lCharAngle = g.lCharAngle;
    w.bColorSpace = g.bColorSpace;
    w.bBrushKind = g.bBrushKind;
    w.bPenKind = g.bPenKind;
    w.dwForeColor = g.dwForeColor;
    w.dwPenColor = g.dwPenColor;
    CopyLayout(&rec->layout, &pdev->Layout);
  }
  ::operator delete(pdev);
  return ok;
}

BOOL UMPD_AttachLongPrinterName(HANDLE printer, tagDRVDEVMODE* dm) {
  WCHAR name[kDrvNameChars + 1] = {};
  if (!GetPrinterName(printer, name)) return FALSE;
  name[kDrvNameChars] = 0;
  return ENV_AttachLongPrinterName(dm, name);
}

extern "C" BOOL DrvSplWritePrinter(PSPLJOB job, LPVOID record, DWORD length, LPDWORD written) {
  if (written) *written = length;
  if (!job || job->dwSignature != kSplJobSignature) return TRUE;
  if (!record || length < 1) return FALSE;
  const auto* bytes = static_cast<const BYTE*>(record);
  const BYTE type = bytes[0];
  const BYTE* payload = bytes + 1;
  const DWORD size = length - 1;
  _UMPDDATA* rec = job->pRecord;

  switch (type) {
    case kPacketDevice:
      return rec ? CopyDeviceInfo(job->hPrinter, rec, payload, size) : FALSE;
    case kPacketDevmode:
      return rec ? TakeDevmode(job, rec, payload, size) : FALSE;
    case kPacketDocName:
      return TakeDocumentName(job, rec, payload, size);
    case kPacketStartPage:
      return DrvSplStartPage(job);
    case kPacketEndPage:
      return DrvSplEndPage(job);
    default:
      break;
  }
  // Page data.  Without a devmode copy the job cannot be framed, and after
  // an abort nothing more of it is written.
  if (!rec || !rec->pdm || (job->dwState & kJobAborted)) {
    if (written) *written = 0;
    return FALSE;
  }
  const bool host_objects = (rec->pdm->wEmulation & kEmulationHostRendered) != 0;
  if (type == kPacketHostObjects && host_objects) {
    // No receiver of host-rendered objects exists; while the job is
    // recorded they go into the data file.
    if (SortStarted(rec)) return SORTWriteFile(rec, payload, size);
    return size == 0 ? TRUE : FALSE;
  }
  rec->pdm->hPrinter = job->hPrinter;
  rec->hPrinter = job->hPrinter;
  if (!host_objects && !DevWrite(rec, payload, static_cast<LONG>(std::min<DWORD>(size, 0x7FFFFFFF)))) {
    // The loss is reported: the graphics library latches its own failure.
    if (written) *written = 0;
    return FALSE;
  }
  if (written) *written = size;
  return TRUE;
}
