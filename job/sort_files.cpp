// The sort files of a reordered job.  From its first page to the end of the
// document every byte the job writes goes into a data file, and a tag file
// records where each section of the job begins; at the document's end the
// job is played back in its printed order and both files go.
//
// The files are the job's own: created exclusively (a name that exists
// already is never reused, whoever made it), readable by this user only,
// in the store's private temporary folder, and kept open from their
// creation to their removal.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "framing_internal.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "render/pxl_operators.h"
#include "sequencer_internal.h"
#include "sort_internal.h"

namespace {

// File numbers 0 to 10000 in turn, shared by the jobs of the process.
constexpr DWORD kLastFileNumber = 10000;
std::atomic<DWORD> g_sort_count{0};

constexpr char16_t kDataPrefix[] = u"ORQD";
constexpr char16_t kTagPrefix[] = u"ORQT";
constexpr char16_t kExtension[] = u"SRT";
constexpr int kCommentBytes = 60;

// Takes the next file number.
DWORD NextFileNumber() {
  DWORD n = g_sort_count.load();
  while (!g_sort_count.compare_exchange_weak(n, n < kLastFileNumber ? n + 1 : 0)) {
  }
  return n;
}

// "<dir>\<prefix><number>.SRT" into `out` (kSortPathChars); false when it
// does not fit.
bool FormatPath(const std::u16string& dir, const char16_t* prefix, DWORD number, WCHAR* out) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(number));
  std::u16string path = dir + u"\\" + prefix;
  for (const char* d = digits; *d; ++d) path += static_cast<char16_t>(*d);
  path += u".";
  path += kExtension;
  if (path.size() >= static_cast<size_t>(kSortPathChars)) return false;
  std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return true;
}

// A new file of its own: read and write, no sharing, never an existing
// one.  Null with ERROR_FILE_EXISTS when the name is taken.
HANDLE CreateSortFile(const WCHAR* path) {
  HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, 0);
  return h == INVALID_HANDLE_VALUE ? 0 : h;
}

void CloseSortFile(HANDLE* h) {
  if (*h) CloseHandle(*h);
  *h = 0;
}

void DeleteSortFile(WCHAR* path) {
  if (path[0]) DeleteFileW(path);
}

void Fail(_UMPDDATA* rec) {
  rec->dwStatus |= kStatusOutputFailed;
}

// Names and creates both files.
bool SORTCreateFiles(_UMPDDATA* rec, tagSORTSTATE* st) {
  WCHAR dir[kSortPathChars];
  if (DRVLIB_GetTempPathW(kSortPathChars, dir) == 0) return false;
  const std::u16string folder(dir);
  // Every number once at most: a name another job or process holds is
  // passed over.
  for (DWORD attempt = 0; attempt <= kLastFileNumber; ++attempt) {
    const DWORD number = NextFileNumber();
    if (!FormatPath(folder, kDataPrefix, number, st->szDataPath) ||
        !FormatPath(folder, kTagPrefix, number, st->szTagPath)) {
      break;
    }
    st->hData = CreateSortFile(st->szDataPath);
    if (!st->hData) {
      st->szDataPath[0] = 0;
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      break;
    }
    st->hTag = CreateSortFile(st->szTagPath);
    if (!st->hTag) {
      const bool taken = GetLastError() == ERROR_FILE_EXISTS;
      st->szTagPath[0] = 0;
      CloseSortFile(&st->hData);
      DeleteSortFile(st->szDataPath);
      st->szDataPath[0] = 0;
      if (taken) continue;
      break;
    }
    st->wFileNumber = static_cast<WORD>(number);
    return true;
  }
  st->szDataPath[0] = 0;
  st->szTagPath[0] = 0;
  (void)rec;
  return false;
}

// A comment of the sort files (only with a comment level).
void SortComment(_UMPDDATA* rec, const char* text) {
  if (rec->bWritePDLComment == 0) return;
  PCLComment(&rec->writer, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text)));
}

