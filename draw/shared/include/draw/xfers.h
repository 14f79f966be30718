// Transfer tables of a monochrome job (Xfers): three 256-entry tables that
// turn an RGB colour into a gray level, gray = R[r] + G[g] + B[b] as an
// 8-bit sum, built from the devmode's gamma or lightness.  Every table set
// keeps R[255] + G[255] + B[255] at most 255.
//
// The three tables are one zero-filled 768-byte block (R at 0, G at 256,
// B at 512) with one pointer per table kept by the owner: the device
// record in the graphics library, the per-job record in the job library.
#pragma once

#include "platform/win_types.h"

struct tagDRVDEVMODE;

inline constexpr DWORD kXferEntries = 256;

// Three new tables in one block (old ones freed first); 0 with all three
// null.
BOOL AllocXfers(BYTE** red, BYTE** green, BYTE** blue);
// Frees the block of AllocXfers and nulls the three pointers.
void FreeXfers(BYTE** red, BYTE** green, BYTE** blue);
// Fills the tables from the devmode's colour settings: its gamma when not
// 0, else the lightness of its all-objects setting.  0 when a table or the
// devmode is missing.
BOOL InitializeXfers(tagDRVDEVMODE* dm, BYTE* red, BYTE* green, BYTE* blue);

// The gray level of an RGB colour (red in the low byte) through the tables.
inline BYTE XferGray(const BYTE* red, const BYTE* green, const BYTE* blue, DWORD rgb) {
  return static_cast<BYTE>(red[rgb & 0xFF] + green[(rgb >> 8) & 0xFF] + blue[(rgb >> 16) & 0xFF]);
}

// ---- Table builders ----

// Channel weights (single precision) and their logarithms in thousandths
// of a decade.
inline constexpr FLOAT kWeightRed = 0.3001f;
inline constexpr FLOAT kWeightGreen = 0.59001f;
inline constexpr FLOAT kWeightBlue = 0.11f;
inline constexpr LONG kLogWeightRed = -523;
inline constexpr LONG kLogWeightGreen = -229;
inline constexpr LONG kLogWeightBlue = -959;

// table[i] = floor(i x w + 0.5) for every i.
void SetXferValue(BYTE* table, FLOAT weight);
void SetDefaultXfers(BYTE* red, BYTE* green, BYTE* blue);
// Lightness -100..100 (clamped; 0 gives the default tables).  Answers 1.
BOOL ComputeLightness(LONG value, BYTE* red, BYTE* green, BYTE* blue);
// The level of a lightness: value / 200 x 255.
FLOAT ComputeLevel(LONG value);
void Darken(BYTE* table, FLOAT weight, FLOAT level);
void Lighten(BYTE* table, FLOAT weight, FLOAT level);
// Gamma in thousandths (1000 is neutral).  0 for a gamma below 1, which
// leaves the tables to the caller's defaults; else 1.
BOOL ComputeGamma(LONG gamma, BYTE* red, BYTE* green, BYTE* blue);
// One channel's gamma curve: table[j] is the nearest entry, in the
// logarithmic domain, to w x 255 x (j / 255)^(1000 / gamma).
void GammaCorrection(LONG gamma, BYTE* table, LONG logWeight);

// LOG10TBL[i] = 1000 x log10(i) rounded (i = 1..255), with entry 77 at
// 1887; entry 0 is not used (the channel's log weight takes its place
// during a gamma computation).
extern const LONG LOG10TBL[256];
