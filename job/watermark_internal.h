// Watermarks: what the definitions, the TrueType file reader, the soft-font
// records and the drawing share inside the job library.
//
// A job whose devmode names a watermark gets one line of text over each
// page (or the first), drawn at the page end in a soft font of its own that
// is downloaded once per job: an outline font built from the face's
// TrueType file, or a bitmap font rendered by the platform's font engine.
#pragma once

#include <vector>

#include "job_internal.h"
#include "platform/gdi.h"

// ---- Definitions ----

inline constexpr int kWMFaceChars = 32;
inline constexpr int kWMTextChars = 50;
// Bit 0 of the plug-in's flag word: a solid colour rather than the pattern.
inline constexpr DWORD kWMFlagSolid = 0x1;
// dwDMFlags bit: the watermark's size reaches the model's threshold, so its
// bitmap characters go one at a time while it is drawn.
inline constexpr DWORD kDMWatermarkLarge = 0x08000000;

// One watermark definition.  Offsets in 1/720 inch from the centre of the
// printable area; the angle in tenths of a degree, counter-clockwise.
struct WaterMarkInfo {
  LONG lXOffset;
  LONG lYOffset;
  LONG lUnused;      // read from the definitions file, not used
  LONG lHue;         // degrees (definitions file only)
  LONG lSaturation;  // definitions file only
  LONG lLightness;   // definitions file only
  LONG lRed, lGreen, lBlue;  // 0..255
  LONG lAngle;
  LONG lWeight;  // 400 normal, 700 bold
  BYTE bItalic;
  LONG lSize;  // points
  WCHAR szFace[kWMFaceChars + 1];  // a leading '@' asks for the vertical form
  WCHAR szText[kWMTextChars + 1];
};

// The watermark state of one job (the per-job record's pWaterMark): the
// definition read at the download, kept until the job ends.
struct WaterMarkJob {
  WaterMarkInfo info;
  DWORD dwFlags;  // the plug-in's flag word; 0 for a file definition
  char szFontName[kPxlFontNameLength + 1];
};

// The definition of the devmode's watermark: the plug-in's, else the
// definitions file's.  1, or 0 with none.
BOOL GetWaterMarkInfo(tagDRVDEVMODE* dm, WaterMarkInfo* info, DWORD* flags);
BOOL OLD_GetWaterMarkInfo(tagDRVDEVMODE* dm, WaterMarkInfo* info);
// Every definition of the devmode's definitions file, in key order.
std::vector<WaterMarkInfo> ReadWaterMarks(tagDRVDEVMODE* dm);
// The definitions of section Watermarks of one INI file.
std::vector<WaterMarkInfo> ReadKeyEntries(LPCWSTR file);
// One value of 12 comma-separated fields; false when it does not parse.
bool ParseWaterMarks(LPCWSTR value, WaterMarkInfo* info);
// Colour of hue (degrees), saturation and lightness (0..1), each
// component 0..255.
void hsl_to_rgb(FLOAT h, FLOAT s, FLOAT l, LONG* red, LONG* green, LONG* blue);
FLOAT rgbvalue(FLOAT p, FLOAT q, FLOAT hue);

// ---- TrueType font files ----

// Tables the watermark uses, in the order of the font's references.
enum WMTable { kTcmap, kTcvt, kTfpgm, kTglyf, kThead, kThhea, kThmtx, kTloca, kTmaxp, kTname, kTos2, kTprep, kWMTables };

inline constexpr DWORD kWMHeadBytes = 54;
inline constexpr DWORD kWMHheaBytes = 36;
inline constexpr DWORD kWMMaxpBytes = 32;
inline constexpr DWORD kWMOs2Bytes = 86;

// One open font file: a single font or one font of a collection.
struct WaterMarkFont {
  HANDLE hFile;
  DWORD cbFile;               // the file's size; every read stays inside it
  BYTE abOffsetTable[12];     // as read (big-endian)
  std::vector<BYTE> dir;      // table count x 16-byte records, as read
  LONG aRef[kWMTables];       // record index per table, -1 when absent
  BYTE abHead[kWMHeadBytes];  // tables read on demand
  BYTE abHhea[kWMHheaBytes];
  BYTE abMaxp[kWMMaxpBytes];
  BYTE abOs2[kWMOs2Bytes];
  bool bHead, bHhea, bMaxp, bOs2;
};

