// The decoder on hand-built streams: what other producers write, and a
// table of malformed streams with the offset and reason of their fault.

#include "pxldump/decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kUel = "\x1B%-12345X";
const std::string kEnterXl = "@PJL ENTER LANGUAGE=PCLXL\n";
const std::string kHeader20 = ") HP-PCL XL;2;0;test\n";

// Copies by the string's length, so a zero byte inside the text would not end the copy.
Bytes Of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Joins the parts in the order given. Text from Of() and braced byte lists can be mixed; {0x41} as
// a part is a single byte of that value, not a vector of 0x41 elements.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Offset of the PCL XL body in Job().
const size_t kBody = kUel.size() + kEnterXl.size() + kHeader20.size();

// A PJL-framed class 2.0 stream around `body`, ended by the exit escape.
Bytes Job(const Bytes& body) {
  // Byte n of the body lands at stream offset kBody + n. The escape follows directly, so a token
  // cut short in the body would take its missing bytes from the escape instead of meeting the end
  // of the data.
  return Cat({Of(kUel + kEnterXl + kHeader20), body, Of(kUel)});
}
// The same with the data ending right after `body`.
Bytes Open(const Bytes& body) {
  // Needed for cut tokens: the array in "array past the end" asks for five bytes and must find
  // just two before the data ends.
  return Cat({Of(kUel + kEnterXl + kHeader20), body});
}

// The fault is optional, so it is dereferenced only when present. The tests print this text when a
// stream that should decode does not.
std::string Describe(const pxldump::Stream& s) {
  return s.fault ? pxldump::FormatFault(*s.fault) : std::string("no fault");
}

