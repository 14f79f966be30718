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
// Two-bit field in bits 4 and 5, holding a code from 0 to 3; its accessors shift by 4 instead of
// testing a single flag.
constexpr DWORD kDMStartCorner = 0x30;
constexpr DWORD kDMDestPaper = 0xC0;
constexpr DWORD kDMSheetInsertion = 0x100;
constexpr DWORD kDMZoom = 0x20000;
constexpr DWORD kDMPoster = 0x40000;
constexpr DWORD kDMPerfectPad = 0x10000000;
constexpr DWORD kDMImageShift = 0x40000000;
constexpr DWORD kDMImageShiftAlign = 0x80000000;

// Layout of bPagesPerSheet: the low six bits hold the page count and bit 7 the border. Bit 6
// belongs to neither, and both setters keep it.
constexpr BYTE kPagesMask = 0x3F;
constexpr BYTE kPageBorder = 0x80;
// Layout of a cover word: bit 12 switches the cover on, bits 8 to 10 hold the insert type, and the
// low byte holds the tray index.
constexpr WORD kCoverOn = 0x1000;
constexpr WORD kCoverTypeBits = 0x0700;
// The Windows id for a user-defined size (DMPAPER_USER). DDISetPaperSize treats ids below it as
// standard forms and ids above it as papers known only to this device.
constexpr WORD kCustomPaperId = 256;
constexpr int kFormatVersionLandscape = 8;  // above it papers have landscape records
constexpr DWORD kDmPaperSizeFields = DM_PAPERWIDTH | DM_PAPERLENGTH;

// 1/720 inch to the public devmode's 0.1 mm.
SHORT TenthsOfMm(LONG v720) {
  // An inch is 254 tenths of a millimetre, so 6120 (8.5 inches) gives 6120 * 254 / 720 = 2159. The
  // product is formed in 64 bits because a LONG above about 8.4 million would overflow; the
  // division drops the fraction.
  return static_cast<SHORT>(static_cast<int64_t>(v720) * 254 / 720);
}

// The 44-byte record of paper `index` (landscape: the second half).
bool PaperRecord(const BDD* header, int index, bool landscape, BDDPAPER* out) {
  cfg::SectionLock geom(header, kSectPaperGeom);
  DWORD papers = geom.count();
  if (!geom.data() || index < 0 || static_cast<DWORD>(index) >= papers) return false;
  // With 10 papers, the landscape record of paper 3 is slot 13. The sum is made in 64 bits so that
  // it cannot wrap before the size test below.
  uint64_t slot = landscape ? papers + static_cast<uint64_t>(index) : static_cast<uint64_t>(index);
  // The count covers the portrait half only, so the section's byte size decides whether the slot
  // exists: slot 13 needs 14 * 44 = 616 bytes. A section with no landscape half fails here instead
  // of being read past its end.
  if ((slot + 1) * kPaperRecordBytes > geom.total()) return false;
  // Copying puts no alignment demand on the section data and leaves the caller with no pointer
  // into the section once the lock is gone.
  std::memcpy(out, geom.data() + slot * kPaperRecordBytes, sizeof *out);
  return true;
}

// The key forms of the operations behind the keys (settings_api.h) carry
// the operations' names with the key's signature; they reach the operation
// itself through the global scope.

// ---- Papers ----

DWORD DDICurrentPaperSize(tagDRVDEVMODE* dm) {
  // wPaperSize is the paper's index in the description. The Windows id is a separate value, kept
  // in dmPublic.dmPaperSize.
  return dm->wPaperSize;
}
DWORD DDISetPaperSize(tagDRVDEVMODE* dm, DWORD v) {
  // A value of 0x80000000 or more turns negative in the cast and is refused by the operation's
  // index test.
  return ::DDISetPaperSize(dm, static_cast<int>(v));
}

// Keys 11 to 16 and 111: one output of the current paper's dimensions.
template <int Which>
DWORD DDIGetPaperDimensions(tagDRVDEVMODE* dm) {
  // The array follows the operation's output order, and Which picks one entry. Reading is not free
  // of side effects: for a custom paper with an unset size the operation stores the default size
  // in the devmode.
  LONG v[7] = {};
  if (!::DDIGetPaperDimensions(dm, dm->wPaperSize, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6])) return kFail;
  return static_cast<DWORD>(v[Which]);
}

// Goes by the public Windows id, whereas the dimension keys go by the index in wPaperSize.
// DDISetPaperSize writes both, which keeps the two answers in step.
DWORD GetIsCustomPaper(tagDRVDEVMODE* dm) {
  return static_cast<WORD>(dm->dmPublic.dmPaperSize) == kCustomPaperId;
}

// Which counts through the operation's outputs: minimum, maximum and default size as width and
// length pairs (0 to 5), then the left, top, right and bottom margins (6 to 9).
template <int Which>
DWORD DDIGetCustomPageLimits(tagDRVDEVMODE* dm) {
  LONG v[10] = {};
  if (!::DDIGetCustomPageLimits(dm, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9])) return kFail;
  return static_cast<DWORD>(v[Which]);
}

// Keys 67 (width) and 68 (length).
template <bool Length>
DWORD DDIGetCustomPageSize(tagDRVDEVMODE* dm) {
  // Gives the stored side as it is, so an unset size reads as 0; the default is filled in by
  // DDIGetPaperDimensions or SetCustomSizeFields, not here.
  return Unsigned16(Length ? dm->wCustomHeight : dm->wCustomWidth);
}
template <bool Length>
DWORD DDISetCustomPageSize(tagDRVDEVMODE* dm, DWORD v) {
  // The operation takes 0 as "leave this side alone", which lets each key change one side without
  // disturbing the other. Writing 0 through a key therefore changes nothing and still succeeds.
  WORD size = static_cast<WORD>(v);
  return Length ? ::DDISetCustomPageSize(dm, 0, size) : ::DDISetCustomPageSize(dm, size, 0);
}

DWORD DDIGetCustomPaperIdx(tagDRVDEVMODE* dm) {
  Config cfg(dm);
  if (!cfg) return kFail;
  // A negative index means the description has no custom paper, reported as kFail.
  LONG index = cfg->lCustPaperIndex;
  return index < 0 ? kFail : static_cast<DWORD>(index);
}

// ---- Media, trays, bins, resolutions ----

DWORD DDICurrentMediaType(tagDRVDEVMODE* dm) {
  return dm->wMediaType;
}
DWORD DDISetMediaType(tagDRVDEVMODE* dm, DWORD v) {
  if (!Config(dm)) return 0;
  dm->wMediaType = static_cast<WORD>(v);
  return 1;
}

