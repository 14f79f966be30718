// Downloaded fonts of the graphics library: the job's font list, the ring of
// printer codes shared by every downloaded font, the printer's download
// memory budget, and the writers of TrueType outline and bitmap fonts and
// their characters.  Text output asks for the job font of a text call and
// for the downloads of each run of glyphs; everything here belongs to one
// device record.
//
// Multi-byte values inside font headers and character data are big-endian,
// whatever the binding of the stream around them.
//
// How text output uses it, per text call in a downloaded font:
//  - TrueType as outlines: e = InitTTOutlineFont(pdev, &info, &info); set
//    e->pvFile and e->cjFile from FONTOBJ_pvTrueTypeFontFile; when
//    e->pMap->dwOutlineHeader is clear, DownloadTTOutlineFont (on failure,
//    InitializeJobFontStruct(pdev, &info, e, kJobFontBitmap, e->wId): its
//    glyphs go as bitmaps from then on), else TTF_BuildGlyphMap(pdev, e,
//    nullptr).  Raster fonts and TrueType as bitmaps: InitTTBitmapFont.
//  - The glyphs: InitializeBlockOfChars over the call's CharInfo, then
//    PDL_DownloadBlocksOfChars from the next glyph until all are done; each
//    answer k > 0 is a run of glyphs ready to print (their wPrinterCode set);
//    an answer of 0 means no glyph could be placed and the call must fail.
//  - Each run: PCL6_SelectSymbolSet for its first glyph puts the PCL XL
//    font name into e->szCurName (and pdev->szSoftFontName); the run goes on
//    while PCL6_CheckSymbolSet accepts the next glyph.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/engine.h"
#include "render/pdev.h"

// ---------------------------------------------------------------------------
// Records shared with text output

// The descriptor of the font of one text call, zeroed at the start of every
// call; also the key of the job-font list.
struct NTFontInfo {
  WORD wType;       // low half of dwType; kNtfHeaderSent once the outline header is in the printer
  WORD wPoints;     // whole points (size / 100)
  BYTE bItalic;     // low byte of the TrueType lItalicAngle
  BYTE bPad1;
  WORD wWeight;     // usWinWeight
  BYTE bCharSet;    // jWinCharSet
  BYTE bPad2;
  WORD wZero;       // stays 0
  WORD wPoints2;    // whole points again
  WORD wAvgWidth;   // fwdAveCharWidth
  WORD wMaxInc;     // fwdMaxCharInc
  CHAR szFace[34];  // ANSI, NUL-terminated
  DWORD dwFontNum;  // iFace, the device-font number, or device-font count + 2 for a DLFonts font
  DWORD dwSims;     // FO_SIM_BOLD | FO_SIM_ITALIC, or the DLFonts style mask
  DWORD dwType;     // flFontType & 7 (1 raster, 2 device, 4 TrueType), 2 after substitution
  DWORD dwUniq;     // iUniq
  DWORD dwTTUniq;   // iTTUniq
  DWORD dwReserved;
  DWORD dwSize;        // em height in 1/7200 inch, quarter points
  BYTE bDLMethod;      // copy of bTTDownloadMethod
  BYTE bPad3;
  WORD wFaceFlags;     // kNtfVerticalFace
  FONTOBJ* pfo;        // the call's font object
  IFIMETRICS* pifi;    // its TrueType metrics
};
inline constexpr WORD kNtfHeaderSent = 0x200;
inline constexpr WORD kNtfVerticalFace = 0x10;
// Fonts whose glyphs the driver downloads: raster (1) and TrueType (4).
inline bool NtfDownloadsGlyphs(const NTFontInfo* info) {
  return info && ((info->wType | info->dwType) & 5) != 0;
}

struct CharMix;

// One glyph of a text call.
struct CharInfo {
  WORD wCode;         // UTF-16 value of the call's string at this glyph
  WORD wZero;
  WORD wAdvance;      // not used by the output
  WORD wPrinterCode;  // the code the Text operator sends
  CharMix* pCharMix;  // the glyph's block of printer codes, or null
  ULONG_PTR ulReserved;
  GLYPHPOS* pgp;      // the engine's position of the glyph
};