// "<name> info 0x<offset>", the comment that begins a section.
void SectionComment(_UMPDDATA* rec, const char* name, DWORD offset) {
  char text[kCommentBytes];
  std::snprintf(text, sizeof text, "%s info 0x%x", name, static_cast<unsigned>(offset));
  SortComment(rec, text);
}

bool FilesOpen(const tagSORTSTATE* st) {
  return st && st->hData && st->hTag;
}

}  // namespace

DWORD DRVLIB_GetTempPathW(DWORD size, LPWSTR buffer) {
  if (!buffer || size == 0) return 0;
  WCHAR path[kSortPathChars];
  DWORD n = GetTempPathW(kSortPathChars, path);
  const DWORD attributes = n > 0 && n < static_cast<DWORD>(kSortPathChars) ? GetFileAttributesW(path) : 0;
  if (n == 0 || n >= static_cast<DWORD>(kSortPathChars) || attributes == INVALID_FILE_ATTRIBUTES ||
      !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    n = GetWindowsDirectoryW(path, kSortPathChars);
    if (n == 0 || n >= static_cast<DWORD>(kSortPathChars)) return 0;
  }
  if (n > 0 && (path[n - 1] == u'\\' || path[n - 1] == u'/')) path[--n] = 0;
  if (n == 0 || n >= size) return 0;
  std::memcpy(buffer, path, (n + 1) * sizeof(WCHAR));
  return n;
}

BOOL SORTReadFile(HANDLE file, void* buffer, DWORD* count) {
  if (!file || !buffer || !count || *count == 0) return FALSE;
  DWORD got = 0;
  if (!ReadFile(file, buffer, *count, &got, nullptr) || got != *count) return FALSE;
  return TRUE;
}

BOOL SORTWriteFile(HANDLE file, const void* buffer, DWORD* count) {
  if (!file || !count) return FALSE;
  DWORD done = 0;
  const BOOL ok = WriteFile(file, buffer, *count, &done, nullptr) && done == *count;
  *count = done;
  return ok;
}

BOOL SORTRewindFile(HANDLE file) {
  return file && SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 ? TRUE : FALSE;
}

DWORD SORTFileSize(HANDLE file) {
  if (!file) return 0;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  return low == INVALID_FILE_SIZE || high != 0 ? 0 : low;
}

BOOL SORTWriteFile(_UMPDDATA* rec, const BYTE* bytes, DWORD count) {
  if (!rec || !rec->pSortState) return FALSE;
  tagSORTSTATE* st = rec->pSortState;
  if (count == 0) return TRUE;
  // Tag offsets are 32-bit: a data file that would outgrow them cannot be
  // played back.
  if (!bytes || !st->hData || st->cbData + count > 0xFFFFFFFFull) {
    Fail(rec);
    return FALSE;
  }
  DWORD n = count;
  const BOOL ok = SORTWriteFile(st->hData, bytes, &n);
  st->cbData += n;
  if (!ok) Fail(rec);
  return ok;
}

BOOL SORTStartJob(_UMPDDATA* rec) {
  if (!rec || !rec->pSortState) return FALSE;
  tagSORTSTATE* st = rec->pSortState;
  st->cSheets = 0;
  st->cbData = 0;
  st->wFlags = kSortStarted;
  st->bCommentBits = rec->bWritePDLComment > 1 ? 1 : 0;
  if (!SORTCreateFiles(rec, st)) {
    SORTRemoveFiles(rec);
    return FALSE;
  }
  return TRUE;
}

void SORTRemoveFiles(_UMPDDATA* rec) {
  if (!rec || !rec->pSortState) return;
  tagSORTSTATE* st = rec->pSortState;
  CloseSortFile(&st->hData);
  CloseSortFile(&st->hTag);
  if (GetPCLProfileInt(u"DebugFlags", u"KEEPSORT", 0) == 0) {
    DeleteSortFile(st->szDataPath);
    DeleteSortFile(st->szTagPath);
  }
  st->szDataPath[0] = 0;
  st->szTagPath[0] = 0;
  // With its files gone the job is no longer recorded: what it still
  // writes goes to the spooler.
  st->wFlags &= static_cast<WORD>(~(kSortStarted | kSortRecording | kSortPlayBack));
}

