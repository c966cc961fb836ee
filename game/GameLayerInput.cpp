// The board screen's path: which cell a touch is on, the path rule, adding
// and taking back cells with their markers, segments and dot scaling, and
// the touch handlers that own one path at a time.
#include <cmath>
#include <string>

#include "engine/foundation/Director.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/GameAssert.h"
#include "game/GameLayer.h"
#include "game/LuckyDialog.h"
#include "game/PauseDialog.h"
#include "game/SoundPlayer.h"

namespace {

// Scales are compared with a small tolerance, so a dot that ended its grow at 1.1 counts as grown
// even if the float is a little off.
bool near(float a, float b) { return std::fabs(a - b) < 1e-4f; }

// Which of a visual's two opposite actions run right now.
struct Running {
  bool any;
  bool on;   // grow, fade in or extend
  bool off;  // shrink, fade out or retract
};

// `any` is true for any running action, not only the two tagged ones. So a node busy with some
// other action gives any true with on and off false, and the callers then start their own action.
Running runningOf(vane::Node* node, int onTag, int offTag) {
  return Running{node->getNumberOfRunningActions() > 0, node->getActionByTag(onTag) != nullptr,
                 node->getActionByTag(offTag) != nullptr};
}

}  // namespace

GameLayer::Cell GameLayer::getCellAt(vane::Touch* touch) const { return getCellAtPoint(touch->getLocation()); }

// Scans the 25 cell rects and takes the first that holds the point. A point in none of them, such
// as a touch on the bars, gives (kOutside, kOutside).
GameLayer::Cell GameLayer::getCellAtPoint(const vane::Vec2& location) const {
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      if (_cellRects[x][y].containsPoint(location)) return Cell(x, y);
    }
  }
  return Cell(kOutside, kOutside);
}

// Gives 0 for an empty path or one that holds only empty cells. The marker and segment frames are
// named after this value, so they take the colour of the highest number reached so far.
int GameLayer::getPathMaxNumber() const {
  int highest = 0;
  for (const Cell& cell : _path) highest = std::max(highest, valueAt(cell));
  return highest;
}

bool GameLayer::isInPath(const Cell& cell) const {
  for (const Cell& c : _path) {
    if (c.equals(cell)) return true;
  }
  return false;
}

bool GameLayer::isPathFirst(const Cell& cell) const { return !_path.empty() && _path.front().equals(cell); }

bool GameLayer::isPathLast(const Cell& cell) const { return !_path.empty() && _path.back().equals(cell); }

// The cell before the last one. With fewer than two cells this is false, so the first cell can
// never be taken back by moving the finger.
bool GameLayer::isPathBacktrack(const Cell& cell) const {
  return _path.size() >= 2 && _path[_path.size() - 2].equals(cell);
}

// The path rule. The first cell must hold a number. Each later cell must touch the current last
// cell and must not already be in the path. An empty cell is always accepted. A numbered cell must
// be exactly one above the path's highest and below kHighestNumber. Example: after 3 and an empty
// cell, a 4 is accepted (3 + 1) and then a 5; a second 3 is refused.
bool GameLayer::canAddToPath(const Cell& cell) const {
  if (isOutside(cell)) return false;
  const int v = valueAt(cell);
  if (_path.empty()) return v != 0;
  if (isInPath(cell) || !BoardRules::isNeighbour(_path.back(), cell)) return false;
  if (v != 0) return v == getPathMaxNumber() + 1 && v < BoardRules::kHighestNumber;
  return true;
}

// The segment is extended from the current last cell before the push, so each segment carries the
// tag of the cell it leaves. Empty cells (value < 1) get a marker; numbered cells get their dot
// grown.
void GameLayer::addToPath(const Cell& cell) {
  if (!_path.empty()) extendSegment(_path.back(), cell);
  _path.push_back(cell);
  if (valueAt(cell) < 1) {
    activateEmptyCell(cell);
  } else {
    activateDot(cell);
  }
}

void GameLayer::removeLastFromPath() {
  if (_path.empty()) return;
  // The segment to retract is the one leaving the cell that becomes the new last, since it pointed
  // at the removed cell.
  if (_path.size() >= 2) retractSegment(_path[_path.size() - 2]);
  const Cell last = _path.back();
  _path.pop_back();
  if (valueAt(last) < 1) {
    deactivateEmptyCell(last);
  } else {
    deactivateDot(last);
  }
}

