/*
 * Builds and animates the board's nodes as children of the host layer and finds them again by tag
 * rather than by stored pointers. createBoard fades in the background and frames, and showDot,
 * showDots and placeDot add dots. The path visuals toggle markers, dot scale and segments; each
 * first checks the node's running grow/shrink or extend/retract action, so a reversed gesture
 * stops the opposite action instead of stacking another. Markers and segments remove themselves
 * when their fade or retract ends, which frees their tag. All round waits share one tag on the
 * host so they can be stopped together.
 */
#include "game/BoardView.h"

#include <cmath>

#include "engine/foundation/Log.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/GameAssert.h"
#include "game/SoundPlayer.h"

namespace {

// Tells whether a dot already rests at its grown or normal scale when no action runs on it.
bool near(float a, float b) { return std::fabs(a - b) < 1e-4f; }

// Which of a visual's two opposite actions run right now.
struct Running {
  // True for any running action, including actions under neither tag.
  bool any;
  bool on;   // grow, fade in or extend
  bool off;  // shrink, fade out or retract
};

Running runningOf(vane::Node* node, int onTag, int offTag) {
  return Running{node->getNumberOfRunningActions() > 0, node->getActionByTag(onTag) != nullptr,
                 node->getActionByTag(offTag) != nullptr};
}

}  // namespace

BoardStyle BoardStyle::board() {
  BoardStyle s;
  s.framePrefix = "";
  s.background = "game_bg.png";
  s.backgroundZ = 1;
  s.segmentZ = 3;
  s.frameZ = 4;
  s.dotZ = 5;
  s.hopSeconds = 0.075f;
  s.source = "Classes/GameScene";
  s.showDotLine = 1380;
  s.moveDotLine = 1715;
  s.analyzeLine = 2487;
  return s;
}

BoardStyle BoardStyle::guide() {
  BoardStyle s;
  s.framePrefix = "guide_";
  s.background = "guide_bg.png";
  s.backgroundZ = 0;
  s.segmentZ = 2;
  s.frameZ = 3;
  s.dotZ = 4;
  s.hopSeconds = 0.1f;
  s.source = "Classes/GuideScene";
  s.showDotLine = 1169;
  s.moveDotLine = 1504;
  s.analyzeLine = 1897;
  return s;
}

BoardView::BoardView(vane::Node* host, const BoardLayout& layout, BoardStyle style)
    : _host(host), _layout(layout), _style(std::move(style)) {}

std::string BoardView::frame(const std::string& stem, int n) const {
  return _style.framePrefix + stem + std::to_string(n) + ".png";
}

vane::Node* BoardView::nodeAt(const Cell& cell) const { return _host->getChildByTag(dotTag(cell)); }

vane::Sprite* BoardView::spriteFromFrame(const std::string& frameName) {
  // Checked first, so a missing frame gives null and a log line rather than a sprite without a
  // frame.
  if (!vane::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName)) {
    vane::log("board: no sprite frame \"%s\"; skipped", frameName.c_str());
    return nullptr;
  }
  return vane::Sprite::createWithSpriteFrameName(frameName);
}

void BoardView::createBoard(const std::function<void()>& framesIn) {
  if (vane::Sprite* background = vane::Sprite::create(_style.background)) {
    background->setPosition(_layout.boardCentre());
    background->setOpacity(0);
    _host->addChild(background, _style.backgroundZ, kBackgroundTag);
    background->runAction(vane::FadeIn::create(0.5f));
  } else {
    vane::log("board: no board background");
  }
  // Records whether the (4,4) frame carried framesIn, so that framesIn runs exactly once either
  // way.
  bool lastFrameShown = false;
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      vane::Sprite* cellFrame = spriteFromFrame(frame("f", 0));
      if (!cellFrame) continue;
      cellFrame->setPosition(_layout.cellCentre(Cell(x, y)));
      cellFrame->setOpacity(0);
      _host->addChild(cellFrame, _style.frameZ);
      // The last frame created carries the callback; all frames fade together for 0.5 s, so it
      // fires when the fades end.
      if (x == 4 && y == 4) {
        cellFrame->runAction(
            vane::Sequence::create(vane::FadeIn::create(0.5f), vane::CallFunc::create(framesIn), nullptr));
        lastFrameShown = true;
      } else {
        cellFrame->runAction(vane::FadeIn::create(0.5f));
      }
    }
  }
  // Without the last cell's frame the dots still come when the frames would be in.
  if (!lastFrameShown) after(0.5f, framesIn);
}

