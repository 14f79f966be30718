#include "platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/kernel.h"
#include "platform/store.h"
#include "platform/text.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

void WriteNative(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadNative(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Mixed line ends, a comment, quotes, a section in two blocks, a Latin-1
// byte of code page 1252 and no line end at the very end.
constexpr char kFixture[] =
    "; Count=99 is a comment\r\n"
    "[General]\r\n"
    "Count = 12\r\n"
    "Name=  \"Quoted Value\"  \n"
    "Single='x'\n"
    "Half=\"open\n"
    "Empty=\r\n"
    "NoEquals\n"
    "Neg=-42abc\n"
    "Word=abc\n"
    "\n"
    "[ Fonts ]\n"
    "Arial=Helvetica\n"
    "[general]\n"
    "Late=1\n"
    "Latin=caf\xE9\n"
    "Last=no newline";

class ProfileTest : public orq_test::TempRootTest {
 protected:
  void SetUp() override { WriteNative(OrqMapPath(u"C:\\WINDOWS\\fixture.ini"), kFixture); }
  static constexpr const char16_t* kIni = u"FIXTURE.INI";  // bare name: the Windows directory
};

std::u16string List(const WCHAR* buf, DWORD n) {
  return std::u16string(buf, n);
}

// A literal with its embedded terminators (without the literal's own).
template <size_t N>
std::u16string Z(const char16_t (&s)[N]) {
  return std::u16string(s, N - 1);
}

TEST_F(ProfileTest, ValuesAndDefaults) {
  struct Case {
    const char16_t* section;
    const char16_t* key;
    std::u16string expected;
  } cases[] = {
      {u"General", u"count", u"12"},           // blanks around '=' trimmed
      {u"GENERAL", u"Name", u"Quoted Value"},  // matching quotes stripped
      {u"General", u"Single", u"x"},           // single quotes too
      {u"General", u"Half", u"\"open"},        // a lone quote stays
      {u"General", u"Empty", u""},             // present but empty: not the default
      {u"General", u"Missing", u"dflt"},       // default, trailing blanks removed
      {u"Nowhere", u"Count", u"dflt"},
      {u"fonts", u"ARIAL", u"Helvetica"},    // blanks inside the brackets trimmed
      {u"General", u"Late", u"1"},           // second block of the same section
      {u"General", u"Latin", u"caf\u00E9"},  // code page 1252
      {u"General", u"Last", u"no newline"},
      {u"General", u"; Count", u"dflt"},  // comments are no keys
  };
  for (const auto& c : cases) {
    WCHAR buf[64];
    DWORD n = GetPrivateProfileStringW(c.section, c.key, u"dflt  ", buf, 64, kIni);
    EXPECT_EQ(std::u16string(buf), c.expected) << OrqUtf16ToUtf8(c.key);
    EXPECT_EQ(n, c.expected.size()) << OrqUtf16ToUtf8(c.key);
  }
  WCHAR buf[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"General", u"Count", nullptr, buf, 8, u"C:\\WINDOWS\\none.ini"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(buf[0], 0);
}

TEST_F(ProfileTest, SectionAndKeyLists) {
  WCHAR buf[256];
  DWORD n = GetPrivateProfileStringW(nullptr, nullptr, u"x", buf, 256, kIni);
  EXPECT_EQ(List(buf, n + 1), Z(u"General\0Fonts\0\0"));
  n = GetPrivateProfileStringW(u"general", nullptr, nullptr, buf, 256, kIni);
  EXPECT_EQ(List(buf, n + 1), Z(u"Count\0Name\0Single\0Half\0Empty\0NoEquals\0Neg\0Word\0Late\0Latin\0Last\0\0"));
  n = GetPrivateProfileStringW(u"Nowhere", nullptr, nullptr, buf, 256, kIni);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(buf[0], 0);
  n = GetPrivateProfileSectionW(u"FONTS", buf, 256, kIni);
  EXPECT_EQ(List(buf, n + 1), Z(u"Arial=Helvetica\0\0"));
}

TEST_F(ProfileTest, TruncationAnswersAtExactSizes) {
  // The section list "General\0Fonts\0\0" needs 15 characters.
  struct ListCase {
    DWORD size;
    DWORD answer;
    std::u16string contents;  // the first `size` characters written
  } lists[] = {
      {15, 14, Z(u"General\0Fonts\0\0")},
      {14, 12, Z(u"General\0Font\0\0")},  // cut, doubly terminated, size - 2
      {9, 7, Z(u"General\0\0")},
      {2, 0, Z(u"\0\0")},
  };
  for (const auto& c : lists) {
    WCHAR buf[32];
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, c.size, kIni), c.answer) << c.size;
    EXPECT_EQ(std::u16string(buf, c.size), c.contents) << c.size;
    EXPECT_EQ(buf[c.size], u'#') << "wrote past the buffer at size " << c.size;
  }
  // Values: "Helvetica" has 9 characters.
  struct ValueCase {
    const char16_t* key;
    DWORD size;
    DWORD answer;
    std::u16string contents;
  } values[] = {
      {u"Arial", 10, 9, u"Helvetica"},
      {u"Arial", 9, 8, u"Helvetic"},  // cut to size - 1, answering size - 1
      {u"Arial", 1, 0, u""},
      {u"Missing", 3, 2, u"de"},  // the default is cut the same way
  };
  for (const auto& c : values) {
    WCHAR buf[32];
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(GetPrivateProfileStringW(u"Fonts", c.key, u"default", buf, c.size, kIni), c.answer) << c.size;
    EXPECT_EQ(std::u16string(buf), c.contents) << c.size;
    EXPECT_EQ(buf[c.size], u'#');
  }
}

TEST_F(ProfileTest, IntegerValues) {
  struct Case {
    const char16_t* key;
    UINT expected;
  } cases[] = {
      {u"Count", 12},  {u"Neg", static_cast<UINT>(-42)},  // leading number, signed
      {u"Word", 0},                                       // no digits
      {u"Name", 0},    {u"Empty", 7},                     // an empty value counts as absent
      {u"Missing", 7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetPrivateProfileIntW(u"General", c.key, 7, kIni), c.expected) << OrqUtf16ToUtf8(c.key);
  EXPECT_EQ(GetPrivateProfileIntW(u"General", u"Count", -1, u"nofile.ini"), static_cast<UINT>(-1));
  EXPECT_EQ(GetPrivateProfileIntA("general", "COUNT", 0, "fixture.ini"), 12u);
}

TEST_F(ProfileTest, WritesCreateReplaceAndDelete) {
  const char16_t* ini = u"New.ini";
  const std::string native = OrqMapPath(u"C:\\WINDOWS\\New.ini");
  struct Step {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    std::string file;  // the whole file afterwards
  } steps[] = {
      {u"General", u"Count", u"3", "[General]\r\nCount=3\r\n"},  // file and section created
      {u"Other", u"K", u"V", "[General]\r\nCount=3\r\n\r\n[Other]\r\nK=V\r\n"},
      {u"general", u"Name", u"A", "[General]\r\nCount=3\r\nName=A\r\n\r\n[Other]\r\nK=V\r\n"},   // before the blank
      {u"GENERAL", u"count", u"4", "[General]\r\nCount=4\r\nName=A\r\n\r\n[Other]\r\nK=V\r\n"},  // spelling kept
      {u"General", u"NAME", nullptr, "[General]\r\nCount=4\r\n\r\n[Other]\r\nK=V\r\n"},          // key deleted
      {u"other", nullptr, nullptr, "[General]\r\nCount=4\r\n\r\n"},                              // section deleted
      {u"General", u"Text", u"caf\u00E9", "[General]\r\nCount=4\r\nText=caf\xE9\r\n\r\n"},       // code page 1252
      {u"General", u"Gone", nullptr, "[General]\r\nCount=4\r\nText=caf\xE9\r\n\r\n"},            // nothing to delete
  };
  for (const auto& s : steps) {
    EXPECT_TRUE(WritePrivateProfileStringW(s.section, s.key, s.value, ini));
    EXPECT_EQ(ReadNative(native), s.file);
  }

  // Lines the writer does not touch stay as they were; line ends become CR LF.
  const std::string lf = OrqMapPath(u"C:\\WINDOWS\\lf.ini");
  WriteNative(lf, "; keep me\n[S]\nA=1\n");
  EXPECT_TRUE(WritePrivateProfileStringA("S", "B", "2", "lf.ini"));
  EXPECT_EQ(ReadNative(lf), "; keep me\r\n[S]\r\nA=1\r\nB=2\r\n");
  char abuf[8];
  EXPECT_EQ(GetPrivateProfileStringA("s", "b", "", abuf, 8, "LF.INI"), 1u);
  EXPECT_STREQ(abuf, "2");

  // Text that would read back as other keys or sections is refused.
  struct Refused {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } refused[] = {
      {u"S", u"K", u"1\r\n[Evil]\r\nX=1"},
      {u"S", u"K=J", u"1"},
      {u"S]x", u"K", u"1"},
      {nullptr, u"K", u"1"},
  };
  for (const auto& r : refused) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(r.section, r.key, r.value, u"lf.ini"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(ReadNative(lf), "; keep me\r\n[S]\r\nA=1\r\nB=2\r\n");

  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"1", u"C:\\NoFolder\\x.ini"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(ProfileTest, OversizedFilesAreNeitherReadNorRewritten) {
  const std::string big = OrqMapPath(u"C:\\WINDOWS\\big.ini");
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"over the size bound", "[S]\r\nK=1\r\n" + std::string(1u << 20, 'x')},
      {"over the line bound", "[S]\r\nK=1\r\n" + std::string(40000, '\n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteNative(big, c.text);
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"K", 5, u"big.ini"), 5u);
    WCHAR buf[16];
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 16, u"big.ini"), 0u);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"2", u"big.ini"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    EXPECT_EQ(ReadNative(big).size(), c.text.size());
  }
  // A long line inside the bounds is read and cut to the buffer.
  WriteNative(big, "[S]\nK=" + std::string(500000, 'v') + "\n");
  WCHAR buf[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", nullptr, buf, 16, u"big.ini"), 15u);
  EXPECT_EQ(std::u16string(buf), std::u16string(15, u'v'));
}

}  // namespace
