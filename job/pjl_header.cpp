// The PJL job header: the universal exit language, the identification
// comments (emulation and driver version, printer and resolution, the
// description's version, the driver release, the calling application, the
// document name), the description's orientation command, the grayscale
// render mode and the resolution.
//
// Each comment is skipped on its own when its data is missing; the header
// goes on with the next line.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framing_internal.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "render/ansi_text.h"
#include "render/callerid.h"
#include "render/pxl_framing.h"
#include "render/rcfg.h"
#include "settings/bdd_format.h"
#include "settings/cfg_access.h"
#include "settings/drvlib.h"

namespace {

void WriteAnsi(_UMPDDATA* rec, const std::string& line) {
  DevWrite(rec, reinterpret_cast<const BYTE*>(line.data()), static_cast<LONG>(line.size()));
}

// printf into a string; the formats here are fixed, their texts bounded.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Measures first, then writes. The first vsnprintf uses up its argument list, so it gets a copy
// and `args` stays fresh for the second. An empty result or a formatting error gives an empty
// string.
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // vsnprintf also stores a terminator, so the string is one character longer while it is filled
    // and is cut back afterwards.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

std::string Ansi(const char16_t* text) {
  return OrqUtf16ToAnsi(std::u16string_view(text));
}

// A UTF-16 line formatted with wnsprintfW into a buffer of `chars`
// characters and written converted.
template <typename... Args>
void WriteWideLine(_UMPDDATA* rec, size_t chars, LPCWSTR format, Args... args) {
  std::vector<WCHAR> line(chars);
  int n = wnsprintfW(line.data(), static_cast<int>(chars), format, args...);
  // `n` leaves out the terminator, and a negative result from a failed format is dropped by
  // DevWriteTSTR2STR, so no partial line goes out.
  DevWriteTSTR2STR(rec, line.data(), n);
}

}  // namespace

// A line feed ends a PJL command, so one inside a name would split the comment and leave the rest
// to be read as a command of its own. Each control character becomes one space in place, which
// keeps the length.
void SanitizePJLText(char16_t* text) {
  for (; text && *text; ++text) {
    if (*text < 0x20 || *text == 0x7F) *text = u' ';
  }
}

void SanitizePJLText(char* text) {
  for (; text && *text; ++text) {
    // Plain char may be signed. Without the cast, bytes from 0x80 up would compare below 0x20 and
    // accented letters would turn into spaces.
    auto c = static_cast<unsigned char>(*text);
    if (c < 0x20 || c == 0x7F) *text = ' ';
  }
}

// Converts exactly `count` characters, so no terminator reaches the output. The first call only
// asks for the size, since a multi-byte code page can need more bytes than there are characters.
void DevWriteTSTR2STR(_UMPDDATA* rec, LPCWSTR text, int count) {
  if (!text || count <= 0) return;
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, count, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return;
  std::vector<char> out(static_cast<size_t>(bytes));
  bytes = WideCharToMultiByte(CP_ACP, 0, text, count, out.data(), bytes, nullptr, nullptr);
  if (bytes > 0) DevWrite(rec, reinterpret_cast<const BYTE*>(out.data()), bytes);
}

// The result points into the caller's `out` and lives only as long as that array. Null text gives
// an empty string, and the last byte is forced to zero so that a long text still ends.
const char* TStr2Str(LPCWSTR text, char (&out)[kTStr2StrBytes]) {
  out[0] = 0;
  if (text) CopyUnicode2StrEx(out, text, 0, kTStr2StrBytes);
  out[kTStr2StrBytes - 1] = 0;
  return out;
}

const char* EmulationName(WORD emulation) {
  switch (emulation & ~kEmulationHostRendered) {
    case 0x0001:
      return "PCL5";
    case 0x0002:
      return "PCL5e";
    case 0x0004:
      return "PCL6";
    case 0x0008:
      return "GDI";
    case 0x0010:
      return "PS";
    case 0x8001:
      return "PCL5C";
    case 0x8002:
      return "PCL5eC";
    case 0x8004:
      return "PCL6C";
    case 0x8008:
      return "GDIC";
    case 0x8010:
      return "PSC";
    default:
      return "????";
  }
}

BOOL PJL_WriteEmulation(_UMPDDATA* rec) {
  if (!rec || !rec->pdm) return FALSE;
  const tagDRVDEVMODE* dm = rec->pdm;
  WriteAnsi(rec,
            Format("@PJL COMMENT QuillPage %s Driver Version %d.%d.%04d on %s\n", EmulationName(dm->wEmulation),
                   int{dm->bVersionMajor}, int{dm->bVersionMinor}, int{dm->wVersionBuild}, Ansi(kSystemName).c_str()));
  return TRUE;
}

BOOL PJL_WriteDriverName(_UMPDDATA* rec) {
  if (!rec || !rec->pdm) return FALSE;
  const tagDRVDEVMODE* dm = rec->pdm;
  WCHAR name[kDrvNameChars + 1] = {};
  int length = ENV_GetPrinterName(dm, name, kDrvNameChars + 1);
  if (length <= 0) return FALSE;
  SanitizePJLText(name);
  // The 64 spare characters cover the 30 fixed ones, two short numbers of up to six characters
  // each and the terminator, 43 in all. Lengthening the text means checking this sum again.
  WriteWideLine(rec, static_cast<size_t>(length) + 64, u"@PJL COMMENT for %s at %d by %d DPI\n", name,
                int{dm->dmPublic.dmPrintQuality}, int{dm->dmPublic.dmYResolution});
  return TRUE;
}

