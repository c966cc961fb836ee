// Applying a path: moves and merges with their scores and new numbers, the
// hop timing, saves every fifth path (and never a half-applied board), the
// hint hand, the end of a round, and the drawn board against its sheet.
#include <climits>
#include <cstdlib>

#include "engine/foundation/DataValue.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/rendering/Image.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/BoardTestSupport.h"
#include "game/GameFlow.h"
#include "game/SoundPlayer.h"

namespace vane {
namespace test {
namespace {

struct Draw {
  int min;
  int max;
  int value;
};

struct PathCase {
  const char* name;
  std::vector<Dot> board;
  std::vector<std::pair<int, int>> path;
  std::vector<Draw> draws;  // in the order the rules ask for them
  int score;
  std::vector<Dot> after;   // cells checked once the board takes input again
  int newDots;
};

class BoardPathTest : public BoardTest {
 protected:
  void script(const std::vector<Draw>& draws) {
    for (const Draw& d : draws) random.expect(d.min, d.max, d.value);
  }
  void drawPath(const std::vector<std::pair<int, int>>& cells) {
    down(cells[0].first, cells[0].second);
    for (size_t i = 1; i < cells.size(); ++i) move(cells[i].first, cells[i].second);
    up();
  }
  // A tap on the undo button (a finger of its own).
  void tapUndo() {
    pushFinger(SDL_FINGERDOWN, 7, Vec2(920, 1560));
    frames(1);
    pushFinger(SDL_FINGERUP, 7, Vec2(920, 1560));
    frames(1);
  }
  int numberedCells() const {
    int n = 0;
    for (int x = 0; x < 5; ++x) {
      for (int y = 0; y < 5; ++y) n += value(x, y) > 0 ? 1 : 0;
    }
    return n;
  }
};

TEST_F(BoardPathTest, MovesAndMergesScoreAndBringNewNumbers) {
  const std::vector<PathCase> cases = {
      {"a move: 2, empty, empty",
       {{0, 0, 2}, {4, 4, 1}},
       {{0, 0}, {0, 1}, {0, 2}},
       // Two new numbers: the first empty cell each, 1 (the rarer number) each.
       {{0, 22, 0}, {0, 1, 0}, {0, 21, 0}, {0, 2, 0}},
       2,
       {{0, 2, 2}, {0, 0, 1}, {0, 1, 1}, {4, 4, 1}},
       2},
      {"a merge of two: 3 then 4",
       {{0, 0, 3}, {1, 0, 4}, {4, 4, 1}},
       {{0, 0}, {1, 0}},
       // One or two new numbers at even chances: two here, on the last empty cells.
       {{1, 2, 2}, {0, 22, 22}, {0, 21, 21}, {0, 1, 0}},
       8,
       {{0, 0, 0}, {1, 0, 5}, {4, 3, 2}, {4, 2, 1}},
       2},
      {"a merge of two with one new number",
       {{0, 0, 3}, {1, 0, 4}, {4, 4, 1}},
       {{0, 0}, {1, 0}},
       {{1, 2, 1}, {0, 22, 22}},
       8,
       {{0, 0, 0}, {1, 0, 5}, {4, 3, 2}},
       1},
      {"3, empty, 4, 5, empty",
       {{0, 0, 3}, {0, 2, 4}, {0, 3, 5}, {4, 4, 1}},
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}},
       // Three numbers merged: two new ones; with a 6 on the board each asks
       // first for the chance of a bigger number.
       {{0, 22, 22}, {0, 99, 0}, {0, 21, 21}, {0, 99, 0}, {0, 1, 0}},
       15,
       {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 6}, {0, 4, 0}, {4, 3, 2}, {4, 2, 1}},
       2},
      {"18 then 19",
       {{0, 0, 18}, {1, 0, 19}, {4, 4, 1}},
       {{0, 0}, {1, 0}},
       {{1, 2, 1}, {0, 22, 22}, {0, 99, 0}},
       38,
       {{0, 0, 0}, {1, 0, 20}, {4, 3, 2}},
       1},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    open(boardText(c.board), 0);
    ASSERT_TRUE(random.finished()) << random.problems();
    SoundPlayer::getInstance()->clearPlayedEffects();
    const std::string before = BoardRules::boardToString(layer->getBoard());
    const int dotsBefore = numberedCells();
    script(c.draws);
    drawPath(c.path);
    EXPECT_EQ(layer->getMovesInRound(), 1);
    EXPECT_EQ(layer->getScore(), c.score);
    ASSERT_EQ(layer->getBoardHistory().size(), 1u);
    EXPECT_EQ(layer->getBoardHistory()[0], before);
    EXPECT_EQ(layer->getScoreHistory()[0], 0);
    EXPECT_EQ(SoundPlayer::getInstance()->playedEffects().back(), SoundPlayer::kApplySteps);
    // Going to the background during the hops stores the round the path leaves.
    GameFlow::getInstance()->saveRunningRound();
    const std::string savedMidPath = UserDataStore::getInstance()->getRoundMapString();
    EXPECT_EQ(UserDataStore::getInstance()->getRoundScore(), c.score);
    settle();
    EXPECT_TRUE(random.finished()) << random.problems();
    EXPECT_EQ(savedMidPath, BoardRules::boardToString(layer->getBoard()));
    for (const Dot& d : c.after) {
      EXPECT_EQ(value(d.x, d.y), d.v) << d.x << "," << d.y;
      Node* node = dotAt(d.x, d.y);
      if (d.v > 0) {
        ASSERT_NE(node, nullptr) << d.x << "," << d.y;
        EXPECT_TRUE(node->getPosition().equals(centreOf(d.x, d.y))) << d.x << "," << d.y;
      } else {
        EXPECT_EQ(node, nullptr) << d.x << "," << d.y;  // markers and merged dots are gone
      }
    }
    EXPECT_EQ(layer->getPath().size(), 0u);
    for (const auto& p : c.path) {
      EXPECT_EQ(layer->getChildByTag(GameLayer::segmentTag(cell(p.first, p.second))), nullptr);
    }
    // Every numbered cell has exactly one node under its tag, and nothing else does.
    int tagged = 0;
    for (Node* child : layer->getChildren()) tagged += child->getTag() >= 0 && child->getTag() < 25 ? 1 : 0;
    EXPECT_EQ(tagged, numberedCells());
    // A merge takes all but one of its numbers off the board; then the new ones come.
    int onPath = 0;
    for (const auto& p : c.path) {
      for (const Dot& d : c.board) onPath += d.x == p.first && d.y == p.second ? 1 : 0;
    }
    EXPECT_EQ(numberedCells(), dotsBefore - (onPath - 1) + c.newDots);
    // A higher number changes the best badge: the old one slides out, the new one fades in.
    frames(85);
    EXPECT_EQ(layer->getShownHighest(), BoardRules::getMaxNumber(layer->getBoard()));
    Node* badge = layer->getChildByTag(GameLayer::kBestBadgeTag);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->getOpacity(), 255);
  }
}