// A class 3.0 stream as another producer might write it: CR LF PJL lines,
// blanks around '=', 32-bit and real types, a two-byte attribute
// identifier, white space between tokens, the long embedded-data form for
// a short block.
TEST(PxlDecoder, ReadsWhatOtherProducersWrite) {
  // The ')' header means low byte first: 58 02 is 0x0258, or 600. A value precedes the identifier
  // that names it, and an operator follows its attribute list, so D1 58 02 58 02 F8 89 is the
  // first attribute of the BeginSession that 0x41 completes.
  const Bytes stream = Cat({
      Of(kUel + "@PJL JOB NAME = \"x\"\r\n@PJL ENTER LANGUAGE = pclxl\r\n"),
      Of(") HP-PCL XL;3;0;Comment from elsewhere\n"),
      {0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86, 0x41},                    // BeginSession
      {0xC0, 0x00, 0xF8, 0x88, 0xC0, 0x01, 0xF8, 0x82, 0x48},                                      // OpenDataSource
      {0x20, 0x0A, 0x00, 0x09},                                                                    // white space
      {0xC0, 0x00, 0xF8, 0x28, 0xC8, 0xC0, 0x06, 'L', 'E', 'T', 'T', 'E', 'R', 0xF8, 0x25, 0x43},  // BeginPage
      // SetCursor Point=sint32_xy(-2, 10) with an attr_uint16 identifier.
      {0xD4, 0xFE, 0xFF, 0xFF, 0xFF, 0x0A, 0x00, 0x00, 0x00, 0xF9, 0x4C, 0x00, 0x6B},
      // Rectangle BoundingBox=real32_box(0.5, 1, 2, -1).
      {0xE5, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00,
       0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0xBF, 0xF8, 0x42, 0xA0},
      // Text TextData=uint32_array with a uint16 length.
      {0xCA, 0xC1, 0x02, 0x00, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0xF8, 0xAB, 0xA8},
      // BeginImage, ReadImage with 4 bytes in the long form, EndImage.
      {0xC0, 0x00, 0xF8, 0x64, 0xC0, 0x02, 0xF8, 0x62, 0xC1, 0x01, 0x00, 0xF8, 0x6C,
       0xC1, 0x01, 0x00, 0xF8, 0x6B, 0xD1, 0x01, 0x00, 0x01, 0x00, 0xF8, 0x67, 0xB0},
      {0xC1, 0x00, 0x00, 0xF8, 0x6D, 0xC1, 0x01, 0x00, 0xF8, 0x63, 0xC0, 0x00,
       0xF8, 0x65, 0xB1, 0xFA, 0x04, 0x00, 0x00, 0x00, 1,    2,    3,    4},
      {0xB2},
      {0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44, 0x49, 0x42},  // EndPage, CloseDataSource, EndSession
      Of(kUel + "@PJL EOJ\r\n" + kUel),
  });
  const pxldump::Stream s = pxldump::Decode(stream);
  // A fatal assertion, because the indexing further down relies on a complete decode.
  ASSERT_TRUE(s.ok()) << Describe(s);

  // The JOB and ENTER lines stand before the stream header, the EOJ line after the session.
  ASSERT_EQ(s.pjl.size(), 3u);
  // The text keeps the blanks around '=' as written but loses its CR LF.
  EXPECT_EQ(s.pjl[1].text, "@PJL ENTER LANGUAGE = pclxl");
  ASSERT_EQ(s.headers.size(), 1u);
  EXPECT_EQ(s.headers[0].protocolClass, 3);
  EXPECT_EQ(s.headers[0].revision, 0);
  EXPECT_EQ(s.headers[0].comment, "Comment from elsewhere");
  // One escape opens the stream, one follows EndSession and one ends the data.
  EXPECT_EQ(s.exits.size(), 3u);
  // White space between tokens adds no operator. The indexes used below count from BeginSession at
  // 0, so an operator inserted into the stream shifts them.
  ASSERT_EQ(s.operators.size(), 12u);

  const pxldump::Operator& cursor = s.operators[3];
  ASSERT_EQ(cursor.attributes.size(), 1u);
  // The identifier F9 4C 00 has two bytes, low byte first: 0x004C is 76.
  EXPECT_EQ(cursor.attributes[0].id, 76);
  // FE FF FF FF must be sign-extended to -2 when it is widened to 64 bits, not read as 4294967294.
  EXPECT_EQ(cursor.attributes[0].value.ints, (std::vector<int64_t>{-2, 10}));
  // 00 00 00 3F is 0x3F000000, the IEEE single for 0.5.
  EXPECT_EQ(s.operators[4].attributes[0].value.reals, (std::vector<float>{0.5f, 1.0f, 2.0f, -1.0f}));
  // The array length counts elements, not bytes: C1 02 00 says two, and eight bytes of data
  // follow.
  EXPECT_EQ(s.operators[5].attributes[0].value.ints, (std::vector<int64_t>{0x41, 0x42}));
  // 37 is 0x25, the second attribute of BeginPage, so it is looked up by identifier instead of by
  // position.
  EXPECT_EQ(s.operators[2].Find(37)->value.Text(), "LETTER");
  const pxldump::Operator& readImage = s.operators[7];
  ASSERT_EQ(readImage.data.size(), 1u);
  // The length comes from the four bytes after FA: 04 00 00 00.
  EXPECT_EQ(readImage.data[0].length, 4u);
  // The offset counts from the start of the whole stream and points past the FA tag and its
  // length, at the first payload byte.
  EXPECT_EQ(stream[readImage.data[0].offset], 1);

  // Items come in stream order.
  ASSERT_FALSE(s.entries.empty());
  // The escape and two PJL lines take entries 0 to 2, which puts the header at 3.
  EXPECT_EQ(s.entries.front().kind, pxldump::Kind::kExitLanguage);
  EXPECT_EQ(s.entries[3].kind, pxldump::Kind::kHeader);
  EXPECT_EQ(s.entries.back().kind, pxldump::Kind::kExitLanguage);
}

