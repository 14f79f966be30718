// Rebuilding rasters: hand-coded blocks of each published coding, the PNM
// files of pxldump --images, and malformed blocks.

#include "pxldump/images.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/pxl_operators.h"
#include "render/pxl_wire.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A whole stream written with the PCL XL writer; the image data blocks
// are the test's own bytes.
class StreamBuilder {
 public:
  // Puts the session, data source and page opening in place, so a test adds only its rasters;
  // Finish() closes what is opened here. The writer gets `this` and cmd_ as plain pointers, so the
  // builder must stay where it was constructed.
  StreamBuilder() {
    PCL6_InitWriter(&xl_, cmd_, &Sink, this);
    const std::string header = ") HP-PCL XL;3;0;test\n";
    // The stream header goes in directly, not through the writer. Since assign() replaces the
    // contents of bytes_, it has to run before the first operator is written.
    bytes_.assign(header.begin(), header.end());
    PCLBeginSession(&xl_, 600, 600, pxl::eInch, pxl::eNoReporting);
    PCLOpenDataSource(&xl_, pxl::eDefaultDataSource, pxl::eBinaryLowByteFirst);
    PCLAddBYTEAttr(&xl_, pxl::ePortraitOrientation, pxl::attr::Orientation);
    WriteOperator(&xl_, pxl::op::BeginPage);
  }
  PXLWRITER* xl() { return &xl_; }
  // The writer emits only the length prefix; the block bypasses it. That keeps stream order as
  // long as operator and prefix have reached Sink by then, since anything still held in cmd_ would
  // land behind the block.
  void Data(const Bytes& block) {
    WriteEmbedHeader(&xl_, static_cast<DWORD>(block.size()));
    bytes_.insert(bytes_.end(), block.begin(), block.end());
  }
  // Closes page, data source and session in the reverse of the order they were opened, which the
  // decoder's structure check demands. Call it once, last.
  Bytes Finish() {
    PCLEndPage(&xl_, 1);
    WriteOperator(&xl_, pxl::op::CloseDataSource);
    WriteOperator(&xl_, pxl::op::EndSession);
    return bytes_;
  }

 private:
  static BOOL Sink(void* owner, const BYTE* data, LONG length) {
    auto* self = static_cast<StreamBuilder*>(owner);
    self->bytes_.insert(self->bytes_.end(), data, data + length);
    return TRUE;
  }
  BYTE cmd_[kPxlCmdBufSize] = {};
  PXLWRITER xl_;
  Bytes bytes_;
};

// A 6 x 3 gray image in three blocks, one per coding, then a 10 x 2 one-bit
// pattern with the white-then-black palette.
Bytes SampleStream() {
  StreamBuilder b;
  PXLWRITER* xl = b.xl();
  PCL6_WriteColorSpace(xl, pxl::eGray);
  xl->bColorMapping = pxl::eDirectPixel;
  xl->bSourceDepth = pxl::e8Bit;
  PCLBeginImage(xl, 6, 3, 12, 6);
  // Row 0 uncoded, padded to 8 bytes.
  PCLReadImage(xl, 0, 1, pxl::eNoCompression, 4);
  b.Data({1, 2, 3, 4, 5, 6, 0, 0});
  // Row 1 in RLE: a repeat of 4 sevens, a literal of 2 and the padding.
  PCLReadImage(xl, 1, 1, pxl::eRLECompression, 4);
  // 0xFD is -3 as a signed byte, so the next byte is repeated 1 + 3 = 4 times; 3 announces 3 + 1 =
  // 4 literal bytes, 8 9 0 0. Together they give the padded row of 8.
  b.Data({0xFD, 7, 3, 8, 9, 0, 0});
  // Row 2 in DeltaRow against a zero seed: bytes 2 and 3 (offset 2, count 2).
  PCLReadImage(xl, 2, 1, pxl::eDeltaRowCompression, 4);
  // The first two bytes are the row's length, 3, low byte first. In 0x22 the top three bits hold
  // the count less one (1, so 2 bytes) and the low five the offset (2). The row becomes 0 0 50 60
  // 0 0, so the RLE row before it must not serve as seed.
  b.Data({3, 0, 0x22, 50, 60});
  WriteOperator(xl, pxl::op::EndImage);

  const BYTE palette[] = {255, 0};
  PCLSetPalette(xl, pxl::eGray, pxl::e1Bit, palette, 2);
  PCLBeginRastPattern(xl, 10, 2, 40, 8, 2, pxl::eTempPattern);
  PCLReadRastPattern(xl, 0, 2, pxl::eNoCompression);
  // Ten one-bit pixels take 2 bytes, padded to 4, so two rows make 8 bytes.
  b.Data({0xAB, 0xC0, 0, 0, 0x12, 0x40, 0, 0});
  WriteOperator(xl, pxl::op::EndRastPattern);
  return b.Finish();
}