// The font-selection state of the device record, laid over
// PDEV::JobFont.abSelection.  Text output and the download code keep it
// together; FontSelect() gives it.
struct FontSelectState {
  LONG lJobFontId;     // id of the job font selected last; -1 none
  LONG lFontUniq;      // unique id of the font object selected last; -1 none
  LONG lSelected;      // 1 device font selected, 0 a downloaded font selected or a header just written, -1 unknown
  LONG lDevFont;       // device-font cache: number, -1 unknown
  LONG lDevSymSet;     // device-font cache: symbol set, -1 unknown
  LONG lDevSize;       // device-font cache: size, -1 unknown
  LONG lFontHeight;    // current font height
  LONG lSymSet;        // current symbol set
  LONG lCharOrient;    // character orientation of the call, degrees
  LONG lAnisotropic;   // em width differs from em height
  LONG lEmWidth;       // em width, 1/7200 inch
  CHAR szLastFont[20]; // name of the downloaded font SetFont selected last ("" none)
};
static_assert(sizeof(FontSelectState) <= sizeof(PDEV::JobFont.abSelection));
FontSelectState* FontSelect(PDEV* pdev);

// ---------------------------------------------------------------------------
// Job fonts and printer codes

inline constexpr int kCharMixBlocks = 128;    // blocks in the ring
inline constexpr int kCharMixSlots = 16;      // codes per block
inline constexpr WORD kJobFontFirstId = 100;  // slot s has id 100 + 8 × s
inline constexpr WORD kJobFontIdStep = 8;
// Job-font types.
inline constexpr DWORD kJobFontBitmap = 0;
inline constexpr DWORD kJobFontOutline = 1;
inline constexpr DWORD kJobFontSoft = 2;  // resident in the printer (DLFonts)

struct JobFontEntry;
struct FontMap;

// A block of 16 printer codes: b × 16 + slot.
struct CharMix {
  WORD awCodes[kCharMixSlots];   // CharInfo codes of the glyphs given a slot here
  WORD awGlyphs[kCharMixSlots];  // glyph ids of the empty characters; stay 0
  DWORD dwReset;      // bit i: slot i is in the printer; cleared with the block
  WORD wBlock;        // b, fixed when the ring is built
  WORD wUsed;         // slots used, 0..16
  WORD wDownloaded;   // slots 0 .. wDownloaded - 1 are in the printer
  DWORD dwBytes;      // bytes downloaded (sizes the writers reported)
  CharMix** ppOwner;  // the link of its job font's list that points here; null when free
  CharMix* pNextOwned;
  CharMix* pNext;  // ring: towards older blocks
  CharMix* pPrev;  // ring: towards newer blocks
};

// One per job-font slot: which of the font's headers are in the printer and
// the font's list of code blocks.
struct FontMap {
  DWORD adwBitmapHeader[8];  // bitmap sub-font k (printer codes k × 256 ..) has its header in the printer
  DWORD dwOutlineHeader;     // the outline header is in the printer
  CharMix* pBlocks;          // the font's blocks, most recently taken first
};

// One job font (one font realisation of a text call).
struct JobFontEntry {
  NTFontInfo Info;       // the descriptor that created it
  WORD wId;              // 100 + 8 × slot
  WORD wGlyphs;          // numGlyphs of the font's maxp, set when its header is sent
  DWORD dwDirOffset;     // table directory offset inside a collection (0 for a single font)
  CHAR szFace[36];       // at most 33 characters of the descriptor's face
  FontMap* pMap;         // allocated for every slot up to the capacity, kept when the entry is cleared
  CHAR szCurName[74];    // the PCL XL name last chosen for a run of this font
  SHORT sOrient;         // character orientation at creation, degrees
  DWORD dwSelectNeeded;  // the next run must send SetFont
  DWORD dwType;          // kJobFont*
  const BYTE* pvFile;    // the TrueType file view (FONTOBJ_pvTrueTypeFontFile)
  DWORD cjFile;          // its size
};

struct JobFontsInfo {
  HGLOBAL hList;
  JobFontEntry* pList;
  CharMix aBlocks[kCharMixBlocks];
  CharMix* pHead;  // least recently used; the block after it is the most recent
  WORD wCount;
  WORD wCapacity;  // starts at 5
  WORD wGrowth;    // 5
  WORD wGlyphsInPrinter;
  DWORD dwBytesInPrinter;
  WORD wGlyphsReleased;
  DWORD dwBytesReleased;
  DWORD dwMemLimit;  // PrinterMemory; all ones never limits
};

