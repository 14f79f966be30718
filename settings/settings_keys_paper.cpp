// Settings-API keys of paper, media, trays, output bins, resolution,
// copies, orientation, duplex, collation, N-up, booklet, zoom, poster,
// covers, image shift and job information.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/spooler.h"
#include "settings/bdd_format.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/settings_api.h"
#include "settings_keys_internal.h"

using ddikeys::Config;
using ddikeys::Count;
using ddikeys::kFail;
using ddikeys::Signed16;
using ddikeys::Unsigned16;
using ddikeys::WithFlag;

namespace {

// dwDMFlags bits of the keys below (the devmode's own names are in
// devmode.h where it has them).
constexpr DWORD kDMSubPageAdvance = 0x8;
constexpr DWORD kDMStartCorner = 0x30;
constexpr DWORD kDMDestPaper = 0xC0;
constexpr DWORD kDMSheetInsertion = 0x100;
constexpr DWORD kDMZoom = 0x20000;
constexpr DWORD kDMPoster = 0x40000;
constexpr DWORD kDMPerfectPad = 0x10000000;
constexpr DWORD kDMImageShift = 0x40000000;
constexpr DWORD kDMImageShiftAlign = 0x80000000;

constexpr BYTE kPagesMask = 0x3F;
constexpr BYTE kPageBorder = 0x80;
constexpr WORD kCoverOn = 0x1000;
constexpr WORD kCoverTypeBits = 0x0700;
constexpr WORD kCustomPaperId = 256;
constexpr int kFormatVersionLandscape = 8;  // above it papers have landscape records
constexpr DWORD kDmPaperSizeFields = DM_PAPERWIDTH | DM_PAPERLENGTH;

// 1/720 inch to the public devmode's 0.1 mm.
SHORT TenthsOfMm(LONG v720) {
  return static_cast<SHORT>(static_cast<int64_t>(v720) * 254 / 720);
}

// The 44-byte record of paper `index` (landscape: the second half).
bool PaperRecord(const BDD* header, int index, bool landscape, BDDPAPER* out) {
  cfg::SectionLock geom(header, kSectPaperGeom);
  DWORD papers = geom.count();
  if (!geom.data() || index < 0 || static_cast<DWORD>(index) >= papers) return false;
  uint64_t slot = landscape ? papers + static_cast<uint64_t>(index) : static_cast<uint64_t>(index);
  if ((slot + 1) * kPaperRecordBytes > geom.total()) return false;
  std::memcpy(out, geom.data() + slot * kPaperRecordBytes, sizeof *out);
  return true;
}

// ---- Papers ----

DWORD GetPaperSize(tagDRVDEVMODE* dm) {
  return dm->wPaperSize;
}
DWORD SetPaperSize(tagDRVDEVMODE* dm, DWORD v) {
  return DDISetPaperSize(dm, static_cast<int>(v));
}

// Keys 11 to 16 and 111: one output of the current paper's dimensions.
template <int Which>
DWORD GetPaperDimension(tagDRVDEVMODE* dm) {
  LONG v[7] = {};
  if (!DDIGetPaperDimensions(dm, dm->wPaperSize, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6])) return kFail;
  return static_cast<DWORD>(v[Which]);
}

DWORD GetIsCustomPaper(tagDRVDEVMODE* dm) {
  return static_cast<WORD>(dm->dmPublic.dmPaperSize) == kCustomPaperId;
}

template <int Which>
DWORD GetCustomLimit(tagDRVDEVMODE* dm) {
  LONG v[10] = {};
  if (!DDIGetCustomPageLimits(dm, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9])) return kFail;
  return static_cast<DWORD>(v[Which]);
}

DWORD GetCustomWidth(tagDRVDEVMODE* dm) {
  return dm->wCustomWidth;
}
DWORD GetCustomHeight(tagDRVDEVMODE* dm) {
  return dm->wCustomHeight;
}
DWORD SetCustomWidth(tagDRVDEVMODE* dm, DWORD v) {
  return DDISetCustomPageSize(dm, static_cast<WORD>(v), 0);
}
DWORD SetCustomHeight(tagDRVDEVMODE* dm, DWORD v) {
  return DDISetCustomPageSize(dm, 0, static_cast<WORD>(v));
}

DWORD GetCustomPaperIdx(tagDRVDEVMODE* dm) {
  Config cfg(dm);
  if (!cfg) return kFail;
  LONG index = cfg->lCustPaperIndex;
  return index < 0 ? kFail : static_cast<DWORD>(index);
}

// ---- Media, trays, bins, resolutions ----

DWORD GetMediaType(tagDRVDEVMODE* dm) {
  return dm->wMediaType;
}
DWORD SetMediaType(tagDRVDEVMODE* dm, DWORD v) {
  if (!Config(dm)) return 0;
  dm->wMediaType = static_cast<WORD>(v);
  return 1;
}