BOOL SORTAbortJob(_UMPDDATA* rec) {
  if (!rec || !rec->pSortState) return FALSE;
  SORTRemoveFiles(rec);
  rec->pSortState->wFlags = 0;
  return TRUE;
}

BOOL SORTEndJob(_UMPDDATA* rec) {
  if (!rec || !rec->pSortState) return FALSE;
  tagSORTSTATE* st = rec->pSortState;
  if (!(st->wFlags & kSortStarted)) {
    SORTRemoveFiles(rec);
    return TRUE;
  }
  st->wFlags = kSortEnded | kSortPlayBack;
  // A job whose recording lost bytes is not printed short: it fails.
  if (rec->pdm && !(rec->dwStatus & kStatusOutputFailed) && FilesOpen(st)) {
    SORTRewindFile(st->hData);
    SORTRewindFile(st->hTag);
    SetPaperInfoToUnknown(&rec->SheetSel);
    if (!SortPrintJob(rec, st->cSheets, rec->layout.nPagesPerSheet)) Fail(rec);
  } else {
    Fail(rec);
  }
  SORTRemoveFiles(rec);
  return TRUE;
}

void SORTWriteTags(_UMPDDATA* rec, DWORD type) {
  if (!rec || !FilesOpen(rec->pSortState)) return;
  tagSORTSTATE* st = rec->pSortState;
  tagSORTTAG tag{type, static_cast<DWORD>(st->cbData)};
  switch (type) {
    case kTagEndOfSection:
      if (st->bCommentBits & 2) {
        st->bCommentBits &= static_cast<BYTE>(~2);
      } else {
        SortComment(rec, "End of Section");
        tag.dwOffset = static_cast<DWORD>(st->cbData);
      }
      break;
    case kTagJobHeader:
      // From here every byte goes to the data file.  The section gets no
      // comment of its own: a PCL XL comment ahead of the job's PJL header
      // would be the first thing the printer reads.  Its end is commented
      // (inside the stream) when the level asks for it.
      st->wFlags |= kSortRecording;
      if (!(st->bCommentBits & 1)) st->bCommentBits |= 2;
      break;
    case kTagJobFooter:
      if (st->bCommentBits & 1) SectionComment(rec, "Job Footer", tag.dwOffset);
      // The section ends after the stream has: its end gets no comment,
      // which would follow the universal exit language.
      st->bCommentBits |= 2;
      break;
    case kTagSheet:
      st->cSheets++;
      SectionComment(rec, "Sheet", tag.dwOffset);
      break;
    case kTagPageHeader:
      SectionComment(rec, "Page Header", tag.dwOffset);
      break;
    case kTagPageFooter:
      SectionComment(rec, "Page Footer", tag.dwOffset);
      break;
    case kTagSubpage:
      SectionComment(rec, "Subpage", tag.dwOffset);
      break;
    case kTagWatermarkHeader:
      SectionComment(rec, "Watermark Header", tag.dwOffset);
      break;
    case kTagWatermarkFooter:
      SectionComment(rec, "Watermark Footer", tag.dwOffset);
      break;
    default:
      // The origin section carries no leading comment: the play-back reads
      // its record from the section's first byte.
      break;
  }
  DWORD n = sizeof tag;
  if (!SORTWriteFile(st->hTag, &tag, &n)) Fail(rec);
}