std::vector<pxldump::Raster> Extract(const Bytes& bytes) {
  const pxldump::Stream s = pxldump::Decode(bytes);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value. A
  // bad coding inside a block is no fault here: the structure check passes it and the raster
  // carries the fault.
  EXPECT_TRUE(s.ok()) << (s.fault ? pxldump::FormatFault(*s.fault) : "");
  return pxldump::ExtractRasters(s, bytes.data(), bytes.size());
}

TEST(Rasters, EachCodingDecodesToItsRows) {
  const std::vector<pxldump::Raster> r = Extract(SampleStream());
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].fault, "");
  EXPECT_FALSE(r[0].pattern);
  EXPECT_EQ(r[0].destWidth, 12u);
  EXPECT_EQ(r[0].compressModes, (std::vector<uint8_t>{0, 1, 3}));
  // 18 bytes for 3 rows of 6: the padding of each row is gone.
  EXPECT_EQ(r[0].pixels, (Bytes{1, 2, 3, 4, 5, 6, 7, 7, 7, 7, 8, 9, 0, 0, 50, 60, 0, 0}));
  EXPECT_EQ(r[1].fault, "");
  EXPECT_TRUE(r[1].pattern);
  EXPECT_EQ(r[1].patternId, 2);
  EXPECT_EQ(r[1].depth, 1);
  EXPECT_EQ(r[1].pixels, (Bytes{0xAB, 0xC0, 0x12, 0x40}));

  std::string ext;
  // Index 1 is black in this palette and a set bit is black in PBM, so the packed rows come out
  // unchanged.
  const Bytes pbm = pxldump::ToPnm(r[1], &ext);
  EXPECT_EQ(ext, "pbm");
  EXPECT_EQ(std::string(pbm.begin(), pbm.end()), std::string("P4\n10 2\n\xAB\xC0\x12\x40", 12));
}

TEST(Rasters, MalformedBlocksAreFaultsOfTheirImage) {
  struct Case {
    const char* what;
    uint8_t mode;
    Bytes data;
  } cases[] = {
      {"an RLE run past the row", pxl::eRLECompression, {0xF0, 1}},
      {"a DeltaRow length past the data", pxl::eDeltaRowCompression, {40, 0, 1}},
      {"a DeltaRow command past the row", pxl::eDeltaRowCompression, {2, 0, 0x1F, 200}},
      {"bytes left over", pxl::eNoCompression, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"an unknown coding", 7, {1, 2, 3, 4}},
  };
  // Each block is meant for one row of 4 bytes. 0xF0 repeats its byte 17 times; 0x1F has the
  // offset field full at 31, so 200 is added and the offset is 231.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamBuilder b;
    PXLWRITER* xl = b.xl();
    PCL6_WriteColorSpace(xl, pxl::eGray);
    xl->bColorMapping = pxl::eDirectPixel;
    xl->bSourceDepth = pxl::e8Bit;
    PCLBeginImage(xl, 4, 1, 4, 1);
    PCLReadImage(xl, 0, 1, c.mode, 4);
    b.Data(c.data);
    WriteOperator(xl, pxl::op::EndImage);
    const std::vector<pxldump::Raster> r = Extract(b.Finish());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NE(r[0].fault, "");
  }
}