// The job-font list's growth is reckoned in entries of this many bytes (the
// size of an entry in the published record, whatever the pointer width).
inline constexpr DWORD kJobFontEntryBytes = 240;
DWORD PDL_MaxJobFontsBlock();  // 8192

BOOL CreateJobFontsInfo(PDEV* pdev);
void DestroyJobFontsInfo(PDEV* pdev);
// Removes the job's fonts from the printer and frees the job-font state.
void PCLClrFontDown(PDEV* pdev);
BOOL ExpandJobFontsInfo(PDEV* pdev);
JobFontEntry* InsertFontIntoJobFontList(PDEV* pdev, NTFontInfo* info, DWORD type);
void InitializeJobFontStruct(PDEV* pdev, NTFontInfo* info, JobFontEntry* entry, DWORD type, WORD id);
// The entry's PCL XL name (for bitmap sub-font `number` - id) into the
// device record's font-name buffer; answers the buffer.
const char* CombineFontName(PDEV* pdev, JobFontEntry* entry, DWORD number);
JobFontEntry* GetPclFontDownList(PDEV* pdev);
JobFontsInfo* GetJobFontsInfo(PDEV* pdev);

JobFontEntry* GetOutlineFontFromJobFontList(PDEV* pdev, NTFontInfo* info);
JobFontEntry* GetBitmapFontFromJobFontList(PDEV* pdev, NTFontInfo* info);
JobFontEntry* GetSoftFontFromJobFontList(PDEV* pdev, NTFontInfo* info);
// Found or new entry; null when no job-font state can be had.  `alt` (or,
// when null, `info` itself) is looked up as a bitmap font when no outline
// entry matches: an outline entry whose header failed became a bitmap entry
// of the same descriptor.
JobFontEntry* InitTTOutlineFont(PDEV* pdev, NTFontInfo* info, NTFontInfo* alt);
JobFontEntry* InitTTBitmapFont(PDEV* pdev, NTFontInfo* info);
JobFontEntry* InitTTSoftFont(PDEV* pdev, NTFontInfo* info);

void PDL_DestroyFontMap(PDEV* pdev, JobFontEntry* entry, FontMap* map);
void PDL_DeleteAllFonts(PDEV* pdev);

// Runs of glyphs.  InitializeBlockOfChars gives each glyph the block it
// already has; PDL_DownloadBlocksOfChars gives codes and downloads the
// leading glyphs it can and answers how many are ready (0: none could be
// placed, the call cannot go on).
void InitializeBlockOfChars(PDEV* pdev, JobFontEntry* entry, CharInfo* glyphs, DWORD count);
DWORD PDL_DownloadBlocksOfChars(PDEV* pdev, JobFontEntry* entry, NTFontInfo* info, DWORD option,
                                CharInfo* glyphs, DWORD count);
// The PCL XL font of a glyph: outline id, or id + sub-font; with
// nameOnly FALSE a bitmap sub-font's header is sent when missing.
DWORD PDL_SelectDLSymSet(PDEV* pdev, void* state, JobFontEntry* entry, NTFontInfo* info, CharInfo* glyph,
                         BOOL nameOnly);
DWORD lmul(DWORD a, DWORD b);

// ---------------------------------------------------------------------------
// TrueType and bitmap download

// Sends the outline header of the entry's font (entry->pvFile, cjFile; the
// face is the TrueType metrics' face name); 1 sent: the entry's outline
// header flag is set and the directory offset of its face inside a
// collection kept in the entry and *dirOffset.  0 not: nothing was written,
// the entry is cleared but for its map and must be re-made as a bitmap font
// (InitializeJobFontStruct with kJobFontBitmap).  A font that cannot go as
// TrueType (missing or short tables, glyphs not in glyf, no Windows format-4
// cmap, a header of 64 KiB or more) fails here.
BOOL DownloadTTOutlineFont(PDEV* pdev, NTFontInfo* info, JobFontEntry* entry, DWORD* dirOffset);
// Rebuilds the device record's glyph map from the entry's font file
// (fileState: a TTFile of it, or null).
BOOL TTF_BuildGlyphMap(PDEV* pdev, JobFontEntry* entry, void* fileState);
WORD CharToGlyphIndex(PDEV* pdev, WORD code);
void FreeTTGlyphMap(PDEV* pdev);

