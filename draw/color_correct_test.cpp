// The colour-correction switch per object type.

#include "color_correct_internal.h"

#include "draw/dithers.h"
#include "raster_test_fixture.h"
#include "render/pxl_wire.h"

namespace {

using rastertest::RasterTest;

TEST_F(RasterTest, ColourJobSetsUpEachTypeOncePerPage) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  // Text, an image, text again: the text set-up is written once.
  ASSERT_TRUE(DRVCC_SetObjectType(pdev(), kObjText));
  ASSERT_TRUE(DRVCC_SetObjectType(pdev(), kObjImage8));
  ASSERT_TRUE(DRVCC_SetObjectType(pdev(), kObjText));
  EXPECT_EQ(Ops(Decoded(), pxl::op::SetHalftoneMethod).size(), 2u);
  // A new page sets every type up again.
  ASSERT_TRUE(DrvSendPage(surf_));
  ASSERT_TRUE(DrvStartPage(surf_));
  ASSERT_TRUE(DRVCC_SetObjectType(pdev(), kObjText));
  EXPECT_EQ(Ops(Decoded(), pxl::op::SetHalftoneMethod).size(), 3u);
}

TEST_F(RasterTest, OneSettingForAllStillSetsUpEachType) {
  ASSERT_NE(Start(gfxtest::kQuire45c, [](tagDRVDEVMODE* dm) { dm->ColorCorrect.wMode = 0; }), nullptr);
  ASSERT_TRUE(DRVCC_SetObjectType(pdev(), kObjVector));
  ASSERT_TRUE(DRVCC_SetObjectType(pdev(), kObjText));
  EXPECT_EQ(Ops(Decoded(), pxl::op::SetHalftoneMethod).size(), 2u);
  EXPECT_EQ(DRVCC_Setting(pdev(), kObjVector), &pdev()->pdm->ColorCorrect.All);
  EXPECT_EQ(DRVCC_Setting(pdev(), 6), nullptr);  // colour jobs: types 6 and 8 get none
}

TEST_F(RasterTest, ColourMapIndexPastTheSectionSendsNoTreatment) {
  ASSERT_NE(Start(gfxtest::kQuire45c, [](tagDRVDEVMODE* dm) {
              dm->ColorCorrect.wMode = 0;
              dm->ColorCorrect.All.bColorMap = 200;
            }),
            nullptr);
  ASSERT_TRUE(DRVCC_SetObjectType(pdev(), kObjVector));
  const pxldump::Stream s = Decoded();
  EXPECT_EQ(Ops(s, pxl::op::SetColorTreatment).size(), 0u);
  EXPECT_EQ(Ops(s, pxl::op::SetHalftoneMethod).size(), 1u);
}

TEST_F(RasterTest, MonochromeJobSelectsTheSettingsScreen) {
  ASSERT_NE(Start(gfxtest::kQuire30, [](tagDRVDEVMODE* dm) {
              dm->ColorCorrect.wMode = 1;
              dm->ColorCorrect.Images.bRendAlg = 1;
              dm->ColorCorrect.Text.bRendAlg = 40;  // past the device's screens
            }),
            nullptr);
  auto* list = static_cast<PDITHERLIST>(pdev()->pDithers);
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->cDithers, 1u);
  ASSERT_TRUE(DRVCC_SetObjectType(pdev(), kObjImage24));
  EXPECT_EQ(list->iCurrent, 1u);
  EXPECT_EQ(pdev()->bColorObjectType, kObjImage24);
  // An unselectable screen: the switch fails and keeps the previous type
  // and screen; the next call tries again.
  EXPECT_FALSE(DRVCC_SetObjectType(pdev(), kObjText));
  EXPECT_EQ(pdev()->bColorObjectType, kObjImage24);
  EXPECT_EQ(list->iCurrent, 1u);
  EXPECT_FALSE(DRVCC_SetObjectType(pdev(), kObjText));
}

}  // namespace