// Rasters that cannot become a picture are reported and get no file; the
// rest of the stream's rasters still come out.
TEST(Rasters, FaultyRastersAreSkipped) {
  struct Case {
    const char* what;
    bool colourSpace;
    DWORD width;
    Bytes data;
  } cases[] = {
      {"no colour space set", false, 4, {1, 2, 3, 4}},
      {"zero width", true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamBuilder b;
    PXLWRITER* xl = b.xl();
    if (c.colourSpace) PCL6_WriteColorSpace(xl, pxl::eGray);
    xl->bColorMapping = pxl::eDirectPixel;
    xl->bSourceDepth = pxl::e8Bit;
    PCLBeginImage(xl, c.width, 1, 4, 1);
    PCLReadImage(xl, 0, 1, pxl::eNoCompression, 4);
    b.Data(c.data);
    WriteOperator(xl, pxl::op::EndImage);
    // Set again so that the second image is valid in both cases, including the one that began
    // without a colour space.
    PCL6_WriteColorSpace(xl, pxl::eGray);
    PCLBeginImage(xl, 4, 1, 4, 1);
    PCLReadImage(xl, 0, 1, pxl::eNoCompression, 4);
    b.Data({9, 8, 7, 6});
    WriteOperator(xl, pxl::op::EndImage);
    const std::vector<pxldump::Raster> r = Extract(b.Finish());
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NE(r[0].fault, "");
    EXPECT_EQ(r[1].fault, "");

    // mkdtemp rewrites the X's in place, so the template is a writable array, made anew on each
    // pass.
    char dir[] = "/tmp/pxldump_skip_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string error;
    EXPECT_EQ(pxldump::WriteRasters(r, dir, &error), 1) << error;
    // The skipped raster keeps number 1, so the good one is image-002.
    EXPECT_FALSE(fs::exists(fs::path(dir) / "image-001.pgm"));
    EXPECT_TRUE(fs::exists(fs::path(dir) / "image-002.pgm"));
    fs::remove_all(dir);
  }
}

// A name planted in the folder, as a link or a file, is never written
// through or over.
TEST(Rasters, FilesAreCreatedNew) {
  const std::vector<pxldump::Raster> r = Extract(SampleStream());
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "link" : "file");
    char dir[] = "/tmp/pxldump_link_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const fs::path root = dir, victim = root / "victim";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // link or copy is made.
    std::ofstream(victim) << "keep";
    if (link)
      fs::create_symlink(victim, root / "image-001.pgm");
    else
      fs::copy_file(victim, root / "image-001.pgm");
    std::string error;
    EXPECT_EQ(pxldump::WriteRasters(r, dir, &error), -1);
    EXPECT_NE(error.find("image-001.pgm: File exists"), std::string::npos) << error;
    // Writing through the planted link would have changed this file.
    std::ifstream in(victim);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    fs::remove_all(root);
  }
}

TEST(PxldumpImagesCli, WritesOnePnmPerRaster) {
  char dir[] = "/tmp/pxldump_images_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const fs::path root = dir;
  const Bytes stream = SampleStream();
  std::ofstream(root / "in.pxl", std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  fs::create_directory(root / "out");
  const std::string command = std::string("'") + PXLDUMP_TOOL + "' --images '" + (root / "out").string() + "' '" +
                              (root / "in.pxl").string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[512];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, got);
  // The pipe was read to its end first, so the tool could finish its output. pclose answers a wait
  // status, from which WEXITSTATUS takes the exit code.
  const int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("image-001.pgm  6x3 -> 12x6"), std::string::npos) << output;
  std::ifstream pgm(root / "out" / "image-001.pgm", std::ios::binary);
  std::stringstream all;
  all << pgm.rdbuf();
  // The length is explicit because the pixels contain zero bytes: 11 of header and 18 of pixels
  // make 29.
  EXPECT_EQ(all.str(),
            std::string("P5\n6 3\n255\n\x01\x02\x03\x04\x05\x06\x07\x07\x07\x07\x08\x09\0\0\x32\x3c\0\0", 29));
  // Patterns are counted apart from images, so this one is number 1 too.
  EXPECT_TRUE(fs::exists(root / "out" / "pattern-001.pbm"));
  fs::remove_all(root);
}

}  // namespace
