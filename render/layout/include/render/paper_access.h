// Configuration accessors that page layout and the rendering core use:
// paper ids and geometry in 1/720 inch and in device pixels, tray and bin
// selection numbers, the bins' stacking and stapling flags, the custom
// paper's margins and numeric environment entries.  Each one retrieves the
// devmode's configuration first and answers its failure value when none
// can be had or an index is outside its list.
#pragma once

#include "platform/win_types.h"

struct tagDRVDEVMODE;

// 16-bit id of paper `index`; 0 on failure.
WORD GetPaperID(tagDRVDEVMODE* dm, LONG index);
// The number in the selection text of tray (bin) `index`, read as a C
// _wtoi reads it; 0 on failure.
LONG GetTraySelect(tagDRVDEVMODE* dm, LONG index);
LONG GetDstTraySelect(tagDRVDEVMODE* dm, LONG index);
// Bit 0x1 of output bin `index`'s flags (reverse stacking) and bit 0x2 as 0
// or 1 (staples from the bottom); 0 on failure.
LONG GetDstTrayStackOrder(tagDRVDEVMODE* dm, LONG index);
LONG GetDstTrayStapleDir(tagDRVDEVMODE* dm, LONG index);

// Paper `index` in 1/720 inch: width and length as the paper record holds
// them (portrait), and the imageable area of the record of the orientation
// (the second area under full bleed).  Custom papers take the devmode's
// custom size (filled from the paper record when it is 0) less the custom
// margins.  Every output may be null.  1, or 0 on failure.
BOOL GetPaperDimensionsEx(tagDRVDEVMODE* dm, LONG index, LONG* width, LONG* length, LONG* printWidth,
                          LONG* printLength, LONG* left, LONG* top, LONG orientation);
// Printable width and length of paper `index` in device pixels, in the
// orientation (landscape values are the turned ones).  The configuration's
// page-pixel table is used where it describes the same imageable area as
// GetPaperDimensionsEx; otherwise the size is computed
// (CalcApproxPaperPixels).  1, or 0 on failure.
BOOL GetPaperPixels(tagDRVDEVMODE* dm, LONG index, LONG* width, LONG* length, LONG orientation);
BOOL CalcApproxPaperPixels(tagDRVDEVMODE* dm, LONG index, LONG* width, LONG* length, LONG orientation);

// Index of the first non-custom paper whose width and length in 0.1 mm
// (value x 254 / 720) in the devmode's orientation each lie within
// `tolerance` of the given ones; -1 when none.
LONG GetPaperIndexFromLengthAndWidthEx(tagDRVDEVMODE* dm, LONG width, LONG length, LONG tolerance);

// The custom paper's margins (the second set under full bleed), 1/720
// inch; 1, or 0 without a configuration.
BOOL GetCustPaperMargins(tagDRVDEVMODE* dm, LONG* left, LONG* top, LONG* right, LONG* bottom);

// The value of environment entry `name` as a C atol reads it (limited to
// 32 bits); 0 when absent.
LONG GetEnvironmentEntryNum(tagDRVDEVMODE* dm, LPCSTR name);
