// The binary configuration (BDD): the compiled form of one printer
// description.  A packed 1600-byte header followed by 53 sections of
// fixed-size items.  The same bytes are a stored format (the cache file
// beside the PDD file and the printer-data value BDD_Data), so every
// offset and size below is fixed and must never change.
//
// In memory the header is one movable global-memory block and each section
// with a non-zero total is a movable, zero-initialised block of its own,
// whose handle sits in its descriptor.  The descriptor's 32-bit pointer
// slot cannot hold an address on a 64-bit system: it stays 0, and whoever
// reads a section locks its handle (LockSectionHandles, or GlobalLock around
// one use).  Lengths are in 1/720 inch unless a name says otherwise.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

constexpr WORD kBddVersion = 36;  // offset 4 of every header we write
constexpr DWORD kBddHeaderBytes = 1600;
constexpr int kBddSectionCount = 53;
constexpr DWORD kSectInfoBytes = 28;
constexpr DWORD kPaperRecordBytes = 44;   // one orientation of one paper
constexpr DWORD kHtMatrixDescBytes = 16;  // section 36 item

// Section indexes.  Colour maps and colour spaces keep the option name in
// the lower index and the display text in the next one, unlike the other
// option groups.
enum BddSection : int {
  kSectPaperText = 0,   // UTF-16 display texts
  kSectPaperName = 1,   // UTF-16 option names
  kSectPaperGeom = 2,   // 88 bytes: all portrait records, then all landscape
  kSectPaperValue = 3,  // UTF-16 selection values
  kSectPaperId = 4,     // uint16, set by fix-up 1 at load time
  kSectTrayText = 5,
  kSectTrayName = 6,
  kSectTrayValue = 7,
  kSectTrayId = 8,  // uint16
  kSectResText = 9,
  kSectResName = 10,
  kSectResValue = 11,
  kSectResDpi = 12,       // 2 x sint32: x and y dots per inch
  kSectModel = 13,        // ANSI
  kSectFileVersion = 14,  // ANSI
  kSectPlugIn = 15,       // UTF-16
  kSectBinText = 16,
  kSectBinName = 17,
  kSectBinValue = 18,
  kSectBinFlags = 19,  // uint16: 1 reverse stacking, 2 staples from the bottom
  kSectMediaText = 20,
  kSectMediaName = 21,
  kSectMediaValue = 22,
  kSectOrientPortrait = 23,   // ANSI
  kSectOrientLandscape = 24,  // ANSI
  kSectRenderer = 25,         // UTF-16
  kSectFontMapText = 26,
  kSectFontMapName = 27,
  kSectFontMapValue = 28,
  kSectFontMapId = 29,  // uint16
  kSectDlText = 30,
  kSectDlName = 31,
  kSectDlId = 32,  // uint16
  kSectDrvHtText = 33,
  kSectDrvHtName = 34,
  kSectDrvHtId = 35,     // uint16
  kSectHtMatrix = 36,    // 16-byte threshold-matrix descriptors
  kSectHtBytes = 37,     // one item holding every matrix's bytes
  kSectInsKey = 38,      // ANSI
  kSectInsCodes = 39,    // ANSI, item k = code of insertion type k
  kSectPagePixels = 40,  // 2 x sint32, two halves of papers x resolutions
  kSectEnvName = 41,
  kSectEnvValue = 42,
  kSectCMapName = 43,
  kSectCMapText = 44,
  kSectCMapValue = 45,
  kSectCMapGray = 46,  // uint16: 1 grayscale map
  kSectCSpaceName = 47,
  kSectCSpaceText = 48,
  kSectCSpaceValue = 49,
  kSectPrnHtText = 50,
  kSectPrnHtName = 51,
  kSectPrnHtValue = 52,
};

// Pending fix-up codes of a descriptor.
constexpr DWORD kFixupNone = 0;
constexpr DWORD kFixupPaperIds = 1;   // section 4 only
constexpr DWORD kFixupWidenText = 2;  // ANSI slots become UTF-16 in place

