// UTF-16 to ANSI and back, bounded by the buffers.
#include "render/ansi_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(AnsiTextTest, WideningIsBoundedAndTerminated) {
  WCHAR out[6];
  EXPECT_EQ(strcpy2WChar(out, "caf\xE9", 6), 4);
  EXPECT_EQ(std::u16string(out), u"caf\u00e9");
  EXPECT_EQ(strcpy2WChar(out, "longer text", 6), 5);
  EXPECT_EQ(std::u16string(out), u"longe");
  EXPECT_EQ(strcpy2WChar(out, nullptr, 6), 0);
  EXPECT_EQ(out[0], 0);
}

TEST(AnsiTextTest, NarrowingRules) {
  char out[8];
  std::memset(out, 'x', sizeof out);
  CopyUnicode2Str(out, u"abcdef", 4);  // three characters and the terminator
  EXPECT_STREQ(out, "abc");
  CopyUnicode2Str(out, u"ab", 0);
  EXPECT_STREQ(out, "ab");
  const struct {
    std::u16string text;
    int limit;
    int capacity;
    const char* expected;
  } rows[] = {
      {u"r\u00e9sum\u00e9", 0, 8, "r\xE9sum\xE9"},  // all of it
      {u"abcdef", 3, 8, "ab"},                      // the character limit counts the terminator
      {u"abcdefghij", 0, 8, "abcdefg"},             // cut to the buffer, terminated in it
      {u"", 0, 8, ""},
  };
  for (const auto& r : rows) {
    std::memset(out, 'x', sizeof out);
    int n = CopyUnicode2StrEx(out, r.text.c_str(), r.limit, r.capacity);
    EXPECT_STREQ(out, r.expected);
    EXPECT_EQ(n, static_cast<int>(std::strlen(r.expected)));
  }
}

}  // namespace
