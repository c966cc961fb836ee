// Applying a path once the finger lifts: move or merge, the score, the dots'
// hop-by-hop animation, new numbers, the best badge and the end-of-step test.
#include <algorithm>
#include <string>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "game/GameAssert.h"
#include "game/GameLayer.h"
#include "game/SoundPlayer.h"
#include "game/Utils.h"

namespace {

// Each hop of a dot to the next path cell takes this long; a path of five cells makes four hops,
// 0.3 s.
constexpr float kHopDuration = 0.075f;
constexpr int kMove = 1;
constexpr int kMerge = 2;

}  // namespace

// A path is a merge when any cell after the first holds a number. Otherwise the first dot only
// moves along empty cells.
int GameLayer::analyzeApplyAction() const {
  GAME_ASSERT(_path.size() > 1, "analyzeApplyAction", "Classes/GameScene", 2487);
  for (size_t i = 1; i < _path.size(); ++i) {
    if (valueAt(_path[i]) >= 1) return kMerge;
  }
  return kMove;
}

void GameLayer::applyPath() {
  SoundPlayer::getInstance()->playApplySteps();
  // Stays true from here until onMoveFinished or onChainFinished.
  _applyingPath = true;
  const int kind = analyzeApplyAction();

  int numbered = 0;
  int largest = 0;
  // Numbered dots drop back to scale 1 and get rising z orders 6, 7, … in path order. All path
  // segments are removed at once.
  for (size_t i = 0; i < _path.size(); ++i) {
    const Cell& cell = _path[i];
    const int v = valueAt(cell);
    if (v >= 1) {
      if (vane::Node* dot = getChildByTag(dotTag(cell))) {
        dot->setScale(1.0f);
        dot->setLocalZOrder(6 + numbered);
      }
      ++numbered;
      largest = std::max(largest, v);
      // For a merge this ends as the index of the last numbered cell, where the chain stops.
      if (kind == kMerge) _lastNumberedStep = i;
    }
    removeChildByTag(segmentTag(cell), true);
  }
  // The path's numbered dots times its highest number. Example: 1, 2 and 3 give 3 × 3 = 9. A move
  // has one numbered dot, so it scores that dot's value.
  _score += numbered * largest;
  _currentStep = 0;
  // _currentStep is the index of the cell the dot is on, and _nextStep the index of the cell it
  // hops to.
  _nextStep = 1;

  if (kind == kMove) {
    _newNumberCount = 2;
    moveStep();
  } else {
    // A merge of exactly two dots owes one or two new numbers at random. Longer merges and every
    // move owe two.
    _newNumberCount = numbered == 2 ? generate_random_in_range(1, 2) : 2;
    chainStep();
  }
}

void GameLayer::moveDot(const Cell& from, const Cell& to, bool removeSelf, bool removeTarget, vane::CallFunc* then) {
  // `then` runs after landing and drives the next step.
  GAME_ASSERT(then != nullptr, "moveDot", "Classes/GameScene", 1715);
  vane::Node* dot = getChildByTag(dotTag(from));
  vane::Node* target = getChildByTag(dotTag(to));
  // The target's node position is used when it has a node; otherwise the cell's centre.
  const vane::Vec2 targetPosition = target ? target->getPosition() : cellCentre(to);
  const int targetTag = dotTag(to);

  // The target goes before the moving dot takes its tag: a lookup by tag
  // finds the first child that has it.
  auto land = vane::CallFunc::create([this, dot, removeSelf, removeTarget, targetTag] {
    if (removeTarget) removeChildByTag(targetTag, true);
    if (!removeSelf && dot) dot->setTag(targetTag);
  });
  if (!dot) {
    // A dot whose frame was missing: the board still changes in step.
    runRoundAction(vane::Sequence::create(vane::DelayTime::create(kHopDuration), land, then, nullptr));
    return;
  }
  // With removeSelf, the moving dot removes itself on arrival, before `land` and `then` run.
  if (removeSelf) {
    dot->runAction(vane::Sequence::create(vane::MoveTo::create(kHopDuration, targetPosition),
                                          vane::RemoveSelf::create(true), land, then, nullptr));
  } else {
    dot->runAction(vane::Sequence::create(vane::MoveTo::create(kHopDuration, targetPosition), land, then, nullptr));
  }
}