DWORD DDICurrentPaperSource(tagDRVDEVMODE* dm) {
  return dm->wPaperSource;
}
DWORD DDISetPaperSource(tagDRVDEVMODE* dm, DWORD v) {
  // The index is checked before either field is written, so a refused value leaves the devmode
  // untouched.
  if (v >= Count(dm, kSectTrayId)) return 0;
  dm->wPaperSource = static_cast<WORD>(v);
  // wPaperSource keeps the tray's index, while the public field needs the id found at that index.
  // The two must change together, or applications and the driver would see different trays.
  dm->dmPublic.dmDefaultSource = static_cast<SHORT>(SECTINFO_GetWord(dm, static_cast<int>(v), kSectTrayId, nullptr));
  return 1;
}

DWORD DDICurrentPaperDest(tagDRVDEVMODE* dm) {
  return dm->wPaperDest;
}
DWORD DDISetPaperDest(tagDRVDEVMODE* dm, DWORD v) {
  if (!Config(dm)) return 0;
  dm->wPaperDest = static_cast<WORD>(v);
  return 1;
}

DWORD DDICurrentResolution(tagDRVDEVMODE* dm) {
  return dm->wResolution;
}
DWORD DDISetResIndex(tagDRVDEVMODE* dm, DWORD v) {
  LONG x = 0, y = 0;
  // The index must be inside the resolution text list and also have a dpi record. Both are settled
  // before the first write, so a failure leaves all three fields as they were.
  if (v >= Count(dm, kSectResText) || !::DDIGetResolutionValues(dm, static_cast<int>(v), &x, &y)) return 0;
  dm->wResolution = static_cast<WORD>(v);
  // Windows reads a positive dmPrintQuality as the horizontal dpi, with dmYResolution as the
  // vertical one.
  dm->dmPublic.dmPrintQuality = static_cast<SHORT>(x);
  dm->dmPublic.dmYResolution = static_cast<SHORT>(y);
  return 1;
}

template <bool Y>
DWORD DDIGetResolutionValues(tagDRVDEVMODE* dm) {
  LONG x = 0, y = 0;
  // Reads the dpi pair of the resolution selected now; a missing record gives kFail for both keys,
  // not 0.
  if (!::DDIGetResolutionValues(dm, dm->wResolution, &x, &y)) return kFail;
  return static_cast<DWORD>(Y ? y : x);
}

// The flag word of the current output bin; false when it cannot be read.
bool BinFlags(tagDRVDEVMODE* dm, WORD* flags) {
  Config cfg(dm);
  if (!cfg) return false;
  cfg::SectionLock bins(cfg.get(), kSectBinFlags);
  BYTE* item = bins.item(dm->wPaperDest);
  // The flag word takes two bytes, so a shorter item is refused before the copy would read beyond
  // it.
  if (!item || bins.item_size() < 2) return false;
  std::memcpy(flags, item, 2);
  return true;
}

// Reverse stacking answers 1 (the bin's flag bit 0x1), like the staple
// direction of key 116.
DWORD DDIGetPaperDestStacking(tagDRVDEVMODE* dm) {
  WORD flags = 0;
  // A bin whose flags cannot be read answers 0, the same as a bin without the bit; kFail is not
  // used for this key.
  return BinFlags(dm, &flags) && (flags & 0x1) ? 1 : 0;
}
DWORD DDIGetPaperDestStapleDir(tagDRVDEVMODE* dm) {
  WORD flags = 0;
  // Bit 0x2 of the same word, independent of stacking: flags 0x3 answer 1 to both keys, flags 0x2
  // only to this one.
  return BinFlags(dm, &flags) && (flags & 0x2) ? 1 : 0;
}

DWORD DDIGetFirstSheetSource(tagDRVDEVMODE* dm) {
  return dm->dwFirstSheetSource;
}
DWORD DDISetFirstSheetSource(tagDRVDEVMODE* dm, DWORD v) {
  if (!Config(dm)) return 0;
  // Compared as a signed number: -1 passes and is stored as 65535.
  if (static_cast<LONG>(v) >= static_cast<LONG>(Count(dm, kSectTrayText))) return 0;
  dm->dwFirstSheetSource = v & 0xFFFF;
  return 1;
}

DWORD DDIGetPaperSourceControl(tagDRVDEVMODE* dm) {
  // A stored byte other than 0 or 1 is reported as kFail instead of being passed on as a mode.
  return dm->bPaperSourceControl <= 1 ? dm->bPaperSourceControl : kFail;
}
DWORD DDISetPaperSourceControl(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 1) return 0;
  dm->bPaperSourceControl = static_cast<BYTE>(v);
  return 1;
}

// ---- Copies, orientation, duplex, collation, job ----

DWORD DDIGetCopies(tagDRVDEVMODE* dm) {
  return Signed16(static_cast<WORD>(dm->dmPublic.dmCopies));
}
DWORD DDISetCopies(tagDRVDEVMODE* dm, DWORD v) {
  // Narrowed before the test, so the sign is judged on the 16 bits that would be stored: 40000
  // becomes -25536 and is refused. The largest count that can be stored is 32767.
  SHORT copies = static_cast<SHORT>(v);
  if (copies <= 0) return 0;
  dm->dmPublic.dmCopies = copies;
  return 1;
}

DWORD DDIGetPageOrient(tagDRVDEVMODE* dm) {
  // The code is made of two fields: the public orientation and the private bPageOrient, whose low
  // bit adds 2.
  return static_cast<DWORD>(DM2DDI_Orient(dm, dm->dmPublic.dmOrientation));
}
DWORD DDISetPageOrient(tagDRVDEVMODE* dm, DWORD v) {
  // Code -> (dmOrientation, bPageOrient).
  static constexpr SHORT kOrientation[4] = {1, 2, 1, 2};
  // Chosen so that DM2DDI_Orient gives the code back. Code 2 stores orientation 1 and page orient
  // 1, read as 2 + 0; code 1 stores 2 and 2, read as 0 + 1, since only the low bit of bPageOrient
  // counts there.
  static constexpr BYTE kPageOrient[4] = {0, 2, 1, 3};
  bool known = v < 4;
  // An unknown code is not simply refused: it resets both fields to plain portrait and then
  // returns 0.
  dm->dmPublic.dmOrientation = known ? kOrientation[v] : 1;
  dm->bPageOrient = known ? kPageOrient[v] : 0;
  return known ? 1 : 0;
}