BOOL PJL_WritePDDVersion(_UMPDDATA* rec) {
  if (!rec || !rec->pdm) return FALSE;
  // The version fills 40 bytes without a terminator when it is that long.
  char version[kPDDVersionBytes + 1] = {};
  if (GetPDDVersionString(rec->pdm, version, kPDDVersionBytes) <= 0 || !version[0]) return FALSE;
  WriteAnsi(rec, Format("@PJL COMMENT PDD Version: %s\n", version));
  return TRUE;
}

BOOL PJL_WriteBuildDate(_UMPDDATA* rec) {
  if (!rec) return FALSE;
  WriteAnsi(rec, Format("@PJL COMMENT Driver Release: %s\n", Ansi(kDriverRelease).c_str()));
  return TRUE;
}

// Returns TRUE even when no line is written, unlike its neighbours. An unknown name or version is
// replaced by a placeholder.
BOOL PJL_WriteCallerInfo(_UMPDDATA* rec) {
  if (!rec) return TRUE;
  CallerAppInfo* info = CALLERID_InitAppInfo();
  if (!info) return TRUE;
  constexpr DWORD kNameChars = 40;
  WCHAR name[kNameChars] = {};
  DWORD size = kNameChars;
  if (!CALLERID_GetModName(&info, name, &size)) lstrcpynW(name, u"<Unknown App>", kNameChars);
  SanitizePJLText(name);
  WORD major = 0, minor = 0;
  // The line is formatted where the command buffer would hold it: 1024
  // bytes of UTF-16.
  constexpr size_t kLineChars = kPxlCmdBufSize / sizeof(WCHAR);
  if (CALLERID_GetAppVersion(info, &major, &minor, nullptr, nullptr)) {
    WriteWideLine(rec, kLineChars, u"@PJL COMMENT App Vers: %s %d.%d \n", name, int{major}, int{minor});
  } else {
    WriteWideLine(rec, kLineChars, u"@PJL COMMENT App Vers: %s <Unknown Version>\n", name);
  }
  // Both version branches come through here, so the information is released once; an early return
  // added above would leak it.
  CALLERID_FreeAppInfo(info);
  return TRUE;
}

BOOL PJL_WriteJobName(_UMPDDATA* rec) {
  if (!rec || !rec->pdm || !rec->pdm->hJobName) return FALSE;
  HGLOBAL h = rec->pdm->hJobName;
  auto* text = static_cast<LPCWSTR>(GlobalLock(h));
  if (!text) return FALSE;
  char name[kTStr2StrBytes];
  // The text is copied while the handle is locked, because the pointer is not valid after the
  // unlock. Cleaning then works on the copy and leaves the devmode's job name as it was.
  TStr2Str(text, name);
  GlobalUnlock(h);
  SanitizePJLText(name);
  WriteAnsi(rec, Format("@PJL COMMENT Job Name: %s\n", name));
  return TRUE;
}

// The writers' results are ignored, so TRUE does not tell the caller which lines were written.
BOOL PJL_WriteDriverID(_UMPDDATA* rec) {
  PJL_WriteEmulation(rec);
  PJL_WriteDriverName(rec);
  PJL_WritePDDVersion(rec);
  PJL_WriteBuildDate(rec);
  PJL_WriteCallerInfo(rec);
  PJL_WriteJobName(rec);
  return TRUE;
}

void PJL_WriteOrient(_UMPDDATA* rec) {
  if (!rec || !rec->pdm) return;
  char command[kPxlCmdBufSize] = {};
  int n = GetPJLOrientString(rec->pdm, command, sizeof command);
  // A length that would not fit the buffer is dropped whole, since a cut command would run into
  // the next line.
  if (n > 0 && static_cast<size_t>(n) < sizeof command) DevWrite(rec, reinterpret_cast<const BYTE*>(command), n);
}

BOOL DRVCC_AllObjectsGrayscale(_UMPDDATA* rec) {
  if (!rec || !rec->pdm || !rec->pdm->hDeviceInfo) return FALSE;
  return CfgAllObjectsGrayscale(rec->pdm);
}

// WriteJobHeader calls this before PDL_WriteDocHeader enters PCL XL, so the PJL lines must all be
// out by the time it returns.
void PDL_WriteJobHeader(_UMPDDATA* rec) {
  if (!rec || !rec->pdm) return;
  PXLWRITER* ctx = &rec->writer;
  tagDRVDEVMODE* dm = rec->pdm;
  PCL6_WriteStartJob(ctx);
  PJL_WriteDriverID(rec);
  PJL_WriteOrient(rec);
  // The colour bit is tested first, so the configuration is not consulted for a monochrome
  // emulation.
  if ((dm->wEmulation & kEmulationColor) && DRVCC_AllObjectsGrayscale(rec)) PCL6_WritePDLGrayscaleOn(ctx);
  PCL6_WritePJLResolution(ctx, dm->dmPublic.dmPrintQuality);
}
