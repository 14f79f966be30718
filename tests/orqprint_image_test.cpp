// Page images through orqprint print: PNM and PNG files drawn by the
// script command `image` and given as pages of their own, read back from
// the job with pxldump's raster decoder and compared with their pixels.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orqprint_fixture.h"
#include "png_bytes.h"
#include "pxldump/decoder.h"
#include "pxldump/images.h"
#include "render/pxl_wire.h"
#include "run_program.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

using orq_test::e2e::ReadFile;
using orq_test::e2e::WriteFile;

using orq_test::Be32;
using orq_test::PngChunk;
using orq_test::PngOf;

// A PNG of 8-bit RGB pixels (rows of 3 x w bytes).
std::string Png(uint32_t w, uint32_t h, const Bytes& rgb) {
  return PngOf(w, h, 3 * w, 2, 8, rgb);
}

class ImagePrintTest : public orq_test::OrqprintFixture {
 protected:
  orq_test::ProgramResult Print(std::vector<std::string> inputs) {
    std::vector<std::string> args = {"print", "-o", "font-mapping=ForceHost", "--output", Path("job.pxl").string()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    return Run(args);
  }
  std::vector<pxldump::Raster> Rasters() {
    const std::string bytes = ReadFile(Path("job.pxl"));
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const pxldump::Stream s = pxldump::Decode(data, bytes.size());
    EXPECT_TRUE(s.ok()) << (s.fault ? pxldump::FormatFault(*s.fault) : "");
    return pxldump::ExtractRasters(s, data, bytes.size());
  }
};

TEST_F(ImagePrintTest, ScriptImagesOfEachFormat) {
  const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};  // 3 x 2
  WriteFile(Path("a.ppm"), "P6\n# a comment\n3 2\n255\n" + std::string(rgb.begin(), rgb.end()));
  WriteFile(Path("b.pgm"), "P2\n4 2\n15\n0 5 10 15\n15 10 5 0\n");
  WriteFile(Path("c.pbm"), std::string("P4\n10 1\n\xA5\x40", 10));
  WriteFile(Path("d.png"), Png(3, 2, rgb));
  WriteFile(Path("job.page"),
            "page\n"
            "image a.ppm 10 20\n"
            "image b.pgm 30 40 8 4\n"
            "image c.pbm\n"
            "image d.png 0 100\n");
  const orq_test::ProgramResult r = Print({Path("job.page").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<pxldump::Raster> rasters = Rasters();
  ASSERT_EQ(rasters.size(), 4u);
  for (const pxldump::Raster& x : rasters) EXPECT_EQ(x.fault, "");

  // The PPM and the PNG: the same RGB pixels, at their own size.
  for (size_t i : {0u, 3u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rasters[i].width, 3u);
    EXPECT_EQ(rasters[i].colorSpace, pxl::eRGB);
    EXPECT_EQ(rasters[i].pixels, rgb);
  }
  // The PGM, stretched to 8 x 4 (the printer scales): its levels, scaled
  // from 15 to 255, through the palette.
  const pxldump::Raster& g = rasters[1];
  EXPECT_EQ(g.destWidth, 8u);
  EXPECT_EQ(g.destHeight, 4u);
  ASSERT_EQ(g.mapping, pxl::eIndexedPixel);
  EXPECT_EQ(g.Sample(1, 0), 85u);
  EXPECT_EQ(g.Sample(3, 0), 255u);
  EXPECT_EQ(g.palette[3 * 85], 85);
  // The PBM: set bits are black.
  const pxldump::Raster& b = rasters[2];
  EXPECT_EQ(b.depth, 1);
  EXPECT_EQ(b.Sample(0, 0), 1u);
  EXPECT_EQ(b.Sample(1, 0), 0u);
  ASSERT_GE(b.palette.size(), 6u);
  EXPECT_EQ(b.palette[3], 0);  // entry 1 is black
}

// PNG samples are sRGB values at every depth: 16-bit samples keep their
// level (scaled to 8 bits, not taken as linear light), and a partly
// transparent pixel is laid over white in those values.
TEST_F(ImagePrintTest, PngSamplesAreSrgbAtEveryDepthAndOverWhite) {
  const Bytes rgb16 = {0x80, 0x80, 0x40, 0x40, 0xC0, 0xC0};  // one RGB pixel of 16-bit samples
  WriteFile(Path("deep.png"), PngOf(1, 1, 6, 2, 16, rgb16));
  const Bytes rgba = {0, 0, 255, 128, 200, 100, 50, 255, 10, 20, 30, 0};  // half, whole, no cover
  WriteFile(Path("alpha.png"), PngOf(3, 1, 12, 6, 8, rgba));
  const Bytes gray16 = {0x80, 0x80};
  WriteFile(Path("gray.png"), PngOf(1, 1, 2, 0, 16, gray16));
  WriteFile(Path("job.page"), "page\nimage deep.png 0 0\nimage alpha.png 0 10\nimage gray.png 0 20\n");
  const orq_test::ProgramResult r = Print({Path("job.page").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<pxldump::Raster> rasters = Rasters();
  ASSERT_EQ(rasters.size(), 3u);
  EXPECT_EQ(rasters[0].pixels, (Bytes{128, 64, 192}));
  // 0 at half cover: (0 x 128 + 255 x 127) / 255 rounds to 127.
  EXPECT_EQ(rasters[1].pixels, (Bytes{127, 127, 255, 200, 100, 50, 255, 255, 255}));
  ASSERT_EQ(rasters[2].mapping, pxl::eIndexedPixel);
  EXPECT_EQ(rasters[2].Sample(0, 0), 128u);
}

TEST_F(ImagePrintTest, AnImageFileIsAPageOfItsOwn) {
  Bytes rgb(40 * 20 * 3, 200);
  WriteFile(Path("wide.ppm"), "P6 40 20 255\n" + std::string(rgb.begin(), rgb.end()));
  const orq_test::ProgramResult r = Print({Path("wide.ppm").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<pxldump::Raster> rasters = Rasters();
  ASSERT_EQ(rasters.size(), 1u);
  // Fitted to the printable width at its own proportions.
  EXPECT_GT(rasters[0].destWidth, 1000u);
  EXPECT_EQ(rasters[0].destWidth, rasters[0].destHeight * 2);
}

TEST_F(ImagePrintTest, BadImagesAndCommandsStopTheJob) {
  WriteFile(Path("short.ppm"), "P6\n4 4\n255\nabc");
  WriteFile(Path("short.page"), "page\nimage short.ppm 0 0\n");
  orq_test::ProgramResult r = Print({Path("short.page").string()});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("short.page:2:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("cut short"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("job.pxl")));

  WriteFile(Path("words.page"), "page\nimage a.ppm 1 2 3\n");
  r = Print({Path("words.page").string()});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("words.page:2:"), std::string::npos) << r.err;

  WriteFile(Path("huge.pgm"), "P5 70000 1 255\n");
  WriteFile(Path("huge.page"), "page\nimage huge.pgm\n");
  r = Print({Path("huge.page").string()});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("too large"), std::string::npos) << r.err;
}

// Files that cannot hold what they declare, and files that are no regular
// files, are refused before anything is allocated or waited for.
TEST_F(ImagePrintTest, HostilePicturesAreRefusedAtOnce) {
  // 19 bytes declaring 16384 x 16384, and a PNG of 65 bytes declaring the
  // same (one empty stored deflate block).
  WriteFile(Path("huge.ppm"), "P6\n16384 16384\n255\n");
  const std::string ihdr = Be32(16384) + Be32(16384) + std::string("\x08\x02\x00\x00\x00", 5);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) +
                          PngChunk("IDAT", std::string("\x78\x01\x01\x00\x00\xff\xff", 7)) + PngChunk("IEND", "");
  WriteFile(Path("huge.png"), png);
  ASSERT_EQ(mkfifo(Path("pipe.ppm").c_str(), 0600), 0);
  fs::create_directory(Path("folder.ppm"));
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {
      {"huge.ppm", "cut short"},
      {"huge.png", "cut short"},
      {"pipe.ppm", "is not a regular file"},
      {"folder.ppm", "is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(Path("hostile.page"), std::string("page\nimage ") + c.file + "\n");
    const orq_test::ProgramResult r = Print({Path("hostile.page").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // Given as a page of its own, the same.
    const orq_test::ProgramResult own = Print({Path(c.file).string()});
    EXPECT_EQ(own.exit_code, 1);
    EXPECT_NE(own.err.find(c.reason), std::string::npos) << own.err;
  }
}

TEST_F(ImagePrintTest, ScriptsAreReadOnlyFromRegularFiles) {
  ASSERT_EQ(mkfifo(Path("pipe.page").c_str(), 0600), 0);
  fs::create_directory(Path("folder.page"));
  struct Case {
    std::string script;
    const char* reason;
  } cases[] = {
      {Path("pipe.page").string(), "pipe.page: is not a regular file"},
      {Path("folder.page").string(), "folder.page: is a directory"},
      {"/dev/zero", "/dev/zero: is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const orq_test::ProgramResult r = Print({c.script});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

// A picture larger than a band goes in several images that together hold
// its rows, in order, at their place.
TEST_F(ImagePrintTest, LargePicturesGoInBands) {
  const uint32_t w = 1500, h = 1000;  // 4.5 MB of rows
  Bytes rgb(3 * w * h);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 / 3 + i / 4500);
  WriteFile(Path("big.ppm"), "P6 1500 1000 255\n" + std::string(rgb.begin(), rgb.end()));
  WriteFile(Path("big.page"), "page\nimage big.ppm 10 20\n");
  const orq_test::ProgramResult r = Print({Path("big.page").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<pxldump::Raster> rasters = Rasters();
  ASSERT_GE(rasters.size(), 2u);
  Bytes rows;
  uint32_t destRows = 0;
  for (const pxldump::Raster& x : rasters) {
    EXPECT_EQ(x.fault, "");
    EXPECT_EQ(x.width, w);
    EXPECT_EQ(x.destHeight, x.height);
    destRows += x.destHeight;
    rows.insert(rows.end(), x.pixels.begin(), x.pixels.end());
  }
  EXPECT_EQ(destRows, h);
  EXPECT_TRUE(rows == rgb);
}

}  // namespace