void SORTStoreOriginData(_UMPDDATA* rec, LONG x, LONG y) {
  if (!rec || !rec->pdm) return;
  const Layout& l = rec->layout;
  const tagORIGINDATA origin{
      x, y, rec->pdm->dmPublic.dmOrientation, l.lCenterOffX, l.lCenterOffY, l.CurSubPage.lPrintOrgX,
      l.CurSubPage.lPrintOrgY, l.CurSubPage.lFitOffX, l.CurSubPage.lFitOffY,
  };
  DevWrite(rec, reinterpret_cast<const BYTE*>(&origin), sizeof origin);
  char text[kCommentBytes];
  std::snprintf(text, sizeof text, "Subpage Origin info preceding %d bytes", static_cast<int>(sizeof origin));
  SortComment(rec, text);
}

namespace {

// The running play-back's buffers of this thread, for the readers that
// see only the data file.
thread_local SortBuffers* t_playback = nullptr;

// Reads up to `size` bytes at `offset` into the read buffer; false when
// nothing can be read.  Reads name their place: the play-back never seeks.
bool ReadIn(SortBuffers* b, DWORD offset, DWORD size) {
  b->cbIn = 0;
  DWORD got = 0;
  if (!OrqReadFileAt(b->hData, offset, b->in, size, &got) || got == 0) return false;
  b->dwInOffset = offset;
  b->cbIn = got;
  return true;
}

bool Refill(SortBuffers* b, DWORD offset) {
  return ReadIn(b, offset, kSortCopyChunk);
}

bool Buffered(const SortBuffers* b, DWORD offset) {
  return b->cbIn && offset >= b->dwInOffset && offset - b->dwInOffset < b->cbIn;
}

}  // namespace

void SORTAttachBuffers(_UMPDDATA* rec, SortBuffers* buffers) {
  if (rec && rec->pSortState) rec->pSortState->pBuffers = buffers;
  t_playback = buffers;
}

BOOL SORTPlayBackWrite(_UMPDDATA* rec, const BYTE* bytes, DWORD count) {
  SortBuffers* b = rec->pSortState ? rec->pSortState->pBuffers : nullptr;
  if (!b) return FALSE;
  // The buffer fills to the brim before it goes: the spooler gets whole
  // pieces of 4096 bytes.
  while (count > 0) {
    const DWORD n = count < kSortCopyChunk - b->cbOut ? count : kSortCopyChunk - b->cbOut;
    std::memcpy(b->out + b->cbOut, bytes, n);
    b->cbOut += n;
    bytes += n;
    count -= n;
    if (b->cbOut == kSortCopyChunk && !SORTFlushPlayBack(rec)) return FALSE;
  }
  return TRUE;
}

BOOL SORTFlushPlayBack(_UMPDDATA* rec) {
  SortBuffers* b = rec && rec->pSortState ? rec->pSortState->pBuffers : nullptr;
  if (!b || b->cbOut == 0) return TRUE;
  DWORD written = 0;
  const DWORD n = b->cbOut;
  b->cbOut = 0;
  if (WritePrinter(rec->hPrinter, b->out, n, &written) && written == n) return TRUE;
  rec->dwStatus |= kStatusOutputFailed;
  return FALSE;
}

void SORTPrefetch(HANDLE data, DWORD offset, DWORD size) {
  SortBuffers* b = t_playback;
  if (!b || b->hData != data || size == 0 || size > kSortCopyChunk) return;
  if (Buffered(b, offset) && b->cbIn - (offset - b->dwInOffset) >= size) return;
  ReadIn(b, offset, size);
}

