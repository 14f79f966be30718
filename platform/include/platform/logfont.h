// The logical-font record, shared by the GDI services (fonts of device
// contexts) and the graphics engine (the default fonts of DEVINFO).  Layout
// of the Windows ABI.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

constexpr DWORD LF_FACESIZE = 32;

struct LOGFONTW {
  LONG lfHeight;       // > 0 cell height, < 0 character (em) height, 0 default
  LONG lfWidth;        // average character width, 0 for the face's own
  LONG lfEscapement;   // tenths of a degree, counter-clockwise
  LONG lfOrientation;  // tenths of a degree
  LONG lfWeight;       // 0 (don't care) or 100..900
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92 && offsetof(LOGFONTW, lfFaceName) == 28);
using LPLOGFONTW = LOGFONTW*;
