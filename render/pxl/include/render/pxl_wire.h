// PCL XL wire constants: data-type tags, attribute identifiers, operator
// codes and enumerations, under their published names and values.  These
// values are fixed by the published PCL XL format and never change; the
// stream writer and the pxldump decoder both take them from here.
//
// Each list is written once, as an X-macro, and expands into the named
// constants and into the name table that lookups and dumps use.
#pragma once

#include <cstdint>

// X(name, value): data-type, attribute-identifier and embedded-data tags.
#define ORQ_PXL_TAGS(X) \
  X(ubyte, 0xC0)        \
  X(uint16, 0xC1)       \
  X(uint32, 0xC2)       \
  X(sint16, 0xC3)       \
  X(sint32, 0xC4)       \
  X(real32, 0xC5)       \
  X(ubyte_array, 0xC8)  \
  X(uint16_array, 0xC9) \
  X(uint32_array, 0xCA) \
  X(sint16_array, 0xCB) \
  X(sint32_array, 0xCC) \
  X(real32_array, 0xCD) \
  X(ubyte_xy, 0xD0)     \
  X(uint16_xy, 0xD1)    \
  X(uint32_xy, 0xD2)    \
  X(sint16_xy, 0xD3)    \
  X(sint32_xy, 0xD4)    \
  X(real32_xy, 0xD5)    \
  X(ubyte_box, 0xE0)    \
  X(uint16_box, 0xE1)   \
  X(uint32_box, 0xE2)   \
  X(sint16_box, 0xE3)   \
  X(sint32_box, 0xE4)   \
  X(real32_box, 0xE5)   \
  X(attr_ubyte, 0xF8)   \
  X(attr_uint16, 0xF9)  \
  X(dataLength, 0xFA)   \
  X(dataLengthByte, 0xFB)

// X(name, code): operators of protocol classes 1.1 to 3.0.
#define ORQ_PXL_OPERATORS(X)       \
  X(BeginSession, 0x41)            \
  X(EndSession, 0x42)              \
  X(BeginPage, 0x43)               \
  X(EndPage, 0x44)                 \
  X(VendorUnique, 0x46)            \
  X(Comment, 0x47)                 \
  X(OpenDataSource, 0x48)          \
  X(CloseDataSource, 0x49)         \
  X(EchoComment, 0x4A)             \
  X(Query, 0x4B)                   \
  X(Diagnostic3, 0x4C)             \
  X(BeginFontHeader, 0x4F)         \
  X(ReadFontHeader, 0x50)          \
  X(EndFontHeader, 0x51)           \
  X(BeginChar, 0x52)               \
  X(ReadChar, 0x53)                \
  X(EndChar, 0x54)                 \
  X(RemoveFont, 0x55)              \
  X(SetCharAttributes, 0x56)       \
  X(SetDefaultGS, 0x57)            \
  X(SetColorTreatment, 0x58)       \
  X(BeginStream, 0x5B)             \
  X(ReadStream, 0x5C)              \
  X(EndStream, 0x5D)               \
  X(ExecStream, 0x5E)              \
  X(RemoveStream, 0x5F)            \
  X(PopGS, 0x60)                   \
  X(PushGS, 0x61)                  \
  X(SetClipReplace, 0x62)          \
  X(SetBrushSource, 0x63)          \
  X(SetCharAngle, 0x64)            \
  X(SetCharScale, 0x65)            \
  X(SetCharShear, 0x66)            \
  X(SetClipIntersect, 0x67)        \
  X(SetClipRectangle, 0x68)        \
  X(SetClipToPage, 0x69)           \
  X(SetColorSpace, 0x6A)           \
  X(SetCursor, 0x6B)               \
  X(SetCursorRel, 0x6C)            \
  X(SetHalftoneMethod, 0x6D)       \
  X(SetFillMode, 0x6E)             \
  X(SetFont, 0x6F)                 \
  X(SetLineDash, 0x70)             \
  X(SetLineCap, 0x71)              \
  X(SetLineJoin, 0x72)             \
  X(SetMiterLimit, 0x73)           \
  X(SetPageDefaultCTM, 0x74)       \
  X(SetPageOrigin, 0x75)           \
  X(SetPageRotation, 0x76)         \
  X(SetPageScale, 0x77)            \
  X(SetPaintTxMode, 0x78)          \
  X(SetPenSource, 0x79)            \
  X(SetPenWidth, 0x7A)             \
  X(SetROP, 0x7B)                  \
  X(SetSourceTxMode, 0x7C)         \
  X(SetCharBoldValue, 0x7D)        \
  X(SetNeutralAxis, 0x7E)          \
  X(SetClipMode, 0x7F)             \
  X(SetPathToClip, 0x80)           \
  X(SetCharSubMode, 0x81)          \
  X(BeginUserDefinedLineCap, 0x82) \
  X(EndUserDefinedLineCap, 0x83)   \
  X(CloseSubPath, 0x84)            \
  X(NewPath, 0x85)                 \
  X(PaintPath, 0x86)               \
  X(ArcPath, 0x91)                 \
  X(SetColorTrapping, 0x92)        \
  X(BezierPath, 0x93)              \
  X(SetAdaptiveHalftoning, 0x94)   \
  X(BezierRelPath, 0x95)           \
  X(Chord, 0x96)                   \
  X(ChordPath, 0x97)               \
  X(Ellipse, 0x98)                 \
  X(EllipsePath, 0x99)             \
  X(LinePath, 0x9B)                \
  X(LineRelPath, 0x9D)             \
  X(Pie, 0x9E)                     \
  X(PiePath, 0x9F)                 \
  X(Rectangle, 0xA0)               \
  X(RectanglePath, 0xA1)           \
  X(RoundRectangle, 0xA2)          \
  X(RoundRectanglePath, 0xA3)      \
  X(Text, 0xA8)                    \
  X(TextPath, 0xA9)                \
  X(BeginImage, 0xB0)              \
  X(ReadImage, 0xB1)               \
  X(EndImage, 0xB2)                \
  X(BeginRastPattern, 0xB3)        \
  X(ReadRastPattern, 0xB4)         \
  X(EndRastPattern, 0xB5)          \
  X(BeginScan, 0xB6)               \
  X(EndScan, 0xB8)                 \
  X(ScanLineRel, 0xB9)             \
  X(PassThrough, 0xBF)

