// Encoder: buffer edges and flush points, value encodings and type choices,
// font names.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "pxl_test_writer.h"
#include "render/pxl_wire.h"
#include "render/pxl_writer.h"

namespace {

using orq_test::Bytes;
using pxl_test::TestWriter;

// ---- Flush points ----

struct FlushCase {
  const char* name;
  int prefill;  // WriteBYTE calls before the action
  std::function<void(PXLWRITER*)> action;
  // Sizes of the device writes in call order. An empty list means that the action only filled the
  // buffer, while {0} means one call with no bytes.
  std::vector<size_t> writes;  // sink calls the action makes
  BYTE fillAfter;
};

// Each case fills the buffer to a chosen level, runs one action, then compares the device writes
// and what is left in the buffer. The pairs sit on both sides of the limit: a word at 253 ends at
// 255 without a flush, at 254 it forces one.
TEST(PxlEncoder, FlushPointsAtTheBufferEdge) {
  const FlushCase cases[] = {
      // 255 bytes fill the buffer; the 256th flushes them first.
      {"byte into 254", 254, [](PXLWRITER* c) { WriteBYTE(c, 1); }, {}, 255},
      {"byte into full", 255, [](PXLWRITER* c) { WriteBYTE(c, 1); }, {255}, 1},
      // A word needs 2 free bytes of 255.
      {"word at 253", 253, [](PXLWRITER* c) { WriteWORD(c, 0x0102); }, {}, 255},
      {"word at 254", 254, [](PXLWRITER* c) { WriteWORD(c, 0x0102); }, {254}, 2},
      // A real needs 4.
      {"real at 251", 251, [](PXLWRITER* c) { WriteReal(c, 1.0f); }, {}, 255},
      {"real at 252", 252, [](PXLWRITER* c) { WriteReal(c, 1.0f); }, {252}, 4},
      // A dword is two words: the flush falls between its halves.
      {"dword at 252", 252, [](PXLWRITER* c) { WriteDWORD(c, 0x01020304); }, {254}, 2},
      // Operators and embedded-data headers always flush at their end.
      {"operator on empty", 0, [](PXLWRITER* c) { WriteOperator(c, pxl::op::EndPage); }, {1}, 0},
      {"operator at 255", 255, [](PXLWRITER* c) { WriteOperator(c, pxl::op::EndPage); }, {255, 1}, 0},
      {"embed header 255", 0, [](PXLWRITER* c) { WriteEmbedHeader(c, 255); }, {2}, 0},
      {"embed header 256", 0, [](PXLWRITER* c) { WriteEmbedHeader(c, 256); }, {5}, 0},
      {"flush of nothing", 0, [](PXLWRITER* c) { FlushCmdBuf(c); }, {0}, 0},
      // The embedded bytes of WriteBYTEArray pass through the buffer and
      // their tail waits for the next flush.
      {"byte array 300",
       0,
       [](PXLWRITER* c) {
         // The header for 300 needs the long form, 5 bytes, and is flushed alone. The data then
         // fills the buffer once, and the 256th byte pushes out 255, leaving 300 - 255 = 45. The
         // vector may die with the lambda, since by then its bytes are in the buffer or at the
         // sink.
         const std::vector<BYTE> data(300, 0x11);
         WriteBYTEArray(c, data.data(), 300);
       },
       {5, 255},
       45},
  };
  for (const FlushCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestWriter w;
    for (int i = 0; i < c.prefill; ++i) WriteBYTE(w.ctx(), 0xEE);
    // A prefill of up to 255 must not flush by itself; otherwise the sizes compared below would
    // include writes that the action did not make.
    ASSERT_TRUE(w.writes().empty());
    c.action(w.ctx());
    EXPECT_EQ(w.writes(), c.writes);
    EXPECT_EQ(w.ctx()->bCmdFill, c.fillAfter);
  }
}

TEST(PxlEncoder, BytesLeaveInOrderAcrossFlushes) {
  TestWriter w;
  // 252 bytes leave room for the dword's low half only. The high half finds 254 used, so the flush
  // falls between 0x0304 and 0x0102, and the bytes must still join up in order.
  for (int i = 0; i < 252; ++i) WriteBYTE(w.ctx(), 0xEE);
  WriteDWORD(w.ctx(), 0x01020304);
  WriteReal(w.ctx(), -2.0f);
  FlushCmdBuf(w.ctx());
  Bytes expected(252, 0xEE);
  expected.insert(expected.end(), {0x04, 0x03, 0x02, 0x01,    // dword, low byte first, split by a flush
                                   0x00, 0x00, 0x00, 0xC0});  // -2.0 as IEEE single
  EXPECT_BYTES(expected, w.bytes());
}

TEST(PxlEncoder, FlushReportsTheChannelAndEmptiesTheBuffer) {
  TestWriter w;
  PCLAddBYTEAttr(w.ctx(), 1, pxl::attr::Measure);
  EXPECT_TRUE(WriteOperator(w.ctx(), pxl::op::EndPage));
  w.FailWrites();
  // The attribute's 4 bytes only reach the buffer, so the failure shows up at the operator's flush
  // and not here.
  PCLAddBYTEAttr(w.ctx(), 1, pxl::attr::Measure);
  EXPECT_FALSE(WriteOperator(w.ctx(), pxl::op::EndPage));
  // A failed write still empties the buffer, so the next command starts clean instead of being
  // appended to bytes that were already handed over.
  EXPECT_EQ(w.ctx()->bCmdFill, 0);
  EXPECT_FALSE(WriteEmbedHeader(w.ctx(), 3));
  EXPECT_EQ(w.ctx()->bCmdFill, 0);
}

// ---- Values ----

struct BytesCase {
  const char* name;
  std::function<void(PXLWRITER*)> write;
  Bytes expected;
};

void ExpectBytes(const BytesCase& c) {
  SCOPED_TRACE(c.name);
  TestWriter w;
  c.write(w.ctx());
  // The attribute writers leave their bytes in the buffer, so without this flush the sink would
  // still be empty.
  FlushCmdBuf(w.ctx());
  EXPECT_BYTES(c.expected, w.bytes());
}

// Multi-byte values are expected low byte first: 600 is 0x0258 and appears as 58 02, 300 is 0x012C
// and appears as 2C 01. The cut values show which bits survive: 0x12345 loses its top digit and
// becomes 45 23.
TEST(PxlEncoder, ScalarXyAndBoxAttributes) {
  const BytesCase cases[] = {
      // Values wider than their tag are cut to its width.
      {"ubyte", [](PXLWRITER* c) { PCLAddBYTEAttr(c, 0x1FF, 7); }, {0xC0, 0xFF, 0xF8, 0x07}},
      {"uint16", [](PXLWRITER* c) { PCLAddWORDAttr(c, 0x12345, 49); }, {0xC1, 0x45, 0x23, 0xF8, 49}},
      {"sint16", [](PXLWRITER* c) { PCLAddINTAttr(c, -2, 41); }, {0xC3, 0xFE, 0xFF, 0xF8, 41}},
      {"uint32", [](PXLWRITER* c) { PCLAddDWORDAttr(c, 0x01020304, 163); }, {0xC2, 0x04, 0x03, 0x02, 0x01, 0xF8, 163}},
      {"real32 1.0", [](PXLWRITER* c) { PCLAddREALAttr(c, 1.0f, 166); }, {0xC5, 0x00, 0x00, 0x80, 0x3F, 0xF8, 166}},
      {"ubyte_xy", [](PXLWRITER* c) { PCLAddXyBYTEAttr(c, 1, 258, 76); }, {0xD0, 0x01, 0x02, 0xF8, 76}},
      {"uint16_xy",
       [](PXLWRITER* c) { PCLAddXyWORDAttr(c, 600, 0x10001, 137); },
       {0xD1, 0x58, 0x02, 0x01, 0x00, 0xF8, 137}},
      {"sint16_xy", [](PXLWRITER* c) { PCLAddXyINTAttr(c, -1, 300, 42); }, {0xD3, 0xFF, 0xFF, 0x2C, 0x01, 0xF8, 42}},
      {"real32_xy",
       [](PXLWRITER* c) { PCLAddXyREALAttr(c, 0.5f, -2.0f, 43); },
       {0xD5, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0xF8, 43}},
      {"ubyte_box",
       [](PXLWRITER* c) { PCLAddBoxBYTEAttr(c, 1, 2, 3, 4, 66); },
       {0xE0, 0x01, 0x02, 0x03, 0x04, 0xF8, 66}},
      {"sint16_box",
       [](PXLWRITER* c) { PCLAddBoxINTAttr(c, -1, 0, 300, 2, 66); },
       {0xE3, 0xFF, 0xFF, 0x00, 0x00, 0x2C, 0x01, 0x02, 0x00, 0xF8, 66}},
      {"attribute id", [](PXLWRITER* c) { WriteAttrID(c, 171); }, {0xF8, 171}},
      // Embedded-data headers: the short form below 256, length 0 included.
      {"embed 0", [](PXLWRITER* c) { WriteEmbedHeader(c, 0); }, {0xFB, 0x00}},
      {"embed 255", [](PXLWRITER* c) { WriteEmbedHeader(c, 255); }, {0xFB, 0xFF}},
      {"embed 256", [](PXLWRITER* c) { WriteEmbedHeader(c, 256); }, {0xFA, 0x00, 0x01, 0x00, 0x00}},
      {"embedded array",
       [](PXLWRITER* c) { WriteBYTEArray(c, reinterpret_cast<const BYTE*>("ab"), 2); },
       {0xFB, 0x02, 'a', 'b'}},
  };
  for (const BytesCase& c : cases) ExpectBytes(c);
}

// The arrays are captured by reference, which holds because the cases run before this function
// returns. Each pair of cases differs in one element at the edge, 255 against 256, so a wrong
// comparison in the type choice changes the tag.
TEST(PxlEncoder, ArrayLengthAndElementTypes) {
  const WORD small[] = {3, 255};
  const WORD wide[] = {3, 256};
  const LONG negative[] = {-1, 5};
  const LONG bytes[] = {0, 255};
  const LONG over[] = {0, 256};
  const BytesCase cases[] = {
      {"empty bytes", [](PXLWRITER* c) { PCLAddBYTEArrayAttr(c, nullptr, 0); }, {0xC8, 0xC0, 0x00}},
      // All elements below 256 shrink to ubyte_array.
      {"words 3,255", [&](PXLWRITER* c) { PCLAddWORDArrayAttr(c, small, 2); }, {0xC8, 0xC0, 0x02, 0x03, 0xFF}},
      {"words 3,256",
       [&](PXLWRITER* c) { PCLAddWORDArrayAttr(c, wide, 2); },
       {0xC9, 0xC0, 0x02, 0x03, 0x00, 0x00, 0x01}},
      // Signed elements shrink only when all lie in 0..255.
      {"ints -1,5",
       [&](PXLWRITER* c) { PCLAddINTArrayAttr(c, negative, 2); },
       {0xCB, 0xC0, 0x02, 0xFF, 0xFF, 0x05, 0x00}},
      {"ints 0,255", [&](PXLWRITER* c) { PCLAddINTArrayAttr(c, bytes, 2); }, {0xC8, 0xC0, 0x02, 0x00, 0xFF}},
      {"ints 0,256", [&](PXLWRITER* c) { PCLAddINTArrayAttr(c, over, 2); }, {0xCB, 0xC0, 0x02, 0x00, 0x00, 0x00, 0x01}},
  };
  for (const BytesCase& c : cases) ExpectBytes(c);
}

// The counts sit on both sides of each change of length type. 70000 is 0x11170, which needs the
// four-byte form 70 11 01 00.
TEST(PxlEncoder, ByteArrayLengthTypeFollowsTheCount) {
  struct Case {
    DWORD n;
    Bytes head;  // tag and length
  };
  const Case cases[] = {
      {255, {0xC8, 0xC0, 0xFF}},
      {256, {0xC8, 0xC1, 0x00, 0x01}},
      {65535, {0xC8, 0xC1, 0xFF, 0xFF}},
      {65536, {0xC8, 0xC2, 0x00, 0x00, 0x01, 0x00}},
      {70000, {0xC8, 0xC2, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<BYTE> data(c.n);
    // As 7 is odd, the pattern runs through all 256 byte values before it repeats, so neighbouring
    // elements differ and a last element read one place off is noticed.
    for (DWORD i = 0; i < c.n; ++i) data[i] = static_cast<BYTE>(i * 7);
    TestWriter w;
    PCLAddBYTEArrayAttr(w.ctx(), data.data(), c.n);
    // The array writer leaves out the identifier, so it is added here; the operator then completes
    // the command for the decoder and flushes the tail.
    WriteAttrID(w.ctx(), pxl::attr::CommentData);
    WriteOperator(w.ctx(), pxl::op::Comment);
    // The 3 extra bytes are the attribute tag, its identifier and the operator. The assertion also
    // protects the iterator range taken on the next line.
    ASSERT_EQ(w.bytes().size(), c.head.size() + c.n + 3);
    EXPECT_BYTES(c.head, Bytes(w.bytes().begin(), w.bytes().begin() + static_cast<ptrdiff_t>(c.head.size())));
    // Round trip: the decoder reads back every element.
    const pxldump::Stream s = w.DecodeFragment();
    ASSERT_TRUE(s.ok()) << pxldump::FormatFault(*s.fault);
    // These must be assertions that stop the test, since the following lines index the operator,
    // its attribute and the last element.
    ASSERT_EQ(s.operators.size(), 1u);
    const pxldump::Value& v = s.operators[0].attributes.at(0).value;
    ASSERT_EQ(v.Count(), c.n);
    EXPECT_EQ(v.Int(c.n - 1), data[c.n - 1]);
  }
}

// ---- Font names ----

TEST(PxlEncoder, FontNamesAreSixteenCharactersAndStayInTheirField) {
  struct Case {
    const char* base;
    LONG n;
    const char* name;
  };
  const Case cases[] = {
      {"ABC", 12, "ABC1200000000000"},
      {"", 7, "7000000000000000"},
      {nullptr, 7, "7000000000000000"},
      {"ABCDEFGHIJKLMN", 12, "ABCDEFGHIJKLMN12"},       // exactly 16
      {"ABCDEFGHIJKLMNOPQRS", 12, "ABCDEFGHIJKLMN12"},  // too long: the base gives way to the number
      {"Arial Unicode MS Bold", -2147483647 - 1, "Arial-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The writer inside a block of guard bytes: nothing past the field may
    // change.
    struct {
      PXLWRITER w;
      BYTE guard[64];
    } box;
    // The fill covers the writer as well as the guard, so members that lie behind the name field
    // are watched too. It replaces the usual initialisation, which works because GetValidFontName
    // only writes the name and reads no other field.
    std::memset(&box, 0x5A, sizeof box);
    const char* name = GetValidFontName(&box.w, c.base, c.n);
    EXPECT_EQ(name, box.w.szFontName);
    EXPECT_STREQ(name, c.name);
    const auto* raw = reinterpret_cast<const BYTE*>(&box);
    // 16 characters and the terminator may change, so the check starts 17 bytes into the field and
    // runs to the end of the guard.
    for (size_t i = offsetof(PXLWRITER, szFontName) + kPxlFontNameLength + 1; i < sizeof box; ++i)
      ASSERT_EQ(raw[i], 0x5A) << "byte " << i << " past the font-name field changed";
  }
}

}  // namespace