// ---------------------------------------------------------------------------
// Path visuals. Each starts from what the node is doing now, so that a grow
// and a shrink (or an extend and a retract) never fight.

void GameLayer::activateDot(const Cell& cell) {
  SoundPlayer::getInstance()->playActivate();
  vane::Node* dot = getChildByTag(dotTag(cell));
  if (!dot) return;  // its frame was missing
  // An idle dot at 1.1 is already grown. A grow running alone is left to finish. A shrink running
  // alone is stopped, and the grow starts from the dot's current scale. In any other case a new
  // grow starts.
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

void GameLayer::deactivateDot(const Cell& cell) {
  SoundPlayer::getInstance()->playActivate();
  vane::Node* dot = getChildByTag(dotTag(cell));
  if (!dot) return;  // its frame was missing
  // Mirrors activateDot: idle at 1.0 means already shrunk, a shrink running alone is left alone,
  // and a grow running alone is stopped.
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

void GameLayer::activateEmptyCell(const Cell& cell) {
  vane::Node* marker = getChildByTag(dotTag(cell));
  if (!marker) {
    // Markers are made on first visit from frame "f<path max>.png", for example "f3.png" when the
    // path's highest is 3. Each starts transparent at z 5. Its fade-in carries the grow tag so a
    // quick take-back can stop it.
    vane::Sprite* created = spriteFromFrame("f" + std::to_string(getPathMaxNumber()) + ".png");
    if (!created) return;
    created->setOpacity(0);
    created->setPosition(cellCentre(cell));
    addChild(created, 5, dotTag(cell));
    vane::Action* fade = vane::FadeIn::create(0.2f);
    fade->setTag(kGrowAction);
    created->runAction(fade);
    return;
  }
  // A marker still fading out from an earlier visit comes back.
  const Running r = runningOf(marker, kGrowAction, kShrinkAction);
  if (!r.any) {
    // An idle marker at full opacity is already shown.
    if (marker->getOpacity() == 255) return;
  } else {
    if (r.on && !r.off) return;
    if (r.off && !r.on) marker->stopActionByTag(kShrinkAction);
  }
  vane::Action* fade = vane::FadeIn::create(0.2f);
  fade->setTag(kGrowAction);
  marker->runAction(fade);
}

void GameLayer::deactivateEmptyCell(const Cell& cell) {
  vane::Node* marker = getChildByTag(dotTag(cell));
  // A cell with no marker (its frame was missing) has nothing to fade.
  if (!marker) return;
  const Running r = runningOf(marker, kGrowAction, kShrinkAction);
  if (r.any) {
    if (r.off && !r.on) return;
    if (r.on && !r.off) marker->stopActionByTag(kGrowAction);
  }
  // The marker removes itself after fading, which frees its tag for a later visit.
  vane::Action* fade = vane::Sequence::create(vane::FadeOut::create(0.2f), vane::RemoveSelf::create(), nullptr);
  fade->setTag(kShrinkAction);
  marker->runAction(fade);
}

void GameLayer::extendSegment(const Cell& from, const Cell& to) {
  const vane::Rect& r = _cellRects[static_cast<int>(from.x)][static_cast<int>(from.y)];
  const vane::Vec2 centre = cellCentre(from);
  vane::Vec2 target;
  bool vertical = false;
  // The segment starts at the centre of `from` and slides to the edge of `from`'s cell facing
  // `to`. Up and down set the vertical flag so the sprite is turned by 90 degrees. Any case other
  // than the three tested falls to the left edge.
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
  auto extend = [&target] {
    vane::Action* move = vane::EaseSineIn::create(vane::MoveTo::create(0.2f, target));
    move->setTag(kExtendAction);
    return move;
  };
  vane::Node* segment = getChildByTag(segmentTag(from));
  if (!segment) {
    // Segment frames are "l<path max>.png", at z 3 so they sit under the markers and dots at z 5.
    vane::Sprite* created = spriteFromFrame("l" + std::to_string(getPathMaxNumber()) + ".png");
    if (!created) return;
    created->setRotation(vertical ? 90.0f : 0.0f);
    created->setPosition(centre);
    addChild(created, 3, segmentTag(from));
    created->runAction(extend());
    return;
  }
  const Running run = runningOf(segment, kExtendAction, kRetractAction);
  if (!run.any) {
    // An idle segment already at the target edge is fully extended.
    if (segment->getPosition().equals(target)) return;
  } else {
    if (run.on && !run.off) return;
    if (run.off && !run.on) segment->stopActionByTag(kRetractAction);
  }
  segment->runAction(extend());
}

void GameLayer::retractSegment(const Cell& cell) {
  vane::Node* segment = getChildByTag(segmentTag(cell));
  if (!segment) return;
  const vane::Vec2 centre = cellCentre(cell);
  const Running run = runningOf(segment, kExtendAction, kRetractAction);
  if (!run.any) {
    // An idle segment back at the centre is already retracted.
    if (segment->getPosition().equals(centre)) return;
  } else {
    if (run.off && !run.on) return;
    if (run.on && !run.off) segment->stopActionByTag(kExtendAction);
  }
  // The segment slides back to the cell's centre and then removes itself, freeing its tag for a
  // new extend.
  vane::Action* retract = vane::Sequence::create(
      vane::EaseSineIn::create(vane::MoveTo::create(0.2f, centre)), vane::RemoveSelf::create(), nullptr);
  retract->setTag(kRetractAction);
  segment->runAction(retract);
}

void GameLayer::cancelPath() {
  // Every cell's segment retracts and every dot or marker goes back. The path is cleared and input
  // given back only after 0.2 s, the length of those animations. Until then pathTouchBegan
  // refuses, since input is off and the path is not empty.
  for (const Cell& cell : _path) {
    retractSegment(cell);
    if (valueAt(cell) < 1) {
      deactivateEmptyCell(cell);
    } else {
      deactivateDot(cell);
    }
  }
  runRoundAction(vane::Sequence::create(vane::DelayTime::create(0.2f), vane::CallFunc::create([this] {
                                          _path.clear();
                                          _inputEnabled = true;
                                        }),
                                        nullptr));
}

// ---------------------------------------------------------------------------
// Touches. One touch owns the path from its began to its end or cancel.

bool GameLayer::pathTouchBegan(vane::Touch* touch) {
  // Only one path at a time: a touch is refused while input is off or while a path still exists,
  // including one being cancelled.
  if (!_inputEnabled || !_path.empty()) return false;
  const Cell cell = getCellAt(touch);
  if (isOutside(cell) || !canAddToPath(cell)) return false;
  addToPath(cell);
  // Moves and ends from any other touch id are ignored from here on.
  _pathTouchId = touch->getID();
  return true;
}

void GameLayer::pathTouchMoved(vane::Touch* touch) {
  if (touch->getID() != _pathTouchId || !_inputEnabled) return;
  const Cell cell = getCellAt(touch);
  if (isOutside(cell)) return;
  // Moving back onto the cell before the last takes back the last one; for a path A, B, C, a move
  // onto B removes C. Staying on the first or last cell does nothing.
  if (isPathBacktrack(cell)) {
    removeLastFromPath();
  } else if (!isPathFirst(cell) && !isPathLast(cell) && canAddToPath(cell)) {
    addToPath(cell);
  }
}

void GameLayer::pathTouchEnded(vane::Touch* touch) {
  if (touch->getID() != _pathTouchId) return;
  _pathTouchId = -1;
  // Input goes off in both branches. cancelPath gives it back after its delay; after an applied
  // path, checkRoundState gives it back.
  _inputEnabled = false;
  // A single cell makes no move and is only cancelled. Longer paths count a move and record the
  // history before the board changes, so an undo can return to it.
  if (_path.size() >= 2) {
    ++_movesInRound;
    saveHistory();
    applyPath();
  } else {
    cancelPath();
  }
}

void GameLayer::pathTouchCancelled(vane::Touch* touch) {
  if (touch->getID() != _pathTouchId) return;
  _pathTouchId = -1;
  _inputEnabled = false;
  cancelPath();
}

void GameLayer::onBackKey() {
  // Only the topmost dialog answers the key, and 0 stands for no dialog, which opens the pause
  // dialog.
  const int last = _dialogTags.empty() ? 0 : _dialogTags.back();
  vane::Scene* scene = vane::Director::getInstance()->getRunningScene();
  switch (last) {
    case 206:
    case 209: closeDialog(last); break;
    // This dialog closes and starts a round.
    case 208:
      closeDialog(208);
      startRound();
      break;
    case 207:
      // Only the notice that none is left closes by key; the others go with their reshuffle.
      if (auto* lucky = dynamic_cast<LuckyDialog*>(scene ? scene->getChildByTag(207) : nullptr)) {
        if (lucky->getState() == 3) lucky->close();
      }
      break;
    case 0: openDialog(PauseDialog::create(), DialogLayer::kPauseTag); break;
    default: break;
  }
}