// X(name, id): attribute identifiers.
#define ORQ_PXL_ATTRIBUTES(X) \
  X(PaletteDepth, 2)          \
  X(ColorSpace, 3)            \
  X(NullBrush, 4)             \
  X(NullPen, 5)               \
  X(PaletteData, 6)           \
  X(PaletteIndex, 7)          \
  X(PatternSelectID, 8)       \
  X(GrayLevel, 9)             \
  X(RGBColor, 11)             \
  X(PatternOrigin, 12)        \
  X(NewDestinationSize, 13)   \
  X(PrimaryArray, 14)         \
  X(PrimaryDepth, 15)         \
  X(AllObjectTypes, 29)       \
  X(TextObjects, 30)          \
  X(VectorObjects, 31)        \
  X(RasterObjects, 32)        \
  X(DeviceMatrix, 33)         \
  X(DitherMatrixDataType, 34) \
  X(DitherOrigin, 35)         \
  X(MediaDestination, 36)     \
  X(MediaSize, 37)            \
  X(MediaSource, 38)          \
  X(MediaType, 39)            \
  X(Orientation, 40)          \
  X(PageAngle, 41)            \
  X(PageOrigin, 42)           \
  X(PageScale, 43)            \
  X(ROP3, 44)                 \
  X(TxMode, 45)               \
  X(CustomMediaSize, 47)      \
  X(CustomMediaSizeUnits, 48) \
  X(PageCopies, 49)           \
  X(DitherMatrixSize, 50)     \
  X(DitherMatrixDepth, 51)    \
  X(SimplexPageMode, 52)      \
  X(DuplexPageMode, 53)       \
  X(DuplexPageSide, 54)       \
  X(ArcDirection, 65)         \
  X(BoundingBox, 66)          \
  X(DashOffset, 67)           \
  X(EllipseDimension, 68)     \
  X(EndPoint, 69)             \
  X(FillMode, 70)             \
  X(LineCapStyle, 71)         \
  X(LineJoinStyle, 72)        \
  X(MiterLength, 73)          \
  X(LineDashStyle, 74)        \
  X(PenWidth, 75)             \
  X(Point, 76)                \
  X(NumberOfPoints, 77)       \
  X(SolidLine, 78)            \
  X(StartPoint, 79)           \
  X(PointType, 80)            \
  X(ControlPoint1, 81)        \
  X(ControlPoint2, 82)        \
  X(ClipRegion, 83)           \
  X(ClipMode, 84)             \
  X(ColorDepth, 98)           \
  X(BlockHeight, 99)          \
  X(ColorMapping, 100)        \
  X(CompressMode, 101)        \
  X(DestinationBox, 102)      \
  X(DestinationSize, 103)     \
  X(PatternPersistence, 104)  \
  X(PatternDefineID, 105)     \
  X(SourceHeight, 107)        \
  X(SourceWidth, 108)         \
  X(StartLine, 109)           \
  X(PadBytesMultiple, 110)    \
  X(BlockByteLength, 111)     \
  X(NumberOfScanLines, 115)   \
  X(ColorTreatment, 120)      \
  X(CommentData, 129)         \
  X(DataOrg, 130)             \
  X(Measure, 134)             \
  X(SourceType, 136)          \
  X(UnitsPerMeasure, 137)     \
  X(StreamName, 139)          \
  X(StreamDataLength, 140)    \
  X(ErrorReport, 143)         \
  X(CharAngle, 161)           \
  X(CharCode, 162)            \
  X(CharDataSize, 163)        \
  X(CharScale, 164)           \
  X(CharShear, 165)           \
  X(CharSize, 166)            \
  X(FontHeaderLength, 167)    \
  X(FontName, 168)            \
  X(FontFormat, 169)          \
  X(SymbolSet, 170)           \
  X(TextData, 171)            \
  X(CharSubModeArray, 172)    \
  X(XSpacingData, 175)        \
  X(YSpacingData, 176)        \
  X(CharBoldValue, 177)

