/*
 * Drives the scripted guide on top of BoardScreen. Once resources load, the board is reset to a 1
 * and a 2 and its dots are shown. Each step then drops in a title, shows arrows and a looping
 * hand, and enables path input. The path rule admits only the step's next scripted cell. A lifted
 * path that is complete is applied, and the step's done title follows before the next step begins;
 * after the last step the go dialog opens. _guideStep is the shared index into kScript and
 * kTitles.
 */
#include "game/GuideLayer.h"

#include <new>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/Log.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/AnalyticsClient.h"
#include "game/BoardView.h"
#include "game/GameFlow.h"
#include "game/GuideGoDialog.h"
#include "game/PathApplier.h"
#include "game/PathInput.h"
#include "game/ScreenFactory.h"
#include "game/ScreenResources.h"
#include "game/SoundPlayer.h"
#include "game/UserDataStore.h"

namespace {

using Cell = BoardRules::Cell;

// The cells each step's path must take, in order.
const std::vector<Cell> kScript[GuideLayer::kSteps] = {
    {Cell(1, 2), Cell(2, 2), Cell(3, 2)},
    {Cell(3, 2), Cell(3, 3)},
    {Cell(1, 3), Cell(1, 2), Cell(2, 2), Cell(3, 2), Cell(3, 3)},
};

// For each step, column 0 is shown before its hints and column 1 once its path has been applied.
const char* const kTitles[GuideLayer::kSteps][2] = {
    {"guide_title_1_pre.png", "guide_title_1_post.png"},
    {"guide_title_2_pre.png", "guide_title_2_post.png"},
    {"guide_title_3_pre.png", "guide_title_3_post.png"},
};

}  // namespace

GuideLayer* GuideLayer::create() { return initAutoreleased(new (std::nothrow) GuideLayer()); }

vane::Scene* GuideLayer::createScene() { return sceneHolding<GuideLayer>(kSceneTag); }

GuideLayer::GuideLayer()
    : BoardScreen(Placement::kGuideBoardCentre, BoardStyle::guide(), {{"guide.plist", "guide.png"}},
                  {"guide_bg.png"}) {
  // The rule ignores the PathInput it is given and reads _path itself, so each accepted cell has
  // to match the script at the path's current length.
  _path.setRule([this](const PathInput&, const Cell& cell) { return canAddToPath(cell); });
  _path.setOnLifted([this] { onPathLifted(); });
}

GuideLayer::~GuideLayer() = default;

void GuideLayer::onEnter() {
  BoardScreen::onEnter();
  // Entering counts as watching, finished or not.
  UserDataStore::getInstance()->setWatchGuide(true);
  AnalyticsClient::getInstance()->event("guide", "enter");
}

void GuideLayer::onResourcesLoaded() {
  // resetGuide sets the start board first, so createBoard and showAllDots draw that start.
  // startGuide runs only after every dot has been shown.
  resetGuide();
  _view.createBoard([this] { _view.showAllDots(_board, [this] { startGuide(); }); });
}

void GuideLayer::resetGuide() {
  _path.reset();
  _applier.reset();
  _view.stopRoundActions();
  // This drops every child along with its actions: titles, hints and the skip menu alike.
  removeAllChildrenWithCleanup(true);
  _board = BoardRules::makeEmptyBoard();
  // A 1 and a 2 sit at (1,2) and (3,2), the two ends of step 1's scripted path.
  _board[1][2] = 1;
  _board[3][2] = 2;
  BoardRules::logBoard(_board, "reset");
}

void GuideLayer::startGuide() {
  _guideStep = 0;
  showStepTitle(0);
  createSkipButton();
}

