// The configuration compiler: a parsed PDD file becomes the binary
// configuration.  Every section is sized before anything is allocated, so
// each is one block of exactly its size.  Texts are written as ANSI and
// marked for widening at load time (fix-up 2); the paper ids are marked
// for fix-up 1.
#pragma once

#include "platform/win_types.h"
#include "settings/bdd_format.h"

// Parses and compiles one description into the header (whose sections
// must be empty).  1 compiled; 0 failed, the header then holding no section
// blocks and all descriptors empty.  The header fields that do not depend
// on the lists are written in both cases.  Offset 0 is 0 afterwards.
BOOL DDIReadPDDFile(HANDLE printer, HGLOBAL header, BDD* locked_header, LPCWSTR pdd_path);

// Compiles the parse context whose handle is in the header's first word.
// 1 when every group was sized and every block allocated.
BOOL PDD_GetConfig(HGLOBAL header);

// One sizing rule: section, multiplier, extra.
struct SIZERULE {
  int section;
  DWORD multiplier;
  DWORD extra;
};
// For each rule whose section has a non-zero seed in its item-size field:
// count = item count, item size = (seed + extra) x multiplier, total = item
// size x count; an item count of 0 leaves the section empty.
void SetSizeInfo(SECTINFO* sect, const SIZERULE* rules, int rule_count, DWORD item_count);
// Copies `length` ANSI bytes into slot `index` and marks the section for
// widening; nothing when the section has no block.
void PDDtoCFGstr(SECTINFO* sect, BYTE* data, DWORD index, const char* text, DWORD length);
