// The frame of every job the job library writes: the PJL job header with
// its identification comments, the document header that enters PCL XL and
// opens the session, the page (side) header with the media selection and
// its footer, the N-up sub-page transform, the page-type comment and the
// document and job footers.  When each runs is the sequencer's business.
//
// Every writer appends through the job's DevWrite and reports nothing: a
// failed write is latched there.
#pragma once

#include "job_internal.h"

// The driver release named in the job header.
inline constexpr char16_t kDriverRelease[] = u"102005";
// The system named in the job header, whatever the running version.
inline constexpr char16_t kSystemName[] = u"WinXP";
// Bytes of the shared conversion result of TStr2Str, terminator included.
inline constexpr int kTStr2StrBytes = 100;

// ---- Job header ----

void PDL_WriteJobHeader(_UMPDDATA* rec);
// The six identification comments; answers 1.
BOOL PJL_WriteDriverID(_UMPDDATA* rec);
BOOL PJL_WriteEmulation(_UMPDDATA* rec);
BOOL PJL_WriteDriverName(_UMPDDATA* rec);
BOOL PJL_WritePDDVersion(_UMPDDATA* rec);
BOOL PJL_WriteBuildDate(_UMPDDATA* rec);
BOOL PJL_WriteCallerInfo(_UMPDDATA* rec);
BOOL PJL_WriteJobName(_UMPDDATA* rec);
void PJL_WriteOrient(_UMPDDATA* rec);
// Whether every object class prints through a grayscale colour treatment.
BOOL DRVCC_AllObjectsGrayscale(_UMPDDATA* rec);
// The name of a devmode's emulation word ("PCL6", "PCL6C" ... "????").
const char* EmulationName(WORD emulation);

// ---- Document, pages and sub-pages ----

void PDL_WriteDocHeader(_UMPDDATA* rec);
// The PJL enter-language line (the graphics library's copy writes nothing).
BOOL WritePDLEnterPCLXL(PXLWRITER* ctx, WORD emulation);
void PDL_SendPageHeader(_UMPDDATA* rec, tagPAPERSELINFO* sel);
// The same bytes, for a side header that a play-back writes again.
void PDL_ResendPageHeader(_UMPDDATA* rec, tagPAPERSELINFO* sel);
// The PCL XL orientation code 0 to 3 of a page of `orientation`.
LONG PCL6_DetPDLOrientation(_UMPDDATA* rec, LONG orientation);
// The duplex selector of a devmode duplex code: 0 simplex, 1 or 2.
LONG PCL6_DetPDLDuplex(_UMPDDATA* rec, LONG duplex);
void PDL_SendPageFooter(_UMPDDATA* rec, DWORD copies);
BOOL PDL_WriteSubPageHeader(_UMPDDATA* rec);
BOOL PDL_WriteSubPageFooter(_UMPDDATA* rec);
void PCL6_PDLWritePCL6Defaults(_UMPDDATA* rec);
void PCL6_WriteOffsetOrigin(_UMPDDATA* rec, LONG x, LONG y);
void PDL_NupOffsetRegist(_UMPDDATA* rec, LONG x, LONG y, LONG dx, LONG dy);
void PDL_WritePageType(_UMPDDATA* rec, const BYTE* text, DWORD length);
void PDL_WriteDocFooter(_UMPDDATA* rec);
void PDL_WriteJobFooter(_UMPDDATA* rec, LONG flag);

// ---- Text ----

// `count` UTF-16 characters converted to the ANSI code page and written; a
// count of 0 or less writes nothing.
void DevWriteTSTR2STR(_UMPDDATA* rec, LPCWSTR text, int count);
// A terminated UTF-16 text converted to ANSI into `out` (kTStr2StrBytes
// bytes): at most 99 bytes and a terminator.  Answers `out`.
const char* TStr2Str(LPCWSTR text, char (&out)[kTStr2StrBytes]);
// Control characters of a text from outside (a document, application or
// printer name) become blanks, so that it stays inside its PJL line.
void SanitizePJLText(char16_t* text);
void SanitizePJLText(char* text);