void BoardView::showDot(const Cell& cell, int n, float delay, float duration) {
  // The report takes its source and line from the style, so a failure names the board screen or
  // the guide.
  GAME_ASSERT(n >= 0, "showDot", _style.source, _style.showDotLine);
  vane::Sprite* dot = spriteFromFrame(frame("m", n));
  if (!dot) return;
  // The dot starts at scale 0.1 and fully transparent, then after the delay fades in and grows to
  // scale 1 at the same time.
  dot->setScale(0.1f);
  dot->setOpacity(0);
  dot->setPosition(_layout.cellCentre(cell));
  _host->addChild(dot, _style.dotZ, dotTag(cell));
  dot->runAction(vane::Sequence::create(
      vane::DelayTime::create(delay),
      vane::Spawn::create(vane::FadeIn::create(duration), vane::ScaleTo::create(duration, 1.0f), nullptr), nullptr));
}

void BoardView::showDots(const Board& board, const CellList& cells, const std::function<void()>& shown) {
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    // Dot i waits 0.1 + 0.2i seconds, e.g. 0.1, 0.3 and 0.5 s for three dots, and each grows for
    // 0.2 s.
    showDot(c, board[static_cast<int>(c.x)][static_cast<int>(c.y)], 0.1f + 0.2f * static_cast<float>(i), 0.2f);
  }
  // With three dots, shown fires at 0.6 s; with none, it fires after a zero wait.
  after(0.2f * static_cast<float>(cells.size()), shown);
}

void BoardView::showAllDots(const Board& board, const std::function<void()>& shown) {
  CellList numbered;
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      if (board[x][y] != 0) numbered.push_back(Cell(x, y));
    }
  }
  showDots(board, numbered, shown);
}

void BoardView::placeDot(const Cell& cell, int n) {
  // The dot is added at full size and opacity with no action, under the cell's dot tag.
  if (vane::Sprite* dot = spriteFromFrame(frame("m", n))) {
    dot->setPosition(_layout.cellCentre(cell));
    _host->addChild(dot, _style.dotZ, dotTag(cell));
  }
}

void BoardView::removeCellNodes() {
  // Children are collected first and removed afterwards, so the child list does not change while
  // it is walked.
  std::vector<vane::Node*> doomed;
  for (vane::Node* child : _host->getChildren()) {
    const int tag = child->getTag();
    // Tags 0 to 24 are dots and markers and 25 to 49 are segments; the background's tag 54 falls
    // outside and stays.
    if (tag >= 0 && tag < kSegmentTagBase + 25) doomed.push_back(child);
  }
  for (vane::Node* child : doomed) _host->removeChild(child, true);
}

// ---------------------------------------------------------------------------
// Path visuals. Each starts from what the node is doing now, so that a grow
// and a shrink (or an extend and a retract) never fight.

void BoardView::activateDot(const Cell& cell) {
  // The sound plays before the node lookup, so a cell whose frame was missing still makes its
  // sound.
  SoundPlayer::getInstance()->playActivate();
  vane::Node* dot = nodeAt(cell);
  if (!dot) return;  // its frame was missing
  // If nothing runs and the scale is already 1.1, the dot is grown and nothing happens. A lone
  // grow is left to finish, and a lone shrink is stopped and replaced by a grow from the current
  // scale. When both run, or only other actions do, a grow is started anyway.
  const Running r = runningOf(dot, kGrowAction, kShrinkAction);
  if (!r.any) {
    if (near(dot->getScale(), 1.1f)) return;
  } else {
    if (r.on && !r.off) return;
    if (r.off && !r.on) dot->stopActionByTag(kShrinkAction);
  }
  vane::Action* grow = vane::ScaleTo::create(0.2f, 1.1f);
  grow->setTag(kGrowAction);
  dot->runAction(grow);
}

void BoardView::deactivateDot(const Cell& cell) {
  SoundPlayer::getInstance()->playActivate();
  vane::Node* dot = nodeAt(cell);
  if (!dot) return;  // its frame was missing
  // Mirrors activateDot: idle at 1.0 means already down, a lone shrink continues, and a lone grow
  // is stopped before shrinking back to 1.0.
  const Running r = runningOf(dot, kGrowAction, kShrinkAction);
  if (!r.any) {
    if (near(dot->getScale(), 1.0f)) return;
  } else {
    if (r.off && !r.on) return;
    if (r.on && !r.off) dot->stopActionByTag(kGrowAction);
  }
  vane::Action* shrink = vane::ScaleTo::create(0.2f, 1.0f);
  shrink->setTag(kShrinkAction);
  dot->runAction(shrink);
}

void BoardView::activateEmptyCell(const Cell& cell, int highest) {
  vane::Node* marker = nodeAt(cell);
  if (!marker) {
    // An empty cell on the path gets a marker in the colour of the path's highest number, tagged
    // like a dot so nodeAt finds it on the next visit.
    vane::Sprite* created = spriteFromFrame(frame("f", highest));
    if (!created) return;
    created->setOpacity(0);
    created->setPosition(_layout.cellCentre(cell));
    _host->addChild(created, _style.dotZ, dotTag(cell));
    vane::Action* fade = vane::FadeIn::create(0.2f);
    fade->setTag(kGrowAction);
    created->runAction(fade);
    return;
  }
  // A marker still fading out from an earlier visit comes back.
  const Running r = runningOf(marker, kGrowAction, kShrinkAction);
  if (!r.any) {
    // Idle and fully opaque means the marker is already shown.
    if (marker->getOpacity() == 255) return;
  } else {
    if (r.on && !r.off) return;
    if (r.off && !r.on) marker->stopActionByTag(kShrinkAction);
  }
  vane::Action* fade = vane::FadeIn::create(0.2f);
  fade->setTag(kGrowAction);
  marker->runAction(fade);
}

