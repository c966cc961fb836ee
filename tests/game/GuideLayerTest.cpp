// The guide: its three scripted steps through touches, with refused starts,
// cancelled short paths, the numbers after step 2, the single 4 after step 3,
// the hop time, the skip button, the stored "watched" flag and the analytics
// events of each step.
#include "engine/foundation/Director.h"
#include "engine/scene/Scene.h"
#include "game/BoardTestSupport.h"
#include "game/BoardView.h"
#include "game/GuideLayer.h"
#include "game/UserDataStore.h"

namespace vane {
namespace test {
namespace {

class GuideTest : public BoardTest {
 protected:
  GuideLayer* showGuide() {
    Scene* scene = GuideLayer::createScene();
    guide = static_cast<GuideLayer*>(scene->getChildByTag(GuideLayer::kSceneTag));
    present(scene);
    return guide;
  }
  void waitForInput() { ASSERT_TRUE(runUntil([this] { return guide->isInputEnabled(); }, 600)); }
  int at(int x, int y) const { return guide->getBoard()[x][y]; }
  int numbered() const {
    int n = 0;
    for (int x = 0; x < 5; ++x) {
      for (int y = 0; y < 5; ++y) n += at(x, y) > 0 ? 1 : 0;
    }
    return n;
  }
  bool hintsShown() const {
    return guide->getChildByTag(GuideLayer::kArrowTag) && guide->getChildByTag(GuideLayer::kHandTag);
  }

  GuideLayer* guide = nullptr;
};

TEST_F(GuideTest, TheThreeScriptedStepsEndInASingleFour) {
  UserDataStore::getInstance()->setWatchGuide(false);
  LoggedEvents events;
  showGuide();
  frames(1);
  EXPECT_TRUE(UserDataStore::getInstance()->isWatchGuide());  // stored on entry
  waitForInput();
  EXPECT_EQ(at(1, 2), 1);
  EXPECT_EQ(at(3, 2), 2);
  EXPECT_EQ(numbered(), 2);
  EXPECT_EQ(guide->getGuideStep(), 0);
  ASSERT_TRUE(hintsShown());
  EXPECT_EQ(guide->getChildByTag(GuideLayer::kTitleTag)->getLocalZOrder(), 1);
  Node* dot = guide->getChildByTag(BoardView::dotTag(cell(1, 2)));
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->getLocalZOrder(), 4);

  // Step 1: the script wants the 1 first; a start on the 2 is refused.
  down(3, 2);
  EXPECT_TRUE(guide->getPath().empty());
  up();
  // Lifting after two of the three cells cancels; the hints stay.
  down(1, 2);
  move(2, 2);
  move(2, 3);  // off the script: refused
  EXPECT_EQ(guide->getPath().size(), 2u);
  up();
  EXPECT_FALSE(guide->isInputEnabled());
  frames(20);
  EXPECT_TRUE(guide->isInputEnabled());
  EXPECT_TRUE(guide->getPath().empty());
  EXPECT_TRUE(hintsShown());
  EXPECT_EQ(at(1, 2), 1);
  drag({{1, 2}, {2, 2}, {3, 2}});
  EXPECT_FALSE(hintsShown());  // gone as soon as the step's path is taken
  ASSERT_TRUE(runUntil([this] { return guide->getGuideStep() == 1; }, 400));
  EXPECT_EQ(at(3, 2), 3);
  EXPECT_EQ(numbered(), 1);
  // A step's event comes with its closing title, not for a cancelled path.
  EXPECT_EQ(events.since(), (std::vector<std::string>{"guide\tenter", "guide\tstep1"}));
  waitForInput();

