// The job channel: the output buffer, its cutting into data records, and
// the typed records that tell the job library about the job.
#include "render/job_channel.h"

#include <cstring>

#include "gfx_internal.h"
#include "job/spool_exports.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "settings/devmode.h"

// Append sends a full OutBuf as one data record, so the two sizes must agree.
static_assert(kOutBufBytes == kSplDataRecordBytes);

namespace {

// A data send that fails latches the output-failed bit: the bytes are
// lost, and so is everything after them.
BOOL SendData(PDEV* pdev, const BYTE* bytes, DWORD count) {
  if (WriteData(pdev, SPLPKT_DATA, pdev->hPrinter, bytes, count)) return TRUE;
  pdev->dwFlags |= kPdevOutputFailed;
  return FALSE;
}

// The strict comparison sends a buffer the moment it is full, which keeps wOutFill within 0..2047.
// With 2000 bytes waiting, 100 more send 2048 and leave 52; 3000 more send 2048 and then the other
// 2952 directly as one record.
BOOL Append(PDEV* pdev, const BYTE* data, DWORD length) {
  const DWORD fill = pdev->wOutFill;
  if (fill + length < kOutBufBytes) {
    std::memcpy(pdev->OutBuf + fill, data, length);
    pdev->wOutFill = static_cast<WORD>(fill + length);
    return TRUE;
  }
  const DWORD head = kOutBufBytes - fill;
  std::memcpy(pdev->OutBuf + fill, data, head);
  pdev->wOutFill = 0;
  if (!SendData(pdev, pdev->OutBuf, kOutBufBytes)) return FALSE;
  const DWORD rest = length - head;
  if (rest >= kOutBufBytes) return SendData(pdev, data + head, rest);
  std::memcpy(pdev->OutBuf, data + head, rest);
  pdev->wOutFill = static_cast<WORD>(rest);
  return TRUE;
}

// An empty buffer also answers FALSE, but without setting the output-failed bit; that bit tells a
// lost send from nothing to do.
BOOL Flush(PDEV* pdev) {
  const DWORD fill = pdev->wOutFill;
  pdev->wOutFill = 0;
  return fill ? SendData(pdev, pdev->OutBuf, fill) : FALSE;
}

BOOL SendDevmode(PDEV* pdev) {
  const tagDRVDEVMODE* dm = pdev->pdm;
  if (!dm) return FALSE;
  const DWORD total = ENV_TotalSize(dm);
  // The devmode is the record's own block; never send more than it holds.
  HGLOBAL h = GlobalHandle(dm);
  if (!h || GlobalSize(h) < total) return FALSE;
  return WriteData(pdev, SPLPKT_DEVMODE, pdev->hPrinter, reinterpret_cast<const BYTE*>(dm), total);
}

BOOL SendText(PDEV* pdev, BYTE type, const void* text) {
  if (!text) return FALSE;
  const char* t = static_cast<const char*>(text);
  return WriteData(pdev, type, pdev->hPrinter, reinterpret_cast<const BYTE*>(t), static_cast<DWORD>(std::strlen(t)));
}

}  // namespace

// With a SortWord of zero, data bytes go straight to the spooler without a type byte. Records of
// other types, and all data of a reordered job, go to the job library.
BOOL WriteData(PDEV* pdev, BYTE type, HANDLE printer, const BYTE* bytes, DWORD count) {
  if (!pdev) return FALSE;
  if (type == SPLPKT_DATA && LayoutSortWord(&pdev->Layout) == 0) {
    DWORD written = 0;
    return WritePrinter(printer, const_cast<BYTE*>(bytes), count, &written) && written == count;
  }
  // Keeps count + 1 within a positive 32-bit signed value.
  if (count > 0x7FFFFFFEu) return FALSE;
  // Type byte and payload must arrive in one call, hence the joined copy. It is freed right after
  // the call, so its address is good only that long.
  auto* block = static_cast<BYTE*>(gfx::AllocBlock(SIZE_T{count} + 1));
  if (!block) return FALSE;
  block[0] = type;
  if (count) std::memcpy(block + 1, bytes, count);
  DWORD written = 0;
  BOOL ok = DrvSplWritePrinter(pdev->hJob, block, count + 1, &written);
  gfx::FreeBlock(block);
  return ok;
}

// A positive length is a byte count; a negative one is a command code, and only the two page codes
// read data. Zero succeeds even after output has failed.
BOOL DevWrite(PDEV* pdev, const void* data, LONG length) {
  if (!pdev) return FALSE;
  if (length == 0) return TRUE;
  if (pdev->dwFlags & kPdevOutputFailed) return FALSE;
  if (length > 0) return data ? Append(pdev, static_cast<const BYTE*>(data), static_cast<DWORD>(length)) : FALSE;
  // Only the flush code empties OutBuf. Bytes still waiting there follow a record sent by another
  // code, so a caller that needs them first must flush beforehand.
  switch (length) {
    case kDevWriteDevice:
      return WriteData(pdev, SPLPKT_DEVICE, pdev->hPrinter, reinterpret_cast<const BYTE*>(pdev), sizeof(PDEV));
    case kDevWriteDevmode:
      return SendDevmode(pdev);
    case kDevWriteDocName:
      if (!pdev->pDocName) return FALSE;
      // The length is in bytes: a name of two UTF-16 units gives a payload of 4.
      return WriteData(pdev, SPLPKT_DOCNAME, pdev->hPrinter, reinterpret_cast<const BYTE*>(pdev->pDocName),
                       static_cast<DWORD>(lstrlenW(pdev->pDocName)) * sizeof(WCHAR));
    case kDevWriteFlush:
      return Flush(pdev);
    case kDevWriteStartPage:
      return SendText(pdev, SPLPKT_STARTPAGE, data);
    case kDevWriteEndPage:
      return SendText(pdev, SPLPKT_ENDPAGE, data);
    default:
      return FALSE;
  }
}

// Gives DevWrite an untyped owner for use as a callback; owner must point to a PDEV, since the
// cast checks nothing.
BOOL PdevDevWrite(void* owner, const BYTE* data, LONG length) {
  return DevWrite(static_cast<PDEV*>(owner), data, length);
}
