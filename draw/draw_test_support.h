// Test support for the drawing code: a writer context that captures what
// it sends, and the path steps of tests/support/pxl_paths.h.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "pxl_paths.h"
#include "pxldump/decoder.h"
#include "render/pxl_wire.h"
#include "render/pxl_writer.h"

namespace draw_test {

using Bytes = std::vector<uint8_t>;

// A writer context whose sink keeps every byte.
class CaptureWriter {
 public:
  CaptureWriter() { PCL6_InitWriter(&ctx_, cmd_, &Sink, this); }
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  PXLWRITER* ctx() { return &ctx_; }
  const Bytes& bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); }
  pxldump::Stream Decode() const { return pxldump::Decode(bytes_, {.fragment = true}); }

 private:
  static BOOL Sink(void* owner, const BYTE* data, LONG length) {
    auto* self = static_cast<CaptureWriter*>(owner);
    self->bytes_.insert(self->bytes_.end(), data, data + length);
    return TRUE;
  }

  BYTE cmd_[kPxlCmdBufSize] = {};
  PXLWRITER ctx_;
  Bytes bytes_;
};

using orq_test::AttrInt;
using orq_test::PathRun;
using orq_test::PathSteps;
using orq_test::Step;
using orq_test::StepsOf;
using orq_test::ToString;

}  // namespace draw_test