// A format-4 character-to-glyph map, arrays in host order except the glyph
// id array, which stays big-endian.
struct GlyphMap {
  WORD wPlatform;
  WORD wEncoding;
  WORD wFormat;
  WORD cSegments;
  std::vector<WORD> start, end, delta, rangeOffset;
  std::vector<BYTE> glyphIds;
};

// The result of the face search: the full name to look for and, for a
// collection, where the matching font starts.
struct WMFaceSearch {
  LONG lWeight;
  BYTE bItalic;
  BYTE bFound;
  BYTE bCharSet;
  WCHAR szFullName[LF_FULLFACESIZE];
  WCHAR szStyle[LF_FACESIZE];
  DWORD dwFontOffset;
};

inline constexpr int kWMPathChars = 260;

BOOL PCLGetWmarkNameFromRegistry(_UMPDDATA* rec, LPWSTR path, WaterMarkInfo* info, WMFaceSearch* search);
int TTF_Extension(LPCWSTR path);
void TTF_CreateLongName(LPCWSTR file, LPWSTR path);
HANDLE TTF_OpenFile(LPCWSTR path);
BOOL TTF_CheckFaceName(HANDLE file, LPCWSTR face, DWORD* offset);
BOOL TTF_ExtractName(HANDLE file, DWORD offset, LPCWSTR face);
BOOL InitializeWaterMarkFont(WaterMarkFont* font, LPCWSTR path, DWORD offset);
BOOL CloseWaterMarkFont(WaterMarkFont* font, GlyphMap* map);
BOOL WM_ReadHeadTable(WaterMarkFont* font);
BOOL WM_ReadHheaTable(WaterMarkFont* font);
BOOL WM_ReadMaxpTable(WaterMarkFont* font);
BOOL WM_ReadOS2Table(WaterMarkFont* font);
BOOL WM_BuildGlyphMap(WaterMarkFont* font, GlyphMap* map);
WORD WM_CharToGlyphIndex(const GlyphMap* map, const BYTE* bytes, int count);

// Table record helpers: whether the font has the table, its file offset
// and its length.  Lengths are checked against the file when it is opened.
bool WM_HasTable(const WaterMarkFont* font, WMTable t);
DWORD WM_TableOffset(const WaterMarkFont* font, WMTable t);
DWORD WM_TableLength(const WaterMarkFont* font, WMTable t);
// Reads `n` bytes at `offset` of the file; false when any lies outside it.
bool WM_ReadAt(WaterMarkFont* font, DWORD offset, void* buffer, DWORD n);

// ---- Soft-font records ----

// The soft-font header (and every record of one download) stays below the
// 64 KiB that its 16-bit length can announce.
inline constexpr DWORD kWMMaxHeaderBytes = 0xFFFF;

DWORD SelectWaterMarkFont(_UMPDDATA* rec, WaterMarkInfo* info, WaterMarkFont* font, GlyphMap* map);
DWORD DownloadWaterMarkChars(_UMPDDATA* rec, WaterMarkInfo* info, WaterMarkFont* font, GlyphMap* map);
// One glyph as a class-1 character; the bytes sent, 0 when nothing was
// sent.  `data` receives the glyph's own bytes (for the composite walk).
DWORD GetWaterMarkGlyph(_UMPDDATA* rec, WaterMarkFont* font, DWORD code, WORD glyph, std::vector<BYTE>* data);
BOOL SelectBitmapWaterMarkFont(_UMPDDATA* rec);
BOOL PCL6_DownloadBitmapHeader(_UMPDDATA* rec, const char* name, LONG xres, LONG yres);
DWORD DownloadBitmapWaterMarkChars(_UMPDDATA* rec, HDC dc, LONG angle, LPCWSTR text, int count);
DWORD PCL6_DownloadBitmapCharacter(_UMPDDATA* rec, HDC dc, LONG angle, WCHAR code, BOOL as65);
void PCL6_DestroyBitmapChar(_UMPDDATA* rec, WORD code);

// The job's soft-font name, "WaterMarkFnt" padded with '0' to 16.
const char* GetWMFontName(_UMPDDATA* rec);
// The job's watermark state, made on first use; null without memory.
WaterMarkJob* WaterMarkState(_UMPDDATA* rec);
