// Driver halftones: built-in names, defaults and threshold matrices.
#include "pdd_test_util.h"

namespace {

using pdd_test::Find;
using pdd_test::Parsed;
using pdd_test::PddTest;

// The length comes from the matrix's own two sizes, one byte for each cell, so m and its pMatrix
// must not be null. The cast makes the product a size_t multiplication.
std::vector<BYTE> Bytes(const tagPDDHTMATRIX* m) {
  return std::vector<BYTE>(m->pMatrix, m->pMatrix + static_cast<size_t>(m->lFirst) * m->lSecond);
}

// Null means either that the list has no such name or that its entry never got a matrix. The cast
// holds only for pDriverDitherList, since pExtra points to other types in other lists.
const tagPDDHTMATRIX* Matrix(PPDDCONTEXT c, const char* name) {
  tagPDDITEM* e = Find(c->pDriverDitherList, name);
  return e ? static_cast<const tagPDDHTMATRIX*>(e->pExtra) : nullptr;
}

// The three codes come from Mystery, Sunrise and the empty DriverDither line. DriverDither adds an
// entry before it checks the name, so Mystery counts. DefaultDriverDither checks first, so Sunrise
// does not, while the undeclared PS_Cluster is built in and gets added: ORB_Fine, Mystery, ms_none
// and PS_Cluster make four.
TEST_F(PddTest, DriverDitherNamesAndDefaults) {
  Parsed p(WritePdd("ht.pdd",
                    "*DriverDither: ORB_Fine/Fine screen\n*DriverDither: Mystery\n*DriverDither: ms_none\n"
                    "*DefaultDriverDither: PS_Cluster\n*DefaultDriverDither: Sunrise\n*DefaultPrinterDither: Smooth\n"
                    "*DriverDither:\n"));
  ASSERT_EQ(p.result, PDD_OK);
  EXPECT_EQ(p.Codes(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(p.ctx->nDriverDitherCount, 4u);  // the illegal name stays in the list
  EXPECT_EQ(std::string(Find(p.ctx->pDriverDitherList, "ORB_Fine")->Translation.szText), "Fine screen");
  // Built-in names match without regard to case, so the lower-case spelling raises no error.
  EXPECT_NE(Find(p.ctx->pDriverDitherList, "ms_none"), nullptr);
  // Sunrise fails before the default is assigned, so the earlier choice stands.
  EXPECT_EQ(p.ctx->pDefaultDriverDither, Find(p.ctx->pDriverDitherList, "PS_Cluster"));
  // The two halftone defaults are independent.
  EXPECT_EQ(p.ctx->pDefaultPrinterDither, Find(p.ctx->pPrinterDitherList, "Smooth"));
}

TEST_F(PddTest, MatrixOverSeveralLines) {
  // 16 x 16 over four lines of 64 numbers, hexadecimal in places, with
  // extra numbers after the 256th.
  std::string body = "*CustomDriverDither Screen16/Sixteen: 16 16\n";
  // k runs on across the lines, so each number is derived from its index in the matrix. The data
  // starts with 0x0, which must be stored: only a 0 in front of the sizes is passed over.
  int k = 0;
  for (int line = 0; line < 4; line++) {
    for (int i = 0; i < 64; i++, k++) body += (k % 5 == 0 ? "0x" + std::to_string(k % 10) : std::to_string(k)) + " ";
    // These follow the last byte on the same line. The handler drops the rest of that line, so the
    // next keyword is read normally.
    if (line == 3) body += "999 998";
    body += "\n";
  }
  body += "*DefaultDriverDither: Screen16\n";
  Parsed p(WritePdd("m16.pdd", body));
  ASSERT_EQ(p.result, PDD_OK);
  EXPECT_TRUE(p.errors.empty());
  const tagPDDHTMATRIX* m = Matrix(p.ctx, "Screen16");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->lFirst, 16);
  EXPECT_EQ(m->lSecond, 16);
  std::vector<BYTE> want;
  for (int i = 0; i < 256; i++) want.push_back(static_cast<BYTE>(i % 5 == 0 ? (i % 10) : i));  // "0x5" is 5
  EXPECT_EQ(Bytes(m), want);
  EXPECT_EQ(p.ctx->pDefaultDriverDither, Find(p.ctx->pDriverDitherList, "Screen16"));
  // The body has six lines and the count ends one higher. NextMatrixNumber reads the four number
  // lines itself and must count them, or later errors would carry wrong line numbers.
  EXPECT_EQ(p.ctx->nLineNumber, 7);
}

// For A the sizes become 2 and 1, so just two bytes are read: 256 & 0xFF is 0 and -1 & 0xFF is
// 255. The two hexadecimal numbers are left over and ignored.
TEST_F(PddTest, MatrixNumbers) {
  Parsed p(WritePdd("mn.pdd",
                    // A leading 0 is passed over; bytes are kept modulo 256.
                    "*CustomDriverDither A: 0 2 1 256 -1 0xFF 0X1a\n"
                    // A second matrix replaces the first.
                    "*CustomDriverDither B: 1 1 5\n*CustomDriverDither B: 1 2 6 7\n"));
  ASSERT_EQ(p.result, PDD_OK);
  EXPECT_TRUE(p.errors.empty());
  const tagPDDHTMATRIX* a = Matrix(p.ctx, "A");
  EXPECT_EQ(a->lFirst, 2);
  EXPECT_EQ(a->lSecond, 1);
  EXPECT_EQ(Bytes(a), (std::vector<BYTE>{0, 255}));
  EXPECT_EQ(Bytes(Matrix(p.ctx, "B")), (std::vector<BYTE>{6, 7}));
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The lines must end in a line feed, because the test appends another keyword line.
struct BadMatrix {
  const char* name;
  const char* lines;
  int code;
};

// GoogleTest finds this through the namespace of BadMatrix and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const BadMatrix& b, std::ostream* os) {
  *os << b.name;
}

// PddTest already brings the GoogleTest base class, so only the parameter interface is added here.
class BadMatrixTest : public PddTest, public ::testing::WithParamInterface<BadMatrix> {};

// A bad matrix ends its keyword with code 5 (or 1 for a missing name); the
// parse goes on, the halftone stays in its list and nothing is written
// outside the matrix.
TEST_P(BadMatrixTest, EndsWithItsCode) {
  // In CutShort the appended line is the one that ends the matrix and is swallowed. In the other
  // cases it is an ordinary keyword line that must add no second error.
  Parsed p(WritePdd("bad.pdd", std::string(GetParam().lines) + "*Collate: True\n"));
  ASSERT_EQ(p.result, PDD_OK);
  ASSERT_FALSE(p.errors.empty());
  EXPECT_EQ(p.errors[0].code, GetParam().code);
  EXPECT_EQ(p.errors.size(), 1u);
}

// 0xFFFFFFFF turns into -1 as a LONG and fails the lower bound. In ZeroBothSizes the first 0 is
// passed over and the next two become the sizes. NoName fails before a number is read, hence the
// syntax code.
INSTANTIATE_TEST_SUITE_P(Matrices, BadMatrixTest,
                         ::testing::Values(BadMatrix{"BadHexDigit", "*CustomDriverDither S: 2 2 1 0x2G 3 4\n", 5},
                                           BadMatrix{"HexWithoutDigits", "*CustomDriverDither S: 2 2 0x\n", 5},
                                           BadMatrix{"HexTooLong", "*CustomDriverDither S: 0x123456789 2\n", 5},
                                           BadMatrix{"NegativeSize", "*CustomDriverDither S: 0xFFFFFFFF 2\n", 5},
                                           BadMatrix{"ZeroSecondSize", "*CustomDriverDither S: 4 0\n", 5},
                                           BadMatrix{"ZeroBothSizes", "*CustomDriverDither S: 0 0 0\n", 5},
                                           BadMatrix{"SideTooLarge", "*CustomDriverDither S: 2000 1\n", 5},
                                           BadMatrix{"TooManyBytes", "*CustomDriverDither S: 2048 1024 1\n", 5},
                                           BadMatrix{"DecimalOverflow", "*CustomDriverDither S: 2 1 99999999999 1\n",
                                                     5},
                                           BadMatrix{"CutShort", "*CustomDriverDither S: 3 3\n1 2 3\n", 5},
                                           BadMatrix{"NoName", "*CustomDriverDither : 1 1 1\n", 1}),
                         [](const ::testing::TestParamInfo<BadMatrix>& param) { return param.param.name; });

TEST_F(PddTest, MatrixCutByAKeywordLineLosesThatLine) {
  Parsed p(WritePdd("cut.pdd", "*CustomDriverDither S: 2 2\n1 2\n\n*Collate: True\n*DuplexDevice: True\n"));
  ASSERT_EQ(p.result, PDD_OK);
  EXPECT_EQ(p.Codes(), std::vector<int>{PDD_ERR_HALFTONE});
  // The error carries the line that cut the matrix, the fourth of the body, and not the line where
  // the matrix began.
  EXPECT_EQ(p.errors[0].line, 5);
  EXPECT_FALSE(p.ctx->dwFlags & PDDF_COLLATE);  // the line that ended the matrix is not read
  EXPECT_TRUE(p.ctx->dwFlags & PDDF_DUPLEX);
  const tagPDDHTMATRIX* m = Matrix(p.ctx, "S");
  ASSERT_NE(m, nullptr);
  // The matrix is attached to its entry before the numbers are read, and its block starts
  // zero-filled, so the two missing bytes read as 0.
  EXPECT_EQ(Bytes(m), (std::vector<BYTE>{1, 2, 0, 0}));
}

}  // namespace
