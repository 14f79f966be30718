// Configuration questions that only the rendering core, the page layout
// and the job framing ask: paper ids, selection values and dimensions,
// pixel sizes, trays and output bins, the custom-paper margins, the
// description's version, orientation and insertion texts, environment
// numbers and raw section access.  Linked into the graphics and the job
// library; each retrieves the configuration first (the deliverable's own
// RetrieveDeviceInfo), devmode first.
//
// Indexes are positions in the configuration's lists; an index outside a
// list, or no configuration, gives the failure value named below.
// Dimensions are in 1/720 inch, pixels in device pixels of the devmode's
// resolution.
#pragma once

#include "platform/win_types.h"
#include "settings/bdd_format.h"

struct tagDRVDEVMODE;

// Orientation codes of the devmode (dmOrientation).
constexpr LONG kOrientPortrait = 1;
constexpr LONG kOrientLandscape = 2;
// dwDMFlags bit that selects the full-bleed areas and margins.
constexpr DWORD kDMFlagFullBleed = 0x2000000;

// Paper id of paper `index` (section 4); 0 on failure.
WORD GetPaperID(tagDRVDEVMODE* dm, int index);
// The number at the start of a tray's, or an output bin's, selection value
// (read as _wtoi reads it); 0 on failure.
int GetTraySelect(tagDRVDEVMODE* dm, int index);
int GetDstTraySelect(tagDRVDEVMODE* dm, int index);
// Output bin flags: reverse stacking (1 or 0) and staples from the bottom
// (1 or 0); 0 on failure.
int GetDstTrayStackOrder(tagDRVDEVMODE* dm, int index);
int GetDstTrayStapleDir(tagDRVDEVMODE* dm, int index);
// The number at the start of a paper's selection value; when `buffer` is
// given it also receives the value in ANSI, cut to capacity - 1 characters
// and terminated.  0 on failure.
int GetPaperSelect(tagDRVDEVMODE* dm, int index, LPSTR buffer, int capacity);

// Paper width and length, printable width and length, left and top margin
// of paper `index` in `orientation`; every output may be null.
BOOL GetPaperDimensionsEx(tagDRVDEVMODE* dm, int index, LONG* width, LONG* length, LONG* printWidth, LONG* printLength,
                          LONG* left, LONG* top, LONG orientation);
// Printable width and length in device pixels: the description's value
// (section 40) where it has one, else computed (CalcApproxPaperPixels).
BOOL GetPaperPixels(tagDRVDEVMODE* dm, int index, LONG* width, LONG* length, LONG orientation);
BOOL CalcApproxPaperPixels(tagDRVDEVMODE* dm, int index, LONG* width, LONG* length, LONG orientation);
// Index of the first non-custom paper whose width and length in 0.1 mm (in
// dmOrientation) each lie within `tolerance` of the given ones; -1.
int GetPaperIndexFromLengthAndWidthEx(tagDRVDEVMODE* dm, LONG width, LONG length, LONG tolerance);
// The custom-paper margins (the full-bleed set under kDMFlagFullBleed).
BOOL GetCustPaperMargins(tagDRVDEVMODE* dm, LONG* left, LONG* top, LONG* right, LONG* bottom);

// Texts for the job framing, ANSI, into buffers of `capacity` bytes.
// The description's version: 40 bytes, zero-padded, without terminator when
// it has 40 characters or more; answers 40, 0 when the version is empty or
// the buffer holds fewer than 40 bytes.
constexpr int kPDDVersionBytes = 40;
int GetPDDVersionString(tagDRVDEVMODE* dm, LPSTR buffer, int capacity);
// The orientation command of dmOrientation with "%%" read as "%"; answers
// its length (the buffer is terminated when there is room), 0 on failure
// or when it does not fit.
int GetPJLOrientString(tagDRVDEVMODE* dm, LPSTR buffer, int capacity);
// The insertion key, and the insertion code of `type`, without terminator;
// 1, or 0 on failure (also when the text does not fit the capacity).
BOOL GetInsertionKey(tagDRVDEVMODE* dm, LPSTR buffer, int capacity);
BOOL GetInsertionCode(tagDRVDEVMODE* dm, int type, LPSTR buffer, int capacity);

// The value of the environment entry `name` as a C atol reads it; 0 when
// absent.
LONG GetEnvironmentEntryNum(tagDRVDEVMODE* dm, LPCSTR name);
// The header's default watermark font type; -1 without configuration.
LONG CfgGetDefaultWMarkFontType(tagDRVDEVMODE* dm);

// Raw access for the drawing code.  GetAndLockSection answers the section's
// descriptor inside the header, which stays locked until ReleaseSectionLock;
// GetAndHoldSectionData answers item `index` of the section (null for an
// index outside 0 to count - 1), its block locked until ReleaseSectionData,
// the header unlocked again.  One release per successful get.
const SECTINFO* GetAndLockSection(tagDRVDEVMODE* dm, int section);
void ReleaseSectionLock(tagDRVDEVMODE* dm);
BYTE* GetAndHoldSectionData(tagDRVDEVMODE* dm, int index, int section);
void ReleaseSectionData(tagDRVDEVMODE* dm, int section);