TEST(PxlDecoder, BindingsClassesAndOtherLanguages) {
  {
    // High byte first: uint16 600 is 02 58.
    const pxldump::Stream s =
        pxldump::Decode(Cat({Of("( HP-PCL XL;1;1\n"), {0xD1, 0x02, 0x58, 0x01, 0x2C, 0xF8, 0x89, 0x41, 0x42}}));
    // This stream starts directly with its header; neither PJL nor an exit escape is required
    // around it.
    ASSERT_TRUE(s.ok()) << Describe(s);
    EXPECT_EQ(s.headers.at(0).binding, '(');
    // The header ends after the revision, so there is no comment field and the comment is empty.
    EXPECT_EQ(s.headers[0].comment, "");
    EXPECT_EQ(s.operators.at(0).attributes.at(0).value.ints, (std::vector<int64_t>{600, 300}));
  }
  {
    // Another language is skipped up to the next exit escape.
    const pxldump::Stream s = pxldump::Decode(Of(kUel +
                                                 "@PJL ENTER LANGUAGE=PCL\n\x1B"
                                                 "E text \x1B&l0O" +
                                                 kUel + "@PJL EOJ\n" + kUel));
    ASSERT_TRUE(s.ok()) << Describe(s);
    ASSERT_EQ(s.other.size(), 1u);
    EXPECT_EQ(s.other[0].language, "PCL");
    // ESC E and " text " make 8 bytes, ESC &l0O another 5. The escapes inside the skipped text do
    // not end it, since they are not the exit escape.
    EXPECT_EQ(s.other[0].length, 13u);
    // PJL reading resumes after the skipped language: the ENTER line and the EOJ line both count.
    EXPECT_EQ(s.pjl.size(), 2u);
  }
  {
    // A fragment needs no framing, only sound tokens.
    const pxldump::Stream s = pxldump::Decode(Bytes{0x43, 0xB1, 0xFB, 0x01, 0x00, 0x44}, {.fragment = true});
    ASSERT_TRUE(s.ok()) << Describe(s);
    // BeginPage, ReadImage with one data byte, and EndPage. In a full stream the first would
    // already fail, as it stands outside a session.
    EXPECT_EQ(s.operators.size(), 3u);
    // Fragment mode drops the nesting rules but not the token rules: 0xC6 is still an unknown tag.
    EXPECT_FALSE(pxldump::Decode(Bytes{0x43, 0xC6}, {.fragment = true}).ok());
  }
}

struct FaultCase {
  const char* name;
  Bytes stream;
  // Counted from the start of the whole stream, framing included.
  size_t offset;
  const char* reason;  // a part of the reason
};