  // Step 2: only (3, 2) then (3, 3).
  down(2, 2);
  EXPECT_TRUE(guide->getPath().empty());
  up();
  Node* three = guide->getChildByTag(BoardView::dotTag(cell(3, 2)));
  ASSERT_NE(three, nullptr);
  three->retain();
  down(3, 2);
  move(4, 2);
  move(3, 1);
  EXPECT_EQ(guide->getPath().size(), 1u);
  move(3, 3);
  ASSERT_EQ(guide->getPath().size(), 2u);
  up();
  // One hop of 0.1 s: eight frames at 80 a second.
  int landed = 0;
  for (int frame = 1; frame <= 20 && !landed; ++frame) {
    frames(1);
    if (three->getPosition().distance(centreOf(3, 3)) < 0.01f) landed = frame;
  }
  EXPECT_NEAR(landed, 8, 1);
  EXPECT_EQ(three->getLocalZOrder(), 4);
  three->release();
  // A 1 at (1, 3) and a 2 at (2, 2) come up after the move.
  EXPECT_EQ(at(3, 3), 3);
  EXPECT_EQ(at(1, 3), 1);
  EXPECT_EQ(at(2, 2), 2);
  ASSERT_TRUE(runUntil([this] { return guide->getGuideStep() == 2; }, 400));
  waitForInput();
  EXPECT_EQ(guide->getChildByTag(BoardView::dotTag(cell(1, 3)))->getScale(), 1.0f);

  // Step 3: the chain 1, empty, 2, empty, 3; two arrows.
  EXPECT_NE(guide->getChildByTag(GuideLayer::kSecondArrowTag), nullptr);
  drag({{1, 3}, {1, 2}, {2, 2}, {3, 2}});  // one cell short: cancelled
  frames(20);
  EXPECT_EQ(at(1, 3), 1);
  EXPECT_TRUE(hintsShown());
  drag({{1, 3}, {1, 2}, {2, 2}, {3, 2}, {3, 3}});
  EXPECT_EQ(guide->getChildByTag(GuideLayer::kSecondArrowTag), nullptr);
  frames(200);
  EXPECT_EQ(at(3, 3), 4);
  EXPECT_EQ(numbered(), 1);
  int tagged = 0;
  for (Node* child : guide->getChildren()) tagged += child->getTag() >= 0 && child->getTag() < 25 ? 1 : 0;
  EXPECT_EQ(tagged, 1);  // the 4's dot alone
  EXPECT_FALSE(guide->isInputEnabled());
  EXPECT_EQ(events.since(),
            (std::vector<std::string>{"guide\tenter", "guide\tstep1", "guide\tstep2", "guide\tstep3"}));
}

TEST_F(GuideTest, ACancelledTouchCancelsTheStepsPath) {
  showGuide();
  waitForInput();
  down(1, 2);
  move(2, 2);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  frames(21);
  EXPECT_TRUE(guide->getPath().empty());
  EXPECT_TRUE(guide->isInputEnabled());
  up();  // the late lift applies nothing
  frames(20);
  EXPECT_EQ(at(1, 2), 1);
  EXPECT_EQ(guide->getGuideStep(), 0);
}

TEST_F(GuideTest, TheSkipButtonLeavesForTheBoardAfterStepOneWithOnlyItsEvents) {
  LoggedEvents events;
  showGuide();
  waitForInput();
  drag({{1, 2}, {2, 2}, {3, 2}});
  ASSERT_TRUE(runUntil([this] { return guide->getGuideStep() == 1; }, 400));
  waitForInput();
  frames(40);  // the button has risen into place
  Node* menu = guide->getChildByTag(GuideLayer::kSkipMenuTag);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->getChildrenCount(), 1u);
  const Vec2 at = menu->getChildren().at(0)->getPosition();
  EXPECT_TRUE(at.equals(Vec2(540, 380))) << at.x << "," << at.y;
  scriptNewRound();
  scriptDecorations();
  pushFinger(SDL_FINGERDOWN, 5, at);
  frames(1);
  pushFinger(SDL_FINGERUP, 5, at);
  ASSERT_TRUE(runUntil(
      [this] {
        Scene* s = driver->director()->getRunningScene();
        return s && s->getChildByTag(GameLayer::kSceneTag) != nullptr;
      },
      200));
  layer = static_cast<GameLayer*>(driver->director()->getRunningScene()->getChildByTag(GameLayer::kSceneTag));
  ASSERT_TRUE(runUntil([this] { return layer->isInputEnabled(); }, 600));
  expectFreshRound();
  std::vector<std::string> guideEvents;
  for (const std::string& e : events.since()) {
    if (e.rfind("guide\t", 0) == 0) guideEvents.push_back(e);
  }
  EXPECT_EQ(guideEvents, (std::vector<std::string>{"guide\tenter", "guide\tstep1"}));
}

}  // namespace
}  // namespace test
}  // namespace vane