DWORD DownloadTTOutlineChar(PDEV* pdev, NTFontInfo* info, CharInfo* glyph, JobFontEntry* entry);
BOOL DownloadTTBitmapFont(PDEV* pdev, NTFontInfo* info, DWORD fontNumber);
DWORD DownloadTTBitmapChar(PDEV* pdev, NTFontInfo* info, CharInfo* glyph, JobFontEntry* entry, DWORD fontNumber);

// The run key of a glyph (chooses the entry's PCL XL font for the run and
// leaves its name in the device record's font-name buffer), and whether a
// later glyph may join that run.
DWORD PCL6_SelectSymbolSet(PDEV* pdev, void* state, JobFontEntry* entry, NTFontInfo* info, CharInfo* glyph);
BOOL PCL6_CheckSymbolSet(PDEV* pdev, void* state, JobFontEntry* entry, NTFontInfo* info, CharInfo* glyph,
                         DWORD key);

// ---------------------------------------------------------------------------
// Reading the TrueType file (every offset and length checked against the
// file's size)

constexpr DWORD TTTag(const char (&t)[5]) {
  return static_cast<DWORD>(static_cast<BYTE>(t[0])) << 24 | static_cast<DWORD>(static_cast<BYTE>(t[1])) << 16 |
         static_cast<DWORD>(static_cast<BYTE>(t[2])) << 8 | static_cast<BYTE>(t[3]);
}
inline constexpr DWORD kTagCmap = TTTag("cmap");
inline constexpr DWORD kTagCvt = TTTag("cvt ");
inline constexpr DWORD kTagFpgm = TTTag("fpgm");
inline constexpr DWORD kTagGdir = TTTag("gdir");
inline constexpr DWORD kTagGlyf = TTTag("glyf");
inline constexpr DWORD kTagHead = TTTag("head");
inline constexpr DWORD kTagHhea = TTTag("hhea");
inline constexpr DWORD kTagHmtx = TTTag("hmtx");
inline constexpr DWORD kTagLoca = TTTag("loca");
inline constexpr DWORD kTagMaxp = TTTag("maxp");
inline constexpr DWORD kTagName = TTTag("name");
inline constexpr DWORD kTagPrep = TTTag("prep");
inline constexpr DWORD kTagOS2 = TTTag("OS/2");

// A table of the directory that lies wholly inside the file.
struct TTTable {
  DWORD tag = 0;
  DWORD checksum = 0;
  DWORD offset = 0;  // from the start of the file
  DWORD length = 0;
};

// The file state: one face's table directory.
struct TTFile {
  const BYTE* file = nullptr;
  DWORD size = 0;
  DWORD dir = 0;  // offset table of the face
  std::vector<TTTable> tables;
  const TTTable* Find(DWORD tag) const;
};

// The directory at dirOffset; FALSE when it does not fit the file.  Tables
// reaching past the end are left out.
BOOL TTF_InitializeNTOutlineFont(TTFile* f, const BYTE* file, DWORD size, DWORD dirOffset);
// The directory offset of the face (platform 3 full name, exact) in a
// collection; 0 for a single font.  FALSE when a collection holds no such
// face.
BOOL TTF_ExtractDirOffset(const BYTE* file, DWORD size, const WCHAR* face, DWORD faceLength, DWORD* dirOffset);
BOOL TTC_FindFaceName(const BYTE* file, DWORD size, DWORD count, const WCHAR* face, DWORD faceLength,
                      DWORD* dirOffset);
BOOL TTF_BuildHeader(PDEV* pdev, JobFontEntry* entry, TTFile* f, IFIMETRICS* ifi);
DWORD ByteModulus(DWORD length);
BYTE* PadWithZero(BYTE* buffer, DWORD from, DWORD to);

// The glyph map of the device record (PDEV::TTDownload.pGlyphMap): one
// block with the four segment arrays in host order after it.
struct GlyphMap {
  WORD wPlatform;
  WORD wEncoding;
  WORD wFormat;
  WORD wSegCount;
  WORD* pStart;
  WORD* pEnd;
  WORD* pDelta;
  WORD* pRangeOffset;
  const BYTE* pGlyphIds;  // big-endian, in the font file
  DWORD cGlyphIds;        // entries of it inside the subtable
};

// Bold simulation of a glyph image (rows padded to a byte): the image
// smeared right and down by n pixels, rows of a multiple of 32 pixels;
// empty when it cannot be done.
std::vector<BYTE> EmboldenBitmap(LONG yres, DWORD size, const BYTE* bits, LONG* width, LONG* height);
