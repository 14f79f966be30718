// Building a printer's default devmode from its configuration and its
// plug-in.
#include <cstdlib>
#include <vector>

#include "devmode_internal.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "settings/bdd_format.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"
#include "settings/oem_host.h"

using devmode_internal::AllocLocked;
using devmode_internal::CopyNameField;
using devmode_internal::FreeLocked;

namespace {

constexpr DWORD kDefaultFields = DM_ORIENTATION | DM_COPIES | DM_COLOR | DM_TTOPTION;  // 0x4901
constexpr BYTE kDefaultPagesPerSheet = 0x81;  // one page per sheet, with a border
constexpr DWORD kDefaultFontCacheSize = 1000;

// The plug-in's two custom-data sizes for a printer; false when together
// they would not fit the devmode's 16-bit private size.
bool CustDataSize(LPCWSTR name, HANDLE printer, DWORD* bytes) {
  // The sum is taken in 64 bits so that two large plug-in answers cannot wrap to a small total and
  // pass the limit below.
  uint64_t n = uint64_t{OEMGetCustDataSize(name)} + OEMGetCustDataSizeEx(name, printer);
  // On failure *bytes keeps its old value, which is why both callers start it at zero.
  if (n > kMaxDevmodeTotal - kDevmodeSize) return false;
  *bytes = static_cast<DWORD>(n);
  return true;
}

// Rejects the -1 that the callers start with when a list names no default, as well as an index
// past the end.
bool InList(int index, int count) {
  return index >= 0 && index < count;
}

}  // namespace

// Asks twice: once for the count to size the buffer, then for the values. Each resolution takes
// two entries, x then y, so default 1 reads pairs[2] and pairs[3]. Without a usable default the
// fields stay as they were, zero in a new devmode.
void DefaultResolution(tagDRVDEVMODE* dm) {
  int count = GetResList(dm, nullptr, nullptr, nullptr);
  if (count <= 0) return;
  std::vector<LONG> pairs(2 * static_cast<size_t>(count));
  int def = -1;
  count = GetResList(dm, pairs.data(), nullptr, &def);
  if (!InList(def, count)) return;
  dm->wResolution = static_cast<WORD>(def);
  dm->dmPublic.dmPrintQuality = static_cast<SHORT>(pairs[2 * def]);
  dm->dmPublic.dmYResolution = static_cast<SHORT>(pairs[2 * def + 1]);
  dm->dmPublic.dmFields |= DM_YRESOLUTION;
}

void DefaultPaperTray(tagDRVDEVMODE* dm) {
  int count = GetBinList(dm, nullptr, nullptr, nullptr);
  if (count <= 0) return;
  std::vector<WORD> ids(static_cast<size_t>(count));
  int def = -1;
  count = GetBinList(dm, ids.data(), nullptr, &def);
  if (!InList(def, count)) return;
  // The private field holds the list index, the public one the bin id found at that index.
  dm->wPaperSource = static_cast<WORD>(def);
  dm->dmPublic.dmDefaultSource = static_cast<SHORT>(ids[def]);
  dm->dmPublic.dmFields |= DM_DEFAULTSOURCE;
}

void DefaultPaperSize(tagDRVDEVMODE* dm) {
  int count = GetPaperList(dm, nullptr, nullptr, nullptr, nullptr);
  if (count <= 0) return;
  std::vector<WORD> ids(static_cast<size_t>(count));
  std::vector<WCHAR> names(static_cast<size_t>(count) * kPaperNameSlotChars);
  count = GetPaperList(dm, ids.data(), nullptr, names.data(), nullptr);
  // The description's default paper is the default of the paper texts
  // (section 0); the id section carries no default of its own.
  int def = SECTINFO_GetDefaultEntry(dm, kSectPaperText);
  // The index comes from the text section but is used on ids and names, so those lists must run in
  // the same order.
  if (!InList(def, count)) return;
  dm->wPaperSize = static_cast<WORD>(def);
  dm->dmPublic.dmPaperSize = static_cast<SHORT>(ids[def]);
  // The name slot holds 64 characters, terminated or not; the field 32.
  WCHAR name[kPaperNameSlotChars + 1] = {};
  std::memcpy(name, &names[static_cast<size_t>(def) * kPaperNameSlotChars], kPaperNameSlotChars * sizeof(WCHAR));
  CopyNameField(dm->dmPublic.dmFormName, name, kDeviceNameChars);
  LONG width = 0;
  LONG height = 0;
  GetCustPaperLimits(dm, nullptr, nullptr, nullptr, nullptr, &width, &height);
  dm->wCustomWidth = static_cast<WORD>(width);
  dm->wCustomHeight = static_cast<WORD>(height);
  // The private custom size is stored for whichever paper is the default, the public dimensions
  // only for a custom one. A width of 6120 becomes 6120 * 254 / 720 = 2159, or 215.9 mm;
  // multiplying first keeps the precision.
  if (IsCustomPaperID(ids[def])) {
    // 1/720 inch to 0.1 mm, the remainder dropped.
    dm->dmPublic.dmPaperWidth = static_cast<SHORT>(LONG{dm->wCustomWidth} * 254 / 720);
    dm->dmPublic.dmPaperLength = static_cast<SHORT>(LONG{dm->wCustomHeight} * 254 / 720);
    dm->dmPublic.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  }
  dm->dmPublic.dmFields |= DM_PAPERSIZE | DM_FORMNAME;
}