DWORD DDIGetDuplexMode(tagDRVDEVMODE* dm) {
  return static_cast<DWORD>(DM2DDI_Duplex(dm, dm->dmPublic.dmDuplex));
}
DWORD DDISetDuplexMode(tagDRVDEVMODE* dm, DWORD v) {
  // Code 0 withdraws the setting: the field bit is cleared as well, so the public devmode no
  // longer claims a duplex value. The 0 returned is the code itself, as this setter answers with
  // the code it stored.
  if (v == 0) {
    dm->dmPublic.dmFields &= ~DM_DUPLEX;
    dm->dmPublic.dmDuplex = 0;
    return 0;
  }
  // Code -> Windows value: simplex 1, short edge 3, long edge 2.
  static constexpr SHORT kDuplex[4] = {0, 1, 3, 2};
  // Must come before the table is indexed. Failure is kFail here because 0 is a valid answer.
  if (v > 3) return kFail;
  dm->dmPublic.dmDuplex = kDuplex[v];
  // Without the field bit a reader of the public devmode would ignore dmDuplex, and an earlier
  // code 0 may have cleared it.
  dm->dmPublic.dmFields |= DM_DUPLEX;
  return v;
}

DWORD DDIGetCollateMode(tagDRVDEVMODE* dm) {
  return Signed16(static_cast<WORD>(dm->dmPublic.dmCollate));
}
DWORD DDISetCollateMode(tagDRVDEVMODE* dm, DWORD v) {
  // Without DM_COLLATE the devmode carries no collation setting, so nothing is stored. The answer
  // 0 is also what a successful switch to 0 returns; only an out-of-range value gives kFail.
  if (!(dm->dmPublic.dmFields & DM_COLLATE)) return 0;
  if (v > 1) return kFail;
  dm->dmPublic.dmCollate = static_cast<SHORT>(v);
  return v;
}

DWORD DDIGetJobStatus(tagDRVDEVMODE* dm) {
  return dm->bJobStatus;
}

// Shared by all devmodes and null until DDISetJobViewProvider installs a function; until then the
// job keys use their fallbacks.
DDIJobViewFn g_job_view = nullptr;

// The job record of the devmode's owner; false when there is none.
bool JobView(tagDRVDEVMODE* dm, DDIJobView* view) {
  *view = DDIJobView{};
  // Tested in this order so that the provider is called only when it is installed and there is an
  // owner to ask about. The view was cleared first, so it holds no leftover values on failure.
  return dm->pOwner && g_job_view && g_job_view(dm->pOwner, view);
}

DWORD DDIGetCurrentPage(tagDRVDEVMODE* dm) {
  DDIJobView view;
  // With no job to ask, the answer is page 1, unlike the job duplex and orientation keys, which
  // return kFail.
  return JobView(dm, &view) ? static_cast<DWORD>(view.current_page) : 1;
}

DWORD DDIGetJobDuplex(tagDRVDEVMODE* dm) {
  DDIJobView view;
  if (!JobView(dm, &view)) return kFail;
  // A negative pages_per_sheet means the sheet values of the view do not apply, and the devmode's
  // own duplex setting is used instead.
  int duplex = view.pages_per_sheet < 0 ? dm->dmPublic.dmDuplex : view.sheet_duplex;
  return static_cast<DWORD>(DM2DDI_Duplex(dm, duplex));
}

DWORD DDIGetJobOrient(tagDRVDEVMODE* dm) {
  DDIJobView view;
  if (!JobView(dm, &view)) return kFail;
  // The same rule as in DDIGetJobDuplex: a negative count falls back to the devmode's orientation.
  if (view.pages_per_sheet < 0) return static_cast<DWORD>(DM2DDI_Orient(dm, dm->dmPublic.dmOrientation));
  // Anything other than 1 counts as landscape, so the swap below works on 1 and 2 only.
  int orientation = view.sheet_orientation == 1 ? 1 : 2;
  // A sheet the layout turned has the other orientation.
  if (!view.sheet_unrotated) orientation = orientation == 1 ? 2 : 1;
  // For example, sheet orientation 1 on a turned sheet becomes 2, which is code 1, or code 3 when
  // the low bit of bPageOrient is set.
  return static_cast<DWORD>(DM2DDI_Orient(dm, orientation));
}

DWORD DDIGetPrinterHandle(tagDRVDEVMODE* dm) {
  return dm->hPrinter;
}
DWORD GetSession(tagDRVDEVMODE* dm) {
  return dm->hOEMSession;
}

// ---- Device and version ----

DWORD DDIGetLangVersion(tagDRVDEVMODE* dm) {
  Config cfg(dm);
  // When the description cannot be opened the answer is 9, not kFail, so callers always get a
  // usable number.
  return cfg ? cfg->bLangId : 9;
}
DWORD DDIGetMeasUnits(tagDRVDEVMODE* dm) {
  Config cfg(dm);
  // An unreadable description gives 0, the same answer as a device without the capability bit.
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
  // Reduced to 0 or 1, because callers expect a switch: the raw zoom bit would come out as
  // 0x20000.
  return (dm->dwDMFlags & Mask) ? 1 : 0;
}
template <DWORD Mask>
DWORD SetDMFlag(tagDRVDEVMODE* dm, DWORD v) {
  // No range test: v is taken as a switch and the call always reports success, unlike
  // DDISetSubP_Advance, which refuses values above 1.
  dm->dwDMFlags = WithFlag(dm->dwDMFlags, Mask, v);
  return 1;
}