BOOL SORTReadAt(HANDLE data, DWORD offset, void* buffer, DWORD count) {
  if (!data || !buffer || count == 0) return FALSE;
  SortBuffers* b = t_playback;
  if (b && b->hData == data && count <= kSortCopyChunk) {
    if (!Buffered(b, offset) || b->cbIn - (offset - b->dwInOffset) < count) {
      if (!Refill(b, offset) || b->cbIn < count) return FALSE;
    }
    std::memcpy(buffer, b->in + (offset - b->dwInOffset), count);
    return TRUE;
  }
  if (SetFilePointer(data, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != offset) return FALSE;
  DWORD n = count;
  return SORTReadFile(data, buffer, &n);
}

BOOL WriteBlock(_UMPDDATA* rec, HANDLE data, DWORD offset, DWORD size) {
  if (size == 0) return TRUE;
  if (!rec || !data) return FALSE;
  // Host-rendered objects have no receiver here: nothing is delivered.
  const bool deliver = !(rec->pdm && (rec->pdm->wEmulation & kEmulationHostRendered));
  SortBuffers* b = rec->pSortState ? rec->pSortState->pBuffers : nullptr;
  if (b && b->hData == data) {
    if (deliver && (rec->dwStatus & kStatusOutputFailed)) return FALSE;
    // Bytes the read buffer holds already are taken from it; the others
    // are read straight into the room left in the spooler's piece, which
    // goes when it is full.
    while (size > 0) {
      if (Buffered(b, offset)) {
        const DWORD avail = b->cbIn - (offset - b->dwInOffset);
        const DWORD n = size < avail ? size : avail;
        if (deliver && !SORTPlayBackWrite(rec, b->in + (offset - b->dwInOffset), n)) return FALSE;
        offset += n;
        size -= n;
        continue;
      }
      const DWORD room = kSortCopyChunk - b->cbOut;
      const DWORD n = size < room ? size : room;
      DWORD got = 0;
      if (!OrqReadFileAt(data, offset, b->out + b->cbOut, n, &got) || got != n) return FALSE;
      if (deliver) {
        b->cbOut += n;
        if (b->cbOut == kSortCopyChunk && !SORTFlushPlayBack(rec)) return FALSE;
      }
      offset += n;
      size -= n;
    }
    return TRUE;
  }
  if (SetFilePointer(data, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != offset) return FALSE;
  BYTE buffer[kSortCopyChunk];
  while (size > 0) {
    DWORD n = size < kSortCopyChunk ? size : kSortCopyChunk;
    if (!SORTReadFile(data, buffer, &n)) return FALSE;
    if (deliver && !DevWrite(rec, buffer, static_cast<LONG>(n))) return FALSE;
    size -= n;
  }
  return TRUE;
}

BOOL SORTWritePSI(_UMPDDATA* rec, tagPAPERSELINFO* sel, DWORD page_type) {
  if (sel) {
    PDL_ResendPageHeader(rec, sel);
    WritePageType(rec, page_type);
  }
  return TRUE;
}

BOOL SORTWriteOrigin(_UMPDDATA* rec, HANDLE data, DWORD position, DWORD offset, DWORD size, LONG sheet,
                     LONG side_sign) {
  if (!rec || !data || size < sizeof(tagORIGINDATA)) return FALSE;
  tagORIGINDATA origin{};
  if (!SORTReadAt(data, offset, &origin, sizeof origin)) return FALSE;
  const Layout& l = rec->layout;
  LONG o = l.PaperSel.lOrientation;
  if (NupOn(rec) && !l.bSheetUnrotated) o = o == 1 ? 2 : 1;
  LONG sx = 0, sy = 0;
  if (l.Info.bCenter) {
    sx = origin.lFitOffX * -side_sign;
    sy = origin.lFitOffY * -side_sign;
  }
  const LONG b = sheet * side_sign * l.Info.lCreep + side_sign * (l.Info.lGutter / 2);
  LAYOUTOWNER lo = LayoutOwner(rec);
  const LONG cell = position > 0 ? GetSubPage(&lo, static_cast<LONG>(position - 1)) : 0;
  POINTL p = cell >= 0 && cell < 32 ? l.aCellPos[cell] : POINTL{0, 0};
  if (o == 1) {
    p.y += b + sy;
  } else {
    p.x += b + sx;
  }
  PDL_NupOffsetRegist(rec, p.x, p.y, origin.lCenterX, origin.lCenterY);
  return TRUE;
}