void GuideLayer::createSkipButton() {
  vane::MenuItemImage* skip = vane::MenuItemImage::create();
  vane::SpriteFrameCache* frames = vane::SpriteFrameCache::getInstance();
  skip->setNormalSpriteFrame(frames->getSpriteFrameByName("guide_skip_nor.png"));
  skip->setSelectedSpriteFrame(frames->getSpriteFrameByName("guide_skip_hl.png"));
  skip->setCallback([this](vane::Ref*) { onSkipClicked(); });
  // The button starts 300 below its spot and eases back up by 300 in 0.5 s, so it lands on the
  // kGuideSkipButton position with a slight overshoot.
  skip->setPosition(_layout.position(Placement::kGuideSkipButton) - vane::Vec2(0, 300));
  skip->runAction(vane::EaseBackOut::create(vane::MoveBy::create(0.5f, vane::Vec2(0, 300))));
  vane::Menu* menu = vane::Menu::create(skip, nullptr);
  // With the menu at the origin, the item's position reads in the layer's own space.
  menu->setPosition(0, 0);
  addChild(menu, 1, kSkipMenuTag);
}

void GuideLayer::onSkipClicked() {
  SoundPlayer::getInstance()->playClick();
  GameFlow::getInstance()->changeScene(kSceneGame);
}

// ---------------------------------------------------------------------------
// Titles and hints.

void GuideLayer::showTitle(const std::string& frame, float hold, const std::function<void()>& then) {
  vane::Sprite* title = BoardView::spriteFromFrame(frame);
  const ScreenMetrics& m = _layout.metrics();
  auto follow = vane::Sequence::create(vane::DelayTime::create(hold), vane::CallFunc::create(then), nullptr);
  // With no title, the follow-up still runs after 0.5 s, the length of the drop, plus the hold.
  if (!title) {
    // The step still goes on when its title is missing.
    _view.runRoundAction(vane::Sequence::create(vane::DelayTime::create(0.5f), follow, nullptr));
    return;
  }
  // The title starts 100 above the top and drops 300, so it rests 200 below the top.
  title->setPosition(m.width / 2, m.top + 100);
  addChild(title, 1, kTitleTag);
  title->runAction(vane::Sequence::create(
      vane::EaseBackOut::create(vane::MoveBy::create(0.5f, vane::Vec2(0, -300))), follow, nullptr));
}

void GuideLayer::showStepTitle(int step) {
  showTitle(kTitles[step][0], 0.5f, [this, step] { showStepHints(step); });
}

void GuideLayer::showStepDone(int step) {
  // The step's first title is removed before its done title drops in.
  removeChildByTag(kTitleTag, true);
  showTitle(kTitles[step][1], 1.5f, [this, step] {
    // After the last step the done title stays and the dialog opens over it. Otherwise the title
    // is removed and the next step's title drops in.
    if (step + 1 == kSteps) {
      showGuideGoDialog();
      return;
    }
    removeChildByTag(kTitleTag, true);
    _guideStep = step + 1;
    showStepTitle(_guideStep);
  });
}

vane::Vec2 GuideLayer::handPoint(int x, int y, float dx) const {
  const vane::Rect& r = _layout.cellRect(x, y);
  return vane::Vec2(r.getMinX() + dx, r.getMinY());
}