// The named pairs from here to sheet insertion each tie one mask to the two templates above. A new
// switch needs its mask, such a pair and a row in kPaperKeys.
DWORD DDIGetPerfectPad(tagDRVDEVMODE* dm) {
  return GetDMFlag<kDMPerfectPad>(dm);
}
DWORD DDISetPerfectPad(tagDRVDEVMODE* dm, DWORD v) {
  return SetDMFlag<kDMPerfectPad>(dm, v);
}
DWORD DDIGetZoom(tagDRVDEVMODE* dm) {
  return GetDMFlag<kDMZoom>(dm);
}
// Changes the switch only. The percentage and placements live in fields of their own and survive
// switching zoom off and on; setting them does not turn zoom on either.
DWORD DDISetZoom(tagDRVDEVMODE* dm, DWORD v) {
  return SetDMFlag<kDMZoom>(dm, v);
}
DWORD DDIGetPoster(tagDRVDEVMODE* dm) {
  return GetDMFlag<kDMPoster>(dm);
}
DWORD DDISetPoster(tagDRVDEVMODE* dm, DWORD v) {
  return SetDMFlag<kDMPoster>(dm, v);
}
DWORD DDIGetFullBleed(tagDRVDEVMODE* dm) {
  return GetDMFlag<kDMFullBleed>(dm);
}
DWORD DDISetFullBleed(tagDRVDEVMODE* dm, DWORD v) {
  return SetDMFlag<kDMFullBleed>(dm, v);
}
DWORD DDIGetPreview(tagDRVDEVMODE* dm) {
  return GetDMFlag<kDMPreview>(dm);
}
DWORD DDISetPreview(tagDRVDEVMODE* dm, DWORD v) {
  return SetDMFlag<kDMPreview>(dm, v);
}
DWORD DDIGetImageShift(tagDRVDEVMODE* dm) {
  return GetDMFlag<kDMImageShift>(dm);
}
// The four shift distances are stored separately in wImageShift, so this switch neither clears nor
// requires them.
DWORD DDISetImageShift(tagDRVDEVMODE* dm, DWORD v) {
  return SetDMFlag<kDMImageShift>(dm, v);
}
DWORD DDIGetImageShiftAlign(tagDRVDEVMODE* dm) {
  return GetDMFlag<kDMImageShiftAlign>(dm);
}
DWORD DDISetImageShiftAlign(tagDRVDEVMODE* dm, DWORD v) {
  return SetDMFlag<kDMImageShiftAlign>(dm, v);
}
DWORD DDIGetSheetInsertion(tagDRVDEVMODE* dm) {
  return GetDMFlag<kDMSheetInsertion>(dm);
}
DWORD DDISetSheetInsertion(tagDRVDEVMODE* dm, DWORD v) {
  return SetDMFlag<kDMSheetInsertion>(dm, v);
}

// ---- N-up ----

DWORD DDIGetPagesPerSheet(tagDRVDEVMODE* dm) {
  // The border bit shares the byte and has to be masked off: 0x84 is 4 pages with a border, not
  // 132.
  return dm->bPagesPerSheet & kPagesMask;
}
DWORD DDISetPagesPerSheet(tagDRVDEVMODE* dm, DWORD v) {
  static constexpr DWORD kAllowed[] = {1, 2, 4, 6, 8, 9, 16};
  // Besides limiting the layouts, the list ensures that v fits in the low six bits, so the OR
  // below cannot reach the border bit.
  if (std::find(std::begin(kAllowed), std::end(kAllowed), v) == std::end(kAllowed)) return 0;
  // Replaces the count and keeps the rest: 0x84 set to 9 pages becomes 0x89, still with its
  // border.
  dm->bPagesPerSheet = static_cast<BYTE>((dm->bPagesPerSheet & ~kPagesMask) | v);
  return 1;
}
DWORD DDIGetPageBorder(tagDRVDEVMODE* dm) {
  return (dm->bPagesPerSheet & kPageBorder) ? 1 : 0;
}
DWORD DDISetPageBorder(tagDRVDEVMODE* dm, DWORD v) {
  dm->bPagesPerSheet = static_cast<BYTE>(v ? (dm->bPagesPerSheet | kPageBorder) : (dm->bPagesPerSheet & ~kPageBorder));
  return 1;
}

// The index order is fixed by the named pairs below: L, R, T, B, C for 0 to 4. Getter and setter
// must use the same number, or a margin would be read back from another slot.
template <int I>
DWORD GetNupMargin(tagDRVDEVMODE* dm) {
  return dm->wNupMargin[I];
}
template <int I>
DWORD SetNupMargin(tagDRVDEVMODE* dm, DWORD v) {
  dm->wNupMargin[I] = static_cast<WORD>(v);
  return 1;
}

DWORD DDIGetNUP_LMargin(tagDRVDEVMODE* dm) {
  return GetNupMargin<0>(dm);
}
DWORD DDISetNUP_LMargin(tagDRVDEVMODE* dm, DWORD v) {
  return SetNupMargin<0>(dm, v);
}
DWORD DDIGetNUP_RMargin(tagDRVDEVMODE* dm) {
  return GetNupMargin<1>(dm);
}
DWORD DDISetNUP_RMargin(tagDRVDEVMODE* dm, DWORD v) {
  return SetNupMargin<1>(dm, v);
}
DWORD DDIGetNUP_TMargin(tagDRVDEVMODE* dm) {
  return GetNupMargin<2>(dm);
}
DWORD DDISetNUP_TMargin(tagDRVDEVMODE* dm, DWORD v) {
  return SetNupMargin<2>(dm, v);
}
DWORD DDIGetNUP_BMargin(tagDRVDEVMODE* dm) {
  return GetNupMargin<3>(dm);
}
DWORD DDISetNUP_BMargin(tagDRVDEVMODE* dm, DWORD v) {
  return SetNupMargin<3>(dm, v);
}
DWORD DDIGetNUP_CMargin(tagDRVDEVMODE* dm) {
  return GetNupMargin<4>(dm);
}
DWORD DDISetNUP_CMargin(tagDRVDEVMODE* dm, DWORD v) {
  return SetNupMargin<4>(dm, v);
}

DWORD DDIGetSubP_StartCorner(tagDRVDEVMODE* dm) {
  // Shifted down to a plain code: flag bits 0x20 read as corner 2.
  return (dm->dwDMFlags & kDMStartCorner) >> 4;
}
DWORD DDISetSubP_StartCorner(tagDRVDEVMODE* dm, DWORD v) {
  // This limit protects the neighbouring field: 4 << 4 is 0x40, which is already a bit of
  // kDMDestPaper.
  if (v > 3) return 0;
  dm->dwDMFlags = (dm->dwDMFlags & ~kDMStartCorner) | (v << 4);
  return 1;
}
DWORD DDIGetSubP_Advance(tagDRVDEVMODE* dm) {
  return (dm->dwDMFlags & kDMSubPageAdvance) ? 1 : 0;
}
DWORD DDISetSubP_Advance(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 1) return 0;
  dm->dwDMFlags = WithFlag(dm->dwDMFlags, kDMSubPageAdvance, v);
  return 1;
}

DWORD DDIGetCenterGutter(tagDRVDEVMODE* dm) {
  return dm->wCenterGutter;
}
DWORD DDISetCenterGutter(tagDRVDEVMODE* dm, DWORD v) {
  dm->wCenterGutter = static_cast<WORD>(v);
  return 1;
}

// ---- Booklet ----

