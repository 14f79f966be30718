// The image rows of the device record: the stretchers' entry and the row
// output of the halftone screens, both into the current image's blocks.

#include "draw/dithers.h"
#include "raster_internal.h"

BOOL PDLWriteCompressedScan(void* owner, BYTE* row, BYTE* seed, DWORD n) {
  auto* pdev = static_cast<PDEV*>(owner);
  IMAGEBLOCK* blk = pdev ? ImageBlockOf(pdev) : nullptr;
  SCANBUFS* bufs = pdev ? ScanBufsOf(pdev) : nullptr;
  // Rows outside an image (no block buffer) have nowhere to go.
  if (!blk || !blk->pBlock || !bufs || blk->wRowCount >= blk->wBlockHeight) return TRUE;
  return ScanWriteRow(&pdev->xl, blk, &bufs->comp, row, seed, n);
}

BOOL PDLWriteRasterScan(PDEV* pdev, BYTE* row, DWORD n, BOOL, DWORD) {
  SCANBUFS* bufs = ScanBufsOf(pdev);
  return PDLWriteCompressedScan(pdev, row, bufs ? bufs->comp.pSeed : nullptr, n);
}