void GuideLayer::showStepHints(int step) {
  struct Arrow {
    const char* frame;
    Cell cell;
    vane::Vec2 offset;
  };
  std::vector<Arrow> arrows;
  // By default each arrow fade takes 0.5 s and the hand sits 150 right of a cell's left edge. Step
  // 2 widens dx to 160, and step 3 slows the blink to 1 s.
  float blink = 0.5f;
  float dx = 150.0f;
  std::vector<std::pair<float, vane::Vec2>> route;  // (seconds, point); the first is the start
  switch (step) {
    case 0:
      arrows.push_back({"guide_arrow_1.png", Cell(2, 2), vane::Vec2(0, 0)});
      route = {{0, handPoint(1, 2, dx)}, {1.5f, handPoint(3, 2, dx)}};
      break;
    case 1:
      dx = 160.0f;
      arrows.push_back({"guide_arrow_2.png", Cell(3, 2), vane::Vec2(0, 120)});
      route = {{0, handPoint(3, 2, dx)}, {1.0f, handPoint(3, 3, dx)}};
      break;
    default:
      blink = 1.0f;
      arrows.push_back({"guide_arrow_3_left.png", Cell(1, 2), vane::Vec2(50, 50)});
      arrows.push_back({"guide_arrow_3_right.png", Cell(3, 2), vane::Vec2(-50, 50)});
      route = {{0, handPoint(1, 3, dx)},
               {1.0f, handPoint(1, 2, dx)},
               {1.5f, handPoint(3, 2, dx)},
               {1.0f, handPoint(3, 3, dx)}};
      break;
  }
  // One blink, cloned for every arrow of the step.
  vane::Action* blinking = vane::RepeatForever::create(
      vane::Sequence::create(vane::FadeIn::create(blink), vane::FadeOut::create(blink), nullptr));
  for (size_t i = 0; i < arrows.size(); ++i) {
    vane::Sprite* arrow = BoardView::spriteFromFrame(arrows[i].frame);
    if (!arrow) continue;
    arrow->setOpacity(0);
    arrow->setPosition(_layout.cellCentre(arrows[i].cell) + arrows[i].offset);
    // A step has at most two arrows, so two tags are enough; removeHints finds them by these tags.
    addChild(arrow, 24, i == 0 ? kArrowTag : kSecondArrowTag);
    arrow->runAction(blinking->clone());
  }
  if (vane::Sprite* hand = BoardView::spriteFromFrame("guide_hand.png")) {
    hand->setRotation(-20.0f);
    hand->setOpacity(0);
    hand->setPosition(route.front().second);
    addChild(hand, 25, kHandTag);
    // The tour is a fade-in followed by one MoveTo per route point after the first, each taking
    // that point's seconds. For example, step 3 takes 0.5 + 1.0 + 1.5 + 1.0 + 0.5 = 4.5 s per
    // loop, then jumps back to its start.
    vane::FiniteTimeAction* tour = vane::FadeIn::create(0.5f);
    for (size_t i = 1; i < route.size(); ++i) {
      tour = vane::Sequence::createWithTwoActions(tour, vane::MoveTo::create(route[i].first, route[i].second));
    }
    tour = vane::Sequence::create(tour, vane::FadeOut::create(0.5f), vane::MoveTo::create(0, route.front().second),
                                  nullptr);
    // At this point tour is always a Sequence, so the cast to ActionInterval holds.
    hand->runAction(vane::RepeatForever::create(static_cast<vane::ActionInterval*>(tour)));
  }
  _path.setInputEnabled(true);
}

void GuideLayer::removeHints() {
  removeChildByTag(kArrowTag, true);
  removeChildByTag(kSecondArrowTag, true);
  removeChildByTag(kHandTag, true);
}

// ---------------------------------------------------------------------------
// The scripted path.

bool GuideLayer::canAddToPath(const Cell& cell) const {
  // A cell passes only if it is the script's next cell. For example, in step index 1 with the path
  // holding (3,2), only (3,3) passes. Once the path holds the whole script, nothing more passes.
  const std::vector<Cell>& script = kScript[_guideStep];
  const size_t length = _path.cells().size();
  return length < script.size() && script[length].equals(cell);
}

void GuideLayer::onPathLifted() {
  // Every added cell matched the script, so a path of full length is exactly the script. A shorter
  // one is cancelled and the step stays as it is.
  if (_path.cells().size() != kScript[_guideStep].size()) {
    _path.cancel();  // the hints stay
    return;
  }
  // Only the hints go here; the step's title stays until showStepDone replaces it.
  removeHints();
  _applier.apply([this] { onPathApplied(); });
}

void GuideLayer::onPathApplied() {
  if (_guideStep != 1) {
    nextStep();
    return;
  }
  // After the move a 1 and a 2 come up for the chain of step 3.
  _board[1][3] = 1;
  _board[2][2] = 2;
  // nextStep waits until both new dots have been shown.
  _view.showDots(_board, {Cell(1, 3), Cell(2, 2)}, [this] { nextStep(); });
}

void GuideLayer::nextStep() {
  showStepDone(_guideStep);
  // _guideStep is still the finished step's index here, because showStepDone advances it only in
  // its delayed callback; the label sent therefore names the step just done.
  static const char* const kStepLabels[kSteps] = {"step1", "step2", "step3"};
  AnalyticsClient::getInstance()->event("guide", kStepLabels[_guideStep]);
}

// The dialog opens under DialogLayer::kGuideGoTag, and its button starts the game just as the skip
// button does.
void GuideLayer::showGuideGoDialog() { openDialog(GuideGoDialog::create(), DialogLayer::kGuideGoTag); }
