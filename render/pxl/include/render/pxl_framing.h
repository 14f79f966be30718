// PCL XL job framing: the class level of a job and the fixed byte strings
// that open and close a PJL-framed PCL XL job (universal exit language, PJL
// lines, the PCL XL stream header).  The job library decides when each is
// written; these writers only produce the bytes, straight to the owner's
// sink, after any command bytes still waiting.
#pragma once

#include "platform/win_types.h"
#include "render/pxl_writer.h"

// Class levels of the writer context (`dwClassLevel`).  A zero-filled
// context holds 0, which, like every value but 21 and 30, means class 2.0.
inline constexpr LONG kPxlClass20 = 20;
inline constexpr LONG kPxlClass21 = 21;
inline constexpr LONG kPxlClass30 = 30;

// The fixed strings and their exact lengths on the wire.
inline constexpr char kPxlStartJob[] = "\x1B%-12345X@PJL\n";  // exit language, then an empty PJL line
inline constexpr char kPxlEndJob[] = "\x1B%-12345X";
inline constexpr char kPxlGrayscaleOn[] = "@PJL SET RENDERMODE = GRAYSCALE\n";
inline constexpr char kPxlClassHeader30[] = ") HP-PCL XL;3;0;";
inline constexpr char kPxlClassHeader21[] = ") HP-PCL XL;2;1;";
inline constexpr char kPxlClassHeader20[] = ") HP-PCL XL;2;0;";
// The comment that ends the stream header line: our own notice, 57
// characters and a line feed.
inline constexpr char kPxlCopyRight[] = "Copyright (c) the orq project authors. orq PCL XL driver.\n";
static_assert(sizeof kPxlStartJob - 1 == 14 && sizeof kPxlEndJob - 1 == 9 && sizeof kPxlGrayscaleOn - 1 == 32);
static_assert(sizeof kPxlClassHeader30 - 1 == 16 && sizeof kPxlClassHeader21 - 1 == 16 &&
              sizeof kPxlClassHeader20 - 1 == 16);
static_assert(sizeof kPxlCopyRight - 1 == 58, "57 characters and the line feed");

// Emulation words of the devmode that select the language entered.
inline constexpr WORD kPxlEmulationHostRendered = 0x4000;  // ignored here

BOOL PCL6_WriteStartJob(PXLWRITER* ctx);
BOOL PCL6_WriteEndJob(PXLWRITER* ctx);
BOOL PCL6_WritePDLGrayscaleOn(PXLWRITER* ctx);
// "@PJL SET RESOLUTION=%d\n", formatted in the command buffer; answers the
// number of bytes of the line.
int PCL6_WritePJLResolution(PXLWRITER* ctx, SHORT resolution);
// "@PJL ENTER LANGUAGE=PCLXL\n" for the emulation words 4 and 0x8004,
// "...=PCL\n" for 1, 2, 0x8001 and 0x8002 (the host-rendered bit ignored);
// other words write nothing and answer 0.  Formatted in the command buffer;
// answers 1 when written.
BOOL PJL_WriteEnterPDL(PXLWRITER* ctx, WORD emulation);
// The stream class of the context's class level, without a line feed.
BOOL WriteEnterPCLXLClass(PXLWRITER* ctx);
// The stream header's comment and the line feed that ends the header.
BOOL WriteCopyRight(PXLWRITER* ctx);
// WriteEnterPCLXLClass, then WriteCopyRight.
BOOL PCLXLStreamHeader(PXLWRITER* ctx);

// ---- Class level ----

// What the class level depends on in the binary configuration.
struct tagXLCLASSFACTS {
  DWORD dwLevelFlags;      // the header's device-level flags word
  DWORD cColorTreatments;  // items of the colour-treatment section
};
using XLCLASSFACTS = tagXLCLASSFACTS;

inline constexpr DWORD kXLLevelFlagClass30 = 0x1000;
inline constexpr DWORD kXLLevelFlagClass21 = 0x2000;

// The configuration behind a job, as the class level needs it.  The device
// record fills this from its configuration accessors.
struct tagXLCLASSSOURCE {
  void* pOwner;
  // Makes sure the configuration is loaded; FALSE when it cannot be.
  BOOL (*pfnLoad)(void* owner);
  // Locks the configuration header and reads the facts; FALSE when it
  // cannot be locked.
  BOOL (*pfnLock)(void* owner, XLCLASSFACTS* facts);
  void (*pfnUnlock)(void* owner);
};
using XLCLASSSOURCE = tagXLCLASSSOURCE;

// Sets the context's class level: 30 with the class-3.0 flag, else 21 with
// the class-2.1 flag or any colour treatment, else 20 (also when the header
// cannot be locked).  Answers 0 and leaves the level as it was when the
// configuration cannot be loaded, else 1.
BOOL InitXLClassLevel(PXLWRITER* ctx, const XLCLASSSOURCE* source);