// X(attribute, name, value): enumerated values, by the attribute that
// carries them.  An attribute that shares another's values (ClipMode and
// FillMode, PaletteDepth and ColorDepth, CustomMediaSizeUnits and Measure)
// is mapped to it in ORQ_PXL_ENUM_ALIASES.
#define ORQ_PXL_ENUMS(X)                         \
  X(ColorSpace, eGray, 1)                        \
  X(ColorSpace, eRGB, 2)                         \
  X(ColorDepth, e1Bit, 0)                        \
  X(ColorDepth, e4Bit, 1)                        \
  X(ColorDepth, e8Bit, 2)                        \
  X(ColorMapping, eDirectPixel, 0)               \
  X(ColorMapping, eIndexedPixel, 1)              \
  X(CompressMode, eNoCompression, 0)             \
  X(CompressMode, eRLECompression, 1)            \
  X(CompressMode, eJPEGCompression, 2)           \
  X(CompressMode, eDeltaRowCompression, 3)       \
  X(DataOrg, eBinaryHighByteFirst, 0)            \
  X(DataOrg, eBinaryLowByteFirst, 1)             \
  X(SourceType, eDefaultDataSource, 0)           \
  X(Measure, eInch, 0)                           \
  X(Measure, eMillimeter, 1)                     \
  X(Measure, eTenthsOfAMillimeter, 2)            \
  X(ErrorReport, eNoReporting, 0)                \
  X(ErrorReport, eBackChannel, 1)                \
  X(ErrorReport, eErrorPage, 2)                  \
  X(ErrorReport, eBackChAndErrPage, 3)           \
  X(Orientation, ePortraitOrientation, 0)        \
  X(Orientation, eLandscapeOrientation, 1)       \
  X(Orientation, eReversePortrait, 2)            \
  X(Orientation, eReverseLandscape, 3)           \
  X(SimplexPageMode, eSimplexFrontSide, 0)       \
  X(DuplexPageMode, eDuplexHorizontalBinding, 0) \
  X(DuplexPageMode, eDuplexVerticalBinding, 1)   \
  X(DuplexPageSide, eFrontMediaSide, 0)          \
  X(DuplexPageSide, eBackMediaSide, 1)           \
  X(FillMode, eNonZeroWinding, 0)                \
  X(FillMode, eEvenOdd, 1)                       \
  X(ClipRegion, eInterior, 0)                    \
  X(ClipRegion, eExterior, 1)                    \
  X(TxMode, eOpaque, 0)                          \
  X(TxMode, eTransparent, 1)                     \
  X(PointType, eUByte, 0)                        \
  X(PointType, eSByte, 1)                        \
  X(PointType, eUInt16, 2)                       \
  X(PointType, eSInt16, 3)                       \
  X(PatternPersistence, eTempPattern, 0)         \
  X(PatternPersistence, ePagePattern, 1)         \
  X(PatternPersistence, eSessionPattern, 2)      \
  X(LineCapStyle, eButtCap, 0)                   \
  X(LineCapStyle, eRoundCap, 1)                  \
  X(LineCapStyle, eSquareCap, 2)                 \
  X(LineCapStyle, eTriangleCap, 3)               \
  X(LineJoinStyle, eMiterJoin, 0)                \
  X(LineJoinStyle, eRoundJoin, 1)                \
  X(LineJoinStyle, eBevelJoin, 2)                \
  X(LineJoinStyle, eNoJoin, 3)                   \
  X(ArcDirection, eClockWise, 0)                 \
  X(ArcDirection, eCounterClockWise, 1)