DWORD DDIGetBookletMode(tagDRVDEVMODE* dm) {
  // Only the low byte is the mode, so 0x0103 reads as mode 3. A byte above 8 gives kFail.
  BYTE mode = static_cast<BYTE>(dm->wBookletMode);
  return mode <= 8 ? mode : kFail;
}
DWORD DDISetBookletMode(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 8) return 0;
  // The high byte is carried over unchanged, because it is not part of the mode. With v at most 8
  // the OR stays in the low byte.
  dm->wBookletMode = static_cast<WORD>((dm->wBookletMode & 0xFF00) | v);
  return 1;
}
DWORD DDIGetBookletPaperID(tagDRVDEVMODE* dm) {
  return dm->wBookletPaperID;
}
DWORD DDISetBookletPaperID(tagDRVDEVMODE* dm, DWORD v) {
  dm->wBookletPaperID = static_cast<WORD>(v);
  return 1;
}
DWORD DDIGetCreepValue(tagDRVDEVMODE* dm) {
  return Signed16(dm->wCreepValue);
}
DWORD DDISetCreepValue(tagDRVDEVMODE* dm, DWORD v) {
  dm->wCreepValue = static_cast<WORD>(v);
  // Answers with the value just stored rather than 1, so a 0 here means that a creep of 0 was set,
  // not that the call failed. The poster overlap setters do the same.
  return Signed16(dm->wCreepValue);
}
DWORD DDIGetCentering(tagDRVDEVMODE* dm) {
  // The whole word is tested, so any stored value other than 0 or 1 is reported as kFail.
  return dm->wCentering <= 1 ? dm->wCentering : kFail;
}
DWORD DDISetCentering(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 1) return 0;
  dm->wCentering = static_cast<WORD>(v);
  return 1;
}
DWORD DDIGetBundleSize(tagDRVDEVMODE* dm) {
  return dm->bBundleSize;
}
DWORD DDISetBundleSize(tagDRVDEVMODE* dm, DWORD v) {
  // Kept in a single byte, so sizes up to 255 are held exactly.
  dm->bBundleSize = static_cast<BYTE>(v);
  return 1;
}

// ---- Output paper, zoom, poster, image shift ----

DWORD DDIGetDestPaper(tagDRVDEVMODE* dm) {
  // Bits 7 and 6 read as one code: 0x80 is 1, 0x40 is 2.
  switch (dm->dwDMFlags & kDMDestPaper) {
    case 0x80:
      return 1;
    case 0x40:
      return 2;
    case 0xC0:
      return 3;
    // Reached only when both bits are clear, as the mask leaves just four possible values.
    default:
      return 0;
  }
}
DWORD DDISetDestPaper(tagDRVDEVMODE* dm, DWORD v) {
  // The inverse of the getter's switch. A plain shift by 6 would not do, because it would exchange
  // codes 1 and 2: code 1 is 0x80 here, while 1 << 6 is 0x40.
  static constexpr DWORD kBits[4] = {0, 0x80, 0x40, 0xC0};
  if (v > 3) return 0;
  dm->dwDMFlags = (dm->dwDMFlags & ~kDMDestPaper) | kBits[v];
  return 1;
}
DWORD DDIGetOutputPapersize(tagDRVDEVMODE* dm) {
  return dm->bOutputPaperSize;
}
DWORD DDISetOutputPapersize(tagDRVDEVMODE* dm, DWORD v) {
  dm->bOutputPaperSize = static_cast<BYTE>(v);
  return 1;
}
DWORD DDIGetZoomPercent(tagDRVDEVMODE* dm) {
  return dm->wZoomPercent;
}
DWORD DDISetZoomPercent(tagDRVDEVMODE* dm, DWORD v) {
  dm->wZoomPercent = static_cast<WORD>(v);
  return 1;
}
template <int I>
DWORD DDIGetZoomPlacement(tagDRVDEVMODE* dm) {
  // Valid placements are 0 to 9, the same range the setter enforces; a byte outside it reads as
  // kFail.
  return dm->bZoomPlacement[I] < 10 ? dm->bZoomPlacement[I] : kFail;
}
template <int I>
DWORD DDISetZoomPlacement(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 9) return 0;
  dm->bZoomPlacement[I] = static_cast<BYTE>(v);
  return 1;
}
DWORD DDIGetPosterHorzOverlap(tagDRVDEVMODE* dm) {
  return Signed16(dm->wPosterHorzOverlap);
}
DWORD DDISetPosterHorzOverlap(tagDRVDEVMODE* dm, DWORD v) {
  dm->wPosterHorzOverlap = static_cast<WORD>(v);
  return Signed16(dm->wPosterHorzOverlap);
}
DWORD DDIGetPosterVertOverlap(tagDRVDEVMODE* dm) {
  return Signed16(dm->wPosterVertOverlap);
}
DWORD DDISetPosterVertOverlap(tagDRVDEVMODE* dm, DWORD v) {
  dm->wPosterVertOverlap = static_cast<WORD>(v);
  return Signed16(dm->wPosterVertOverlap);
}
DWORD DDIGetPosterTileSelections(tagDRVDEVMODE* dm) {
  return dm->dwPosterTileSelections;
}
DWORD DDISetPosterTileSelections(tagDRVDEVMODE* dm, DWORD v) {
  dm->dwPosterTileSelections = v;
  // Returns the stored mask, so an empty selection answers 0 although it was accepted.
  return v;
}
template <int I>
DWORD DDIGetImageShiftDimensions(tagDRVDEVMODE* dm) {
  return Signed16(dm->wImageShift[I]);
}
template <int I>
DWORD DDISetImageShiftDimensions(tagDRVDEVMODE* dm, DWORD v) {
  // 0 cannot be stored: it leaves the word as it is.
  if (v != 0) dm->wImageShift[I] = static_cast<WORD>(v);
  // Reports success also for the 0 that was skipped; a caller that needs to know must read the key
  // back.
  return 1;
}

// ---- Covers and inserted sheets ----

WORD Cover(const tagDRVDEVMODE* dm, bool back) {
  // Both covers use the same word layout, so the templates below are written once and reach the
  // right word through this function and PutCover.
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
  // Touches bit 12 alone, so tray and type outlast switching the cover off: 0x1203 becomes 0x0203,
  // and switching it on again restores 0x1203.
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
  // The tray index replaces the low byte while the on bit and type stay: 0x1203 with tray 1
  // becomes 0x1201.
  PutCover(dm, Back, static_cast<WORD>((Cover(dm, Back) & 0xFF00) | v));
  return 1;
}
template <bool Back>
DWORD GetCoverPrinting(tagDRVDEVMODE* dm) {
  // Takes the high byte without the on bit: 0x1203 gives 0x12, then 2. Other bits left in the byte
  // make the number larger than 5, which LookupDDIInsertType turns into 0.
  int type = ((Cover(dm, Back) >> 8) & 0xFF) & ~(kCoverOn >> 8);
  return static_cast<DWORD>(LookupDDIInsertType(type));
}
template <bool Back>
DWORD SetCoverPrinting(tagDRVDEVMODE* dm, DWORD v) {
  // Types run from 0 to 5, which fit in the three type bits.
  if (v > 5) return 0;
  WORD type = static_cast<WORD>(LookupDMInsertType(static_cast<int>(v)) << 8);
  // Only bits 8 to 10 are replaced: type 5 on 0x1203 gives 0x1503, with the on bit and tray kept.
  PutCover(dm, Back, static_cast<WORD>((Cover(dm, Back) & ~kCoverTypeBits) | (type & kCoverTypeBits)));
  return 1;
}

