// Test support of the raster code: a writer context whose sink keeps the
// bytes, and the rasters pxldump rebuilds from them.
#pragma once

#include <vector>

#include "pxldump/decoder.h"
#include "pxldump/images.h"
#include "render/pxl_writer.h"

namespace raster_test {

class CaptureWriter {
 public:
  explicit CaptureWriter(LONG classLevel = 30) {
    PCL6_InitWriter(&xl_, cmd_, &Sink, this);
    xl_.dwClassLevel = classLevel;
  }
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  PXLWRITER* xl() { return &xl_; }
  const std::vector<BYTE>& bytes() const { return bytes_; }
  // Length of every sink call, in order.
  const std::vector<size_t>& writes() const { return writes_; }
  void Clear() {
    bytes_.clear();
    writes_.clear();
  }

  pxldump::Stream Decode() const { return pxldump::Decode(bytes_, {.fragment = true}); }
  std::vector<pxldump::Raster> Rasters() const {
    return pxldump::ExtractRasters(Decode(), bytes_.data(), bytes_.size());
  }

 private:
  static BOOL Sink(void* owner, const BYTE* data, LONG length) {
    auto* self = static_cast<CaptureWriter*>(owner);
    self->writes_.push_back(static_cast<size_t>(length));
    self->bytes_.insert(self->bytes_.end(), data, data + length);
    return TRUE;
  }

  BYTE cmd_[kPxlCmdBufSize] = {};
  PXLWRITER xl_;
  std::vector<BYTE> bytes_;
  std::vector<size_t> writes_;
};

}  // namespace raster_test
