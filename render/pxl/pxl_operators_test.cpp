// Operators: attribute order and types of every operator (through the
// pxldump decoder), the graphics-state caches and their page reset.

#include "render/pxl_operators.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pxl_test_writer.h"
#include "render/pxl_wire.h"
#include "render/pxl_writer.h"

// Each deliverable supplies the media attributes of BeginPage; this one
// writes a marker so that the tests see where they fall.
void PCLSelectMedia(PXLWRITER* ctx, tagPAPERSELINFO* /*media*/) {
  // One ubyte attribute lets the BeginPage cases check that the media falls between Orientation
  // and the duplex or simplex mode. The media pointer is left unread, and those cases pass
  // nullptr.
  PCLAddBYTEAttr(ctx, 4, pxl::attr::MediaSource);
}

namespace {

using orq_test::Bytes;
using pxl_test::TestWriter;
namespace tag = pxl::tag;
namespace attr = pxl::attr;
namespace op = pxl::op;

// One attribute as it should come out of the decoder. The values are doubles so that a single
// vector type can hold bytes, signed and unsigned 16-bit numbers, 32-bit sizes and reals without
// loss.
struct Expected {
  uint16_t id;
  uint8_t tag;
  std::vector<double> values;
};

// One call and the single operator it should produce. The attributes stand in stream order and are
// compared by position, so swapping two of them in an operator fails its case. The call returns
// nothing, so the BOOL of the operator is not checked through this table.
struct OperatorCase {
  const char* name;
  std::function<void(PXLWRITER*)> call;
  uint8_t code;
  std::vector<Expected> attributes;
};

const BYTE kName[] = {'F', '1'};
const WORD kCodes[] = {1, 2, 3};
// The three delta arrays steer the choice of element type: the first fits into bytes, the second
// needs sint16 for its 300 alone, and the third needs it for -5 although no value is large.
const LONG kSmallDx[] = {10, 20, 30};
const LONG kWideDx[] = {10, 20, 300};
const LONG kSignedDy[] = {-5, 5, 0};
// Black and white as RGB. PCLSetPalette is given a length beside it, and one sequence below passes
// 2, which sends the first two zero bytes.
const BYTE kPalette[] = {0, 0, 0, 255, 255, 255};
// 0x10002 does not fit into 16 bits. The cut to 2 comes before the type is chosen, so the expected
// style is the byte array {4, 2}.
const DWORD kDashes[] = {4, 0x10002};
// 300 passes the cut to 16 bits unchanged and forces the uint16 array.
const DWORD kWideDashes[] = {4, 300};

// A context as a page start leaves it.
void PageStart(TestWriter& w) {
  // Writes nothing to the stream, so a case can still expect exactly one operator. The character
  // caches stay as the fresh record has them.
  PCL6InitializePageGS(w.ctx());
}

// The values sit at the limits of the type choice: 255 and 256, -1, 300, and numbers above 16
// bits. Operators with a cache get values that the fresh cache does not hold, since a suppressed
// call would leave no operator to decode.
TEST(PxlOperators, AttributeOrderAndTypes) {
  const OperatorCase cases[] = {
      // Session, page, comment.
      {"BeginSession", [](PXLWRITER* c) { PCLBeginSession(c, 600, 1200, pxl::eInch, pxl::eBackChAndErrPage); },
       op::BeginSession,
       {{attr::UnitsPerMeasure, tag::uint16_xy, {600, 1200}},
        {attr::Measure, tag::ubyte, {0}},
        {attr::ErrorReport, tag::ubyte, {3}}}},
      {"OpenDataSource", [](PXLWRITER* c) { PCLOpenDataSource(c, pxl::eDefaultDataSource, pxl::eBinaryLowByteFirst); },
       op::OpenDataSource,
       {{attr::SourceType, tag::ubyte, {0}}, {attr::DataOrg, tag::ubyte, {1}}}},
      {"BeginPage duplex", [](PXLWRITER* c) { PCLBeginPage(c, nullptr, 1, pxl::eDuplexVerticalBinding); },
       op::BeginPage,
       {{attr::Orientation, tag::ubyte, {1}},
        {attr::MediaSource, tag::ubyte, {4}},
        {attr::DuplexPageMode, tag::ubyte, {1}}}},
      {"BeginPage simplex", [](PXLWRITER* c) { PCLBeginPage_SIMPLEX(c, nullptr, 3); }, op::BeginPage,
       {{attr::Orientation, tag::ubyte, {3}},
        {attr::MediaSource, tag::ubyte, {4}},
        {attr::SimplexPageMode, tag::ubyte, {0}}}},
      {"EndPage", [](PXLWRITER* c) { PCLEndPage(c, 3); }, op::EndPage, {{attr::PageCopies, tag::uint16, {3}}}},
      // Only the low 16 bits of the length count.
      {"Comment", [](PXLWRITER* c) { PCLComment(c, reinterpret_cast<const BYTE*>("hi!"), 0x10002); }, op::Comment,
       {{attr::CommentData, tag::ubyte_array, {'h', 'i'}}}},

      // Fonts and characters.
      {"BeginFontHeader", [](PXLWRITER* c) { PCLBeginFontHeader(c, kName, 2, 0); }, op::BeginFontHeader,
       {{attr::FontName, tag::ubyte_array, {'F', '1'}}, {attr::FontFormat, tag::ubyte, {0}}}},
      {"ReadFontHeader", [](PXLWRITER* c) { PCLReadFontHeader(c, 70); }, op::ReadFontHeader,
       {{attr::FontHeaderLength, tag::uint16, {70}}}},
      {"BeginChar", [](PXLWRITER* c) { PCLBeginChar(c, kName, 2); }, op::BeginChar,
       {{attr::FontName, tag::ubyte_array, {'F', '1'}}}},
      {"ReadChar small", [](PXLWRITER* c) { PCLReadChar(c, 65, 100); }, op::ReadChar,
       {{attr::CharCode, tag::ubyte, {65}}, {attr::CharDataSize, tag::uint16, {100}}}},
      {"ReadChar wide", [](PXLWRITER* c) { PCLReadChar(c, 300, 70000); }, op::ReadChar,
       {{attr::CharCode, tag::uint16, {300}}, {attr::CharDataSize, tag::uint32, {70000}}}},
      // The code's type goes by its low 16 bits; 65535 is still a uint16 size.
      {"ReadChar edges", [](PXLWRITER* c) { PCLReadChar(c, 0x10041, 65535); }, op::ReadChar,
       {{attr::CharCode, tag::ubyte, {0x41}}, {attr::CharDataSize, tag::uint16, {65535}}}},
      {"RemoveFont", [](PXLWRITER* c) { PCLRemoveFont(c, kName, 2); }, op::RemoveFont,
       {{attr::FontName, tag::ubyte_array, {'F', '1'}}}},
      {"SetFont", [](PXLWRITER* c) { PCLSetFont(c, kName, 2, 12.5f, 629); }, op::SetFont,
       {{attr::FontName, tag::ubyte_array, {'F', '1'}},
        {attr::CharSize, tag::real32, {12.5}},
        {attr::SymbolSet, tag::uint16, {629}}}},
      {"SetCharBoldValue", [](PXLWRITER* c) { PCLSetCharBoldValue(c, 0.25f); }, op::SetCharBoldValue,
       {{attr::CharBoldValue, tag::real32, {0.25}}}},
      {"SetCharShear", [](PXLWRITER* c) { PCLSetCharShear(c, 0.5f, 0.0f); }, op::SetCharShear,
       {{attr::CharShear, tag::real32_xy, {0.5, 0}}}},
      {"SetCharScale", [](PXLWRITER* c) { PCLSetCharScale(c, 2.0f, 1.0f); }, op::SetCharScale,
       {{attr::CharScale, tag::real32_xy, {2, 1}}}},
      {"SetCharAngle", [](PXLWRITER* c) { PCLSetCharAngle(c, -90); }, op::SetCharAngle,
       {{attr::CharAngle, tag::sint16, {-90}}}},

      // Text.
      {"Text", [](PXLWRITER* c) { PCLText(c, 0x41); }, op::Text, {{attr::TextData, tag::uint16_array, {0x41}}}},
      {"Text_X small spacing", [](PXLWRITER* c) { PCLText_X(c, kCodes, 3, kSmallDx); }, op::Text,
       {{attr::TextData, tag::uint16_array, {1, 2, 3}}, {attr::XSpacingData, tag::ubyte_array, {10, 20, 30}}}},
      {"Text_X wide spacing", [](PXLWRITER* c) { PCLText_X(c, kCodes, 3, kWideDx); }, op::Text,
       {{attr::TextData, tag::uint16_array, {1, 2, 3}}, {attr::XSpacingData, tag::sint16_array, {10, 20, 300}}}},
      {"Text_Y", [](PXLWRITER* c) { PCLText_Y(c, kCodes, 3, kSignedDy); }, op::Text,
       {{attr::TextData, tag::uint16_array, {1, 2, 3}}, {attr::YSpacingData, tag::sint16_array, {-5, 5, 0}}}},
      {"Text_XY", [](PXLWRITER* c) { PCLText_XY(c, kCodes, 3, kSmallDx, kSignedDy); }, op::Text,
       {{attr::TextData, tag::uint16_array, {1, 2, 3}},
        {attr::XSpacingData, tag::ubyte_array, {10, 20, 30}},
        {attr::YSpacingData, tag::sint16_array, {-5, 5, 0}}}},

      // Colour, palette, pen and brush.
      {"colour space", [](PXLWRITER* c) { PCL6_WriteColorSpace(c, pxl::eRGB); }, op::SetColorSpace,
       {{attr::ColorSpace, tag::ubyte, {2}}}},
      {"SetPalette", [](PXLWRITER* c) { PCLSetPalette(c, pxl::eRGB, pxl::e8Bit, kPalette, 6); }, op::SetColorSpace,
       {{attr::ColorSpace, tag::ubyte, {2}},
        {attr::PaletteDepth, tag::ubyte, {2}},
        {attr::PaletteData, tag::ubyte_array, {0, 0, 0, 255, 255, 255}}}},
      // RGB: the low three bytes of each colour, low byte first.
      {"SetOneBitPalette RGB", [](PXLWRITER* c) { SetOneBitPalette(c, 0x00FF8040, 0x000000FF, pxl::eRGB); },
       op::SetColorSpace,
       {{attr::ColorSpace, tag::ubyte, {2}},
        {attr::PaletteDepth, tag::ubyte, {2}},
        {attr::PaletteData, tag::ubyte_array, {0x40, 0x80, 0xFF, 0xFF, 0x00, 0x00}}}},
      {"SetOneBitPalette gray", [](PXLWRITER* c) { SetOneBitPalette(c, 0x1234, 0x56, pxl::eGray); },
       op::SetColorSpace,
       {{attr::ColorSpace, tag::ubyte, {1}},
        {attr::PaletteDepth, tag::ubyte, {2}},
        {attr::PaletteData, tag::ubyte_array, {0x34, 0x56}}}},
      {"SetColorTreatment", [](PXLWRITER* c) { PCLSetColorTreatment(c, 1); }, op::SetColorTreatment,
       {{attr::ColorTreatment, tag::ubyte, {1}}}},
      {"SetHalftoneMethod", [](PXLWRITER* c) { PCLSetHalftoneMethod(c, 2); }, op::SetHalftoneMethod,
       {{attr::DeviceMatrix, tag::ubyte, {2}}}},
      {"SetNullPen", [](PXLWRITER* c) { PCLSetNullPen(c); }, op::SetPenSource, {{attr::NullPen, tag::ubyte, {0}}}},
      {"SetGrayPen", [](PXLWRITER* c) { PCLSetGrayPen(c, 128, 1); }, op::SetPenSource,
       {{attr::GrayLevel, tag::ubyte, {128}}}},
      {"SetColorPen", [](PXLWRITER* c) { PCLSetColorPen(c, 1, 2, 3); }, op::SetPenSource,
       {{attr::RGBColor, tag::ubyte_array, {1, 2, 3}}}},
      {"SetPatternPen", [](PXLWRITER* c) { PCLSetPatternPen(c, 2); }, op::SetPenSource,
       {{attr::PatternSelectID, tag::sint16, {1}}}},
      {"SetNullBrush", [](PXLWRITER* c) { PCLSetNullBrush(c); }, op::SetBrushSource,
       {{attr::NullBrush, tag::ubyte, {0}}}},
      {"SetGrayBrush", [](PXLWRITER* c) { PCLSetGrayBrush(c, 0, 3); }, op::SetBrushSource,
       {{attr::GrayLevel, tag::ubyte, {0}}}},
      {"SetColorBrush", [](PXLWRITER* c) { PCLSetColorBrush(c, 255, 0, 7); }, op::SetBrushSource,
       {{attr::RGBColor, tag::ubyte_array, {255, 0, 7}}}},
      {"SetPatternBrush", [](PXLWRITER* c) { PCLSetPatternBrush(c, 4); }, op::SetBrushSource,
       {{attr::PatternSelectID, tag::sint16, {2}}}},

      // Painting modes, lines, clip, page transform.
      {"SetROP", [](PXLWRITER* c) { PCLSetROP(c, 0xCC); }, op::SetROP, {{attr::ROP3, tag::ubyte, {0xCC}}}},
      {"SetPaintTxMode", [](PXLWRITER* c) { PCLSetPaintTxMode(c, pxl::eTransparent); }, op::SetPaintTxMode,
       {{attr::TxMode, tag::ubyte, {1}}}},
      {"SetSourceTxMode", [](PXLWRITER* c) { PCLSetSourceTxMode(c, pxl::eOpaque); }, op::SetSourceTxMode,
       {{attr::TxMode, tag::ubyte, {0}}}},
      {"SetPenWidth small", [](PXLWRITER* c) { PCLSetPenWidth(c, 3); }, op::SetPenWidth,
       {{attr::PenWidth, tag::ubyte, {3}}}},
      {"SetPenWidth wide", [](PXLWRITER* c) { PCLSetPenWidth(c, 300); }, op::SetPenWidth,
       {{attr::PenWidth, tag::uint16, {300}}}},
      {"SetPenWidth low 16 bits", [](PXLWRITER* c) { PCLSetPenWidth(c, 0x10005); }, op::SetPenWidth,
       {{attr::PenWidth, tag::ubyte, {5}}}},
      {"SetLineDash solid", [](PXLWRITER* c) { PCLSetLineDash(c, kDashes, 2, 7, TRUE); }, op::SetLineDash,
       {{attr::SolidLine, tag::ubyte, {0}}}},
      {"SetLineDash small", [](PXLWRITER* c) { PCLSetLineDash(c, kDashes, 2, 7, FALSE); }, op::SetLineDash,
       {{attr::LineDashStyle, tag::ubyte_array, {4, 2}}, {attr::DashOffset, tag::ubyte, {7}}}},
      {"SetLineDash wide", [](PXLWRITER* c) { PCLSetLineDash(c, kWideDashes, 2, 300, FALSE); }, op::SetLineDash,
       {{attr::LineDashStyle, tag::uint16_array, {4, 300}}, {attr::DashOffset, tag::uint16, {300}}}},
      {"SetFillMode", [](PXLWRITER* c) { PCLSetFillMode(c, pxl::eEvenOdd); }, op::SetFillMode,
       {{attr::FillMode, tag::ubyte, {1}}}},
      {"SetClipMode", [](PXLWRITER* c) { PCLSetClipMode(c, pxl::eNonZeroWinding); }, op::SetClipMode,
       {{attr::ClipMode, tag::ubyte, {0}}}},
      {"SetClipRectangle small", [](PXLWRITER* c) { PCLSetClipRectangle(c, 0, 0, 255, 255, pxl::eInterior); },
       op::SetClipRectangle,
       {{attr::BoundingBox, tag::ubyte_box, {0, 0, 255, 255}}, {attr::ClipRegion, tag::ubyte, {0}}}},
      // One coordinate beyond a byte makes all four sint16.
      {"SetClipRectangle wide", [](PXLWRITER* c) { PCLSetClipRectangle(c, 1, 2, 300, 4, pxl::eExterior); },
       op::SetClipRectangle,
       {{attr::BoundingBox, tag::sint16_box, {1, 2, 300, 4}}, {attr::ClipRegion, tag::ubyte, {1}}}},
      {"SetClipReplace", [](PXLWRITER* c) { PCLSetClipReplace(c, pxl::eInterior); }, op::SetClipReplace,
       {{attr::ClipRegion, tag::ubyte, {0}}}},
      {"SetClipIntersect", [](PXLWRITER* c) { PCLSetClipIntersect(c, pxl::eExterior); }, op::SetClipIntersect,
       {{attr::ClipRegion, tag::ubyte, {1}}}},
      {"SetPageOrigin small", [](PXLWRITER* c) { PCL6_SetPageOrigin(c, 255, 0); }, op::SetPageOrigin,
       {{attr::PageOrigin, tag::ubyte_xy, {255, 0}}}},
      {"SetPageOrigin negative", [](PXLWRITER* c) { PCL6_SetPageOrigin(c, 10, -1); }, op::SetPageOrigin,
       {{attr::PageOrigin, tag::sint16_xy, {10, -1}}}},
      {"SetPageScale", [](PXLWRITER* c) { PCLSetPageScale(c, 1.5f, 0.5f); }, op::SetPageScale,
       {{attr::PageScale, tag::real32_xy, {1.5, 0.5}}}},
      {"SetPageRotation", [](PXLWRITER* c) { PCLSetPageRotation(c, -90); }, op::SetPageRotation,
       {{attr::PageAngle, tag::sint16, {-90}}}},
      {"SetCursor 255", [](PXLWRITER* c) { PCLSetCursor(c, 255, 0); }, op::SetCursor,
       {{attr::Point, tag::ubyte_xy, {255, 0}}}},
      {"SetCursor 256", [](PXLWRITER* c) { PCLSetCursor(c, 256, 0); }, op::SetCursor,
       {{attr::Point, tag::sint16_xy, {256, 0}}}},
      {"SetCursor -1", [](PXLWRITER* c) { PCLSetCursor(c, -1, 0); }, op::SetCursor,
       {{attr::Point, tag::sint16_xy, {-1, 0}}}},

      // Paths.
      {"Rectangle small", [](PXLWRITER* c) { PCLRectangle(c, 1, 2, 3, 4); }, op::Rectangle,
       {{attr::BoundingBox, tag::ubyte_box, {1, 2, 3, 4}}}},
      {"Rectangle wide", [](PXLWRITER* c) { PCLRectangle(c, 0, 0, 1000, 2000); }, op::Rectangle,
       {{attr::BoundingBox, tag::sint16_box, {0, 0, 1000, 2000}}}},
      {"LineRelPath", [](PXLWRITER* c) { PCLLineRelPathEmbed(c, 10, pxl::eSByte); }, op::LineRelPath,
       {{attr::NumberOfPoints, tag::ubyte, {10}}, {attr::PointType, tag::ubyte, {1}}}},
      {"BezierRelPath", [](PXLWRITER* c) { PCLBezierRelPath(c, 300, pxl::eSInt16); }, op::BezierRelPath,
       {{attr::NumberOfPoints, tag::uint16, {300}}, {attr::PointType, tag::ubyte, {3}}}},

      // Images and raster patterns: mapping and depth come from the caches.
      {"BeginImage",
       [](PXLWRITER* c) {
         // Set by hand, since a palette writer would add an operator of its own and the case
         // expects exactly one.
         c->bColorMapping = pxl::eDirectPixel;
         c->bSourceDepth = pxl::e8Bit;
         PCLBeginImage(c, 100, 50, 200, 100);
       },
       op::BeginImage,
       {{attr::ColorMapping, tag::ubyte, {0}},
        {attr::ColorDepth, tag::ubyte, {2}},
        {attr::SourceWidth, tag::uint16, {100}},
        {attr::SourceHeight, tag::uint16, {50}},
        {attr::DestinationSize, tag::uint16_xy, {200, 100}}}},
      {"ReadImage pad 4", [](PXLWRITER* c) { PCLReadImage(c, 0, 16, pxl::eRLECompression, 4); }, op::ReadImage,
       {{attr::StartLine, tag::uint16, {0}},
        {attr::BlockHeight, tag::uint16, {16}},
        {attr::CompressMode, tag::ubyte, {1}}}},
      {"ReadImage pad 1", [](PXLWRITER* c) { PCLReadImage(c, 16, 8, pxl::eNoCompression, 1); }, op::ReadImage,
       {{attr::StartLine, tag::uint16, {16}},
        {attr::BlockHeight, tag::uint16, {8}},
        {attr::CompressMode, tag::ubyte, {0}},
        {attr::PadBytesMultiple, tag::ubyte, {1}}}},
      {"BeginRastPattern",
       [](PXLWRITER* c) {
         // Set by hand as for the image. Without these two lines the header would carry the
         // kPxlUnknownColor that PageStart left in both fields.
         c->bColorMapping = pxl::eIndexedPixel;
         c->bSourceDepth = pxl::e1Bit;
         PCLBeginRastPattern(c, 8, 8, 32, 32, 2, pxl::ePagePattern);
       },
       op::BeginRastPattern,
       {{attr::ColorMapping, tag::ubyte, {1}},
        {attr::ColorDepth, tag::ubyte, {0}},
        {attr::SourceWidth, tag::uint16, {8}},
        {attr::SourceHeight, tag::uint16, {8}},
        {attr::DestinationSize, tag::uint16_xy, {32, 32}},
        {attr::PatternDefineID, tag::sint16, {2}},
        {attr::PatternPersistence, tag::ubyte, {1}}}},
      {"ReadRastPattern", [](PXLWRITER* c) { PCLReadRastPattern(c, 0, 8, pxl::eNoCompression); }, op::ReadRastPattern,
       {{attr::StartLine, tag::uint16, {0}},
        {attr::BlockHeight, tag::uint16, {8}},
        {attr::CompressMode, tag::ubyte, {0}}}},
      {"ReadRastPatternPad 4", [](PXLWRITER* c) { PCLReadRastPatternPad(c, 0, 8, pxl::eNoCompression, 4); },
       op::ReadRastPattern,
       {{attr::StartLine, tag::uint16, {0}},
        {attr::BlockHeight, tag::uint16, {8}},
        {attr::CompressMode, tag::ubyte, {0}}}},
      {"ReadRastPatternPad 2", [](PXLWRITER* c) { PCLReadRastPatternPad(c, 0, 8, pxl::eNoCompression, 2); },
       op::ReadRastPattern,
       {{attr::StartLine, tag::uint16, {0}},
        {attr::BlockHeight, tag::uint16, {8}},
        {attr::CompressMode, tag::ubyte, {0}},
        {attr::PadBytesMultiple, tag::ubyte, {2}}}},
  };

  for (const OperatorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new writer for each case keeps the caches of one case from suppressing the operator of the
    // next.
    TestWriter w;
    PageStart(w);
    c.call(w.ctx());
    // WriteOperator has to leave the command buffer empty; bytes left behind would be absent from
    // the stream decoded below.
    EXPECT_EQ(w.ctx()->bCmdFill, 0) << "the operator left bytes in the command buffer";
    const pxldump::Stream s = w.DecodeFragment();
    // The ASSERT forms leave the whole test function, so the remaining cases do not run after a
    // failure here. The fault is read just when the stream is not ok.
    ASSERT_TRUE(s.ok()) << pxldump::FormatFault(*s.fault);
    // Has to hold before operators[0] is taken. A call held back by its cache would give 0 here.
    ASSERT_EQ(s.operators.size(), 1u);
    const pxldump::Operator& o = s.operators[0];
    EXPECT_EQ(o.code, c.code) << pxldump::FormatOperator(o);
    // Operators such as ReadImage and ReadChar announce sizes but write no data themselves, so
    // nothing may follow them in the stream.
    EXPECT_TRUE(o.data.empty());
    // The loop indexes both lists with i, so their lengths have to agree first.
    ASSERT_EQ(o.attributes.size(), c.attributes.size()) << pxldump::FormatOperator(o);
    for (size_t i = 0; i < c.attributes.size(); ++i) {
      const pxldump::Attribute& got = o.attributes[i];
      const Expected& want = c.attributes[i];
      EXPECT_EQ(got.id, want.id) << "attribute " << i << " of " << pxldump::FormatOperator(o);
      // The tag is compared apart from the value, because a number can be right in the wrong type:
      // 300 in a uint32 would still decode as 300.
      EXPECT_EQ(got.value.tag, want.tag) << pxldump::AttributeLabel(got.id) << " of " << pxldump::FormatOperator(o);
      // Guards Number(k) below and catches an array that is cut short or too long.
      ASSERT_EQ(got.value.Count(), want.values.size()) << pxldump::FormatOperator(o);
      // Exact comparison works for the reals too, because the ones in the table, such as 12.5,
      // 0.25 and 1.5, have exact binary forms.
      for (size_t k = 0; k < want.values.size(); ++k)
        EXPECT_EQ(got.value.Number(k), want.values[k]) << pxldump::FormatOperator(o);
    }
  }
}

// A few operators byte for byte, where the exact bytes and flushes matter.
TEST(PxlOperators, ExactBytesAndFlushes) {
  {
    // No page start is needed, since PCLText reads none of the caches.
    TestWriter w;
    PCLText(w.ctx(), 0x0102);
    EXPECT_BYTES((Bytes{0xC9, 0xC0, 0x01, 0x02, 0x01,  // uint16_array, length ubyte 1, code 0x0102
                        0xF8, 0xAB,                    // TextData
                        0xA8}),                        // Text
                 w.bytes());
    // The 8 bytes leave in one write: the value, its ID and the operator gather in the command
    // buffer until WriteOperator sends them.
    EXPECT_EQ(w.writes(), (std::vector<size_t>{8}));
  }
  {
    // The two-entry palette: its bytes go past the command buffer, one by
    // one, between the flushed head of the attribute list and its tail.
    TestWriter w;
    // The reset makes the palette unknown, so the call below cannot be answered from the cache.
    PageStart(w);
    // The colours are built so that low byte first gives 1 to 6 in order: 0x00030201 becomes 01 02
    // 03, and 0x00060504 becomes 04 05 06.
    SetOneBitPalette(w.ctx(), 0x00030201, 0x00060504, pxl::eRGB);
    EXPECT_BYTES((Bytes{0xC0, 0x02, 0xF8, 0x03,              // ColorSpace eRGB
                        0xC0, 0x02, 0xF8, 0x02,              // PaletteDepth e8Bit
                        0xC8, 0xC0, 0x06,                    // ubyte_array of 6
                        0x01, 0x02, 0x03, 0x04, 0x05, 0x06,  // the entries
                        0xF8, 0x06,                          // PaletteData
                        0x6A}),                              // SetColorSpace
                 w.bytes());
    // The head is 4 + 4 + 3 = 11 bytes, then come six writes of one byte, and the tail is the
    // 2-byte ID with the operator, 3 bytes. The sizes show where the flush before the direct
    // writes falls.
    EXPECT_EQ(w.writes(), (std::vector<size_t>{11, 1, 1, 1, 1, 1, 1, 3}));
  }
  {
    TestWriter w;
    // 600 is 0x0258 and goes out low byte first as 58 02, once for x and once for y under a single
    // tag.
    PCLBeginSession(w.ctx(), 600, 600, pxl::eInch, pxl::eBackChAndErrPage);
    EXPECT_BYTES((Bytes{0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89,  // UnitsPerMeasure uint16_xy 600, 600
                        0xC0, 0x00, 0xF8, 0x86,                    // Measure eInch
                        0xC0, 0x03, 0xF8, 0x8F,                    // ErrorReport eBackChAndErrPage
                        0x41}),                                    // BeginSession
                 w.bytes());
  }
}

// ---- Caches ----

struct SequenceCase {
  const char* name;
  std::function<void(PXLWRITER*)> calls;
  size_t operators;  // how many reach the stream
};

// Checks how many operators reach the stream, not what they contain; AttributeOrderAndTypes covers
// the contents. A reset inside a sequence writes nothing and so does not add to the count.
TEST(PxlOperators, CachesSuppressRepeatsUntilThePageReset) {
  const SequenceCase cases[] = {
      {"fill mode twice",
       [](PXLWRITER* c) {
         PCLSetFillMode(c, 1);
         // The cache already holds mode 1, so this call answers TRUE and writes nothing.
         PCLSetFillMode(c, 1);
       },
       1},
      {"fill mode changes",
       [](PXLWRITER* c) {
         PCLSetFillMode(c, 1);
         // A different mode has to get through, so both calls count.
         PCLSetFillMode(c, 0);
       },
       2},
      {"fill mode after page reset",
       [](PXLWRITER* c) {
         PCLSetFillMode(c, 1);
         // Puts bFillMode back to kPxlUnknownMode, so the same mode is written a second time.
         PCL6InitializePageGS(c);
         PCLSetFillMode(c, 1);
       },
       2},
      {"clip mode twice",
       [](PXLWRITER* c) {
         // Mode 0 is a real mode, so this also shows that the unknown marker of a page start is
         // not 0: otherwise the first call would be held back and the count would be 0.
         PCLSetClipMode(c, 0);
         PCLSetClipMode(c, 0);
       },
       1},
      {"clip mode after page reset",
       [](PXLWRITER* c) {
         PCLSetClipMode(c, 0);
         PCL6InitializePageGS(c);
         PCLSetClipMode(c, 0);
       },
       2},

      {"null brush twice",
       [](PXLWRITER* c) {
         // After PageStart the kind is unknown rather than null, so the first null brush is
         // written and the second is held back.
         PCLSetNullBrush(c);
         PCLSetNullBrush(c);
       },
       1},
      {"null, gray, null brush",
       [](PXLWRITER* c) {
         PCLSetNullBrush(c);
         // The gray brush records the caller's kind 1 in place of null, so the null brush after it
         // is a real change and has to be written.
         PCLSetGrayBrush(c, 0, 1);
         PCLSetNullBrush(c);
       },
       3},
      {"null brush after colour brush",
       [](PXLWRITER* c) {
         // Counts 2: this colour brush and the first null brush. The second null brush finds its
         // kind already recorded.
         PCLSetColorBrush(c, 1, 2, 3);
         PCLSetNullBrush(c);
         PCLSetNullBrush(c);
       },
       2},
      {"null brush after page reset",
       [](PXLWRITER* c) {
         PCLSetNullBrush(c);
         // Forgets the null brush, which lets the next call write it again.
         PCL6InitializePageGS(c);
         PCLSetNullBrush(c);
       },
       2},
      {"null pen twice",
       [](PXLWRITER* c) {
         PCLSetNullPen(c);
         PCLSetNullPen(c);
       },
       1},
      {"null, pattern, null pen",
       [](PXLWRITER* c) {
         PCLSetNullPen(c);
         // Records kind 2 over the null kind. If the pattern pen left the field alone, the last
         // null pen would be lost and the count would be 2.
         PCLSetPatternPen(c, 2);
         PCLSetNullPen(c);
       },
       3},
      // Pen and brush caches are apart.
      {"null pen then null brush",
       [](PXLWRITER* c) {
         PCLSetNullPen(c);
         // Would be held back if pen and brush shared one field.
         PCLSetNullBrush(c);
       },
       2},

      // Character caches: bold 0, shear 0 and scale 1 are what a fresh
      // record holds, and a page start keeps them.
      {"bold 0 on a fresh record", [](PXLWRITER* c) { PCLSetCharBoldValue(c, 0.0f); }, 0},
      {"shear 0,0 on a fresh record", [](PXLWRITER* c) { PCLSetCharShear(c, 0.0f, 0.0f); }, 0},
      {"scale 1,1 on a fresh record", [](PXLWRITER* c) { PCLSetCharScale(c, 1.0f, 1.0f); }, 0},
      {"bold twice",
       [](PXLWRITER* c) {
         // Differs from the 0 of a fresh record and is written; the repeat then matches the cache.
         PCLSetCharBoldValue(c, 0.5f);
         PCLSetCharBoldValue(c, 0.5f);
       },
       1},
      {"shear y changes",
       [](PXLWRITER* c) {
         PCLSetCharShear(c, 0.5f, 0.0f);
         // x stays the same and y alone differs; a cache that compared x alone would drop this
         // call.
         PCLSetCharShear(c, 0.5f, 0.1f);
       },
       2},
      {"scale y only", [](PXLWRITER* c) { PCLSetCharScale(c, 1.0f, 2.0f); }, 1},
      {"scale kept over a page reset",
       [](PXLWRITER* c) {
         PCLSetCharScale(c, 2.0f, 1.0f);
         // Leaves fCharScaleX and fCharScaleY alone, so the same scale is still held back and the
         // count stays at 1.
         PCL6InitializePageGS(c);
         PCLSetCharScale(c, 2.0f, 1.0f);
       },
       1},
      // The angle is known only under its valid bit, which a page start clears.
      {"angle 0 at first use", [](PXLWRITER* c) { PCLSetCharAngle(c, 0); }, 1},
      {"angle twice",
       [](PXLWRITER* c) {
         // The valid bit is not set yet, so this 0 is written whatever lCharAngle holds. The
         // repeat finds both the bit and the value.
         PCLSetCharAngle(c, 0);
         PCLSetCharAngle(c, 0);
       },
       1},
      {"angle after the page flags reset",
       [](PXLWRITER* c) {
         PCLSetCharAngle(c, 90);
         // Overwrites the flags by hand, because PCL6InitializePageGS does not touch dwPageFlags.
         // 0x10 lacks kPxlCharAngleValid, so the stored 90 no longer counts and is written again.
         c->dwPageFlags = 0x10;
         PCLSetCharAngle(c, 90);
       },
       2},

      {"one-bit palette twice",
       [](PXLWRITER* c) {
         // Space 2 is eRGB. The repeat agrees in space and in both colours, so it writes nothing.
         SetOneBitPalette(c, 0, 0xFFFFFF, 2);
         SetOneBitPalette(c, 0, 0xFFFFFF, 2);
       },
       1},
      {"one-bit palette, other colour",
       [](PXLWRITER* c) {
         SetOneBitPalette(c, 0, 0xFFFFFF, 2);
         // One bit of difference in the second colour is enough for a new palette.
         SetOneBitPalette(c, 0, 0xFFFFFE, 2);
       },
       2},
      {"one-bit palette, other space",
       [](PXLWRITER* c) {
         SetOneBitPalette(c, 0, 0xFF, 2);
         // The colours are the same, but the space decides which bytes are sent: 6 for RGB, 2 for
         // gray. The old palette cannot serve.
         SetOneBitPalette(c, 0, 0xFF, 1);
       },
       2},
      {"one-bit palette after page reset",
       [](PXLWRITER* c) {
         SetOneBitPalette(c, 0, 1, 1);
         // Drops the space, mapping, depth, kind and colours together, so the same palette is
         // written again.
         PCL6InitializePageGS(c);
         SetOneBitPalette(c, 0, 1, 1);
       },
       2},
      {"one-bit palette after a full palette",
       [](PXLWRITER* c) {
         SetOneBitPalette(c, 0, 1, 1);
         // Takes over the kind and the depth in the caches. The last call therefore writes its
         // palette again, even though dwPaletteColor still holds 0 and 1.
         PCLSetPalette(c, 1, pxl::e8Bit, kPalette, 2);
         SetOneBitPalette(c, 0, 1, 1);
       },
       3},
      // The shared colour-space writer leaves the palette set-up alone, so
      // going to another space and back keeps the palette valid.
      {"one-bit palette over a colour-space round trip",
       [](PXLWRITER* c) {
         SetOneBitPalette(c, 0, 1, 2);
         // Moves bColorSpace to 1; asking for the space 2 palette at this point would write it
         // again.
         PCL6_WriteColorSpace(c, 1);
         PCL6_WriteColorSpace(c, 2);
         // The space is back at 2 and the other palette fields were not touched, so nothing is
         // written: one palette and two colour-space operators make 3.
         SetOneBitPalette(c, 0, 1, 2);
       },
       3},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestWriter w;
    // The counts of the null, mode and palette sequences rest on starting from unknown caches.
    PageStart(w);
    c.calls(w.ctx());
    const pxldump::Stream s = w.DecodeFragment();
    ASSERT_TRUE(s.ok()) << pxldump::FormatFault(*s.fault);
    EXPECT_EQ(s.operators.size(), c.operators);
  }
}

// Images send the palette set-up that the palette writers left behind; a
// page start makes it unknown.
TEST(PxlOperators, ImagesFollowThePaletteCaches) {
  TestWriter w;
  PageStart(w);
  // Leaves an indexed mapping and a depth of 1 bit in the caches, which the image below has to
  // send.
  SetOneBitPalette(w.ctx(), 0, 0xFFFFFF, pxl::eRGB);
  PCLBeginImage(w.ctx(), 8, 8, 8, 8);
  // The mapping stays indexed while the depth becomes e8Bit, so the depth is what tells in the
  // pattern header which palette came last.
  PCLSetPalette(w.ctx(), pxl::eGray, pxl::e8Bit, kPalette, 6);
  PCLBeginRastPattern(w.ctx(), 8, 8, 8, 8, 2, pxl::eTempPattern);
  // Writes no operator, so the stream holds five: the palettes at 0 and 2, the image at 1, the
  // pattern at 3 and the last image at 4.
  PCL6InitializePageGS(w.ctx());
  PCLBeginImage(w.ctx(), 8, 8, 8, 8);

  const pxldump::Stream s = w.DecodeFragment();
  ASSERT_TRUE(s.ok()) << pxldump::FormatFault(*s.fault);
  // The lambdas below index the operators without a check, so the count has to be right first.
  ASSERT_EQ(s.operators.size(), 5u);
  // The result of Find is used directly, which relies on the shared image header adding both the
  // mapping and the depth attribute.
  auto mapping = [&](size_t i) { return s.operators[i].Find(attr::ColorMapping)->value.Int(); };
  auto depth = [&](size_t i) { return s.operators[i].Find(attr::ColorDepth)->value.Int(); };
  EXPECT_EQ(mapping(1), pxl::eIndexedPixel);
  EXPECT_EQ(depth(1), pxl::e1Bit);
  EXPECT_EQ(mapping(3), pxl::eIndexedPixel);
  EXPECT_EQ(depth(3), pxl::e8Bit);
  // With no palette since the reset, the unknown markers themselves go out. PCLBeginImage does not
  // refuse this, so setting a palette or the two fields first is up to the caller.
  EXPECT_EQ(mapping(4), kPxlUnknownColor);
  EXPECT_EQ(depth(4), kPxlUnknownColor);
}

// A failed channel makes the operators answer 0, and the caches still follow
// what was asked (the channel latches the failure for the rest of the job).
TEST(PxlOperators, FailedChannelStillUpdatesCaches) {
  TestWriter w;
  PageStart(w);
  // From here on the channel refuses writes.
  w.FailWrites();
  // bFillMode is set before the write, so it holds 1 although the operator answers FALSE.
  EXPECT_FALSE(PCLSetFillMode(w.ctx(), 1));
  // TRUE here means that nothing had to be sent, not that the mode reached the device.
  EXPECT_TRUE(PCLSetFillMode(w.ctx(), 1));  // cached: nothing written
  // The failed attempt is recorded as one write; a second entry would mean that the cached call
  // had tried the channel again.
  EXPECT_EQ(w.writes().size(), 1u);
}

}  // namespace