// Header offset 96: capability flags.
constexpr DWORD kCapApplyInApps = 0x1;
constexpr DWORD kCapApplyInPrinters = 0x2;
constexpr DWORD kCapHideRomFonts = 0x4;
constexpr DWORD kCapPrinterDither = 0x8;
constexpr DWORD kCapDriverDither = 0x10;
constexpr DWORD kCapPrinterDitherDefault = 0x20;
constexpr DWORD kCapDuplex = 0x40;
constexpr DWORD kCapCollate = 0x80;
constexpr DWORD kCapNotEnglish = 0x100;
constexpr DWORD kCapTextClipping = 0x200;
constexpr DWORD kCapLandscapeMinus90 = 0x400;
constexpr DWORD kCapLockBooklet = 0x800;
constexpr DWORD kCapLockZoom = 0x1000;
constexpr DWORD kCapLockFitToSize = 0x2000;
constexpr DWORD kCapLockBindMargins = 0x4000;
constexpr DWORD kCapLockNup = 0x8000;
constexpr DWORD kCapDriverScaling = 0x10000;
constexpr DWORD kCapDriverTranslation = 0x20000;
constexpr DWORD kCapStapler = 0x40000;
constexpr DWORD kCapFillTraps = 0x80000;
constexpr DWORD kCapRasterRotation = 0x100000;
constexpr DWORD kCapStrokeTraps = 0x200000;
constexpr DWORD kCapLoadBalance = 0x400000;
constexpr DWORD kCapRestrictClient = 0x800000;
constexpr DWORD kCapFullBleed = 0x1000000;
constexpr DWORD kCapPreview = 0x2000000;
constexpr DWORD kCapColor = 0x4000000;

// Header offset 14: language level bits.
constexpr DWORD kLevelColor = 0x8000;
constexpr DWORD kLevelXl21 = 0x2000;
constexpr DWORD kLevelXl30 = 0x1000;

#pragma pack(push, 1)

// Section descriptor, 28 bytes.
struct SECTINFO {
  DWORD dwCount;     // number of items
  DWORD dwItemSize;  // bytes per item
  DWORD dwTotal;     // bytes of data (item size x count; 16 x count for section 40)
  DWORD dwDefault;   // index of the description's default item, 0 when none
  HGLOBAL hData;     // run time: the section's block; 0 in stored forms
  DWORD dwLocked;    // the Windows pointer slot: always 0 here (see above)
  DWORD dwFixup;     // pending fix-up code
};
using PSECTINFO = SECTINFO*;

// The 1600-byte header.
struct BDD {
  DWORD hContext;                   // 0: parse context while compiling; 0 otherwise
  WORD wVersion;                    // 4: 36
  BYTE abReserved0[4];              // 6
  DWORD dwLanguage;                 // 10: 1 PCL 5, 4 PCL XL, 8 GDI, 16 PostScript
  DWORD dwLevel;                    // 14: language level bits
  BYTE bLangId;                     // 18: Windows primary language id (9 English)
  DWORD adwReserved1[3];            // 19
  LONG lCustMinWidth;               // 31
  LONG lCustMinHeight;              // 35
  LONG lCustMaxWidth;               // 39
  LONG lCustMaxHeight;              // 43
  LONG lCustDefWidth;               // 47
  LONG lCustDefHeight;              // 51
  LONG lCustPaperIndex;             // 55: -1 when none
  LONG lCustAliasIndex;             // 59: -1 when none
  LONG alCustMargins1[4];           // 63: PDD numbers 1, 3, 2, 4 in this order
  LONG alCustMargins2[4];           // 79: PDD numbers 5, 7, 6, 8
  BYTE bFontPitch;                  // 95
  DWORD dwCaps;                     // 96: capability flags
  DWORD dwThroughput;               // 100
  DWORD dwReserved2;                // 104
  SECTINFO Sect[kBddSectionCount];  // 108
  LONG lPrinterFonts;               // 1592: 0, 12, 45 or 80
  LONG lWMarkFontType;              // 1596: 0, 1 or -1
};
using PBDD = BDD*;

// One orientation of one paper (section 2).
struct BDDPAPER {
  LONG lWidth;
  LONG lHeight;
  LONG lFeed;       // 1 long edge, 0 short edge or not given, -1 other
  LONG alArea[4];   // imageable area: left, top, width, height
  LONG alArea2[4];  // second (full-bleed) area: left, top, width, height
};

// Threshold-matrix descriptor (section 36).
struct BDDHTMATRIX {
  DWORD dwSecond;  // the second number of its CustomDriverDither line
  DWORD dwFirst;   // the first number
  DWORD dwReserved;
  DWORD dwOffset;  // of its bytes within section 37
};

// Two 32-bit values: dots per inch (section 12) or pixels (section 40).
struct BDDPAIR {
  LONG x;
  LONG y;
};

#pragma pack(pop)

