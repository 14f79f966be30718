// Byte comparison for exact-stream expectations: on a mismatch the failure
// names the first differing offset and shows both sides in hex around it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orq_test {

using Bytes = std::vector<uint8_t>;

// Hex dump "0a 1b ..." of bytes [from, from + count).
std::string Hex(const Bytes& b, size_t from = 0, size_t count = SIZE_MAX);

::testing::AssertionResult BytesEqual(const Bytes& expected, const Bytes& actual);

}  // namespace orq_test

#define EXPECT_BYTES(expected, actual) EXPECT_TRUE(::orq_test::BytesEqual((expected), (actual)))
