// fuzz-libs: pxldecoder
// The PJL + PCL XL decoder on arbitrary bytes, as whole streams and as
// stream-body fragments.  Whatever it reports must lie inside the input;
// the rasters it finds are rebuilt and made into pictures as pxldump
// --images does (rasters with a fault are skipped there).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "pxldump/decoder.h"
#include "pxldump/images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool fragment : {false, true}) {
    const pxldump::Stream s = pxldump::Decode(data, size, {.fragment = fragment});
    for (const pxldump::Operator& op : s.operators) {
      if (op.offset >= size) __builtin_trap();
      for (const pxldump::Data& block : op.data)
        if (block.offset > size || block.length > size - block.offset) __builtin_trap();
      (void)pxldump::FormatOperator(op);
    }
    if (s.fault && s.fault->offset > size) __builtin_trap();
    for (const pxldump::Raster& r : pxldump::ExtractRasters(s, data, size)) {
      if (!r.fault.empty()) continue;
      if (r.pixels.size() != r.RowBytes() * r.height) __builtin_trap();
      std::string ext;
      (void)pxldump::ToPnm(r, &ext);
    }
  }
  return 0;
}
