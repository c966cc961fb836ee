// The board screens' placements per device class and the cells under points.
#include <gtest/gtest.h>

#include "game/BoardLayout.h"

namespace {

// The class is set after forVisibleArea, so the cases differ only in the class, whatever class
// forVisibleArea itself would pick.
ScreenMetrics metricsOfClass(int deviceClass) {
  // 1080 wide, 1920 high, origin at 0: only the class changes the offsets.
  ScreenMetrics m = ScreenMetrics::forVisibleArea(1080, 1920, 0);
  m.deviceClass = deviceClass;
  return m;
}

TEST(BoardLayout, PlacementsFollowTheDeviceClass) {
  struct Case {
    Placement element;
    float x;
    float y[5];  // device classes 0 to 4
  };
  // T = 1920, M = 960, Y0 = 0.
  const Case cases[] = {
      {Placement::kScoreLabel, 552, {1700, 1830, 1830, 1800, 1700}},
      {Placement::kScoreLabelSmall, 558, {1690, 1820, 1820, 1790, 1690}},
      {Placement::kSettingButton, 920, {1720, 1840, 1840, 1820, 1720}},
      {Placement::kUndoButton, 920, {1560, 1700, 1700, 1660, 1560}},
      {Placement::kBestBadge, 170, {1645, 1780, 1780, 1745, 1645}},
      {Placement::kGoalPicture, 540, {500, 520, 520, 500, 480}},
      {Placement::kLuckyButton, 780, {380, 400, 400, 380, 340}},
      {Placement::kShareButton, 300, {370, 390, 390, 370, 330}},
      {Placement::kHintHand, 820, {280, 280, 280, 280, 240}},
      {Placement::kBoardCentre, 540, {1020, 1020, 1020, 1020, 1020}},
      {Placement::kGuideBoardCentre, 540, {1020, 960, 960, 1020, 1020}},
      {Placement::kGuideSkipButton, 540, {380, 200, 200, 280, 380}},
  };
  // In every row, x is the same for all five classes and only y changes. Classes 1 and 2 agree
  // throughout.
  for (const Case& c : cases) {
    for (int d = 0; d < 5; ++d) {
      const vane::Vec2 at = BoardLayout::position(c.element, metricsOfClass(d));
      EXPECT_FLOAT_EQ(at.x, c.x) << static_cast<int>(c.element) << " class " << d;
      EXPECT_FLOAT_EQ(at.y, c.y[d]) << static_cast<int>(c.element) << " class " << d;
    }
  }
}

TEST(BoardLayout, TheGuideBoardSitsLowerOnShortScreens) {
  for (int d = 0; d < 5; ++d) {
    const BoardLayout board(metricsOfClass(d), Placement::kBoardCentre);
    const BoardLayout guide(metricsOfClass(d), Placement::kGuideBoardCentre);
    // The 60 matches the table above: the guide board centre is at 960 instead of 1020 for classes
    // 1 and 2.
    const float lower = d == 1 || d == 2 ? 60.0f : 0.0f;
    EXPECT_FLOAT_EQ(board.cellRect(0, 0).origin.y - guide.cellRect(0, 0).origin.y, lower) << d;
    // The board centre's y is 1020 for every class, so the bottom-left cell keeps its origin at
    // (115, 595) on every class.
    EXPECT_TRUE(board.cellRect(0, 0).origin.equals(vane::Vec2(115, 595))) << d;
    // The same cell under the same point, lifted or not.
    EXPECT_TRUE(guide.cellAt(guide.cellCentre(vane::Vec2(3, 2))).equals(vane::Vec2(3, 2))) << d;
  }
}

}  // namespace