DWORD GetPaperSource(tagDRVDEVMODE* dm) {
  return dm->wPaperSource;
}
DWORD SetPaperSource(tagDRVDEVMODE* dm, DWORD v) {
  if (v >= Count(dm, kSectTrayId)) return 0;
  dm->wPaperSource = static_cast<WORD>(v);
  dm->dmPublic.dmDefaultSource = static_cast<SHORT>(SECTINFO_GetWord(dm, static_cast<int>(v), kSectTrayId, nullptr));
  return 1;
}

DWORD GetPaperDest(tagDRVDEVMODE* dm) {
  return dm->wPaperDest;
}
DWORD SetPaperDest(tagDRVDEVMODE* dm, DWORD v) {
  if (!Config(dm)) return 0;
  dm->wPaperDest = static_cast<WORD>(v);
  return 1;
}

DWORD GetResolution(tagDRVDEVMODE* dm) {
  return dm->wResolution;
}
DWORD SetResolution(tagDRVDEVMODE* dm, DWORD v) {
  LONG x = 0, y = 0;
  if (v >= Count(dm, kSectResText) || !DDIGetResolutionValues(dm, static_cast<int>(v), &x, &y)) return 0;
  dm->wResolution = static_cast<WORD>(v);
  dm->dmPublic.dmPrintQuality = static_cast<SHORT>(x);
  dm->dmPublic.dmYResolution = static_cast<SHORT>(y);
  return 1;
}

template <bool Y>
DWORD GetResolutionValue(tagDRVDEVMODE* dm) {
  LONG x = 0, y = 0;
  if (!DDIGetResolutionValues(dm, dm->wResolution, &x, &y)) return kFail;
  return static_cast<DWORD>(Y ? y : x);
}

// The flag word of the current output bin; false when it cannot be read.
bool BinFlags(tagDRVDEVMODE* dm, WORD* flags) {
  Config cfg(dm);
  if (!cfg) return false;
  cfg::SectionLock bins(cfg.get(), kSectBinFlags);
  BYTE* item = bins.item(dm->wPaperDest);
  if (!item || bins.item_size() < 2) return false;
  std::memcpy(flags, item, 2);
  return true;
}

// Reverse stacking answers 1 (the bin's flag bit 0x1), like the staple
// direction of key 116.
DWORD GetPaperDestStacking(tagDRVDEVMODE* dm) {
  WORD flags = 0;
  return BinFlags(dm, &flags) && (flags & 0x1) ? 1 : 0;
}
DWORD GetPaperDestStapleDir(tagDRVDEVMODE* dm) {
  WORD flags = 0;
  return BinFlags(dm, &flags) && (flags & 0x2) ? 1 : 0;
}

DWORD GetFirstSheetSource(tagDRVDEVMODE* dm) {
  return dm->dwFirstSheetSource;
}
DWORD SetFirstSheetSource(tagDRVDEVMODE* dm, DWORD v) {
  if (!Config(dm)) return 0;
  // Compared as a signed number: -1 passes and is stored as 65535.
  if (static_cast<LONG>(v) >= static_cast<LONG>(Count(dm, kSectTrayText))) return 0;
  dm->dwFirstSheetSource = v & 0xFFFF;
  return 1;
}

DWORD GetPaperSourceControl(tagDRVDEVMODE* dm) {
  return dm->bPaperSourceControl <= 1 ? dm->bPaperSourceControl : kFail;
}
DWORD SetPaperSourceControl(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 1) return 0;
  dm->bPaperSourceControl = static_cast<BYTE>(v);
  return 1;
}

// ---- Copies, orientation, duplex, collation, job ----

DWORD GetCopies(tagDRVDEVMODE* dm) {
  return Signed16(static_cast<WORD>(dm->dmPublic.dmCopies));
}
DWORD SetCopies(tagDRVDEVMODE* dm, DWORD v) {
  SHORT copies = static_cast<SHORT>(v);
  if (copies <= 0) return 0;
  dm->dmPublic.dmCopies = copies;
  return 1;
}

DWORD GetPageOrient(tagDRVDEVMODE* dm) {
  return static_cast<DWORD>(DM2DDI_Orient(dm, dm->dmPublic.dmOrientation));
}
DWORD SetPageOrient(tagDRVDEVMODE* dm, DWORD v) {
  // Code -> (dmOrientation, bPageOrient).
  static constexpr SHORT kOrientation[4] = {1, 2, 1, 2};
  static constexpr BYTE kPageOrient[4] = {0, 2, 1, 3};
  bool known = v < 4;
  dm->dmPublic.dmOrientation = known ? kOrientation[v] : 1;
  dm->bPageOrient = known ? kPageOrient[v] : 0;
  return known ? 1 : 0;
}

