// The job channel: how the output buffer cuts the data stream into records,
// where the records go, their formats, and the failure latch.
#include <cstring>
#include <numeric>

#include "gfx_test_fixture.h"
#include "render/job_channel.h"

namespace {

using gfxtest::GfxTest;
using orq_test::Spl;

std::vector<BYTE> Counting(size_t n, size_t from = 0) {
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>((from + i) * 7 + 3);
  return v;
}

std::vector<DWORD> DataSizes() {
  std::vector<DWORD> out;
  for (const orq_test::SplEvent* e : Spl().Records(SPLPKT_DATA)) out.push_back(static_cast<DWORD>(e->payload.size()));
  return out;
}

std::vector<BYTE> DataBytes() {
  std::vector<BYTE> out;
  for (const orq_test::SplEvent* e : Spl().Records(SPLPKT_DATA))
    out.insert(out.end(), e->payload.begin(), e->payload.end());
  return out;
}

class ChannelTest : public GfxTest {
 protected:
  // A device with a started job whose data goes through the job library
  // (`reordered`) or straight to the spooler.
  Device Started(bool reordered) {
    gfxtest::Printer& p = printers_.empty() ? Install(gfxtest::kQuire30) : printers_.front();
    Device d = Enable(p);
    EXPECT_NE(d.pdev, nullptr);
    EXPECT_TRUE(DrvStartDoc(&d.so, nullptr, 1));
    d.pdev->Layout.Info.dwSortWord = reordered ? 1 : 0;
    orq_test::ResetSpl();
    return d;
  }
};

TEST_F(ChannelTest, StreamIsCutIntoRecordsOfTheBufferSize) {
  struct Row {
    DWORD waiting;
    DWORD write;
    std::vector<DWORD> records;
    WORD left;
  };
  const Row rows[] = {
      {0, 100, {}, 100},             // fits: nothing sent
      {100, 1948, {2048}, 0},        // fills the buffer exactly
      {100, 5000, {2048, 3052}, 0},  // the rest is one large record
      {0, 4096, {2048, 2048}, 0},    // a rest of exactly 2048 goes at once
      {0, 2047, {}, 2047},           // the most the buffer keeps
      {2047, 1, {2048}, 0},
      {1000, 3000, {2048}, 1952},  // the rest waits
  };
  Device d = Started(true);
  PDEV* pdev = d.pdev;
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.waiting << " + " << r.write);
    pdev->wOutFill = 0;
    orq_test::ResetSpl();
    std::vector<BYTE> first = Counting(r.waiting);
    std::vector<BYTE> second = Counting(r.write, r.waiting);
    ASSERT_TRUE(DevWrite(pdev, first.data(), static_cast<LONG>(first.size())));
    ASSERT_TRUE(DevWrite(pdev, second.data(), static_cast<LONG>(second.size())));
    EXPECT_EQ(DataSizes(), r.records);
    EXPECT_EQ(pdev->wOutFill, r.left);
    // Nothing lost or reordered: what was sent and what waits is the stream.
    std::vector<BYTE> stream = DataBytes();
    stream.insert(stream.end(), pdev->OutBuf, pdev->OutBuf + pdev->wOutFill);
    EXPECT_EQ(stream, Counting(r.waiting + r.write));
  }
}

TEST_F(ChannelTest, FlushSendsTheTailOnly) {
  Device d = Started(true);
  std::vector<BYTE> bytes = Counting(300);
  ASSERT_TRUE(DevWrite(d.pdev, bytes.data(), 300));
  DevWrite(d.pdev, nullptr, kDevWriteFlush);
  EXPECT_EQ(DataSizes(), std::vector<DWORD>{300});
  EXPECT_EQ(d.pdev->wOutFill, 0);
  // Nothing waiting: nothing sent, and the flush says so.
  EXPECT_FALSE(DevWrite(d.pdev, nullptr, kDevWriteFlush));
  EXPECT_EQ(DataSizes().size(), 1u);
  EXPECT_TRUE(DevWrite(d.pdev, nullptr, 0));
}

TEST_F(ChannelTest, JobThatIsNotReorderedWritesStraightToTheSpooler) {
  Device d = Started(false);
  std::vector<BYTE> bytes = Counting(5000);
  ASSERT_TRUE(DevWrite(d.pdev, bytes.data(), 5000));
  DevWrite(d.pdev, nullptr, kDevWriteFlush);
  EXPECT_TRUE(Spl().Records(SPLPKT_DATA).empty());
  EXPECT_EQ(Output(printers_.back()), bytes);
  // The other records still go to the job library.
  DevWrite(d.pdev, nullptr, kDevWriteDevice);
  DevWrite(d.pdev, nullptr, kDevWriteDevmode);
  EXPECT_EQ(Spl().RecordTypes(), (std::vector<BYTE>{SPLPKT_DEVICE, SPLPKT_DEVMODE}));
}

