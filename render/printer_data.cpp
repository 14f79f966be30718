// Printer-data tables read while drawing text: the font substitutions, the
// resident soft fonts (DLFonts) and the comment switch, and the printer
// memory for downloaded fonts.  The values are outside input (anyone with
// rights to the printer can write them): every read is bounded by the
// value's size, and every name copied out is terminated.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "gfx_config_internal.h"
#include "render/printer_data.h"
#include "gfx_internal.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "render/rcfg.h"
#include "settings/drvlib.h"

namespace {

constexpr DWORD kTTSubstRecordBytes = 2 * kTTSubstFaceChars * sizeof(WCHAR);
static_assert(kTTSubstRecordBytes == 128);
constexpr DWORD kDLFontFaceCompareChars = 31;

WCHAR CharAt(const BYTE* record, DWORD i) {
  WCHAR c;
  std::memcpy(&c, record + i * sizeof(WCHAR), sizeof c);
  return c;
}

// Characters of a fixed field of `chars` characters up to its terminator.
DWORD FieldLength(const BYTE* field, DWORD chars) {
  DWORD n = 0;
  while (n < chars && CharAt(field, n)) ++n;
  return n;
}

bool FieldEquals(const BYTE* field, DWORD fieldChars, LPCWSTR text, DWORD compareChars) {
  const DWORD n = FieldLength(field, fieldChars < compareChars ? fieldChars : compareChars);
  DWORD len = 0;
  while (len < compareChars && text[len]) ++len;
  if (n != len) return false;
  for (DWORD i = 0; i < n; ++i) {
    if (CharAt(field, i) != text[i]) return false;
  }
  return true;
}

}  // namespace

BYTE* GetPrinterDataFromRegistry(HANDLE printer, int key, DWORD* size) {
  if (size) *size = 0;
  if (!size || key < 0 || key >= kRegKeySlots) return nullptr;
  DWORD type = 0, needed = 0;
  DWORD status = GetPrinterDataW(printer, RegKeys[key], &type, nullptr, 0, &needed);
  if (status == ERROR_INVALID_NAME || status == ERROR_FILE_NOT_FOUND || needed == 0) return nullptr;
  auto* block = static_cast<BYTE*>(gfx::AllocBlock(needed));
  if (!block) return nullptr;
  DWORD got = 0;
  if (GetPrinterDataW(printer, RegKeys[key], &type, block, needed, &got) != ERROR_SUCCESS || got > needed) {
    gfx::FreeBlock(block);
    return nullptr;
  }
  *size = got;
  return block;
}

BYTE GetByteFromRegistry(HANDLE printer, int key) {
  DWORD size = 0;
  BYTE* block = GetPrinterDataFromRegistry(printer, key, &size);
  BYTE b = block && size ? block[0] : 0;
  gfx::FreeBlock(block);
  return b;
}

BYTE* CurrentTrueTypeSubstTable(HANDLE printer, DWORD* size) {
  return GetPrinterDataFromRegistry(printer, REGKEY_TTSUBSTTABLE, size);
}

BYTE* CurrentDLFontTable(HANDLE printer, DWORD* size) {
  return GetPrinterDataFromRegistry(printer, REGKEY_DLFONTS, size);
}

BOOL FindTrueTypeSubst(const BYTE* table, DWORD bytes, LPCWSTR face, WCHAR deviceFace[kTTSubstFaceChars + 1]) {
  if (!table || !face || !deviceFace) return FALSE;
  deviceFace[0] = 0;
  // Whole records only: a partial record at the end of the value is not read.
  for (DWORD off = 0; off + kTTSubstRecordBytes <= bytes; off += kTTSubstRecordBytes) {
    const BYTE* host = table + off;
    if (CharAt(host, 0) == 0) break;
    if (!FieldEquals(host, kTTSubstFaceChars, face, kTTSubstFaceChars)) continue;
    const BYTE* device = host + kTTSubstFaceChars * sizeof(WCHAR);
    const DWORD n = FieldLength(device, kTTSubstFaceChars);
    std::memcpy(deviceFace, device, n * sizeof(WCHAR));
    deviceFace[n] = 0;
    return TRUE;
  }
  return FALSE;
}

LPWSTR FindDLFont(const BYTE* table, int, LPCWSTR face, DWORD styleBits, DWORD bytes) {
  if (!table || !face) return nullptr;
  const BYTE style = static_cast<BYTE>(styleBits & 0xFF);
  for (DWORD off = 0; off + kDLFontRecordBytes <= bytes; off += kDLFontRecordBytes) {
    const BYTE* rec = table + off;
    // The record's text, bounded by the record.
    const DWORD len = FieldLength(rec, kDLFontRecordChars);
    DWORD colon = len;
    for (DWORD i = len; i > 0; --i) {
      if (CharAt(rec, i - 1) == u':') {
        colon = i - 1;
        break;
      }
    }
    if (colon == len) continue;
    if (!FieldEquals(rec, colon, face, kDLFontFaceCompareChars)) continue;
    DWORD pos = colon + 1;
    while (pos < len) {
      DWORD end = pos;
      while (end < len && CharAt(rec, end) != u';') ++end;
      WCHAR token[kDLFontRecordChars + 1] = {};
      for (DWORD i = pos; i < end; ++i) token[i - pos] = CharAt(rec, i);
      const DWORD tokenChars = end - pos;
      pos = end + 1;
      if (!(static_cast<BYTE>(_wtoi(token)) & style)) continue;
      // The name is the face, a space and the token from its third
      // character on, cut to the block with its terminator.
      auto* name = static_cast<LPWSTR>(gfx::AllocBlock(kDLFontNameBytes));
      if (!name) return nullptr;
      const int capacity = static_cast<int>(kDLFontNameBytes / sizeof(WCHAR));
      int n = 0;
      for (DWORD i = 0; face[i] && n < capacity - 1; ++i) name[n++] = face[i];
      if (n < capacity - 1) name[n++] = u' ';
      for (DWORD i = 2; i < tokenChars && n < capacity - 1; ++i) name[n++] = token[i];
      name[n] = 0;
      return name;
    }
  }
  return nullptr;
}

LONG CfgGetDLPrinterMemory(PDEV* pdev) {
  if (!pdev || !pdev->pdm) return -1;
  const LONG n = GetEnvironmentEntryNum(pdev->pdm, "PrinterMemory");
  return n ? n : -1;
}