void GameLayer::moveStep() {
  // The board changes before each hop is drawn, and each hop's callback calls moveStep again. A
  // path of three cells makes two hops, and the third call finishes the move with the dot back at
  // z 5.
  if (_nextStep >= _path.size()) {
    if (vane::Node* dot = getChildByTag(dotTag(_path[_currentStep]))) dot->setLocalZOrder(5);
    onMoveFinished();
    return;
  }
  const Cell from = _path[_currentStep];
  const Cell to = _path[_nextStep];
  valueAt(to) = valueAt(from);
  valueAt(from) = 0;
  // removeTarget clears the empty cell's marker, which carries the same dot tag.
  moveDot(from, to, false, true, vane::CallFunc::create([this] { moveStep(); }));
  _currentStep = _nextStep;
  ++_nextStep;
}

void GameLayer::chainStep() {
  // Example [1, 2, 3]. The 1 hops onto the 2 and goes, and the 2 stays. Then the 2 hops onto the
  // 3, both go, and the cell becomes 3 + 1 = 4. The merged value is always one above the last
  // number, whatever came before. Across an empty cell the value moves with the dot.
  if (_nextStep <= _lastNumberedStep) {
    const Cell from = _path[_currentStep];
    const Cell to = _path[_nextStep];
    const int v = valueAt(from);
    const int w = valueAt(to);
    valueAt(from) = 0;
    vane::CallFunc* next = vane::CallFunc::create([this] { chainStep(); });
    if (_nextStep == _lastNumberedStep) {
      // Both the moving dot and the last number go; the merged dot comes next.
      valueAt(to) = w + 1;
      moveDot(from, to, true, true, next);
    } else if (w < 1) {
      valueAt(to) = v;
      moveDot(from, to, false, true, next);
    } else {
      moveDot(from, to, true, false, next);
    }
    _currentStep = _nextStep;
    ++_nextStep;
    return;
  }
  // The merged dot appears on the last numbered cell. The markers on empty cells after it fade
  // out, and the chain finishes after 0.2 s.
  showDot(_path[_currentStep], valueAt(_path[_currentStep]), 0.0f, 0.2f);
  for (size_t i = _currentStep + 1; i < _path.size(); ++i) deactivateEmptyCell(_path[i]);
  runRoundAction(vane::Sequence::create(vane::DelayTime::create(0.2f),
                                        vane::CallFunc::create([this] { onChainFinished(); }), nullptr));
}

void GameLayer::onMoveFinished() {
  _path.clear();
  _applyingPath = false;
  updateScoreLabel();
  fillNewNumbers();
}

void GameLayer::onChainFinished() {
  _path.clear();
  _applyingPath = false;
  updateScoreLabel();
  fillNewNumbers();
}

// The count comes from applyPath; BoardRules returns the cells it filled.
void GameLayer::fillNewNumbers() { showNewDots(BoardRules::fillNewNumbers(_board, _newNumberCount)); }

void GameLayer::showNewDots(const CellList& cells) {
  BoardRules::logBoard(_board, "fill new");
  for (size_t i = 0; i < cells.size(); ++i) {
    // The new dots appear one after another, dot i at 0.1 + 0.2·i s. Two dots start at 0.1 and 0.3
    // s, and the wait before onNewDotsShown is 0.4 s.
    showDot(cells[i], valueAt(cells[i]), 0.1f + 0.2f * static_cast<float>(i), 0.2f);
  }
  runRoundAction(vane::Sequence::create(vane::DelayTime::create(0.2f * static_cast<float>(cells.size())),
                                        vane::CallFunc::create([this] { onNewDotsShown(); }), nullptr));
}