DWORD GetDuplexMode(tagDRVDEVMODE* dm) {
  return static_cast<DWORD>(DM2DDI_Duplex(dm, dm->dmPublic.dmDuplex));
}
DWORD SetDuplexMode(tagDRVDEVMODE* dm, DWORD v) {
  if (v == 0) {
    dm->dmPublic.dmFields &= ~DM_DUPLEX;
    dm->dmPublic.dmDuplex = 0;
    return 0;
  }
  // Code -> Windows value: simplex 1, short edge 3, long edge 2.
  static constexpr SHORT kDuplex[4] = {0, 1, 3, 2};
  if (v > 3) return kFail;
  dm->dmPublic.dmDuplex = kDuplex[v];
  dm->dmPublic.dmFields |= DM_DUPLEX;
  return v;
}

DWORD GetCollateMode(tagDRVDEVMODE* dm) {
  return Signed16(static_cast<WORD>(dm->dmPublic.dmCollate));
}
DWORD SetCollateMode(tagDRVDEVMODE* dm, DWORD v) {
  if (!(dm->dmPublic.dmFields & DM_COLLATE)) return 0;
  if (v > 1) return kFail;
  dm->dmPublic.dmCollate = static_cast<SHORT>(v);
  return v;
}

DWORD GetJobStatus(tagDRVDEVMODE* dm) {
  return dm->bJobStatus;
}

DDIJobViewFn g_job_view = nullptr;

// The job record of the devmode's owner; false when there is none.
bool JobView(tagDRVDEVMODE* dm, DDIJobView* view) {
  *view = DDIJobView{};
  return dm->pOwner && g_job_view && g_job_view(dm->pOwner, view);
}

DWORD GetCurrentPage(tagDRVDEVMODE* dm) {
  DDIJobView view;
  return JobView(dm, &view) ? static_cast<DWORD>(view.current_page) : 1;
}

DWORD GetJobDuplex(tagDRVDEVMODE* dm) {
  DDIJobView view;
  if (!JobView(dm, &view)) return kFail;
  int duplex = view.pages_per_sheet < 0 ? dm->dmPublic.dmDuplex : view.sheet_duplex;
  return static_cast<DWORD>(DM2DDI_Duplex(dm, duplex));
}

DWORD GetJobOrient(tagDRVDEVMODE* dm) {
  DDIJobView view;
  if (!JobView(dm, &view)) return kFail;
  if (view.pages_per_sheet < 0) return static_cast<DWORD>(DM2DDI_Orient(dm, dm->dmPublic.dmOrientation));
  int orientation = view.sheet_orientation == 1 ? 1 : 2;
  // A sheet the layout turned has the other orientation.
  if (!view.sheet_unrotated) orientation = orientation == 1 ? 2 : 1;
  return static_cast<DWORD>(DM2DDI_Orient(dm, orientation));
}

DWORD GetPrinterHandle(tagDRVDEVMODE* dm) {
  return dm->hPrinter;
}
DWORD GetSession(tagDRVDEVMODE* dm) {
  return dm->hOEMSession;
}

// ---- Device and version ----

DWORD GetLangVersion(tagDRVDEVMODE* dm) {
  Config cfg(dm);
  return cfg ? cfg->bLangId : 9;
}
DWORD GetMeasUnits(tagDRVDEVMODE* dm) {
  Config cfg(dm);
  return cfg && (cfg->dwCaps & kCapNotEnglish) ? 1 : 0;
}
DWORD GetVersionMajor(tagDRVDEVMODE* dm) {
  return dm->bVersionMajor;
}
DWORD GetVersionMinor(tagDRVDEVMODE* dm) {
  return dm->bVersionMinor;
}
DWORD GetVersionBuild(tagDRVDEVMODE* dm) {
  return dm->wVersionBuild;
}

// ---- dwDMFlags switches ----

template <DWORD Mask>
DWORD GetDMFlag(tagDRVDEVMODE* dm) {
  return (dm->dwDMFlags & Mask) ? 1 : 0;
}
template <DWORD Mask>
DWORD SetDMFlag(tagDRVDEVMODE* dm, DWORD v) {
  dm->dwDMFlags = WithFlag(dm->dwDMFlags, Mask, v);
  return 1;
}

// ---- N-up ----