TEST(PxlDecoder, MalformedStreamsFailAtTheirFault) {
  // The line is 5005 characters before its line feed, beyond the limit of 4096.
  const std::string pjlLong = kUel + "@PJL " + std::string(5000, 'A') + "\n";
  // Where the stream header should begin: 9 + 26 = 35.
  const size_t header = kUel.size() + kEnterXl.size();
  // The offset names the place where the faulty item starts, not where the fault comes to light: a
  // value without an identifier is reported at the value, although the operator after it reveals
  // the gap. Missing items are reported where they were due, so a lone BeginSession fails at kBody
  // + 1 whether an escape or the end of the data follows.
  const FaultCase cases[] = {
      // Tokens.
      {"unknown tag", Job({0x41, 0xC6}), kBody + 1, "unknown tag 0xc6"},
      {"unknown operator", Job({0x41, 0x45}), kBody + 1, "unknown operator 0x45"},
      {"value before an operator", Job({0x41, 0xC0, 0x01, 0x43}), kBody + 1, "value without an attribute identifier"},
      {"two values in a row", Job({0x41, 0xC0, 0x01, 0xC0, 0x02, 0xF8, 0x28}), kBody + 1,
       "value without an attribute identifier"},
      {"identifier without a value", Job({0x41, 0xF8, 0x28}), kBody + 1, "attribute identifier without a value"},
      {"array past the end", Open({0x41, 0xC8, 0xC0, 0x05, 'a', 'b'}), kBody + 1, "runs past the end"},
      {"array length of a signed type", Job({0x41, 0xC8, 0xC3, 0x01, 0x00}), kBody + 2, "array length must be"},
      {"scalar cut by the end", Open({0x41, 0xC2, 0x01}), kBody + 1, "runs past the end"},
      {"escape inside PCL XL", Job({0x41, 0x42, 0x1B, 0x45}), kBody + 2, "escape sequence"},
      {"attributes at the end", Job({0x41, 0x42, 0xC0, 0x00, 0xF8, 0x28}), kBody + 2, "attribute list without"},
      // Embedded data.
      {"data past the end", Open({0x41, 0x48, 0x43, 0xB0, 0xB1, 0xFB, 0x10, 1, 2, 3}), kBody + 5,
       "embedded data of 16 bytes runs past the end"},
      {"data length cut", Open({0x41, 0x48, 0x43, 0xB0, 0xB1, 0xFA, 0x10}), kBody + 5, "length runs past the end"},
      {"data after an operator without data", Job({0x41, 0x48, 0x43, 0x6B, 0xFB, 0x01, 0x00}), kBody + 4,
       "SetCursor takes no embedded data"},
      {"data without a data source", Job({0x41, 0x43, 0xB0, 0xB1, 0xFB, 0x01, 0x00}), kBody + 4,
       "without an open data source"},
      {"data inside an attribute list", Job({0x41, 0x48, 0x43, 0xB0, 0xB1, 0xC0, 0x00, 0xF8, 0x01, 0xFB, 0x00}),
       kBody + 9, "inside an attribute list"},
      // Sessions, data sources, pages and blocks.
      {"page outside a session", Job({0x43}), kBody, "BeginPage outside a session"},
      {"nested session", Job({0x41, 0x41}), kBody + 1, "BeginSession inside an open session"},
      {"session ended inside a page", Job({0x41, 0x43, 0x42}), kBody + 2, "EndSession with a page still open"},
      {"session ended with the source open", Job({0x41, 0x48, 0x42}), kBody + 2, "data source still open"},
      {"source closed inside a later page", Job({0x41, 0x48, 0x43, 0x49}), kBody + 3,
       "CloseDataSource inside a page opened after it"},
      {"page ended with its own source open", Job({0x41, 0x43, 0x48, 0x44}), kBody + 3, "opened in the page"},
      {"two data sources", Job({0x41, 0x48, 0x48}), kBody + 2, "already open"},
      {"drawing outside a page", Job({0x41, 0x6B}), kBody + 1, "SetCursor outside a page"},
      {"read outside an image", Job({0x41, 0x48, 0x43, 0xB1}), kBody + 3, "ReadImage outside an image"},
      {"image inside an image", Job({0x41, 0x43, 0xB0, 0xB0}), kBody + 3, "BeginImage inside an image"},
      {"page ended inside an image", Job({0x41, 0x43, 0xB0, 0x44}), kBody + 3, "EndPage inside an image"},
      {"session ended inside a font header", Job({0x41, 0x4F, 0x42}), kBody + 2, "inside a font header"},
      {"no EndSession", Job({0x41}), kBody + 1, "EndSession missing"},
      {"no EndSession at the end of data", Open({0x41}), kBody + 1, "EndSession missing"},
      // PJL and the stream header.
      {"empty", {}, 0, "empty stream"},
      {"not a stream", Of("hello"), 0, "neither PJL nor"},
      {"PJL line without a line feed", Of(kUel + "@PJL JOB"), kUel.size(), "without a line feed"},
      {"PJL line too long", Of(pjlLong), kUel.size(), "longer than 4096 bytes"},
      {"text after the exit escape", Of(kUel + "xyz"), kUel.size(), "expected a PJL line"},
      {"other escape in PJL",
       Of(kUel + "\x1B"
                 "E"),
       kUel.size(), "escape sequence"},
      {"ASCII binding", Of(kUel + kEnterXl + "' HP-PCL XL;2;0;\n"), header, "ASCII binding"},
      {"class 4.0", Of(kUel + kEnterXl + ") HP-PCL XL;4;0;\n"), header, "outside 1.1 to 3.0"},
      {"class 1.0", Of(kUel + kEnterXl + ") HP-PCL XL;1;0;\n"), header, "outside 1.1 to 3.0"},
      {"header without revision", Of(kUel + kEnterXl + ") HP-PCL XL;2\n"), header, "protocol class and revision"},
      {"header without a line feed", Of(kUel + kEnterXl + ") HP-PCL XL;2;0;abc"), header, "without a line feed"},
      {"PCL XL entered, no header", Of(kUel + kEnterXl + "garbage"), header, "expected the PCL XL stream header"},
      {"PCL XL entered, nothing after", Of(kUel + kEnterXl), header, "no stream header follows"},
  };
  for (const FaultCase& c : cases) {
    // Puts the case name into the failure messages of this round; the offsets alone would not tell
    // the cases apart.
    SCOPED_TRACE(c.name);
    const pxldump::Stream s = pxldump::Decode(c.stream);
    // Fatal because the next lines dereference the fault. It also leaves the test, so later cases
    // do not run after a stream is wrongly accepted.
    ASSERT_FALSE(s.ok()) << "accepted";
    EXPECT_EQ(s.fault->offset, c.offset) << s.fault->reason;
    // A substring match leaves the rest of the wording free to change.
    EXPECT_NE(s.fault->reason.find(c.reason), std::string::npos) << s.fault->reason;
  }
}

