// The printer's resident fonts as the drawing code sees them: each device
// font's record (`Ntm`) over its font-metric resource, the names it is
// known by, and the metric helpers that text output shares.
#pragma once

#include "platform/engine.h"
#include "render/gfx_entry.h"
#include "render/pdev.h"

// The most resident fonts a printer has (resource ids 1..kMaxDeviceFonts).
constexpr DWORD kMaxDeviceFonts = 80;
constexpr WORD kPfmResourceType = 258;
constexpr WORD kPfmLanguage = 1033;
// Byte offsets inside a font-metric resource.
constexpr size_t kPfmWidthTable = 117;
constexpr size_t kPfmExtension = 631;
constexpr size_t kPfmFaceName = 661;
constexpr size_t kPfmExtMetrics = 743;
constexpr size_t kPfmMinSize = 817;
constexpr size_t kExtTextMetricBytes = 52;
constexpr ULONG GETEXTENDEDTEXTMETRICS = 256;

// The record of one device font: pointers into its resource (which stays
// mapped with the library) and its IFIMETRICS block (owned).
struct Ntm {
  const BYTE* pPfm;
  IFIMETRICS* pIfi;
  const BYTE* pExtension;
  const BYTE* pExtMetrics;
  void* pReserved;
};

// The fields of a font-metric header the driver reads (the resource is
// packed, so they are read byte-wise).
struct PfmHeader {
  WORD dfType;
  WORD dfAscent;
  WORD dfExternalLeading;
  BYTE dfItalic;
  BYTE dfUnderline;
  BYTE dfStrikeOut;
  WORD dfWeight;
  BYTE dfCharSet;
  BYTE dfPitchAndFamily;
  WORD dfAvgWidth;
  WORD dfMaxWidth;
  BYTE dfFirstChar;
  BYTE dfLastChar;
  BYTE dfBreakChar;
  DWORD dfFace;
  DWORD dfExtMetricsOffset;  // from the extension
};
PfmHeader ReadPfmHeader(const BYTE* pfm);
// The advance of code c (0..255) in font units.
WORD PfmWidth(const Ntm* ntm, BYTE c);
// The 26 extended-metric fields.
SHORT EtmField(const Ntm* ntm, int index);
enum EtmIndex : int {
  kEtmMasterUnits = 6,
  kEtmMinScale = 4,
  kEtmCapHeight = 7,
  kEtmXHeight = 8,
  kEtmLowerCaseDescent = 10,
  kEtmSlant = 11,
  kEtmSuperScript = 12,
  kEtmSubScript = 13,
  kEtmSuperScriptSize = 14,
  kEtmSubScriptSize = 15,
  kEtmUnderlineOffset = 16,
  kEtmUnderlineWidth = 17,
  kEtmStrikeOutOffset = 22,
  kEtmStrikeOutWidth = 23,
  kEtmKernPairs = 24,
};

// Names by device-font number - 1.
extern const char* const DeviceFaceNames[kMaxDeviceFonts];
extern const char* const Styles[kMaxDeviceFonts];
// The 16-character PCL XL names of the resident fonts.
extern const char* const pcl6fttab[kMaxDeviceFonts];

// Device font n of a record (1-based), or null when n is out of range.
const Ntm* DeviceFont(const PDEV* pdev, ULONG n);
DWORD DeviceFontCount(const PDEV* pdev);

Ntm* PCLBuildNtmFromPfm(PDEV* pdev, const BYTE* pfm, DWORD n);
IFIMETRICS* PCLFillIfimetrics(PDEV* pdev, Ntm* ntm, DWORD n);
// Bytes of the family-name list of a PFM face; with `ifi` also writes it
// (at ifi + dpwszFamilyName) and sets or clears FM_INFO_FAMILY_EQUIV.
ULONG cjGetFamilyAliases(IFIMETRICS* ifi, const char* face);
BYTE WinwtToPanwt(USHORT weight);

// The exact ceiling of the length of (a, b).
LONG iHipot(LONG a, LONG b);
// Hundredths of a point rounded to a quarter point.
LONG RndToQtrPt(LONG v);
// The font's em height in hundredths of a point (1/7200 inch), rounded to
// a quarter point; *emHeight gets it unrounded.  Sets the record's
// anisotropy flag and em width.  -1 without a font, output, transform or
// metrics.
LONG GetPointSize(PDEV* pdev, FONTOBJ* pfo, LONG* emHeight);
// Multiply then divide, rounded to nearest; -1 on a zero divisor or when
// the result leaves 32 bits.
LONG MulDivRound(LONG a, LONG b, LONG c);
const char* const* FamilyAliasList(const char* face);