DWORD GetPagesPerSheet(tagDRVDEVMODE* dm) {
  return dm->bPagesPerSheet & kPagesMask;
}
DWORD SetPagesPerSheet(tagDRVDEVMODE* dm, DWORD v) {
  static constexpr DWORD kAllowed[] = {1, 2, 4, 6, 8, 9, 16};
  if (std::find(std::begin(kAllowed), std::end(kAllowed), v) == std::end(kAllowed)) return 0;
  dm->bPagesPerSheet = static_cast<BYTE>((dm->bPagesPerSheet & ~kPagesMask) | v);
  return 1;
}
DWORD GetPageBorder(tagDRVDEVMODE* dm) {
  return (dm->bPagesPerSheet & kPageBorder) ? 1 : 0;
}
DWORD SetPageBorder(tagDRVDEVMODE* dm, DWORD v) {
  dm->bPagesPerSheet = static_cast<BYTE>(v ? (dm->bPagesPerSheet | kPageBorder) : (dm->bPagesPerSheet & ~kPageBorder));
  return 1;
}

template <int I>
DWORD GetNupMargin(tagDRVDEVMODE* dm) {
  return dm->wNupMargin[I];
}
template <int I>
DWORD SetNupMargin(tagDRVDEVMODE* dm, DWORD v) {
  dm->wNupMargin[I] = static_cast<WORD>(v);
  return 1;
}

DWORD GetStartCorner(tagDRVDEVMODE* dm) {
  return (dm->dwDMFlags & kDMStartCorner) >> 4;
}
DWORD SetStartCorner(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 3) return 0;
  dm->dwDMFlags = (dm->dwDMFlags & ~kDMStartCorner) | (v << 4);
  return 1;
}
DWORD GetSubPageAdvance(tagDRVDEVMODE* dm) {
  return (dm->dwDMFlags & kDMSubPageAdvance) ? 1 : 0;
}
DWORD SetSubPageAdvance(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 1) return 0;
  dm->dwDMFlags = WithFlag(dm->dwDMFlags, kDMSubPageAdvance, v);
  return 1;
}

DWORD GetCenterGutter(tagDRVDEVMODE* dm) {
  return dm->wCenterGutter;
}
DWORD SetCenterGutter(tagDRVDEVMODE* dm, DWORD v) {
  dm->wCenterGutter = static_cast<WORD>(v);
  return 1;
}

// ---- Booklet ----

DWORD GetBookletMode(tagDRVDEVMODE* dm) {
  BYTE mode = static_cast<BYTE>(dm->wBookletMode);
  return mode <= 8 ? mode : kFail;
}
DWORD SetBookletMode(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 8) return 0;
  dm->wBookletMode = static_cast<WORD>((dm->wBookletMode & 0xFF00) | v);
  return 1;
}
DWORD GetBookletPaperID(tagDRVDEVMODE* dm) {
  return dm->wBookletPaperID;
}
DWORD SetBookletPaperID(tagDRVDEVMODE* dm, DWORD v) {
  dm->wBookletPaperID = static_cast<WORD>(v);
  return 1;
}
DWORD GetCreepValue(tagDRVDEVMODE* dm) {
  return Signed16(dm->wCreepValue);
}
DWORD SetCreepValue(tagDRVDEVMODE* dm, DWORD v) {
  dm->wCreepValue = static_cast<WORD>(v);
  return Signed16(dm->wCreepValue);
}
DWORD GetCentering(tagDRVDEVMODE* dm) {
  return dm->wCentering <= 1 ? dm->wCentering : kFail;
}
DWORD SetCentering(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 1) return 0;
  dm->wCentering = static_cast<WORD>(v);
  return 1;
}
DWORD GetBundleSize(tagDRVDEVMODE* dm) {
  return dm->bBundleSize;
}
DWORD SetBundleSize(tagDRVDEVMODE* dm, DWORD v) {
  dm->bBundleSize = static_cast<BYTE>(v);
  return 1;
}

// ---- Output paper, zoom, poster, image shift ----

