/*
 * Checks the code-page conversions, string helpers and bounded formatters against exact bytes and
 * counts. Buffers are often filled with a marker such as 0x7777 or '#' first, so that a write past
 * the stated size shows up as a changed element. The tests share no state and can run in any
 * order.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/kernel.h"

namespace {

TEST(CodePage, AnsiToWideAtExactSizes) {
  const char src[] = "A\x80\xe9\x9f";  // A, euro sign, e-acute, Y-diaeresis
  // With length -1 the source's terminator is converted too, so four characters need five units.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0), 5);
  WCHAR out[6] = {0x7777, 0x7777, 0x7777, 0x7777, 0x7777, 0x7777};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, -1, out, 5), 5);
  EXPECT_EQ(out[0], u'A');
  EXPECT_EQ(out[1], 0x20AC);
  EXPECT_EQ(out[2], 0x00E9);
  EXPECT_EQ(out[3], 0x0178);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[5], 0x7777);  // untouched

  WCHAR shorter[5] = {0x7777, 0x7777, 0x7777, 0x7777, 0x7777};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, src, -1, shorter, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(shorter[4], 0x7777);
}

TEST(CodePage, WideToAnsiMarksUnmappable) {
  const WCHAR src[] = {u'x', 0x20AC, 0x4E2D, 0};
  char out[4] = {'#', '#', '#', '#'};
  BOOL used = FALSE;
  // An explicit length of 3 leaves the terminator out, so out[3] must keep its marker.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, src, 3, out, 3, nullptr, &used), 3);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(static_cast<unsigned char>(out[1]), 0x80);
  EXPECT_EQ(out[2], '?');
  EXPECT_EQ(out[3], '#');
  EXPECT_TRUE(used);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, src, 3, out, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(CodePage, Utf8RoundTrip) {
  std::u16string w = OrqUtf8ToUtf16("h\xc3\xa9llo \xf0\x9f\x96\xa8");
  ASSERT_EQ(w.size(), 8u);  // the emoji is a surrogate pair
  EXPECT_EQ(OrqUtf16ToUtf8(w), "h\xc3\xa9llo \xf0\x9f\x96\xa8");
  // The surrogate pair has no ANSI form and becomes one '?', not two.
  EXPECT_EQ(OrqUtf16ToAnsi(w), "h\xe9llo ?");
}

TEST(Strings, CopyCompareAndParse) {
  WCHAR buf[4];
  // The count includes the terminator: 4 leaves room for three characters.
  lstrcpynW(buf, u"abcdef", 4);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(lstrcmpiW(u"Model.PDD", u"MODEL.pdd"), 0);
  EXPECT_EQ(lstrcmpiW(u"\u00e9t\u00e9", u"\u00c9T\u00c9"), 0);
  EXPECT_LT(lstrcmpiW(u"abc", u"abd"), 0);
  EXPECT_EQ(lstrcmpiA("\xe9t\xe9", "\xc9T\xc9"), 0);
  EXPECT_EQ(_wtoi(u"  -42x"), -42);
  // A value beyond the int range saturates at the maximum instead of wrapping.
  EXPECT_EQ(_wtoi(u"99999999999"), 2147483647);
}

TEST(Format, BoundedAndWindowsConversions) {
  WCHAR w[64];
  EXPECT_EQ(wsprintfW(w, u"%s\\%s%04d.%s", u"C:\\T", u"ORQD", 7, u"SRT"), 17);
  EXPECT_EQ(std::u16string(w), u"C:\\T\\ORQD0007.SRT");
  wsprintfW(w, u"%d|%u|%x|%X|%5d|%-4d|%c|%hs", -3, 4000000000u, 255, 255, 12, 7, u'Q', "narrow");
  EXPECT_EQ(std::u16string(w), u"-3|4000000000|ff|FF|   12|7   |Q|narrow");

  char a[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
  // Size 5 holds four characters and a terminator at a[4]; the return value is the count actually
  // stored.
  EXPECT_EQ(wnsprintfA(a, 5, "%s-%d", "abcdef", 1), 4);
  EXPECT_EQ(std::string(a), "abcd");
  EXPECT_EQ(a[5], '#');
  char ls[32];
  wsprintfA(ls, "%ls=%ld", u"w", 5);
  EXPECT_EQ(std::string(ls), "w=5");
}

}  // namespace