// The named pairs below fix the template argument: false is the front cover, true the back cover.
DWORD DDIGetFrontCover(tagDRVDEVMODE* dm) {
  return GetCover<false>(dm);
}
DWORD DDISetFrontCover(tagDRVDEVMODE* dm, DWORD v) {
  return SetCover<false>(dm, v);
}
DWORD DDIGetFrontCoverSource(tagDRVDEVMODE* dm) {
  return GetCoverSource<false>(dm);
}
DWORD DDISetFrontCoverSource(tagDRVDEVMODE* dm, DWORD v) {
  return SetCoverSource<false>(dm, v);
}
DWORD DDIGetFrontCoverPrinting(tagDRVDEVMODE* dm) {
  return GetCoverPrinting<false>(dm);
}
DWORD DDISetFrontCoverPrinting(tagDRVDEVMODE* dm, DWORD v) {
  return SetCoverPrinting<false>(dm, v);
}
DWORD DDIGetBackCover(tagDRVDEVMODE* dm) {
  return GetCover<true>(dm);
}
DWORD DDISetBackCover(tagDRVDEVMODE* dm, DWORD v) {
  return SetCover<true>(dm, v);
}
DWORD DDIGetBackCoverSource(tagDRVDEVMODE* dm) {
  return GetCoverSource<true>(dm);
}
DWORD DDISetBackCoverSource(tagDRVDEVMODE* dm, DWORD v) {
  return SetCoverSource<true>(dm, v);
}
DWORD DDIGetBackCoverPrinting(tagDRVDEVMODE* dm) {
  return GetCoverPrinting<true>(dm);
}
DWORD DDISetBackCoverPrinting(tagDRVDEVMODE* dm, DWORD v) {
  return SetCoverPrinting<true>(dm, v);
}

DWORD DDIGetInterleaveTray(tagDRVDEVMODE* dm) {
  return dm->wInterleaveTray;
}
DWORD DDISetInterleaveTray(tagDRVDEVMODE* dm, DWORD v) {
  // The index refers to the same tray list as the paper source and the cover sources, and is
  // refused before anything is stored.
  if (v >= Count(dm, kSectTrayId)) return 0;
  dm->wInterleaveTray = static_cast<WORD>(v);
  return 1;
}

// Keys 83 (apply button in applications) and 84 (in the printers folder).
template <DWORD Bit>
DWORD DDIGetApplyVisibility(tagDRVDEVMODE* dm) {
  return GetDMFlag<Bit>(dm);
}

}  // namespace

namespace ddikeys {

// Each row joins a key number to its getter and setter; a null setter marks a key that can only be
// read. Each number appears once, but the rows are grouped by subject and not sorted (111 follows
// 16), so a lookup must not rely on numeric order.
const NumberKey kPaperKeys[] = {
    {9, GetSession, nullptr},
    {10, DDICurrentPaperSize, DDISetPaperSize},
    {11, DDIGetPaperDimensions<0>, nullptr},   // width
    {12, DDIGetPaperDimensions<1>, nullptr},   // length
    {13, DDIGetPaperDimensions<2>, nullptr},   // imageable width
    {14, DDIGetPaperDimensions<3>, nullptr},   // imageable length
    {15, DDIGetPaperDimensions<4>, nullptr},   // imageable left
    {16, DDIGetPaperDimensions<5>, nullptr},   // imageable top
    {111, DDIGetPaperDimensions<6>, nullptr},  // feed edge
    {56, GetIsCustomPaper, nullptr},
    {57, DDIGetCustomPageLimits<0>, nullptr},
    {58, DDIGetCustomPageLimits<1>, nullptr},
    {59, DDIGetCustomPageLimits<2>, nullptr},
    {60, DDIGetCustomPageLimits<3>, nullptr},
    {61, DDIGetCustomPageLimits<4>, nullptr},
    {62, DDIGetCustomPageLimits<5>, nullptr},
    {63, DDIGetCustomPageLimits<6>, nullptr},
    {64, DDIGetCustomPageLimits<7>, nullptr},
    {65, DDIGetCustomPageLimits<8>, nullptr},
    {66, DDIGetCustomPageLimits<9>, nullptr},
    {67, DDIGetCustomPageSize<false>, DDISetCustomPageSize<false>},
    {68, DDIGetCustomPageSize<true>, DDISetCustomPageSize<true>},
    {78, DDIGetCustomPaperIdx, nullptr},
    {17, DDICurrentMediaType, DDISetMediaType},
    {18, DDICurrentPaperSource, DDISetPaperSource},
    {19, DDICurrentPaperDest, DDISetPaperDest},
    {20, DDICurrentResolution, DDISetResIndex},
    {112, DDIGetResolutionValues<false>, nullptr},
    {113, DDIGetResolutionValues<true>, nullptr},
    {115, DDIGetPaperDestStacking, nullptr},
    {116, DDIGetPaperDestStapleDir, nullptr},
    {76, DDIGetFirstSheetSource, DDISetFirstSheetSource},
    {77, DDIGetPaperSourceControl, DDISetPaperSourceControl},
    {21, DDIGetCopies, DDISetCopies},
    {22, DDIGetPageOrient, DDISetPageOrient},
    {49, DDIGetDuplexMode, DDISetDuplexMode},
    {50, DDIGetCollateMode, DDISetCollateMode},
    {51, DDIGetJobStatus, nullptr},
    {55, DDIGetCurrentPage, nullptr},
    {72, DDIGetPrinterHandle, nullptr},
    {117, DDIGetJobDuplex, nullptr},
    {118, DDIGetJobOrient, nullptr},
    {69, DDIGetLangVersion, nullptr},
    {70, DDIGetMeasUnits, nullptr},
    {80, GetVersionMajor, nullptr},
    {81, GetVersionMinor, nullptr},
    {82, GetVersionBuild, nullptr},
    {83, DDIGetApplyVisibility<kDMApplyButtonDocument>, nullptr},
    {84, DDIGetApplyVisibility<kDMApplyButtonPrinter>, nullptr},
    {43, DDIGetPagesPerSheet, DDISetPagesPerSheet},
    {44, DDIGetPageBorder, DDISetPageBorder},
    {86, DDIGetNUP_LMargin, DDISetNUP_LMargin},
    {87, DDIGetNUP_RMargin, DDISetNUP_RMargin},
    {88, DDIGetNUP_TMargin, DDISetNUP_TMargin},
    {89, DDIGetNUP_BMargin, DDISetNUP_BMargin},
    {90, DDIGetNUP_CMargin, DDISetNUP_CMargin},
    {91, DDIGetSubP_StartCorner, DDISetSubP_StartCorner},
    {92, DDIGetSubP_Advance, DDISetSubP_Advance},
    {212, DDIGetCenterGutter, DDISetCenterGutter},
    {45, DDIGetBookletMode, DDISetBookletMode},
    {46, DDIGetBookletPaperID, DDISetBookletPaperID},
    {206, DDIGetCreepValue, DDISetCreepValue},
    {207, DDIGetCentering, DDISetCentering},
    {208, DDIGetPerfectPad, DDISetPerfectPad},
    {199, DDIGetBundleSize, DDISetBundleSize},
    {93, DDIGetDestPaper, DDISetDestPaper},
    {94, DDIGetOutputPapersize, DDISetOutputPapersize},
    {95, DDIGetZoom, DDISetZoom},
    {96, DDIGetZoomPercent, DDISetZoomPercent},
    {209, DDIGetZoomPlacement<0>, DDISetZoomPlacement<0>},
    {210, DDIGetZoomPlacement<1>, DDISetZoomPlacement<1>},
    {184, DDIGetPoster, DDISetPoster},
    {203, DDIGetPosterHorzOverlap, DDISetPosterHorzOverlap},
    {204, DDIGetPosterVertOverlap, DDISetPosterVertOverlap},
    {205, DDIGetPosterTileSelections, DDISetPosterTileSelections},
    {201, DDIGetFullBleed, DDISetFullBleed},
    {202, DDIGetPreview, DDISetPreview},
    {213, DDIGetImageShift, DDISetImageShift},
    {214, DDIGetImageShiftAlign, DDISetImageShiftAlign},
    {215, DDIGetImageShiftDimensions<0>, DDISetImageShiftDimensions<0>},
    {216, DDIGetImageShiftDimensions<1>, DDISetImageShiftDimensions<1>},
    {217, DDIGetImageShiftDimensions<2>, DDISetImageShiftDimensions<2>},
    {218, DDIGetImageShiftDimensions<3>, DDISetImageShiftDimensions<3>},
    {97, DDIGetFrontCover, DDISetFrontCover},
    {98, DDIGetFrontCoverSource, DDISetFrontCoverSource},
    {99, DDIGetFrontCoverPrinting, DDISetFrontCoverPrinting},
    {100, DDIGetBackCover, DDISetBackCover},
    {101, DDIGetBackCoverSource, DDISetBackCoverSource},
    {102, DDIGetBackCoverPrinting, DDISetBackCoverPrinting},
    {103, DDIGetSheetInsertion, DDISetSheetInsertion},
    {211, DDIGetInterleaveTray, DDISetInterleaveTray},
};
// Computed from the array, so adding a row needs no second change.
const size_t kPaperKeyCount = sizeof kPaperKeys / sizeof kPaperKeys[0];

}  // namespace ddikeys