// X(attribute, attribute whose values it takes).
#define ORQ_PXL_ENUM_ALIASES(X) \
  X(ClipMode, FillMode)         \
  X(PaletteDepth, ColorDepth)   \
  X(CustomMediaSizeUnits, Measure)

namespace pxl {

namespace tag {
// The macro body passed to a list is defined just before the expansion and undefined right after
// it, because the same macro name gets a different body further down. Leaving out the #undef would
// make the next #define a conflicting redefinition. Being inline, a constant is one entity however
// many source files include this header.
#define ORQ_PXL_X(name, value) inline constexpr uint8_t name = value;
// No semicolon follows the expansion, since the body already ends each declaration with one:
// X(ubyte, 0xC0) becomes "inline constexpr uint8_t ubyte = 0xC0;". Entries have to stay within
// 0..255. The equals-sign initialisation would cut a larger value to its low byte, while the name
// table below, with its 16-bit field, would keep it whole, and the two would disagree.
ORQ_PXL_TAGS(ORQ_PXL_X)
#undef ORQ_PXL_X
}  // namespace tag

namespace op {
// Operators get a namespace of their own because their codes share the number range of the
// attribute identifiers: op::BeginSession is 0x41, which is 65, and attr::ArcDirection is 65 too.
// A bare number therefore does not tell which list it belongs to.
#define ORQ_PXL_X(name, value) inline constexpr uint8_t name = value;
// Repeating a name within this list fails to compile as a redefinition, but repeating a code does
// not. The lookup would then answer the name listed first.
ORQ_PXL_OPERATORS(ORQ_PXL_X)
#undef ORQ_PXL_X
}  // namespace op

namespace attr {
// This namespace has to be complete before the enumeration and alias tables below, whose rows name
// their attributes as attr::something.
#define ORQ_PXL_X(name, value) inline constexpr uint8_t name = value;
// Identifiers are written in decimal here and operator codes in hexadecimal, so convert before
// comparing them: CharBoldValue, 177, is the same byte as ReadImage, 0xB1.
ORQ_PXL_ATTRIBUTES(ORQ_PXL_X)
#undef ORQ_PXL_X
}  // namespace attr

// Enumerated values under their published names: pxl::eInch, pxl::eRGB...
#define ORQ_PXL_X(attribute, name, value) inline constexpr uint8_t name = value;
// The attribute argument is dropped in this expansion, so the enumerators of all attributes land
// side by side in namespace pxl. Each name must therefore be unique across the whole list, not
// just within its attribute. Values may repeat freely: eRGB and e8Bit are both 2.
ORQ_PXL_ENUMS(ORQ_PXL_X)
#undef ORQ_PXL_X

struct Name {
  // Wider than the 8-bit constants. It is compared as a 32-bit number in FindName, so nothing is
  // cut on either side.
  uint16_t value;
  // Points at a string literal made from the list entry, so it lives as long as the program and
  // must not be freed.
  const char* name;
};

// A row is identified by attribute and value together, because the value alone is ambiguous: 1 is
// eGray under ColorSpace but eIndexedPixel under ColorMapping.
struct EnumName {
  // Identifier from the attribute list, for example 3 for ColorSpace.
  uint8_t attribute;
  // Filled by brace initialisation, so a list value above 255 is rejected at compile time as a
  // narrowing conversion.
  uint8_t value;
  const char* name;
};

// Redirects one attribute to the rows of another, which spares a second copy of the enumerators; a
// copy could not compile anyway, since their names would be declared twice.
struct EnumAlias {
  // The attribute as it appears in the stream.
  uint8_t attribute;
  // The attribute under which the rows of kEnumNames are filed.
  uint8_t takes;
};

// The # operator turns the entry's name into a string, so constant and printed name cannot drift
// apart: X(ubyte, 0xC0) gives the row {0xC0, "ubyte"}. The trailing comma separates rows and is
// allowed after the last one.
#define ORQ_PXL_X(name, value) {value, #name},
// The array sizes follow from the lists, so a new entry needs no count changed here. Rows keep
// list order, and the linear search does not need them sorted.
inline constexpr Name kTagNames[] = {ORQ_PXL_TAGS(ORQ_PXL_X)};
inline constexpr Name kOperatorNames[] = {ORQ_PXL_OPERATORS(ORQ_PXL_X)};
inline constexpr Name kAttributeNames[] = {ORQ_PXL_ATTRIBUTES(ORQ_PXL_X)};
#undef ORQ_PXL_X

// Pasting the attribute behind attr:: makes the compiler check it: an enumeration for an attribute
// that is not in ORQ_PXL_ATTRIBUTES does not build. X(ColorSpace, eRGB, 2) gives {3, 2, "eRGB"}.
#define ORQ_PXL_X(attribute, name, value) {attr::attribute, value, #name},
inline constexpr EnumName kEnumNames[] = {ORQ_PXL_ENUMS(ORQ_PXL_X)};
#undef ORQ_PXL_X

// Both sides must be known attributes; X(ClipMode, FillMode) gives {84, 70}. Nothing checks that
// the second one has enumerators, and without them the lookup just answers nullptr.
#define ORQ_PXL_X(attribute, takes) {attr::attribute, attr::takes},
inline constexpr EnumAlias kEnumAliases[] = {ORQ_PXL_ENUM_ALIASES(ORQ_PXL_X)};
#undef ORQ_PXL_X

// Taking the table by reference keeps its length N in the type, which the range-based loop needs;
// a plain pointer would lose it. As constexpr, the lookups also work in constant expressions.
template <size_t N>
constexpr const char* FindName(const Name (&table)[N], uint32_t value) {
  // The first match wins. The value stays 32 bits wide, so 0x1C0 is not mistaken for 0xC0.
  for (const Name& n : table)
    if (n.value == value) return n.name;
  // Reached for gaps in a list as well as for values beyond it: tag 0xC6, operator 0x45 and
  // attribute 10 all end here. Callers must test for null before printing the result.
  return nullptr;
}

// Published name of a tag, operator or attribute; nullptr when unknown.
constexpr const char* TagName(uint32_t t) {
  return FindName(kTagNames, t);
}
constexpr const char* OperatorName(uint32_t code) {
  return FindName(kOperatorNames, code);
}
constexpr const char* AttributeName(uint32_t id) {
  return FindName(kAttributeNames, id);
}

// Published name of an enumerated value of an attribute; nullptr when the
// attribute has no enumeration here or the value is not one of it.
constexpr const char* EnumValueName(uint32_t attribute, int64_t value) {
  // Overwrites the local copy of the attribute and keeps looping, so later rows are compared with
  // the replaced identifier. That is harmless while no attribute on the right of an alias also
  // stands on the left; otherwise the result would depend on row order. For example, 84 (ClipMode)
  // becomes 70 (FillMode), and value 1 then yields "eEvenOdd".
  for (const EnumAlias& a : kEnumAliases)
    if (a.attribute == attribute) attribute = a.takes;
  // The 64-bit value holds signed and unsigned 32-bit numbers unchanged, so -1 matches no row
  // instead of wrapping to 255.
  for (const EnumName& e : kEnumNames)
    if (e.attribute == attribute && e.value == value) return e.name;
  // A known attribute can end here too: ColorSpace values start at 1, so value 0 has no name.
  return nullptr;
}

}  // namespace pxl