void DefaultEmulation(tagDRVDEVMODE* dm) {
  dm->wEmulation = static_cast<WORD>(GetDefaultEmulation(dm));
}

void DefaultDuplex(tagDRVDEVMODE* dm) {
  if (GetDuplexSupport(dm)) {
    // 1 is DMDUP_SIMPLEX: a duplex-capable printer still starts one-sided, and the field bit only
    // marks the setting as present.
    dm->dmPublic.dmDuplex = 1;
    dm->dmPublic.dmFields |= DM_DUPLEX;
  } else {
    dm->dmPublic.dmDuplex = 0;
    dm->dmPublic.dmFields &= ~DM_DUPLEX;
  }
}

void DefaultCollate(tagDRVDEVMODE* dm) {
  if (GetCollateSupport(dm)) {
    dm->dmPublic.dmCollate = 1;
    dm->dmPublic.dmFields |= DM_COLLATE;
  } else {
    dm->dmPublic.dmCollate = 0;
  }
}

void DefaultOutputFlags(tagDRVDEVMODE* dm) {
  if (GetDefaultTextClip(dm)) dm->bOutputFlags |= kOutputTextClip;
  if (GetLandscapeReversal(dm)) dm->bOutputFlags |= kOutputLandscapeReversal;
}

void DefaultFontSize(tagDRVDEVMODE* dm) {
  dm->bFontSize = static_cast<BYTE>(GetDefaultFontSize(dm));
}

void DefaultEnvironmentVars(tagDRVDEVMODE* dm) {
  dm->dwFontCacheSize = kDefaultFontCacheSize;
  // The preset 1000 survives only when the entry is absent; text without leading digits parses to
  // 0. The string must be released after parsing.
  if (LPSTR value = GetEnvironmentEntry(dm, "FontCacheSize")) {
    dm->dwFontCacheSize = static_cast<DWORD>(std::strtoul(value, nullptr, 10));
    FreeEnvironmentEntry(dm, value);
  }
}

void DefaultDMFlags(tagDRVDEVMODE* dm) {
  DWORD flags = 0;
  for (int i = 0; i < 5; ++i) {
    if (GetPaperLockingDefault(dm, i)) flags |= kDMPaperLocks[i];
  }
  if (GetApplyButtonVisibility(dm, FALSE)) flags |= kDMApplyButtonDocument;
  if (GetApplyButtonVisibility(dm, TRUE)) flags |= kDMApplyButtonPrinter;
  // Only the low 16 bits decide. DRVCC_SetDefaultCorrection reads this flag to pick a printer
  // halftone for monochrome output, so it has to be set before that call.
  if (GetMonoDitherDefault(dm) & 0xFFFF) flags |= kDMMonoDither;
  if (GetDeviceScaling(dm)) flags |= kDMNupScaling;
  if (GetDeviceTranslation(dm)) flags |= kDMTranslation;
  if (GetDriver_FillTraps(dm)) flags |= kDMFillTraps;
  if (GetDriver_StrokeTraps(dm)) flags |= kDMStrokeTraps;
  if (GetDriver_RastRotate(dm)) flags |= kDMRasterRotation;
  if (GetDriver_LoadBalance(dm)) flags |= kDMLoadBalance;
  if (GetFullBleedDefault(dm)) flags |= kDMFullBleed;
  if (GetPreviewDefault(dm)) flags |= kDMPreview;
  dm->dwDMFlags |= flags;
}

void DefaultFontOptions(tagDRVDEVMODE* dm) {
  dm->bFontMapping = static_cast<BYTE>(GetDefaultFontMapping(dm));
  if (GetHideROMFontFlag(dm)) dm->dwDMFlags |= kDMHideROMFonts;
}

void DefaultICMOptions(tagDRVDEVMODE* dm) {
  // Relies on DefaultEmulation having filled wEmulation already.
  if (dm->wEmulation & kEmulationColor) {
    dm->dmPublic.dmICMMethod = 2;
    dm->dmPublic.dmFields |= DM_ICMMETHOD;
  }
}

void DefaultNup(tagDRVDEVMODE* dm) {
  dm->dmPublic.dmNup = 1;
  dm->dmPublic.dmFields |= DM_NUP;
}