void BoardView::deactivateEmptyCell(const Cell& cell) {
  vane::Node* marker = nodeAt(cell);
  if (!marker) return;
  const Running r = runningOf(marker, kGrowAction, kShrinkAction);
  // Unlike the other visuals there is no idle check: an idle marker always fades out and is
  // removed.
  if (r.any) {
    if (r.off && !r.on) return;
    if (r.on && !r.off) marker->stopActionByTag(kGrowAction);
  }
  // RemoveSelf frees the cell's tag, so a later activateEmptyCell creates a fresh marker unless it
  // catches this one still fading.
  vane::Action* fade = vane::Sequence::create(vane::FadeOut::create(0.2f), vane::RemoveSelf::create(), nullptr);
  fade->setTag(kShrinkAction);
  marker->runAction(fade);
}

void BoardView::extendSegment(const Cell& from, const Cell& to, int highest) {
  const vane::Rect& r = _layout.cellRect(from);
  const vane::Vec2 centre = _layout.cellCentre(from);
  vane::Vec2 target;
  bool vertical = false;
  // The direction from `from` to `to` picks the edge: up, right, down, otherwise left. From (1,1)
  // to (1,2) the target is the top edge's midpoint, 85 units above the centre.
  if (to.y > from.y) {
    target = vane::Vec2(centre.x, r.getMaxY());
    vertical = true;
  } else if (to.x > from.x) {
    target = vane::Vec2(r.getMaxX(), centre.y);
  } else if (to.y < from.y) {
    target = vane::Vec2(centre.x, r.getMinY());
    vertical = true;
  } else {
    target = vane::Vec2(r.getMinX(), centre.y);
  }
  // Captures target by reference; the lambda is only called within this method.
  auto extend = [&target] {
    vane::Action* move = vane::EaseSineIn::create(vane::MoveTo::create(0.2f, target));
    move->setTag(kExtendAction);
    return move;
  };
  vane::Node* segment = _host->getChildByTag(segmentTag(from));
  if (!segment) {
    vane::Sprite* created = spriteFromFrame(frame("l", highest));
    if (!created) return;
    // A new segment is turned 90 degrees for up or down, starts at the cell centre, and eases out
    // to the edge over 0.2 s.
    created->setRotation(vertical ? 90.0f : 0.0f);
    created->setPosition(centre);
    _host->addChild(created, _style.segmentZ, segmentTag(from));
    created->runAction(extend());
    return;
  }
  const Running run = runningOf(segment, kExtendAction, kRetractAction);
  if (!run.any) {
    // Idle at the target means the segment is already fully extended.
    if (segment->getPosition().equals(target)) return;
  } else {
    if (run.on && !run.off) return;
    if (run.off && !run.on) segment->stopActionByTag(kRetractAction);
  }
  segment->runAction(extend());
}

void BoardView::retractSegment(const Cell& cell) {
  vane::Node* segment = _host->getChildByTag(segmentTag(cell));
  if (!segment) return;
  const vane::Vec2 centre = _layout.cellCentre(cell);
  const Running run = runningOf(segment, kExtendAction, kRetractAction);
  if (!run.any) {
    if (segment->getPosition().equals(centre)) return;
  } else {
    if (run.off && !run.on) return;
    if (run.on && !run.off) segment->stopActionByTag(kExtendAction);
  }
  // Eases back to the centre, then removes itself so the segment tag is free again.
  vane::Action* retract = vane::Sequence::create(
      vane::EaseSineIn::create(vane::MoveTo::create(0.2f, centre)), vane::RemoveSelf::create(), nullptr);
  retract->setTag(kRetractAction);
  segment->runAction(retract);
}

// ---------------------------------------------------------------------------
// The round's waits.

void BoardView::after(float seconds, const std::function<void()>& then) {
  // The wait runs on the host under the round tag, so stopRoundActions can cancel it before `then`
  // runs.
  runRoundAction(vane::Sequence::create(vane::DelayTime::create(seconds), vane::CallFunc::create(then), nullptr));
}

void BoardView::runRoundAction(vane::Action* action) {
  action->setTag(kRoundActionTag);
  _host->runAction(action);
}

// Stops one tagged action per pass until getActionByTag finds none, so several waits running at
// once all end.
void BoardView::stopRoundActions() {
  while (_host->getActionByTag(kRoundActionTag)) _host->stopActionByTag(kRoundActionTag);
}