DWORD GetDestPaper(tagDRVDEVMODE* dm) {
  // Bits 7 and 6 read as one code: 0x80 is 1, 0x40 is 2.
  switch (dm->dwDMFlags & kDMDestPaper) {
    case 0x80:
      return 1;
    case 0x40:
      return 2;
    case 0xC0:
      return 3;
    default:
      return 0;
  }
}
DWORD SetDestPaper(tagDRVDEVMODE* dm, DWORD v) {
  static constexpr DWORD kBits[4] = {0, 0x80, 0x40, 0xC0};
  if (v > 3) return 0;
  dm->dwDMFlags = (dm->dwDMFlags & ~kDMDestPaper) | kBits[v];
  return 1;
}
DWORD GetOutputPaperSize(tagDRVDEVMODE* dm) {
  return dm->bOutputPaperSize;
}
DWORD SetOutputPaperSize(tagDRVDEVMODE* dm, DWORD v) {
  dm->bOutputPaperSize = static_cast<BYTE>(v);
  return 1;
}
DWORD GetZoomPercent(tagDRVDEVMODE* dm) {
  return dm->wZoomPercent;
}
DWORD SetZoomPercent(tagDRVDEVMODE* dm, DWORD v) {
  dm->wZoomPercent = static_cast<WORD>(v);
  return 1;
}
template <int I>
DWORD GetZoomPlacement(tagDRVDEVMODE* dm) {
  return dm->bZoomPlacement[I] < 10 ? dm->bZoomPlacement[I] : kFail;
}
template <int I>
DWORD SetZoomPlacement(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 9) return 0;
  dm->bZoomPlacement[I] = static_cast<BYTE>(v);
  return 1;
}
DWORD GetPosterHorzOverlap(tagDRVDEVMODE* dm) {
  return Signed16(dm->wPosterHorzOverlap);
}
DWORD SetPosterHorzOverlap(tagDRVDEVMODE* dm, DWORD v) {
  dm->wPosterHorzOverlap = static_cast<WORD>(v);
  return Signed16(dm->wPosterHorzOverlap);
}
DWORD GetPosterVertOverlap(tagDRVDEVMODE* dm) {
  return Signed16(dm->wPosterVertOverlap);
}
DWORD SetPosterVertOverlap(tagDRVDEVMODE* dm, DWORD v) {
  dm->wPosterVertOverlap = static_cast<WORD>(v);
  return Signed16(dm->wPosterVertOverlap);
}
DWORD GetPosterTiles(tagDRVDEVMODE* dm) {
  return dm->dwPosterTileSelections;
}
DWORD SetPosterTiles(tagDRVDEVMODE* dm, DWORD v) {
  dm->dwPosterTileSelections = v;
  return v;
}
template <int I>
DWORD GetImageShift(tagDRVDEVMODE* dm) {
  return Signed16(dm->wImageShift[I]);
}
template <int I>
DWORD SetImageShift(tagDRVDEVMODE* dm, DWORD v) {
  // 0 cannot be stored: it leaves the word as it is.
  if (v != 0) dm->wImageShift[I] = static_cast<WORD>(v);
  return 1;
}

// ---- Covers and inserted sheets ----

WORD Cover(const tagDRVDEVMODE* dm, bool back) {
  return back ? dm->wBackCover : dm->wFrontCover;
}
void PutCover(tagDRVDEVMODE* dm, bool back, WORD v) {
  if (back) {
    dm->wBackCover = v;
  } else {
    dm->wFrontCover = v;
  }
}

template <bool Back>
DWORD GetCover(tagDRVDEVMODE* dm) {
  return (Cover(dm, Back) & kCoverOn) ? 1 : 0;
}
template <bool Back>
DWORD SetCover(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 1) return 0;
  WORD w = Cover(dm, Back);
  PutCover(dm, Back, static_cast<WORD>(v ? (w | kCoverOn) : (w & ~kCoverOn)));
  return 1;
}
template <bool Back>
DWORD GetCoverSource(tagDRVDEVMODE* dm) {
  return Cover(dm, Back) & 0xFF;
}
template <bool Back>
DWORD SetCoverSource(tagDRVDEVMODE* dm, DWORD v) {
  if (v >= Count(dm, kSectTrayId)) return 0;
  PutCover(dm, Back, static_cast<WORD>((Cover(dm, Back) & 0xFF00) | v));
  return 1;
}
template <bool Back>
DWORD GetCoverPrinting(tagDRVDEVMODE* dm) {
  int type = ((Cover(dm, Back) >> 8) & 0xFF) & ~(kCoverOn >> 8);
  return static_cast<DWORD>(LookupDDIInsertType(type));
}
template <bool Back>
DWORD SetCoverPrinting(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 5) return 0;
  WORD type = static_cast<WORD>(LookupDMInsertType(static_cast<int>(v)) << 8);
  PutCover(dm, Back, static_cast<WORD>((Cover(dm, Back) & ~kCoverTypeBits) | (type & kCoverTypeBits)));
  return 1;
}

DWORD GetInterleaveTray(tagDRVDEVMODE* dm) {
  return dm->wInterleaveTray;
}
DWORD SetInterleaveTray(tagDRVDEVMODE* dm, DWORD v) {
  if (v >= Count(dm, kSectTrayId)) return 0;
  dm->wInterleaveTray = static_cast<WORD>(v);
  return 1;
}

DWORD GetApplyInApps(tagDRVDEVMODE* dm) {
  return (dm->dwDMFlags & kDMApplyButtonDocument) ? 1 : 0;
}
DWORD GetApplyInPrinters(tagDRVDEVMODE* dm) {
  return (dm->dwDMFlags & kDMApplyButtonPrinter) ? 1 : 0;
}

}  // namespace