TEST_F(ChannelTest, RecordFormats) {
  Device d = Started(true);
  PDEV* pdev = d.pdev;
  pdev->pDocName = gfx::CopyText(u"R\u00e9sum\u00e9");
  DevWrite(pdev, nullptr, kDevWriteDevice);
  DevWrite(pdev, nullptr, kDevWriteDevmode);
  DevWrite(pdev, nullptr, kDevWriteDocName);
  DevWrite(pdev, kSplStartPageText, kDevWriteStartPage);
  DevWrite(pdev, kSplEndPageText, kDevWriteEndPage);
  ASSERT_EQ(Spl().RecordTypes(), (std::vector<BYTE>{1, 2, 8, 32, 64}));
  const auto& ev = Spl().events;
  EXPECT_EQ(ev[0].payload.size(), sizeof(PDEV));
  EXPECT_EQ(std::memcmp(ev[0].payload.data(), pdev, sizeof(PDEV)), 0);
  EXPECT_EQ(ev[1].payload.size(), ENV_TotalSize(pdev->pdm));
  // The name in UTF-16, little-endian, without its terminator.
  const std::vector<BYTE> name = {'R', 0, 0xE9, 0, 's', 0, 'u', 0, 'm', 0, 0xE9, 0};
  EXPECT_EQ(ev[2].payload, name);
  EXPECT_EQ(std::string(ev[3].payload.begin(), ev[3].payload.end()), "StartPage");
  EXPECT_EQ(std::string(ev[4].payload.begin(), ev[4].payload.end()), "EndPage");
  // Without a name there is no name record.
  gfx::FreeBlock(pdev->pDocName);
  pdev->pDocName = nullptr;
  EXPECT_FALSE(DevWrite(pdev, nullptr, kDevWriteDocName));
  EXPECT_EQ(Spl().RecordTypes().size(), 5u);
  // An undefined code sends nothing.
  EXPECT_FALSE(DevWrite(pdev, nullptr, -3));
}

TEST_F(ChannelTest, FailedDataRecordLatchesTheOutput) {
  Device d = Started(true);
  PDEV* pdev = d.pdev;
  Spl().refuse_records = true;
  std::vector<BYTE> bytes = Counting(4096);
  EXPECT_FALSE(DevWrite(pdev, bytes.data(), 4096));
  EXPECT_TRUE(pdev->dwFlags & kPdevOutputFailed);
  EXPECT_EQ(DataSizes().size(), 1u);  // the first record was refused; nothing after it
  Spl().refuse_records = false;
  EXPECT_FALSE(DevWrite(pdev, bytes.data(), 10));
  EXPECT_FALSE(DevWrite(pdev, nullptr, kDevWriteDevice));
  EXPECT_TRUE(DevWrite(pdev, nullptr, 0));
  EXPECT_EQ(DataSizes().size(), 1u);
  EXPECT_FALSE(DrvStartPage(&d.so));
  EXPECT_FALSE(DrvEndDoc(&d.so, 0));
}

TEST_F(ChannelTest, FailedRecordOfAnotherTypeIsOnlyReported) {
  Device d = Started(true);
  Spl().refuse_records = true;
  EXPECT_FALSE(DevWrite(d.pdev, nullptr, kDevWriteDevice));
  EXPECT_FALSE(d.pdev->dwFlags & kPdevOutputFailed);
}

TEST_F(ChannelTest, FailedOrShortRawWriteLatchesTheOutput) {
  for (DWORD partial : {0u, 10u}) {
    SCOPED_TRACE(partial);
    Device d = Started(false);
    OrqFailWritePrinter(0, 1, partial);
    std::vector<BYTE> bytes = Counting(2048);
    EXPECT_FALSE(DevWrite(d.pdev, bytes.data(), 2048));
    EXPECT_TRUE(d.pdev->dwFlags & kPdevOutputFailed);
    const size_t before = Output(printers_.back()).size();
    EXPECT_FALSE(DevWrite(d.pdev, bytes.data(), 2048));
    EXPECT_EQ(Output(printers_.back()).size(), before);
    EXPECT_FALSE(DrvStartPage(&d.so));
    OrqFailWritePrinter(0, 0, 0);
    Disable(d);
  }
}

}  // namespace