// Fills a caller-owned block of size bytes: the fixed devmode, then room for plug-in data. A FALSE
// return can leave a long name attached, so the caller must release the block with
// ENV_FreeDevmode.
BOOL ENV_MakeRegDefaults(HANDLE printer, tagDRVDEVMODE* dm, DWORD size, LPCWSTR name) {
  if (!dm || !name || size < kDevmodeSize || size > kMaxDevmodeTotal) return FALSE;
  // Clears the fixed part only, not the plug-in data behind it. Any long-name handle already in dm
  // would be lost here, so the block must not own one.
  std::memset(dm, 0, kDevmodeSize);
  dm->wDevmodeSize = kDevmodeSize;
  dm->hPrinter = printer;

  WCHAR printer_name[MAX_PATH + 1] = {};
  if (!GetPrinterName(printer, printer_name)) lstrcpynW(printer_name, name, MAX_PATH + 1);
  CopyNameField(dm->dmPublic.dmDeviceName, printer_name, kDeviceNameChars);
  if (!ENV_AttachLongPrinterName(dm, printer_name)) return FALSE;

  DEVMODEW& pub = dm->dmPublic;
  pub.dmDriverVersion = kDevmodeDriverVersion;
  pub.dmSpecVersion = kDevmodeSpecVersion;
  pub.dmSize = kPublicDevmodeSize;
  pub.dmScale = 100;
  // Counts the driver's private part and the plug-in data together: a block of 648 bytes with a
  // 220-byte public part gives 428.
  pub.dmDriverExtra = static_cast<WORD>(size - kPublicDevmodeSize);
  pub.dmFields = kDefaultFields;

  // The plug-in is asked again; its data never reaches past the block.
  DWORD cust = 0;
  WCHAR call_name[MAX_PATH + 1] = {};
  // Read back through the devmode, so that a name too long for dmDeviceName reaches the plug-in
  // whole.
  ENV_GetPrinterName(dm, call_name, MAX_PATH + 1);
  if (CustDataSize(call_name, printer, &cust)) dm->dwCustDataSize = cust;
  // With a 548-byte devmode in a 648-byte block there is room for 100, so an answer of 200 is cut
  // to 100.
  if (dm->dwCustDataSize > size - kDevmodeSize) dm->dwCustDataSize = size - kDevmodeSize;

  // Comes before the Default steps because they query the printer's configuration through dm.
  if (!RetrieveDeviceInfo(dm, nullptr)) return FALSE;
  GetModelName(dm);

  DefaultResolution(dm);
  DefaultPaperTray(dm);
  DefaultPaperSize(dm);
  DefaultEmulation(dm);
  DefaultDuplex(dm);
  DefaultCollate(dm);
  DefaultOutputFlags(dm);
  DefaultFontSize(dm);
  DefaultEnvironmentVars(dm);
  DefaultDMFlags(dm);
  DefaultFontOptions(dm);
  DefaultICMOptions(dm);
  DefaultNup(dm);

  // Runs once the driver defaults and dwCustDataSize are in place. Fields assigned below, such as
  // orientation, copies and colour, replace whatever the plug-in put there.
  if (!OEMInitCustData(dm)) return FALSE;

  pub.dmOrientation = 1;
  pub.dmTTOption = 2;
  pub.dmCopies = 1;
  if (IsColorDevice(dm)) {
    pub.dmColor = 2;
  } else {
    pub.dmColor = 1;
    // The smaller of the two resolutions decides: 600 by 1200 gives code 7, and 0 by 0, when no
    // default was found, gives 3. The WORD casts keep a value above 32767 from being
    // sign-extended.
    dm->dwHalftonePattern =
        PickDefaultHTPatSize(static_cast<WORD>(pub.dmPrintQuality), static_cast<WORD>(pub.dmYResolution), FALSE);
  }
  pub.dmFields |= DM_COLOR;

  // Needs wEmulation and the dither flag from the steps above.
  DRVCC_SetDefaultCorrection(dm, &dm->ColorCorrect);

  dm->wSignature = kDevmodeSignature;
  dm->wEmulation = static_cast<WORD>(GetDefaultEmulation(dm));
  dm->bPagesPerSheet = kDefaultPagesPerSheet;
  dm->bTTDownloadMethod = 0;
  dm->wWinVersion = static_cast<WORD>(DRVLIB_GetWindowsVersion());
  dm->bVersionMajor = kDevmodeVersionMajor;
  dm->bVersionMinor = kDevmodeVersionMinor;
  dm->wVersionBuild = kDevmodeVersionBuild;
  dm->bPaperSourceControl = 0;
  // Copies the tray index, so DefaultPaperTray must have run.
  dm->dwFirstSheetSource = dm->wPaperSource;
  return TRUE;
}

// Returns a locked block that the caller frees with ENV_FreeDevmode, or null on failure.
tagDRVDEVMODE* ENV_MakePrinterDefaults(HANDLE printer) {
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(printer, 2));
  if (!info) return nullptr;
  tagDRVDEVMODE* dm = nullptr;
  DWORD cust = 0;
  if (info->pPrinterName && CustDataSize(info->pPrinterName, printer, &cust)) {
    DWORD size = kDevmodeSize + cust;
    dm = static_cast<tagDRVDEVMODE*>(AllocLocked(size));
    if (dm && !ENV_MakeRegDefaults(printer, dm, size, info->pPrinterName)) {
      // Also frees an attached long name. CustDataSize has kept size within the limits, so the
      // block was cleared before any failure and its name handle is valid or zero.
      ENV_FreeDevmode(dm);
      dm = nullptr;
    }
  }
  // pPrinterName points into this block, so it is freed only after the defaults are built.
  FreeLocked(info);
  return dm;
}