namespace ddikeys {

const NumberKey kPaperKeys[] = {
    {9, GetSession, nullptr},
    {10, GetPaperSize, SetPaperSize},
    {11, GetPaperDimension<0>, nullptr},   // width
    {12, GetPaperDimension<1>, nullptr},   // length
    {13, GetPaperDimension<2>, nullptr},   // imageable width
    {14, GetPaperDimension<3>, nullptr},   // imageable length
    {15, GetPaperDimension<4>, nullptr},   // imageable left
    {16, GetPaperDimension<5>, nullptr},   // imageable top
    {111, GetPaperDimension<6>, nullptr},  // feed edge
    {56, GetIsCustomPaper, nullptr},
    {57, GetCustomLimit<0>, nullptr},
    {58, GetCustomLimit<1>, nullptr},
    {59, GetCustomLimit<2>, nullptr},
    {60, GetCustomLimit<3>, nullptr},
    {61, GetCustomLimit<4>, nullptr},
    {62, GetCustomLimit<5>, nullptr},
    {63, GetCustomLimit<6>, nullptr},
    {64, GetCustomLimit<7>, nullptr},
    {65, GetCustomLimit<8>, nullptr},
    {66, GetCustomLimit<9>, nullptr},
    {67, GetCustomWidth, SetCustomWidth},
    {68, GetCustomHeight, SetCustomHeight},
    {78, GetCustomPaperIdx, nullptr},
    {17, GetMediaType, SetMediaType},
    {18, GetPaperSource, SetPaperSource},
    {19, GetPaperDest, SetPaperDest},
    {20, GetResolution, SetResolution},
    {112, GetResolutionValue<false>, nullptr},
    {113, GetResolutionValue<true>, nullptr},
    {115, GetPaperDestStacking, nullptr},
    {116, GetPaperDestStapleDir, nullptr},
    {76, GetFirstSheetSource, SetFirstSheetSource},
    {77, GetPaperSourceControl, SetPaperSourceControl},
    {21, GetCopies, SetCopies},
    {22, GetPageOrient, SetPageOrient},
    {49, GetDuplexMode, SetDuplexMode},
    {50, GetCollateMode, SetCollateMode},
    {51, GetJobStatus, nullptr},
    {55, GetCurrentPage, nullptr},
    {72, GetPrinterHandle, nullptr},
    {117, GetJobDuplex, nullptr},
    {118, GetJobOrient, nullptr},
    {69, GetLangVersion, nullptr},
    {70, GetMeasUnits, nullptr},
    {80, GetVersionMajor, nullptr},
    {81, GetVersionMinor, nullptr},
    {82, GetVersionBuild, nullptr},
    {83, GetApplyInApps, nullptr},
    {84, GetApplyInPrinters, nullptr},
    {43, GetPagesPerSheet, SetPagesPerSheet},
    {44, GetPageBorder, SetPageBorder},
    {86, GetNupMargin<0>, SetNupMargin<0>},
    {87, GetNupMargin<1>, SetNupMargin<1>},
    {88, GetNupMargin<2>, SetNupMargin<2>},
    {89, GetNupMargin<3>, SetNupMargin<3>},
    {90, GetNupMargin<4>, SetNupMargin<4>},
    {91, GetStartCorner, SetStartCorner},
    {92, GetSubPageAdvance, SetSubPageAdvance},
    {212, GetCenterGutter, SetCenterGutter},
    {45, GetBookletMode, SetBookletMode},
    {46, GetBookletPaperID, SetBookletPaperID},
    {206, GetCreepValue, SetCreepValue},
    {207, GetCentering, SetCentering},
    {208, GetDMFlag<kDMPerfectPad>, SetDMFlag<kDMPerfectPad>},
    {199, GetBundleSize, SetBundleSize},
    {93, GetDestPaper, SetDestPaper},
    {94, GetOutputPaperSize, SetOutputPaperSize},
    {95, GetDMFlag<kDMZoom>, SetDMFlag<kDMZoom>},
    {96, GetZoomPercent, SetZoomPercent},
    {209, GetZoomPlacement<0>, SetZoomPlacement<0>},
    {210, GetZoomPlacement<1>, SetZoomPlacement<1>},
    {184, GetDMFlag<kDMPoster>, SetDMFlag<kDMPoster>},
    {203, GetPosterHorzOverlap, SetPosterHorzOverlap},
    {204, GetPosterVertOverlap, SetPosterVertOverlap},
    {205, GetPosterTiles, SetPosterTiles},
    {201, GetDMFlag<kDMFullBleed>, SetDMFlag<kDMFullBleed>},
    {202, GetDMFlag<kDMPreview>, SetDMFlag<kDMPreview>},
    {213, GetDMFlag<kDMImageShift>, SetDMFlag<kDMImageShift>},
    {214, GetDMFlag<kDMImageShiftAlign>, SetDMFlag<kDMImageShiftAlign>},
    {215, GetImageShift<0>, SetImageShift<0>},
    {216, GetImageShift<1>, SetImageShift<1>},
    {217, GetImageShift<2>, SetImageShift<2>},
    {218, GetImageShift<3>, SetImageShift<3>},
    {97, GetCover<false>, SetCover<false>},
    {98, GetCoverSource<false>, SetCoverSource<false>},
    {99, GetCoverPrinting<false>, SetCoverPrinting<false>},
    {100, GetCover<true>, SetCover<true>},
    {101, GetCoverSource<true>, SetCoverSource<true>},
    {102, GetCoverPrinting<true>, SetCoverPrinting<true>},
    {103, GetDMFlag<kDMSheetInsertion>, SetDMFlag<kDMSheetInsertion>},
    {211, GetInterleaveTray, SetInterleaveTray},
};
const size_t kPaperKeyCount = sizeof kPaperKeys / sizeof kPaperKeys[0];

}  // namespace ddikeys

