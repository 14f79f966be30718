// Job framing: the fixed strings and their lengths, the scratch-formatted
// PJL lines, the class level, and a whole job checked by the decoder.

#include "render/pxl_framing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pxl_test_writer.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "render/pxl_writer.h"

namespace {

using orq_test::Bytes;
using pxl_test::BytesOf;
using pxl_test::TestWriter;

struct StringCase {
  const char* name;
  std::function<void(PXLWRITER*)> write;
  // A string with its own length, so that the size compared with the device write does not depend
  // on a terminator.
  std::string expected;
};

TEST(PxlFraming, FixedStringsGoOutWholeInOneWrite) {
  // The inner lambda copies the level because it is called long after this outer call has
  // returned.
  auto classLevel = [](LONG level) {
    return [level](PXLWRITER* c) {
      c->dwClassLevel = level;
      WriteEnterPCLXLClass(c);
    };
  };
  const StringCase cases[] = {
      {"start job", [](PXLWRITER* c) { PCL6_WriteStartJob(c); }, std::string("\x1B%-12345X@PJL\n", 14)},
      {"end job", [](PXLWRITER* c) { PCL6_WriteEndJob(c); }, std::string("\x1B%-12345X", 9)},
      {"grayscale", [](PXLWRITER* c) { PCL6_WritePDLGrayscaleOn(c); }, "@PJL SET RENDERMODE = GRAYSCALE\n"},
      // Class 2.0 for every level but 21 and 30, also for a level never set.
      {"class level 0", classLevel(0), ") HP-PCL XL;2;0;"},
      {"class level 20", classLevel(20), ") HP-PCL XL;2;0;"},
      {"class level 21", classLevel(21), ") HP-PCL XL;2;1;"},
      {"class level 30", classLevel(30), ") HP-PCL XL;3;0;"},
      {"class level 31", classLevel(31), ") HP-PCL XL;2;0;"},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestWriter w;
    c.write(w.ctx());
    EXPECT_BYTES(BytesOf(c.expected), w.bytes());
    // One write of exactly the text's length shows that the terminator of the literal is not sent.
    // The buffer of a new writer is empty, so the flush of pending bytes adds no write of its own.
    EXPECT_EQ(w.writes(), std::vector<size_t>{c.expected.size()});
  }
  // These two check the expected strings themselves, so that a slip in typing them cannot hide
  // behind an equal slip in the constants.
  EXPECT_EQ(std::string(") HP-PCL XL;3;0;").size(), 16u);
  EXPECT_EQ(std::string("@PJL SET RENDERMODE = GRAYSCALE\n").size(), 32u);
}

TEST(PxlFraming, CopyrightNoticeIsFiftySevenCharactersAndALineFeed) {
  TestWriter w;
  WriteCopyRight(w.ctx());
  const std::string notice(w.bytes().begin(), w.bytes().end());
  ASSERT_EQ(notice.size(), 58u);
  EXPECT_EQ(notice.back(), '\n');
  // The first line feed is at index 57, the last position of 58, so the notice holds no earlier
  // one that would end the comment too soon.
  EXPECT_EQ(notice.find('\n'), 57u);
  EXPECT_NE(notice.find("orq"), std::string::npos);
  for (char ch : notice.substr(0, 57)) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "byte " << int(ch);
}

// -32768 is the lowest SHORT and gives the longest number here, 6 characters. The answer must be
// the length of the whole line, counting the line feed.
TEST(PxlFraming, ResolutionLine) {
  struct Case {
    SHORT resolution;
    std::string line;
  };
  const Case cases[] = {
      {600, "@PJL SET RESOLUTION=600\n"},  // 23 characters and the line feed
      {1200, "@PJL SET RESOLUTION=1200\n"},
      {-32768, "@PJL SET RESOLUTION=-32768\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    TestWriter w;
    EXPECT_EQ(PCL6_WritePJLResolution(w.ctx(), c.resolution), static_cast<int>(c.line.size()));
    EXPECT_BYTES(BytesOf(c.line), w.bytes());
    EXPECT_EQ(w.writes().size(), 1u);
  }
  TestWriter w;
  PCL6_WritePJLResolution(w.ctx(), 600);
  EXPECT_EQ(w.bytes().size(), 24u);
}

// The host-rendered bit is masked out before the choice, so 0xC004 is treated as 0x8004. An
// emulation without a language returns before the scratch buffer is taken, so it neither writes
// nor flushes.
TEST(PxlFraming, EnterLanguageByEmulation) {
  struct Case {
    WORD emulation;
    const char* line;  // nullptr: nothing written, answer 0
  };
  const Case cases[] = {
      {0x0004, "@PJL ENTER LANGUAGE=PCLXL\n"},
      {0x8004, "@PJL ENTER LANGUAGE=PCLXL\n"},
      {0x4004, "@PJL ENTER LANGUAGE=PCLXL\n"},  // the host-rendered bit is ignored
      {0xC004, "@PJL ENTER LANGUAGE=PCLXL\n"},
      {0x0001, "@PJL ENTER LANGUAGE=PCL\n"},
      {0x0002, "@PJL ENTER LANGUAGE=PCL\n"},
      {0x8001, "@PJL ENTER LANGUAGE=PCL\n"},
      {0x8002, "@PJL ENTER LANGUAGE=PCL\n"},
      {0x0008, nullptr},
      {0x0010, nullptr},
      {0x0000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emulation);
    TestWriter w;
    EXPECT_EQ(PJL_WriteEnterPDL(w.ctx(), c.emulation), c.line ? 1 : 0);
    EXPECT_BYTES(c.line ? BytesOf(c.line) : Bytes{}, w.bytes());
  }
  TestWriter w;
  PJL_WriteEnterPDL(w.ctx(), 4);
  EXPECT_EQ(w.bytes().size(), 26u);
  // Without this the second size would include the 26 bytes of the first line.
  w.Clear();
  PJL_WriteEnterPDL(w.ctx(), 1);
  EXPECT_EQ(w.bytes().size(), 24u);
}

// Framing written while command bytes still wait neither overwrites them
// (the scratch lines) nor overtakes them (the fixed strings).
TEST(PxlFraming, PendingCommandBytesGoFirst) {
  // The first two writers format into the command buffer itself and the last two send constant
  // text, so both ways of handling pending bytes are covered.
  const std::function<void(PXLWRITER*)> writers[] = {
      [](PXLWRITER* c) { PCL6_WritePJLResolution(c, 600); },
      [](PXLWRITER* c) { PJL_WriteEnterPDL(c, 4); },
      [](PXLWRITER* c) { PCL6_WriteEndJob(c); },
      [](PXLWRITER* c) { WriteCopyRight(c); },
  };
  for (const auto& write : writers) {
    // A writer with nothing pending gives the reference output. The second run must yield the same
    // bytes with the 4 pending ones in front.
    TestWriter plain;
    write(plain.ctx());

    TestWriter w;
    PCLAddBYTEAttr(w.ctx(), 1, pxl::attr::Measure);  // 4 bytes pending
    write(w.ctx());
    Bytes expected = plain.bytes();
    const BYTE pending[] = {0xC0, 0x01, 0xF8, pxl::attr::Measure};
    expected.insert(expected.begin(), std::begin(pending), std::end(pending));
    EXPECT_BYTES(expected, w.bytes());
    // A line formatted in the scratch is sent directly and must not be counted as buffered
    // commands, or the next flush would send part of it again.
    EXPECT_EQ(w.ctx()->bCmdFill, 0);
  }
}

// ---- Class level ----

struct FakeConfig {
  bool loads = true;
  bool locks = true;
  XLCLASSFACTS facts{};
  // Locks minus unlocks: 0 at the end means balanced calls, 1 a lock left behind, -1 an unlock
  // without a lock.
  int locked = 0;

  // The source keeps a plain pointer to this object, so the configuration must outlive it. The
  // lambdas capture nothing and get the object back through the owner argument, which is what lets
  // them serve as function pointers.
  XLCLASSSOURCE Source() {
    return {this, [](void* o) -> BOOL { return static_cast<FakeConfig*>(o)->loads; },
            [](void* o, XLCLASSFACTS* f) -> BOOL {
              auto* self = static_cast<FakeConfig*>(o);
              // A refused lock neither fills the facts nor raises the count, so code that unlocks
              // after it would end at -1.
              if (!self->locks) return FALSE;
              *f = self->facts;
              ++self->locked;
              return TRUE;
            },
            [](void* o) { --static_cast<FakeConfig*>(o)->locked; }};
  }
};

// The flags are tested in rising order, so the later one wins: 0x3000 has both bits set, is first
// raised to 21 and then to 30. A lock that fails still succeeds as a call and falls back to 20,
// whatever the facts say.
TEST(PxlFraming, ClassLevelRules) {
  struct Case {
    const char* name;
    bool loads, locks;
    DWORD flags, treatments;
    BOOL result;
    LONG level;  // the context starts at 99
  };
  const Case cases[] = {
      {"no configuration: unchanged", false, true, 0x3000, 1, 0, 99},
      {"header not lockable", true, false, 0x3000, 1, 1, 20},
      {"nothing", true, true, 0, 0, 1, 20},
      {"colour treatments", true, true, 0, 3, 1, 21},
      {"class 2.1 flag", true, true, 0x2000, 0, 1, 21},
      {"class 3.0 flag", true, true, 0x1000, 0, 1, 30},
      {"class 3.0 wins", true, true, 0x3000, 2, 1, 30},
      {"other flags", true, true, 0x0FFF | 0x4000, 0, 1, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConfig config;
    config.loads = c.loads;
    config.locks = c.locks;
    config.facts = {c.flags, c.treatments};
    TestWriter w;
    // InitXLClassLevel never assigns 99, so finding it afterwards proves that the field was left
    // alone.
    w.ctx()->dwClassLevel = 99;
    const XLCLASSSOURCE source = config.Source();
    EXPECT_EQ(InitXLClassLevel(w.ctx(), &source), c.result);
    EXPECT_EQ(w.ctx()->dwClassLevel, c.level);
    EXPECT_EQ(config.locked, 0) << "the header stays locked";
    EXPECT_TRUE(w.bytes().empty());
  }
}

// ---- A whole job ----

void Direct(PXLWRITER* c, const std::vector<BYTE>& data) {
  // This goes around the command buffer, so it may only follow a call that has flushed, such as
  // WriteEmbedHeader or WriteOperator. Otherwise the data would arrive before its own header.
  c->pfnDevWrite(c->pDevWriteOwner, data.data(), static_cast<LONG>(data.size()));
}

// The framing in the order the job library writes it, around one page with
// an image, text and a path.
void WriteJob(PXLWRITER* c, LONG classLevel) {
  PCL6_WriteStartJob(c);
  PCL6_WritePDLGrayscaleOn(c);
  PCL6_WritePJLResolution(c, 600);
  PJL_WriteEnterPDL(c, 0x8004);
  // The level must be set before PCLXLStreamHeader, which picks the class header from it; the PJL
  // lines above do not use it.
  c->dwClassLevel = classLevel;
  PCLXLStreamHeader(c);
  PCLBeginSession(c, 600, 600, pxl::eInch, pxl::eBackChAndErrPage);
  PCLOpenDataSource(c, pxl::eDefaultDataSource, pxl::eBinaryLowByteFirst);

  PCLBeginPage_SIMPLEX(c, nullptr, pxl::ePortraitOrientation);
  PCL6InitializePageGS(c);
  SetOneBitPalette(c, 0xFFFFFF, 0, pxl::eRGB);
  PCLBeginImage(c, 16, 2, 16, 2);
  PCLReadImage(c, 0, 2, pxl::eNoCompression, 4);
  // The announced length must equal the bytes sent next, because the decoder skips exactly that
  // many before it looks for the next tag.
  WriteEmbedHeader(c, 8);
  Direct(c, std::vector<BYTE>(8, 0xA5));
  WriteOperator(c, pxl::op::EndImage);
  PCLSetCursor(c, 300, 400);
  // The array has 17 bytes with its terminator, but only the 16 characters of the padded name are
  // passed on.
  const BYTE font[] = "Courier         ";
  PCLSetFont(c, font, 16, 12.0f, 629);
  const WORD codes[] = {'o', 'r', 'q'};
  const LONG dx[] = {50, 50, 50};
  PCLText_X(c, codes, 3, dx);
  WriteOperator(c, pxl::op::NewPath);
  PCLLineRelPathEmbed(c, 2, pxl::eSByte);
  // Two points of two signed bytes each make 4 bytes: (10, 0) and then (0, 10).
  WriteEmbedHeader(c, 4);
  Direct(c, {10, 0, 0, 10});
  WriteOperator(c, pxl::op::PaintPath);
  PCLEndPage(c, 1);

  WriteOperator(c, pxl::op::CloseDataSource);
  WriteOperator(c, pxl::op::EndSession);
  PCL6_WriteEndJob(c);
}

TEST(PxlFraming, WholeJobDecodesAsAWellFormedStream) {
  TestWriter w;
  WriteJob(w.ctx(), kPxlClass21);
  const pxldump::Stream s = pxldump::Decode(w.bytes());
  ASSERT_TRUE(s.ok()) << pxldump::FormatFault(*s.fault);

  // The start and the end string each carry the exit sequence, which makes two.
  EXPECT_EQ(s.exits.size(), 2u);
  ASSERT_EQ(s.pjl.size(), 4u);
  EXPECT_EQ(s.pjl[0].text, "@PJL");
  EXPECT_EQ(s.pjl[1].text, "@PJL SET RENDERMODE = GRAYSCALE");
  EXPECT_EQ(s.pjl[2].text, "@PJL SET RESOLUTION=600");
  EXPECT_EQ(s.pjl[3].text, "@PJL ENTER LANGUAGE=PCLXL");
  ASSERT_EQ(s.headers.size(), 1u);
  EXPECT_EQ(s.headers[0].binding, ')');
  EXPECT_EQ(s.headers[0].protocolClass, 2);
  EXPECT_EQ(s.headers[0].revision, 1);
  // The decoder gives the comment without the line feed that ends it, so it is put back before the
  // comparison.
  EXPECT_EQ(s.headers[0].comment + "\n", kPxlCopyRight);

  std::vector<uint8_t> codes;
  for (const pxldump::Operator& o : s.operators) codes.push_back(o.code);
  namespace op = pxl::op;
  // The indexes used below rest on this order: 5 is ReadImage, 8 is SetFont and 11 is LineRelPath.
  EXPECT_EQ(codes, (std::vector<uint8_t>{op::BeginSession, op::OpenDataSource, op::BeginPage, op::SetColorSpace,
                                         op::BeginImage, op::ReadImage, op::EndImage, op::SetCursor, op::SetFont,
                                         op::Text, op::NewPath, op::LineRelPath, op::PaintPath, op::EndPage,
                                         op::CloseDataSource, op::EndSession}));
  EXPECT_EQ(s.operators[5].DataSize(), 8u);
  EXPECT_EQ(s.operators[11].DataSize(), 4u);
  EXPECT_EQ(s.operators[8].Find(pxl::attr::FontName)->value.Text(), "Courier         ");
}

TEST(PxlFraming, StreamHeaderFollowsTheClassLevel) {
  struct Case {
    LONG level;
    int protocolClass, revision;
  };
  // Level 0 stands for a context whose level was never set; it takes the default branch and gives
  // the same header as 20.
  for (const Case& c : {Case{0, 2, 0}, Case{20, 2, 0}, Case{21, 2, 1}, Case{30, 3, 0}}) {
    SCOPED_TRACE(c.level);
    TestWriter w;
    WriteJob(w.ctx(), c.level);
    const pxldump::Stream s = pxldump::Decode(w.bytes());
    ASSERT_TRUE(s.ok()) << pxldump::FormatFault(*s.fault);
    ASSERT_EQ(s.headers.size(), 1u);
    EXPECT_EQ(s.headers[0].protocolClass, c.protocolClass);
    EXPECT_EQ(s.headers[0].revision, c.revision);
  }
}

// The decoder's check finds damage in our own job at the right offset.
TEST(PxlFraming, DamagedJobIsRejectedAtTheFault) {
  TestWriter w;
  WriteJob(w.ctx(), kPxlClass20);
  const Bytes job = w.bytes();
  // The undamaged job is decoded first to learn the offsets at which to cut. The references below
  // point into this result, so it has to stay alive through both blocks.
  const pxldump::Stream good = pxldump::Decode(job);
  ASSERT_TRUE(good.ok());
  const pxldump::Operator& readImage = good.operators[5];
  const pxldump::Operator& endSession = good.operators.back();

  {
    // Cut inside the image data: the embedded-data header is the fault.
    const Bytes cut(job.begin(), job.begin() + static_cast<ptrdiff_t>(readImage.data[0].offset + 3));
    // The cut leaves 3 of the 8 image bytes. The fault is expected 2 bytes before the data, where
    // its short header begins.
    const pxldump::Stream s = pxldump::Decode(cut);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.fault->offset, readImage.data[0].offset - 2);  // 0xFB, length
    EXPECT_NE(s.fault->reason.find("runs past the end"), std::string::npos) << s.fault->reason;
  }
  {
    // No EndSession: the stream's exit escape comes inside the session.
    Bytes damaged = job;
    // EndSession has no attributes, so removing this single byte removes the whole command. The
    // exit sequence moves up to the same offset, which is why the fault is expected there.
    damaged.erase(damaged.begin() + static_cast<ptrdiff_t>(endSession.offset));
    const pxldump::Stream s = pxldump::Decode(damaged);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.fault->offset, endSession.offset);
    EXPECT_NE(s.fault->reason.find("EndSession missing"), std::string::npos) << s.fault->reason;
  }
}

}  // namespace