TEST_F(BoardPathTest, TheDotHopsOneCellEvery75Milliseconds) {
  open(boardText({{0, 0, 2}, {4, 4, 1}}));
  script({{0, 22, 0}, {0, 1, 0}, {0, 21, 0}, {0, 2, 0}});
  Node* moving = dotAt(0, 0);
  ASSERT_NE(moving, nullptr);
  moving->retain();
  down(0, 0);
  move(0, 1);
  move(0, 2);
  move(0, 3);
  up();  // applied in this frame's input; the hops start with the next update
  // Frames at 80 a second: a hop is six frames.
  std::vector<int> landed;  // frame after which the dot reached each cell
  for (int frame = 1; frame <= 30 && landed.size() < 3; ++frame) {
    frames(1);
    const int next = static_cast<int>(landed.size()) + 1;
    if (moving->getPosition().distance(centreOf(0, next)) < 0.01f) {
      landed.push_back(frame);
      EXPECT_EQ(moving->getTag(), GameLayer::dotTag(cell(0, next)));
      EXPECT_EQ(layer->getChildByTag(moving->getTag()), moving);  // the marker there has gone
    }
  }
  ASSERT_EQ(landed.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(landed[i], 6 * (i + 1), 1) << "hop " << i;
  // The dot is back at z 5 on the last cell, and the two new dots follow:
  // 0.1 s, then 0.2 s apart; input returns after 0.2 s per new number.
  EXPECT_EQ(moving->getLocalZOrder(), 5);
  EXPECT_FALSE(layer->isInputEnabled());
  const int afterHops = landed.back();
  int inputBack = 0;
  for (int frame = afterHops + 1; frame <= afterHops + 60; ++frame) {
    frames(1);
    if (layer->isInputEnabled()) {
      inputBack = frame - afterHops;
      break;
    }
  }
  EXPECT_NEAR(inputBack, 32, 2);  // 2 x 0.2 s
  EXPECT_EQ(value(0, 3), 2);
  EXPECT_EQ(layer->getScore(), 2);
  moving->release();
}

TEST_F(BoardPathTest, TheRoundIsSavedAfterEveryFifthPathAndTheHandShowsOnTheTenth) {
  open(boardText({{0, 0, 2}, {4, 4, 1}}));
  UserDataStore* store = UserDataStore::getInstance();
  store->clearRound();  // the round came from a save; watch for new ones
  for (int k = 1; k <= 11; ++k) {
    SCOPED_TRACE(k);
    if (k == 11) {
      // The hand of the tenth path finishes its show and leaves.
      ASSERT_TRUE(runUntil([this] { return layer->getChildByTag(GameLayer::kHintHandTag) == nullptr; }, 800));
    }
    // Each new number goes on the last empty cell and is a 1.
    const int numbered = numberedCells();
    script({{0, 24 - numbered, 24 - numbered},
            {0, numbered - 1, 0},
            {0, 23 - numbered, 23 - numbered},
            {0, numbered, 0}});
    if (k % 2 == 1) {
      drawPath({{0, 0}, {0, 1}});
    } else {
      drawPath({{0, 1}, {0, 0}});
    }
    settle();
    ASSERT_TRUE(random.finished()) << random.problems();
    EXPECT_EQ(layer->getMovesInRound(), k);
    EXPECT_EQ(store->hasSavedRound(), k == 5 || k == 10);
    if (store->hasSavedRound()) {
      EXPECT_EQ(store->getRoundMapString(), BoardRules::boardToString(layer->getBoard()));
      EXPECT_EQ(store->getRoundScore(), layer->getScore());
      store->clearRound();
    }
    Node* hand = layer->getChildByTag(GameLayer::kHintHandTag);
    EXPECT_EQ(hand != nullptr, k == 10);
    if (hand) {
      EXPECT_EQ(hand->getLocalZOrder(), 25);
      EXPECT_NEAR(hand->getPositionX(), 540 + 280, 0.01);
      EXPECT_NEAR(hand->getPositionY(), 960 - 680, 0.01);
    }
  }
  EXPECT_EQ(layer->getScore(), 22);
}

TEST_F(BoardPathTest, ASaveDuringAPathStoresTheRoundAsThePathLeavesIt) {
  open(boardText({{0, 0, 2}, {4, 4, 1}}), 7, 2, 9);
  UserDataStore* store = UserDataStore::getInstance();
  script({{0, 22, 22}, {0, 1, 0}, {0, 21, 21}, {0, 2, 0}});
  drawPath({{0, 0}, {0, 1}});
  settle();
  const std::string before = BoardRules::boardToString(layer->getBoard());
  ASSERT_NE(layer->getBoardHistory().back(), before);

  // While a one-cell path is being taken back the board is whole: saved as it is.
  drawPath({{0, 1}});
  ASSERT_FALSE(layer->isInputEnabled());
  ASSERT_FALSE(layer->getPath().empty());
  GameFlow::getInstance()->saveRunningRound();
  EXPECT_EQ(store->getRoundMapString(), before);
  EXPECT_EQ(store->getRoundScore(), 9);
  settle();

  script({{0, 20, 20}, {0, 3, 0}, {0, 19, 19}, {0, 4, 0}});
  drawPath({{0, 1}, {0, 2}, {0, 3}, {0, 4}});
  frames(8);  // the dot is between its first and second hop
  ASSERT_FALSE(layer->isInputEnabled());
  ASSERT_NE(BoardRules::boardToString(layer->getBoard()), before);
  store->clearRound();
  GameFlow::getInstance()->saveRunningRound();  // the application goes to the background
  const std::string savedMidPath = store->getRoundMapString();
  EXPECT_NE(savedMidPath, before);
  EXPECT_EQ(store->getRoundScore(), 11);
  EXPECT_EQ(store->getRoundLuckyCount(), 2);
  EXPECT_EQ(store->getRoundUndoCount(), 9);
  // The animation goes on, with the draws in the same order, and ends on
  // exactly the round that was saved.
  settle();
  EXPECT_TRUE(random.finished()) << random.problems();
  EXPECT_EQ(value(0, 4), 2);
  EXPECT_EQ(savedMidPath, BoardRules::boardToString(layer->getBoard()));
  GameFlow::getInstance()->saveRunningRound();
  EXPECT_EQ(store->getRoundMapString(), BoardRules::boardToString(layer->getBoard()));
  EXPECT_EQ(store->getRoundScore(), 11);
}

// A saved round's score comes from a file: one at the largest int (what
// the old file's migration makes of any larger number) stays there through
// the next path instead of overflowing, and is saved so.
TEST_F(BoardPathTest, AScoreAtTheLargestIntStaysThereThroughAPath) {
  open(boardText({{0, 0, 2}, {4, 4, 1}}), INT_MAX, 2, 9);
  ASSERT_EQ(layer->getScore(), INT_MAX);
  script({{0, 22, 22}, {0, 1, 0}, {0, 21, 21}, {0, 2, 0}});
  drawPath({{0, 0}, {0, 1}});
  settle();
  EXPECT_TRUE(random.finished()) << random.problems();
  EXPECT_EQ(layer->getScore(), INT_MAX);
  EXPECT_EQ(layer->getScoreHistory().back(), INT_MAX);
  GameFlow::getInstance()->saveRunningRound();
  EXPECT_EQ(UserDataStore::getInstance()->getRoundScore(), INT_MAX);
}

TEST_F(BoardPathTest, AFullBoardWithNoMoveEndsTheRound) {
  open(boardText(checkerboardWithOneEmptyCorner()), 50);
  // The 12 moves into the corner; its old cell gets the only new number: a 1 or 2.
  script({{0, 99, 0}, {1, 2, 1}});
  drawPath({{4, 3}, {4, 4}});
  EXPECT_TRUE(runUntil([this] { return layer->isRoundOver(); }, 200));
  EXPECT_TRUE(random.finished()) << random.problems();
  EXPECT_EQ(value(4, 3), 1);
  EXPECT_EQ(layer->getScore(), 62);
  EXPECT_FALSE(layer->isInputEnabled());
  EXPECT_FALSE(UserDataStore::getInstance()->hasSavedRound());
  // Touches do nothing now.
  down(0, 0);
  EXPECT_TRUE(layer->getPath().empty());
  up();
  // After the dots' last bounce the records are kept.
  frames(210);
  EXPECT_EQ(UserDataStore::getInstance()->getBestScore(), 62);
  EXPECT_EQ(UserDataStore::getInstance()->getMaxNumber(), 12);
  EXPECT_FALSE(layer->isInputEnabled());
}

// Leaving the program while the dots still bounce (the window closed, a
// termination signal): the round is over and not saved, but its records are.
TEST_F(BoardPathTest, ARoundEndingAsTheProgramEndsKeepsItsRecords) {
  open(boardText(checkerboardWithOneEmptyCorner()), 50);
  script({{0, 99, 0}, {1, 2, 1}});
  drawPath({{4, 3}, {4, 4}});
  ASSERT_TRUE(runUntil([this] { return layer->isRoundOver(); }, 200));
  frames(20);
  ASSERT_EQ(UserDataStore::getInstance()->getBestScore(), 0);
  GameFlow::getInstance()->saveRunningRound();
  EXPECT_FALSE(UserDataStore::getInstance()->hasSavedRound());
  EXPECT_EQ(UserDataStore::getInstance()->getBestScore(), 62);
  EXPECT_EQ(UserDataStore::getInstance()->getMaxNumber(), 12);
}

// The frame rectangle of a sheet's sprite frame, from its property list.
Rect frameRect(const std::string& sheet, const std::string& name) {
  const ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(FileUtils::getInstance()->fullPathForFilename(sheet));
  const auto frames = dict.find("frames");
  if (frames == dict.end()) return Rect();
  const ValueMap& all = frames->second.asValueMap();
  const auto it = all.find(name);
  if (it == all.end()) return Rect();
  const ValueMap& frame = it->second.asValueMap();
  return rectFromString(frame.at("frame").asString());
}

TEST_F(BoardPathTest, TheDrawnBoardShowsEachDotInItsSheetColour) {
  open(boardText({{0, 0, 3}, {1, 0, 4}, {2, 2, 1}, {4, 4, 7}}));
  script({{1, 2, 1}, {0, 21, 21}, {0, 99, 0}});
  drawPath({{0, 0}, {1, 0}});
  settle();
  ASSERT_TRUE(random.finished()) << random.problems();
  ASSERT_EQ(value(1, 0), 5);
  frames(20);  // the input comes back while the last new dot still grows

  Image* sheet = new Image();
  ASSERT_TRUE(sheet->initWithImageFile(FileUtils::getInstance()->fullPathForFilename("game.png")));
  ASSERT_EQ(sheet->getRenderFormat(), Texture2D::PixelFormat::RGBA8888);
  driver->surface()->setKeepLastFrame(true);
  frames(1);
  const std::vector<uint8_t> shot = driver->surface()->lastFrame();
  ASSERT_EQ(shot.size(), static_cast<size_t>(kWidth * kHeight * 4));

  // Below the numeral, a dot is its value's plain colour.
  const float below = 50;  // design units under the centre
  int checked = 0;
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      const int v = value(x, y);
      const Vec2 at = centreOf(x, y) - Vec2(0, below);
      const int px = static_cast<int>(at.x / 4);
      const int py = static_cast<int>(at.y / 4);  // from the bottom
      const size_t i = (static_cast<size_t>(kHeight - 1 - py) * kWidth + static_cast<size_t>(px)) * 4;
      if (v == 0) {
        // An empty cell shows its frame, not a dot: the sheet's f0 colour.
        const Rect f0 = frameRect("game.plist", "f0.png");
        const unsigned char* e = sheet->getData() +
                                 (static_cast<size_t>(f0.origin.y + 85 + below) * sheet->getWidth() +
                                  static_cast<size_t>(f0.origin.x + 85)) * 4;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(shot[i + k], e[k], 12) << "empty " << x << "," << y;
        continue;
      }
      const Rect r = frameRect("game.plist", "m" + std::to_string(v) + ".png");
      ASSERT_GT(r.size.width, 0) << v;
      const unsigned char* e = sheet->getData() +
                               (static_cast<size_t>(r.origin.y + r.size.height / 2 + below) * sheet->getWidth() +
                                static_cast<size_t>(r.origin.x + r.size.width / 2)) * 4;
      ASSERT_EQ(e[3], 255) << "the sample point must be inside the dot of " << v;
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(shot[i + k], e[k], 12) << "dot " << v << " at " << x << "," << y << " channel " << k;
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 4);  // 5 (merged), 1, 7 and the new 2
  driver->surface()->setKeepLastFrame(false);
  sheet->release();
}

}  // namespace
}  // namespace test
}  // namespace vane

