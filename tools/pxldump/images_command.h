// The --images command of pxldump.
#pragma once

#include <cstdint>
#include <vector>

#include "pxldump/decoder.h"

// Writes the stream's rasters into `dir`; exit code 0, 1 when a raster did
// not decode, 2 when a file cannot be written.
int RunImagesCommand(const pxldump::Stream& stream, const std::vector<uint8_t>& bytes, const char* dir);