static_assert(sizeof(SECTINFO) == kSectInfoBytes);
static_assert(sizeof(BDD) == kBddHeaderBytes);
static_assert(offsetof(BDD, wVersion) == 4 && offsetof(BDD, dwLanguage) == 10 && offsetof(BDD, dwLevel) == 14);
static_assert(offsetof(BDD, bLangId) == 18 && offsetof(BDD, lCustMinWidth) == 31);
static_assert(offsetof(BDD, lCustDefHeight) == 51 && offsetof(BDD, lCustPaperIndex) == 55);
static_assert(offsetof(BDD, lCustAliasIndex) == 59 && offsetof(BDD, alCustMargins1) == 63);
static_assert(offsetof(BDD, alCustMargins2) == 79 && offsetof(BDD, bFontPitch) == 95);
static_assert(offsetof(BDD, dwCaps) == 96 && offsetof(BDD, dwThroughput) == 100 && offsetof(BDD, Sect) == 108);
static_assert(offsetof(BDD, lPrinterFonts) == 1592 && offsetof(BDD, lWMarkFontType) == 1596);
static_assert(offsetof(SECTINFO, hData) == 16 && offsetof(SECTINFO, dwFixup) == 24);
static_assert(sizeof(BDDPAPER) == kPaperRecordBytes && offsetof(BDDPAPER, alArea2) == 28);
static_assert(sizeof(BDDHTMATRIX) == kHtMatrixDescBytes && sizeof(BDDPAIR) == 8);

// What a section holds, for readers that must check or print it.
enum class BddSectKind : uint8_t {
  kTextW,   // UTF-16 slots (ANSI while fix-up 2 is pending)
  kTextA,   // ANSI slots for good
  kWord,    // uint16 items
  kPaper,   // 88-byte paper items
  kPair,    // 8-byte pairs (section 12)
  kHtDesc,  // 16-byte matrix descriptors
  kBytes,   // section 37
  kPixels,  // section 40
};
BddSectKind BddSectionKind(int section);

// Section memory over an array of descriptors.  Lock and unlock take the
// array of pointers that stands in for the descriptors' pointer slots.
void InitSectionInfo(SECTINFO* sect, int count);
BOOL AllocSectionHandles(SECTINFO* sect, int count);
BOOL LockSectionHandles(SECTINFO* sect, int count, BYTE** ptrs);
void UnlockSectionHandles(SECTINFO* sect, int count, BYTE** ptrs);
void FreeSectionHandles(SECTINFO* sect, int count);

// Every section block of a header, then the header itself.
void BddFree(HGLOBAL header);

// 1 when the index equals the custom-paper index, or the alias index and
// that is not -1.
BOOL CfgIsCustomPaperIndex(const BDD* header, int index);

// A copy of one section (its descriptor, then its data right behind it in
// the same block) with its pending fix-up applied, locked; null when memory
// is short.  The compiler uses it to read option names as UTF-16 before the
// load-time fix-ups.  The copy's data starts kSectInfoBytes into the block.
SECTINFO* DuplicateSectInfo(const SECTINFO* sect, BDD* header, HANDLE printer);
void DeleteDuplicateSect(SECTINFO* copy);
inline BYTE* DuplicateSectData(SECTINFO* copy) {
  return reinterpret_cast<BYTE*>(copy) + kSectInfoBytes;
}

// Where a stored image came from: the cache file holds it after the
// fix-ups (no pending codes, UTF-16 texts); BDD_Data before them.
enum class BddImageKind { kCacheFile, kPrinterData };

// Largest stored image a reader accepts; a compiled description is a small
// fraction of it.
constexpr size_t kMaxBddImageBytes = size_t{64} << 20;

// Checks a stored image (header and the sections behind it) field by field
// against its real size: version, every count, item size and total, the
// section groups' counts, default indexes, custom-paper indexes, fix-up
// codes, text terminators, matrix offsets.  `exact` demands that the image
// ends right after the last section.  Arithmetic is 64-bit and cannot wrap.
// On failure `why` (when given) names the first fault.
bool BddValidateImage(const BYTE* image, size_t size, BddImageKind kind, bool exact, const char** why);

// Loads a validated image into a header block (sections allocated and
// copied, handles and pointer slots of the stored descriptors ignored,
// offset 0 cleared).  0 and no sections when the image is refused or
// memory is short.
BOOL BddLoadImage(HGLOBAL header, const BYTE* image, size_t size, BddImageKind kind, bool exact);

// Bytes of the stored form of a header: 1600 plus every non-empty total.
size_t BddImageSize(const BDD* header);
// Writes the stored form into `out` (BddImageSize bytes): the header with
// every handle and pointer slot 0, then each non-empty section in index
// order.  `clear_context` also zeroes offset 0 and writes version 36.
// 0 when a section cannot be locked.
BOOL BddBuildImage(const BDD* header, BYTE* out, bool clear_context);
