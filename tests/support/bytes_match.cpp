/*
 * Finds the first offset where two byte strings differ and prints a hex window of both from the
 * same starting offset, so the columns line up.
 */
#include "bytes_match.h"

#include <algorithm>
#include <cstdio>

namespace orq_test {

std::string Hex(const Bytes& b, size_t from, size_t count) {
  std::string out;
  // Testing count first keeps the default SIZE_MAX from wrapping in from + count.
  size_t end = count > b.size() ? b.size() : std::min(b.size(), from + count);
  char buf[4];
  for (size_t i = from; i < end; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", b[i]);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

::testing::AssertionResult BytesEqual(const Bytes& expected, const Bytes& actual) {
  size_t n = std::min(expected.size(), actual.size());
  size_t at = 0;
  while (at < n && expected[at] == actual[at]) ++at;
  // Equal lengths are required too, so a mere prefix fails at the shorter one's end.
  if (at == n && expected.size() == actual.size()) return ::testing::AssertionSuccess();
  // A difference at 20 shows bytes 12 to 35.
  size_t from = at > 8 ? at - 8 : 0;
  return ::testing::AssertionFailure() << "first difference at offset " << at << " (expected " << expected.size()
                                       << " bytes, got " << actual.size() << ")\n  expected [" << from
                                       << "..]: " << Hex(expected, from, 24) << "\n  actual   [" << from
                                       << "..]: " << Hex(actual, from, 24);
}

}  // namespace orq_test