void GameLayer::onNewDotsShown() {
  BoardRules::logBoard(_board, "fill new finished");
  animateUpdateBestBadge();
  checkRoundState();
}

void GameLayer::animateUpdateBestBadge() {
  const int highest = BoardRules::getMaxNumber(_board);
  // Only a board maximum above the one shown changes the badge.
  if (highest <= _shownHighest) return;
  vane::Node* badge = getChildByTag(kBestBadgeTag);
  auto replace = [this, highest](const vane::Vec2& position) {
    _shownHighest = highest;
    vane::Sprite* fresh = spriteFromFrame("best" + std::to_string(highest) + ".png");
    if (!fresh) return;
    fresh->setOpacity(0);
    fresh->setPosition(position);
    addChild(fresh, 2, kBestBadgeTag);
    fresh->runAction(vane::FadeIn::create(0.5f));
  };
  if (!badge) {
    // No badge to fade (its frame was missing): the number still counts.
    _shownHighest = highest;
    return;
  }
  const vane::Vec2 oldPosition = badge->getPosition();
  // The old badge slides left by its own width while fading over 0.5 s, then removes itself. Only
  // then does the new badge fade in at the old spot, and _shownHighest is set at that moment.
  badge->runAction(vane::Sequence::create(
      vane::Spawn::create(vane::MoveBy::create(0.5f, vane::Vec2(-badge->getContentSize().width, 0)),
                          vane::FadeOut::create(0.5f), nullptr),
      vane::RemoveSelf::create(true), vane::CallFunc::create([replace, oldPosition] { replace(oldPosition); }),
      nullptr));
}

void GameLayer::updateScoreLabel() {
  auto* label = dynamic_cast<vane::Label*>(getChildByTag(kScoreLabelTag));
  if (!label) return;
  // Scores above 99999 are drawn at 0.75, and the position follows the scale.
  const float scale = _score <= 99999 ? 1.0f : 0.75f;
  label->setString(Utils::to_string(_score));
  label->setScale(scale);
  label->setPosition(scoreLabelPosition(scale));
}

void GameLayer::checkRoundState() {
  // While the round goes on, it is saved every fifth move, the debt of new numbers is cleared, and
  // input comes back. The hint shows only on the tenth move. At the end of the round the saved
  // round is cleared and input stays off.
  if (!BoardRules::isRoundOver(_board)) {
    if (_movesInRound > 0 && _movesInRound % 5 == 0) saveRound();
    _newNumberCount = 0;
    _inputEnabled = true;
    if (_movesInRound == 10) showHintHand();
    return;
  }
  _roundOver = true;
  clearSavedRound();
  animateGameOver();
}

void GameLayer::showHintHand() {
  vane::Sprite* hand = spriteFromFrame("game_hand.png");
  if (!hand) return;
  const Metrics m = metrics();
  hand->setOpacity(0);
  hand->setScale(1.5f);
  // Placed from the screen metrics; deviceClass 4 sits 40 units lower.
  hand->setPosition(m.W / 2 + 280, m.M - (m.deviceClass == 4 ? 720 : 680));
  addChild(hand, 25, kHintHandTag);
  auto tap = [] {
    return vane::Sequence::create(vane::MoveBy::create(0.2f, vane::Vec2(0, -20)),
                                  vane::MoveBy::create(0.2f, vane::Vec2(0, 20)), nullptr);
  };
  // The hand fades in while shrinking from 1.5 to 1 and taps twice, 20 units down and back. It
  // then fades out and removes itself, 3.6 s in all.
  hand->runAction(vane::Sequence::create(
      vane::Spawn::create(vane::FadeIn::create(0.5f), vane::ScaleTo::create(0.5f, 1.0f), nullptr),
      vane::DelayTime::create(0.6f), tap(), vane::DelayTime::create(0.6f), tap(), vane::DelayTime::create(0.6f),
      vane::FadeOut::create(0.5f), vane::RemoveSelf::create(true), nullptr));
}