// Reals read as integers (a raster's sizes and lines may be given as
// reals) are truncated, and clamped where they do not fit.
TEST(PxlDecoder, RealsAsIntegersAreClamped) {
  pxldump::Value v;
  v.reals = {2.75f, -1.5f, -1.03848e34f, 1e30f, std::numeric_limits<float>::quiet_NaN()};
  // Fractions are cut towards zero, so -1.5 gives -1 and not -2. Converting an out-of-range or NaN
  // float directly is undefined in C++, hence the fixed results: the nearest limit, or 0 for NaN.
  const int64_t expect[] = {2, -1, INT64_MIN, INT64_MAX, 0};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(v.Int(i), expect[i]) << i;
}

TEST(PxlDecoder, OperatorsPrintWithNamesAndEnumerations) {
  struct Case {
    Bytes bytes;
    const char* text;
  };
  // An array tag, a ubyte length of 20, the elements 0 to 19, then identifier 6 and the operator.
  // Twenty is above the 16 elements that FormatValue shows.
  Bytes longArray = {0xC8, 0xC0, 20};
  for (uint8_t i = 0; i < 20; ++i) longArray.push_back(i);
  longArray.insert(longArray.end(), {0xF8, 0x06, 0x6A});
  // The expected texts cover a named enumeration value, a quoted string, an attribute without a
  // name (0xFA prints as 250), a real (0x3FC00000 is 1.5), a shortened array and two data blocks
  // on one operator.
  const Case cases[] = {
      {{0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86, 0xC0, 0x03, 0xF8, 0x8F, 0x41},
       "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0:eInch) ErrorReport=ubyte(3:eBackChAndErrPage)"},
      {{0xC8, 0xC0, 0x02, 'F', '1', 0xF8, 0xA8, 0x55}, "RemoveFont FontName=ubyte_array\"F1\""},
      {{0xC0, 0x01, 0xF8, 0x54, 0x7F}, "SetClipMode ClipMode=ubyte(1:eEvenOdd)"},
      {{0xC5, 0x00, 0x00, 0xC0, 0x3F, 0xF8, 0xFA, 0x7D}, "SetCharBoldValue attr 250=real32(1.5)"},
      {longArray, "SetColorSpace PaletteData=ubyte_array[20](0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,...)"},
      {{0xB1, 0xFB, 0x02, 0, 0, 0xFB, 0x01, 0}, "ReadImage data=2+1"},
  };
  for (const Case& c : cases) {
    // Fragment mode lets a lone operator decode without a session or page around it.
    const pxldump::Stream s = pxldump::Decode(c.bytes, {.fragment = true});
    ASSERT_TRUE(s.ok()) << Describe(s);
    ASSERT_EQ(s.operators.size(), 1u);
    EXPECT_EQ(pxldump::FormatOperator(s.operators[0]), c.text);
  }
  EXPECT_EQ(pxldump::FormatFault({291, "why"}), "offset 291 (0x123): why");
}

}  // namespace