namespace vane {
namespace test {
namespace {

TEST_F(BoardPathTest, UndoRestoresTheBoardAndScoreBeforeEachPath) {
  open(boardText({{0, 0, 2}, {4, 4, 1}}), 0, 3, 2);
  const std::string start = BoardRules::boardToString(layer->getBoard());
  script({{0, 22, 22}, {0, 1, 0}, {0, 21, 21}, {0, 2, 0}});
  drawPath({{0, 0}, {0, 1}});
  settle();
  const std::string afterOne = BoardRules::boardToString(layer->getBoard());
  script({{0, 20, 20}, {0, 3, 0}, {0, 19, 19}, {0, 4, 0}});
  drawPath({{0, 1}, {0, 2}});
  settle();
  ASSERT_EQ(layer->getScore(), 4);

  tapUndo();
  EXPECT_EQ(BoardRules::boardToString(layer->getBoard()), afterOne);
  EXPECT_EQ(layer->getScore(), 2);
  tapUndo();
  EXPECT_EQ(BoardRules::boardToString(layer->getBoard()), start);
  EXPECT_EQ(layer->getScore(), 0);
  EXPECT_EQ(layer->getUndoCount(), 0);
  // Each numbered cell has its dot again, at full size; nothing else is tagged.
  int tagged = 0;
  for (Node* child : layer->getChildren()) tagged += child->getTag() >= 0 && child->getTag() < 25 ? 1 : 0;
  EXPECT_EQ(tagged, 2);
  ASSERT_NE(dotAt(0, 0), nullptr);
  EXPECT_FLOAT_EQ(dotAt(0, 0)->getScale(), 1.0f);
  // Nothing left to undo: nothing changes.
  tapUndo();
  EXPECT_EQ(BoardRules::boardToString(layer->getBoard()), start);
  EXPECT_EQ(layer->getMovesInRound(), 2);
}

TEST_F(BoardPathTest, AnUndoWhileTheBadgeChangesLeavesTheBadgeOfTheBoardUndoneTo) {
  // The merge makes a 5, the new highest; the badge takes 0.5 s to change,
  // and the board takes input (so undo) at once.
  open(boardText({{0, 0, 3}, {1, 0, 4}, {4, 4, 1}}));
  const Vec2 badgePlace = layer->getChildByTag(GameLayer::kBestBadgeTag)->getPosition();
  script({{1, 2, 1}, {0, 22, 22}});
  drawPath({{0, 0}, {1, 0}});
  settle();
  ASSERT_EQ(value(1, 0), 5);
  tapUndo();
  ASSERT_EQ(value(1, 0), 4);
  frames(80);

  EXPECT_EQ(layer->getShownHighest(), 4);
  int badges = 0;
  for (Node* child : layer->getChildren()) badges += child->getTag() == GameLayer::kBestBadgeTag ? 1 : 0;
  EXPECT_EQ(badges, 1);
  auto* badge = dynamic_cast<Sprite*>(layer->getChildByTag(GameLayer::kBestBadgeTag));
  ASSERT_NE(badge, nullptr);
  EXPECT_TRUE(badge->getTextureRect().equals(SpriteFrameCache::getInstance()->getSpriteFrameByName("best4.png")->getRect()));
  EXPECT_EQ(badge->getOpacity(), 255);
  EXPECT_TRUE(badge->getPosition().equals(badgePlace));
}

TEST_F(BoardPathTest, UndoWaitsForThePathBeingDrawn) {
  // After a move of the 5 to (3, 2), a second finger taps undo while the
  // first drags that 5 on: the board under the path must not change.
  open(boardText({{0, 0, 1}, {1, 0, 2}, {3, 3, 5}, {4, 4, 1}}));
  script({{0, 20, 20}, {0, 1, 0}, {0, 19, 19}, {0, 2, 0}});
  drawPath({{3, 3}, {3, 2}});
  settle();
  ASSERT_EQ(value(3, 2), 5);
  down(3, 2);
  move(3, 1);
  tapUndo();
  EXPECT_EQ(value(3, 2), 5);
  EXPECT_EQ(layer->getUndoCount(), 10);
  ASSERT_EQ(layer->path().cells().size(), 2u);

  script({{0, 19, 0}, {0, 3, 0}, {0, 18, 0}, {0, 4, 0}});
  up();
  settle();
  EXPECT_EQ(value(3, 1), 5);
  EXPECT_EQ(value(3, 2), 0);
  EXPECT_EQ(layer->getScore(), 10);
  // With no path drawn, undo takes back the move just made.
  tapUndo();
  EXPECT_EQ(value(3, 2), 5);
  EXPECT_EQ(value(3, 1), 0);
  EXPECT_EQ(layer->getUndoCount(), 9);
}
}  // namespace
}  // namespace test
}  // namespace vane