// ---- Operations behind the keys ----

void DDISetJobViewProvider(DDIJobViewFn provider) {
  g_job_view = provider;
}

BOOL DDIGetPaperDimensions(tagDRVDEVMODE* dm, int index, LONG* width, LONG* length, LONG* imageable_width,
                           LONG* imageable_length, LONG* left, LONG* top, LONG* feed) {
  Config cfg(dm);
  if (!cfg) return FALSE;
  BDDPAPER rec{};
  LONG w, l, iw, il, x, y;
  if (CfgIsCustomPaperIndex(cfg.get(), index)) {
    if (!PaperRecord(cfg.get(), index, false, &rec)) return FALSE;
    // Reading a custom paper's size completes the devmode's custom size.
    if (dm->wCustomWidth == 0) dm->wCustomWidth = static_cast<WORD>(rec.lWidth);
    if (dm->wCustomHeight == 0) dm->wCustomHeight = static_cast<WORD>(rec.lHeight);
    w = dm->wCustomWidth;
    l = dm->wCustomHeight;
    // Margins in header order: left, right, top, bottom.
    LONG m[4];
    std::memcpy(m, (dm->dwDMFlags & kDMFullBleed) ? cfg->alCustMargins2 : cfg->alCustMargins1, sizeof m);
    iw = w - m[0] - m[1];
    il = l - m[2] - m[3];
    x = m[0];
    y = m[2];
  } else {
    bool landscape = cfg->wVersion > kFormatVersionLandscape && dm->dmPublic.dmOrientation == 2;
    if (!PaperRecord(cfg.get(), index, landscape, &rec)) return FALSE;
    w = rec.lWidth;
    l = rec.lHeight;
    const LONG* area = (dm->dwDMFlags & kDMFullBleed) ? rec.alArea2 : rec.alArea;
    x = area[0];
    y = area[1];
    iw = area[2];
    il = area[3];
  }
  if (width) *width = w;
  if (length) *length = l;
  if (imageable_width) *imageable_width = iw;
  if (imageable_length) *imageable_length = il;
  if (left) *left = x;
  if (top) *top = y;
  if (feed) *feed = rec.lFeed;
  return TRUE;
}

BOOL DDIGetCustomPageLimits(tagDRVDEVMODE* dm, LONG* min_width, LONG* min_length, LONG* max_width, LONG* max_length,
                            LONG* def_width, LONG* def_length, LONG* margin_left, LONG* margin_top, LONG* margin_right,
                            LONG* margin_bottom) {
  Config cfg(dm);
  if (!cfg) return FALSE;
  LONG m[4];
  std::memcpy(m, (dm->dwDMFlags & kDMFullBleed) ? cfg->alCustMargins2 : cfg->alCustMargins1, sizeof m);
  const LONG values[10] = {cfg->lCustMinWidth,
                           cfg->lCustMinHeight,
                           cfg->lCustMaxWidth,
                           cfg->lCustMaxHeight,
                           cfg->lCustDefWidth,
                           cfg->lCustDefHeight,
                           m[0],   // left
                           m[2],   // top
                           m[1],   // right
                           m[3]};  // bottom
  LONG* outs[10] = {min_width,  min_length,  max_width,  max_length,   def_width,
                    def_length, margin_left, margin_top, margin_right, margin_bottom};
  for (int i = 0; i < 10; ++i)
    if (outs[i]) *outs[i] = values[i];
  return TRUE;
}

BOOL DDIGetCustomPageSize(tagDRVDEVMODE* dm, LONG* width, LONG* length) {
  if (width) *width = dm->wCustomWidth;
  if (length) *length = dm->wCustomHeight;
  return TRUE;
}

