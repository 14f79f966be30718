// The job library's variant of the image-row output of the halftone
// screens: its halftoning never produces image rows, so a row is taken
// and nothing is written.

#include "draw/dithers.h"

BOOL PDLWriteCompressedScan(void*, BYTE*, BYTE*, DWORD n) {
  return static_cast<BOOL>(n);
}
