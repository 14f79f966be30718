// Test support for the PCL XL writer: a writer context whose sink records
// every call, so that tests see both the bytes and where the flushes fell.
#pragma once

#include <string>
#include <vector>

#include "bytes_match.h"
#include "pxldump/decoder.h"
#include "render/pxl_writer.h"

namespace pxl_test {

class TestWriter {
 public:
  TestWriter() { PCL6_InitWriter(&ctx_, cmd_, &Sink, this); }
  TestWriter(const TestWriter&) = delete;
  TestWriter& operator=(const TestWriter&) = delete;

  PXLWRITER* ctx() { return &ctx_; }
  // Everything the sink took, in order.
  const orq_test::Bytes& bytes() const { return bytes_; }
  // The length of every sink call, in order (0 for a flush of nothing).
  const std::vector<size_t>& writes() const { return writes_; }
  // Forgets what was written (the context and its caches stay).
  void Clear() {
    bytes_.clear();
    writes_.clear();
  }
  // From now on the sink answers failure (it still records).
  void FailWrites() { fail_ = true; }

  // Decodes what was written as a piece of a stream body.
  pxldump::Stream DecodeFragment() const { return pxldump::Decode(bytes_, {.fragment = true}); }

 private:
  static BOOL Sink(void* owner, const BYTE* data, LONG length) {
    auto* self = static_cast<TestWriter*>(owner);
    self->writes_.push_back(static_cast<size_t>(length));
    self->bytes_.insert(self->bytes_.end(), data, data + length);
    return self->fail_ ? FALSE : TRUE;
  }

  BYTE cmd_[kPxlCmdBufSize] = {};
  PXLWRITER ctx_;
  orq_test::Bytes bytes_;
  std::vector<size_t> writes_;
  bool fail_ = false;
};

inline orq_test::Bytes BytesOf(const std::string& s) {
  return orq_test::Bytes(s.begin(), s.end());
}

}  // namespace pxl_test
