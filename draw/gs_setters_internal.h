// The cached graphics-state setters, clip and comment writer that every
// drawing call uses before it draws (raster operation, transparency modes,
// foreground colour, clip, the drawing-call comment), and the reset of the
// drawing code's page state.
//
// Caches: the raster operation and the two transparency modes in the
// device record's drawing-mode caches (255 unknown); the raster operation
// is valid only while its state bit is set.  The state bits are the
// writer's page flags.
#pragma once

#include "platform/engine.h"
#include "render/pdev.h"

inline constexpr DWORD kGsClipActive = 0x10;
inline constexpr DWORD kGsRopSent = 0x800;
inline constexpr DWORD kGsTextColour = 0x8000;
inline constexpr DWORD kGsCursorX = 0x2000;
inline constexpr DWORD kGsCursorY = 0x4000;

// Drawing-mode cache slots.
inline constexpr int kCacheRop = 0;
inline constexpr int kCacheSourceTx = 1;
inline constexpr int kCachePaintTx = 2;

// SetROP with `value`, or with Rop2ToLogicalOp[value] under `rop2` (values
// above 16 are then ignored); only when it differs from what was sent.
void SetLogicalOperator(PDEV* pdev, DWORD value, BOOL rop2);
// SetSourceTxMode and SetPaintTxMode where they differ (0 opaque, 1
// transparent).
void SetPDLTransparency(PDEV* pdev, BYTE source, BYTE paint);
// The brush (the foreground of images and text) in a colour (0x00BBGGRR):
// RGB in colour jobs, the transfer-table gray in monochrome ones.
void SetPDLForeColor(PDEV* pdev, ULONG colour);
// The clip of a drawing call: nothing for a trivial clip (any clip in the
// printer is cleared), SetClipRectangle for a rectangle that does not hold
// the bounds.  1 when a clip is in force.
BOOL bDoHPGLClipObj(PDEV* pdev, CLIPOBJ* pco, const RECTL* bounds, BOOL* pathClipSent, BOOL setClipMode);
void ClearHPGLClipping(PDEV* pdev);
// A PCL XL comment naming the drawing call, when WritePDLComment is set.
void WriteComment(PDEV* pdev, const char* text);
void WriteGDIFuncName(PDEV* pdev, const char* name);

// What every page and poster tile start forgets of the drawing code's
// state: the current pattern, the colour object type and palette set-ups,
// the transparency caches.
void DrawPageReset(PDEV* pdev);