BOOL DDISetCustomPageSize(tagDRVDEVMODE* dm, LONG width, LONG length) {
  Config cfg(dm);
  if (!cfg) return FALSE;
  auto clamp = [](LONG v, LONG smallest, LONG largest) {
    if (smallest != 0 && v < smallest) return smallest;
    if (largest != 0 && v > largest) return largest;
    return v;
  };
  if (width != 0) {
    dm->wCustomWidth = static_cast<WORD>(clamp(width, cfg->lCustMinWidth, cfg->lCustMaxWidth));
    dm->dmPublic.dmPaperWidth = TenthsOfMm(dm->wCustomWidth);
  }
  if (length != 0) {
    dm->wCustomHeight = static_cast<WORD>(clamp(length, cfg->lCustMinHeight, cfg->lCustMaxHeight));
    dm->dmPublic.dmPaperLength = TenthsOfMm(dm->wCustomHeight);
  }
  return TRUE;
}

BOOL DDIGetResolutionValues(tagDRVDEVMODE* dm, int index, LONG* x_dpi, LONG* y_dpi) {
  Config cfg(dm);
  if (!cfg) return FALSE;
  cfg::SectionLock dpi(cfg.get(), kSectResDpi);
  BYTE* item = dpi.item(index);
  if (!item || dpi.item_size() < sizeof(BDDPAIR)) return FALSE;
  BDDPAIR pair;
  std::memcpy(&pair, item, sizeof pair);
  if (x_dpi) *x_dpi = pair.x;
  if (y_dpi) *y_dpi = pair.y;
  return TRUE;
}

BOOL GetDefaultCustomSize(tagDRVDEVMODE* dm, LONG* width, LONG* length) {
  Config cfg(dm);
  if (!cfg) return FALSE;
  BDDPAPER rec{};
  // 0 and 0 when the description has no custom paper.
  if (cfg->lCustPaperIndex < 0 || !PaperRecord(cfg.get(), cfg->lCustPaperIndex, false, &rec)) rec = BDDPAPER{};
  if (width) *width = rec.lWidth;
  if (length) *length = rec.lHeight;
  return TRUE;
}

BOOL SetCustomSizeFields(tagDRVDEVMODE* dm) {
  if (dm->wCustomWidth == 0 || dm->wCustomHeight == 0) {
    LONG w = 0, l = 0;
    if (!GetDefaultCustomSize(dm, &w, &l)) return FALSE;
    dm->wCustomWidth = static_cast<WORD>(w);
    dm->wCustomHeight = static_cast<WORD>(l);
  }
  dm->dmPublic.dmPaperWidth = TenthsOfMm(dm->wCustomWidth);
  dm->dmPublic.dmPaperLength = TenthsOfMm(dm->wCustomHeight);
  dm->dmPublic.dmFields |= kDmPaperSizeFields;
  return TRUE;
}

BOOL DDISetPaperSize(tagDRVDEVMODE* dm, int index) {
  if (!Config(dm) || index < 0 || static_cast<DWORD>(index) >= Count(dm, kSectPaperId)) return FALSE;
  WORD id = SECTINFO_GetWord(dm, index, kSectPaperId, nullptr);
  LONG width = 0, length = 0, feed = 0;
  DDIGetPaperDimensions(dm, index, &width, &length, nullptr, nullptr, nullptr, nullptr, &feed);
  dm->dmPublic.dmPaperSize = static_cast<SHORT>(id);
  dm->wPaperSize = static_cast<WORD>(index);
  dm->wFeed = static_cast<WORD>(feed);
  if (id == kCustomPaperId) return SetCustomSizeFields(dm);
  if (id > kCustomPaperId) {
    // A paper of the description that is no Windows form travels by size
    // and name.
    dm->dmPublic.dmPaperWidth = TenthsOfMm(width);
    dm->dmPublic.dmPaperLength = TenthsOfMm(length);
    dm->dmPublic.dmFields |= kDmPaperSizeFields;
    WCHAR name[kDeviceNameChars] = {};
    SECTINFO_GetString(dm, name, kDeviceNameChars, index, kSectPaperText, nullptr);
    std::memcpy(dm->dmPublic.dmFormName, name, sizeof name);
  } else {
    dm->dmPublic.dmFields &= ~kDmPaperSizeFields;
  }
  return TRUE;
}

int DM2DDI_Orient(const tagDRVDEVMODE* dm, int orientation) {
  return ((dm->bPageOrient & 0x1) ? 2 : 0) + (orientation == 2 ? 1 : 0);
}

int DM2DDI_Duplex(const tagDRVDEVMODE*, int duplex) {
  switch (duplex) {
    case 1:
      return 1;
    case 2:
      return 3;
    case 3:
      return 2;
    default:
      return 0;
  }
}

int LookupDDIInsertType(int type) {
  return type >= 1 && type <= 5 ? type : 0;
}
int LookupDMInsertType(int type) {
  return type >= 0 && type <= 5 ? type : 0;
}