// ---- Operations behind the keys ----

void DDISetJobViewProvider(DDIJobViewFn provider) {
  // Replaces any earlier provider. Passing null removes it, after which the job keys return to
  // their fallbacks.
  g_job_view = provider;
}

// Sizes are in 1/720 inch. A custom paper takes its size from the devmode and its margins from the
// header; any other paper is read whole from its record. Each output pointer may be null, and no
// output is written when the call fails.
BOOL DDIGetPaperDimensions(tagDRVDEVMODE* dm, int index, LONG* width, LONG* length, LONG* imageable_width,
                           LONG* imageable_length, LONG* left, LONG* top, LONG* feed) {
  Config cfg(dm);
  if (!cfg) return FALSE;
  BDDPAPER rec{};
  LONG w, l, iw, il, x, y;
  if (CfgIsCustomPaperIndex(cfg.get(), index)) {
    // Uses the portrait record whatever the orientation. It supplies the default size and the feed
    // edge; its printable areas are not used for a custom paper.
    if (!PaperRecord(cfg.get(), index, false, &rec)) return FALSE;
    // Reading a custom paper's size completes the devmode's custom size:
    // a size with either side unset takes the default's two sides, never
    // one default side beside a stale one.
    if (dm->wCustomWidth == 0 || dm->wCustomHeight == 0) {
      dm->wCustomWidth = static_cast<WORD>(rec.lWidth);
      dm->wCustomHeight = static_cast<WORD>(rec.lHeight);
    }
    w = dm->wCustomWidth;
    l = dm->wCustomHeight;
    // Margins in header order: left, right, top, bottom.
    LONG m[4];
    // Full bleed selects the second margin set, so switching that flag changes the printable area
    // but not the paper size.
    std::memcpy(m, (dm->dwDMFlags & kDMFullBleed) ? cfg->alCustMargins2 : cfg->alCustMargins1, sizeof m);
    // The printable width is what the two side margins leave: a width of 6120 with margins of 120
    // on each side gives 5880.
    iw = w - m[0] - m[1];
    il = l - m[2] - m[3];
    x = m[0];
    y = m[2];
  } else {
    // Descriptions up to version 8 have no landscape half, so their portrait record serves both
    // orientations. Asking for slot index + papers there would make PaperRecord fail.
    bool landscape = cfg->wVersion > kFormatVersionLandscape && dm->dmPublic.dmOrientation == 2;
    if (!PaperRecord(cfg.get(), index, landscape, &rec)) return FALSE;
    w = rec.lWidth;
    l = rec.lHeight;
    const LONG* area = (dm->dwDMFlags & kDMFullBleed) ? rec.alArea2 : rec.alArea;
    // An area is stored as left, top, width, length. This differs from the custom margins above,
    // where the second number is the right margin.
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
  // The feed edge comes from the record in both branches, for custom papers too.
  if (feed) *feed = rec.lFeed;
  return TRUE;
}

BOOL DDIGetCustomPageLimits(tagDRVDEVMODE* dm, LONG* min_width, LONG* min_length, LONG* max_width, LONG* max_length,
                            LONG* def_width, LONG* def_length, LONG* margin_left, LONG* margin_top, LONG* margin_right,
                            LONG* margin_bottom) {
  Config cfg(dm);
  if (!cfg) return FALSE;
  LONG m[4];
  // The margins reported follow the full bleed flag at the time of the call; the size limits do
  // not depend on it.
  std::memcpy(m, (dm->dwDMFlags & kDMFullBleed) ? cfg->alCustMargins2 : cfg->alCustMargins1, sizeof m);
  // The header keeps margins as left, right, top, bottom, but the outputs go left, top, right,
  // bottom, which is why m[2] stands before m[1].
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
  // Must stay in the same order as values, since entry i of one is written through entry i of the
  // other. Null pointers are skipped.
  LONG* outs[10] = {min_width,  min_length,  max_width,  max_length,   def_width,
                    def_length, margin_left, margin_top, margin_right, margin_bottom};
  for (int i = 0; i < 10; ++i)
    if (outs[i]) *outs[i] = values[i];
  return TRUE;
}

// Hands out the stored sides without filling in a default, so unset sides come back as 0. It needs
// no description and therefore cannot fail.
BOOL DDIGetCustomPageSize(tagDRVDEVMODE* dm, LONG* width, LONG* length) {
  if (width) *width = dm->wCustomWidth;
  if (length) *length = dm->wCustomHeight;
  return TRUE;
}

BOOL DDISetCustomPageSize(tagDRVDEVMODE* dm, LONG width, LONG length) {
  Config cfg(dm);
  if (!cfg) return FALSE;
  // A limit of 0 means there is no limit on that side. With a minimum of 2160, a request for 1000
  // is stored as 2160.
  auto clamp = [](LONG v, LONG smallest, LONG largest) {
    if (smallest != 0 && v < smallest) return smallest;
    if (largest != 0 && v > largest) return largest;
    return v;
  };
  if (width != 0) {
    dm->wCustomWidth = static_cast<WORD>(clamp(width, cfg->lCustMinWidth, cfg->lCustMaxWidth));
    // Converted from the stored word and not from the request, so the public size shows the
    // clamped value: 2160 becomes 762 tenths of a millimetre. dmFields is left alone here;
    // SetCustomSizeFields sets its bits.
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
  // The item must hold a full pair before it is copied; a missing or short item fails without
  // touching the outputs.
  if (!item || dpi.item_size() < sizeof(BDDPAIR)) return FALSE;
  BDDPAIR pair;
  std::memcpy(&pair, item, sizeof pair);
  if (x_dpi) *x_dpi = pair.x;
  if (y_dpi) *y_dpi = pair.y;
  return TRUE;
}

// Succeeds with 0 and 0 when there is no custom paper or its record cannot be read; only a
// description that cannot be opened gives FALSE. Callers must therefore test the size as well if
// they need a real one.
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
  // Both sides are replaced when either is unset, the same rule as in DDIGetPaperDimensions, so
  // the size never mixes a default side with an old one.
  if (dm->wCustomWidth == 0 || dm->wCustomHeight == 0) {
    LONG w = 0, l = 0;
    if (!GetDefaultCustomSize(dm, &w, &l)) return FALSE;
    dm->wCustomWidth = static_cast<WORD>(w);
    dm->wCustomHeight = static_cast<WORD>(l);
  }
  dm->dmPublic.dmPaperWidth = TenthsOfMm(dm->wCustomWidth);
  dm->dmPublic.dmPaperLength = TenthsOfMm(dm->wCustomHeight);
  // The bits tell readers of the public devmode to use the width and length just written.
  dm->dmPublic.dmFields |= kDmPaperSizeFields;
  return TRUE;
}

// Selects a paper by index and brings the private index, the public id, the feed edge and the
// public size into line. The public size is handled in three ways, depending on whether the id is
// equal to, above or below 256.
BOOL DDISetPaperSize(tagDRVDEVMODE* dm, int index) {
  if (!Config(dm) || index < 0 || static_cast<DWORD>(index) >= Count(dm, kSectPaperId)) return FALSE;
  WORD id = SECTINFO_GetWord(dm, index, kSectPaperId, nullptr);
  LONG width = 0, length = 0, feed = 0;
  // The index is passed explicitly because wPaperSize still names the old paper. For a custom
  // paper this call may already fill in the devmode's missing custom size.
  DDIGetPaperDimensions(dm, index, &width, &length, nullptr, nullptr, nullptr, nullptr, &feed);
  dm->dmPublic.dmPaperSize = static_cast<SHORT>(id);
  dm->wPaperSize = static_cast<WORD>(index);
  dm->wFeed = static_cast<WORD>(feed);
  // A custom paper publishes the devmode's own size instead of the width and length read above.
  if (id == kCustomPaperId) return SetCustomSizeFields(dm);
  if (id > kCustomPaperId) {
    // A paper of the description that is no Windows form travels by size
    // and name.
    dm->dmPublic.dmPaperWidth = TenthsOfMm(width);
    dm->dmPublic.dmPaperLength = TenthsOfMm(length);
    dm->dmPublic.dmFields |= kDmPaperSizeFields;
    // The buffer starts zeroed and is copied whole, so nothing of a longer earlier name remains in
    // dmFormName. Its length must therefore not exceed that field's.
    WCHAR name[kDeviceNameChars] = {};
    SECTINFO_GetString(dm, name, kDeviceNameChars, index, kSectPaperText, nullptr);
    std::memcpy(dm->dmPublic.dmFormName, name, sizeof name);
  } else {
    // For a standard form the id alone gives the size. If the bits stayed set, a width and length
    // left from an earlier paper could override it.
    dm->dmPublic.dmFields &= ~kDmPaperSizeFields;
  }
  return TRUE;
}

// Adds 2 for the low bit of bPageOrient and 1 for landscape, giving 0 to 3: orientation 2 with
// bPageOrient 3 gives 3. The other bits of bPageOrient have no effect.
int DM2DDI_Orient(const tagDRVDEVMODE* dm, int orientation) {
  return ((dm->bPageOrient & 0x1) ? 2 : 0) + (orientation == 2 ? 1 : 0);
}

// The inverse of the table in DDISetDuplexMode: Windows numbers the long edge 2 and the short edge
// 3, while the codes are 3 and 2. Any other value, including the 0 stored for a withdrawn setting,
// gives 0.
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

// Types 1 to 5 have the same number on both sides; anything else, such as a byte with extra bits
// set, becomes 0.
int LookupDDIInsertType(int type) {
  return type >= 1 && type <= 5 ? type : 0;
}
// The way back from key value to stored type. Numbers outside 0 to 5 become 0, so the result
// always fits the three type bits of a cover word.
int LookupDMInsertType(int type) {
  return type >= 0 && type <= 5 ? type : 0;
}
