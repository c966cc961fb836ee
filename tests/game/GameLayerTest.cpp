// The board screen: layout, the cell under a point, the path rule and
// backtracking, one touch owning the path, missing frames.
#include "game/BoardTestSupport.h"

#include <cmath>

#include "engine/foundation/Touch.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "game/LabelFit.h"
#include "game/PathApplier.h"
#include "game/PathInput.h"
#include "game/ResultDialog.h"
#include "game/SoundPlayer.h"

namespace vane {
namespace test {
namespace {

using Cell = BoardRules::Cell;

// A path of fewer than two cells is never applied; should it be, the
// check's line names the game's expression, function, source and line, on
// the board and in the guide alike.
TEST(PathApplierDeathTest, APathOfOneCellFailsTheChecksLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    BoardStyle style;
    const char* where;
  } cases[] = {{BoardStyle::board(), "Classes/GameScene:2487"}, {BoardStyle::guide(), "Classes/GuideScene:1897"}};
  for (const auto& c : cases) {
    EXPECT_DEATH(
        {
          BoardRules::Board board = BoardRules::makeEmptyBoard();
          BoardLayout layout(ScreenMetrics::forVisibleArea(1080, 1920, 0), Placement::kBoardCentre);
          BoardView view(Node::create(), layout, c.style);
          PathInput path(board, view);
          PathApplier(board, path, view).apply([] {});
        },
        std::string("Assertion failed: analyzeApplyAction \\(vPath\\.size\\(\\) > 1\\) at ") + c.where);
  }
}

TEST_F(BoardTest, LayoutOnATallPhone) {
  open(boardText({{2, 3, 3}, {0, 0, 1}}), 42);
  frames(100);  // the bars' entrances are over
  EXPECT_EQ(layer->getScore(), 42);
  const Rect& first = layer->layout().cellRect(0, 0);
  EXPECT_TRUE(first.equals(Rect(115, 595, 170, 170)));
  EXPECT_TRUE(layer->layout().cellRect(4, 4).equals(Rect(795, 1275, 170, 170)));

  struct Placed {
    int tag;
    Vec2 position;
  };
  for (const Placed& p : std::vector<Placed>{{GameLayer::kScoreLabelTag, {552, 1700}},
                                             {GameLayer::kBestBadgeTag, {170, 1645}},
                                             {GameLayer::kGoalTag, {540, 500}},
                                             {GameLayer::kBoardBackgroundTag, {540, 1020}}}) {
    Node* node = layer->getChildByTag(p.tag);
    ASSERT_NE(node, nullptr) << p.tag;
    EXPECT_NEAR(node->getPosition().x, p.position.x, 0.01) << p.tag;
    EXPECT_NEAR(node->getPosition().y, p.position.y, 0.01) << p.tag;
  }
  struct Button {
    int menu;
    size_t index;
    Vec2 position;
  };
  for (const Button& b : std::vector<Button>{{GameLayer::kTopMenuTag, 0, {920, 1560}},      // undo
                                             {GameLayer::kTopMenuTag, 1, {920, 1720}},      // setting
                                             {GameLayer::kBottomMenuTag, 0, {780, 380}},    // lucky
                                             {GameLayer::kBottomMenuTag, 1, {300, 370}}}) {  // share
    Node* menu = layer->getChildByTag(b.menu);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->getPosition().equals(Vec2(0, 0)));
    EXPECT_EQ(menu->getLocalZOrder(), 2);
    ASSERT_GT(menu->getChildrenCount(), b.index);
    const Vec2 at = menu->getChildren().at(b.index)->getPosition();
    EXPECT_NEAR(at.x, b.position.x, 0.01) << b.menu << "/" << b.index;
    EXPECT_NEAR(at.y, b.position.y, 0.01) << b.menu << "/" << b.index;
  }
  EXPECT_NE(layer->getChildByTag(GameLayer::kBottomMenuTag)->getChildByTag(GameLayer::kLuckyButtonTag), nullptr);
  EXPECT_EQ(layer->getChildByTag(GameLayer::kBestBadgeTag)->getLocalZOrder(), 2);
  EXPECT_EQ(layer->getChildByTag(GameLayer::kBoardBackgroundTag)->getLocalZOrder(), 1);
  EXPECT_EQ(layer->getShownHighest(), 3);

  // The dot of (2, 3) has tag 13 at its cell's centre, full size and opacity.
  Node* dot = dotAt(2, 3);
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->getTag(), 13);
  EXPECT_EQ(dot->getLocalZOrder(), 5);
  EXPECT_TRUE(dot->getPosition().equals(centreOf(2, 3)));
  EXPECT_FLOAT_EQ(dot->getScale(), 1.0f);
  EXPECT_EQ(dot->getOpacity(), 255);

  // 25 empty-cell frames at z 4.
  int frames4 = 0;
  for (Node* child : layer->getChildren()) frames4 += child->getLocalZOrder() == 4 ? 1 : 0;
  EXPECT_EQ(frames4, 25);

  // A path leaving (2, 3) has its segment under tag 38.
  down(2, 3);
  move(2, 2);
  Node* segment = layer->getChildByTag(38);
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(segment->getLocalZOrder(), 3);
  EXPECT_FLOAT_EQ(segment->getRotation(), 90.0f);
  up();
}

TEST_F(BoardTest, ScoreLabelShrinksAboveFiveDigits) {
  struct Case {
    int score;
    float scale;
    Vec2 position;
  };
  for (const Case& c : {Case{99999, 1.0f, {552, 1700}}, Case{100000, 0.75f, {558, 1690}}}) {
    SCOPED_TRACE(c.score);
    open(boardText({{0, 0, 1}}), c.score);
    frames(100);
    auto* label = dynamic_cast<Label*>(layer->getChildByTag(GameLayer::kScoreLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), std::to_string(c.score));
    EXPECT_FLOAT_EQ(label->getScale(), c.scale);
    EXPECT_NEAR(label->getPosition().x, c.position.x, 0.01);
    EXPECT_NEAR(label->getPosition().y, c.position.y, 0.01);
  }
}

TEST_F(BoardTest, TheCellUnderAPointOwnsItsEdges) {
  open(boardText({{0, 0, 1}}));
  struct Case {
    Vec2 point;
    Cell expected;
  };
  const Cell outside(BoardLayout::kOutside, BoardLayout::kOutside);
  for (const Case& c : std::vector<Case>{
           {{115, 595}, cell(0, 0)},          // the board's lower-left corner
           {{285, 700}, cell(0, 0)},          // the edge between columns 0 and 1 goes to the lower x
           {{285.5f, 700}, cell(1, 0)},
           {{200, 765}, cell(0, 0)},          // the edge between rows 0 and 1 goes to the lower y
           {{200, 765.5f}, cell(0, 1)},
           {{285, 765}, cell(0, 0)},          // a corner of four cells
           {{965, 1445}, cell(4, 4)},         // the upper-right corner
           {{114.5f, 700}, outside},
           {{965.5f, 1000}, outside},
           {{500, 594.5f}, outside},
           {{500, 1445.5f}, outside},
       }) {
    const Cell got = layer->layout().cellAt(c.point);
    EXPECT_TRUE(got.equals(c.expected)) << c.point.x << "," << c.point.y << " gave " << got.x << "," << got.y;
  }
  // A touch's view point has y downwards.
  Touch* touch = new Touch();
  touch->setTouchInfo(0, 370, 1920 - 1020);
  EXPECT_TRUE(layer->layout().cellAt(touch->getLocation()).equals(cell(1, 2)));
  touch->setTouchInfo(0, 50, 50);
  EXPECT_TRUE(BoardLayout::isOutside(layer->layout().cellAt(touch->getLocation())));
  touch->release();
}

std::vector<Cell> cells(std::initializer_list<std::pair<int, int>> list) {
  std::vector<Cell> out;
  for (const auto& c : list) out.push_back(cell(c.first, c.second));
  return out;
}

bool samePath(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!a[i].equals(b[i])) return false;
  }
  return true;
}

TEST_F(BoardTest, ThePathClimbsByOneThroughNeighbours) {
  //   y=2:  5  .  .
  //   y=1:  3 [3] 4  5
  //   y=0:  .  .  4
  open(boardText({{1, 1, 3}, {0, 1, 3}, {0, 2, 5}, {2, 1, 4}, {3, 1, 5}, {2, 0, 4}, {1, 2, 0}}));
  SoundPlayer::getInstance()->clearPlayedEffects();
  down(1, 1);
  ASSERT_TRUE(samePath(layer->getPath(), cells({{1, 1}})));
  EXPECT_NEAR(dotAt(1, 1)->getScale(), 1.0f, 0.2f);
  frames(20);
  EXPECT_FLOAT_EQ(dotAt(1, 1)->getScale(), 1.1f);  // the first dot grows
  EXPECT_EQ(SoundPlayer::getInstance()->playedEffects(), std::vector<std::string>{SoundPlayer::kActivate});

  move(0, 1);  // another 3: refused
  move(0, 2);  // a 5, diagonal: refused
  move(2, 0);  // a 4, diagonal: refused
  EXPECT_TRUE(samePath(layer->getPath(), cells({{1, 1}})));
  move(3, 1);  // two steps away (the finger skipped the 4 between): refused
  EXPECT_TRUE(samePath(layer->getPath(), cells({{1, 1}})));
  move(1, 2);  // empty: accepted, with a marker lit in the 3's colour
  ASSERT_TRUE(samePath(layer->getPath(), cells({{1, 1}, {1, 2}})));
  auto* marker = dynamic_cast<Sprite*>(dotAt(1, 2));
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->getLocalZOrder(), 5);
  SpriteFrameCache* sheet = SpriteFrameCache::getInstance();
  EXPECT_TRUE(marker->getTextureRect().equals(sheet->getSpriteFrameByName("f3.png")->getRect()));
  // The segment in the 3's colour slides from the 3's centre to the side facing the new cell.
  auto* segment = dynamic_cast<Sprite*>(layer->getChildByTag(GameLayer::segmentTag(cell(1, 1))));
  ASSERT_NE(segment, nullptr);
  EXPECT_TRUE(segment->getTextureRect().equals(sheet->getSpriteFrameByName("l3.png")->getRect()));
  frames(20);
  EXPECT_TRUE(segment->getPosition().equals(Vec2(370, 935)));
  EXPECT_EQ(marker->getOpacity(), 255);
  move(1, 1);  // back onto the previous cell: the marker's cell leaves the path
  EXPECT_TRUE(samePath(layer->getPath(), cells({{1, 1}})));
  move(2, 1);  // the 4: accepted
  move(3, 1);  // then the 5
  EXPECT_TRUE(samePath(layer->getPath(), cells({{1, 1}, {2, 1}, {3, 1}})));
  EXPECT_EQ(layer->path().highestNumber(), 5);
  // After the 5 no 4 joins, and a cell already on the path never joins again.
  EXPECT_FALSE(layer->path().canAdd(cell(2, 1)));
  up();
  frames(60);
}

TEST_F(BoardTest, NineteenRefusesTwentyAndTwentyTakesOnlyEmptyCells) {
  open(boardText({{0, 0, 19}, {1, 0, 20}, {3, 3, 20}, {3, 4, 19}, {4, 3, 1}}));
  down(0, 0);
  move(1, 0);
  EXPECT_EQ(layer->getPath().size(), 1u);
  EXPECT_FALSE(layer->path().canAdd(cell(1, 0)));
  up();
  frames(30);
  down(3, 3);  // a path may start on a 20
  ASSERT_EQ(layer->getPath().size(), 1u);
  EXPECT_FALSE(layer->path().canAdd(cell(3, 4)));  // not a 19
  EXPECT_FALSE(layer->path().canAdd(cell(4, 3)));  // nor anything else
  move(2, 3);
  EXPECT_TRUE(samePath(layer->getPath(), cells({{3, 3}, {2, 3}})));
  up();
  frames(60);
}

TEST_F(BoardTest, BacktrackingTakesOffOneCellAtATime) {
  open(boardText({{0, 0, 3}, {2, 0, 4}}));
  down(0, 0);
  move(1, 0);
  move(2, 0);
  move(2, 1);
  ASSERT_TRUE(samePath(layer->getPath(), cells({{0, 0}, {1, 0}, {2, 0}, {2, 1}})));
  frames(20);
  EXPECT_FLOAT_EQ(dotAt(2, 0)->getScale(), 1.1f);
  ASSERT_NE(layer->getChildByTag(GameLayer::segmentTag(cell(2, 0))), nullptr);

  move(0, 0);  // an earlier cell that is not the second-to-last: nothing
  EXPECT_EQ(layer->getPath().size(), 4u);
  move(2, 0);  // the second-to-last: (2, 1) leaves, its marker fades out
  EXPECT_TRUE(samePath(layer->getPath(), cells({{0, 0}, {1, 0}, {2, 0}})));
  frames(20);
  EXPECT_EQ(dotAt(2, 1), nullptr);
  EXPECT_EQ(layer->getChildByTag(GameLayer::segmentTag(cell(2, 0))), nullptr);
  move(1, 0);  // the 4 leaves and shrinks back
  frames(20);
  EXPECT_FLOAT_EQ(dotAt(2, 0)->getScale(), 1.0f);
  EXPECT_TRUE(samePath(layer->getPath(), cells({{0, 0}, {1, 0}})));
  move(0, 0);
  EXPECT_TRUE(samePath(layer->getPath(), cells({{0, 0}})));
  frames(20);
  EXPECT_EQ(dotAt(1, 0), nullptr);

  // Lifting on a one-cell path cancels it: the dot shrinks back and
  // touches are refused for 0.2 s.
  up();
  EXPECT_FALSE(layer->isInputEnabled());
  EXPECT_EQ(layer->getMovesInRound(), 0);
  frames(20);
  EXPECT_TRUE(layer->isInputEnabled());
  EXPECT_TRUE(layer->getPath().empty());
  EXPECT_FLOAT_EQ(dotAt(0, 0)->getScale(), 1.0f);
  EXPECT_EQ(value(0, 0), 3);
}

TEST_F(BoardTest, TouchesThatDoNotStartOnADotAreNotClaimed) {
  open(boardText({{2, 2, 1}}));
  down(0, 0);  // empty cell
  EXPECT_TRUE(layer->getPath().empty());
  move(2, 2);
  EXPECT_TRUE(layer->getPath().empty());
  up();
  pushFinger(SDL_FINGERDOWN, 2, Vec2(30, 30));  // off the board
  frames(1);
  EXPECT_TRUE(layer->getPath().empty());
  pushFinger(SDL_FINGERUP, 2, Vec2(30, 30));
  frames(1);
  EXPECT_TRUE(layer->isInputEnabled());
}

TEST_F(BoardTest, OneTouchOwnsThePath) {
  open(boardText({{0, 0, 1}, {4, 4, 2}, {1, 0, 2}}));
  down(0, 0, 1);
  down(4, 4, 2);  // a second finger on another dot: refused while a path exists
  EXPECT_TRUE(samePath(layer->getPath(), cells({{0, 0}})));
  move(4, 3, 2);  // its moves are ignored
  up(2);          // and so is its end: nothing is applied
  EXPECT_TRUE(samePath(layer->getPath(), cells({{0, 0}})));
  EXPECT_TRUE(layer->isInputEnabled());
  move(1, 0, 1);  // the owner goes on
  random.expect(1, 2, 1);   // the merge of two numbers brings one new number
  random.expect(0, 22, 0);  // on the first empty cell: (0, 0)
  up(1);
  EXPECT_EQ(layer->getMovesInRound(), 1);
  settle();
  EXPECT_EQ(value(0, 0), 1);
  EXPECT_EQ(value(1, 0), 3);
  EXPECT_TRUE(random.problems().empty()) << random.problems();
}

TEST_F(BoardTest, ACancelledTouchCancelsThePath) {
  open(boardText({{0, 0, 1}, {4, 4, 2}}));
  down(0, 0);
  move(0, 1);
  move(0, 2);
  ASSERT_EQ(layer->getPath().size(), 3u);
  // The window loses focus: the platform cancels every live touch.
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  frames(1);
  EXPECT_FALSE(layer->isInputEnabled());
  frames(20);
  EXPECT_TRUE(layer->isInputEnabled());
  EXPECT_TRUE(layer->getPath().empty());
  EXPECT_EQ(layer->getMovesInRound(), 0);
  EXPECT_EQ(value(0, 0), 1);
  EXPECT_EQ(dotAt(0, 1), nullptr);
  EXPECT_EQ(dotAt(0, 2), nullptr);
  EXPECT_EQ(layer->getChildByTag(GameLayer::segmentTag(cell(0, 0))), nullptr);
  up();  // the finger's late lift reaches nobody
  EXPECT_TRUE(layer->isInputEnabled());
  // A new touch starts a new path.
  down(4, 4);
  EXPECT_TRUE(samePath(layer->getPath(), cells({{4, 4}})));
  up();
  frames(20);
}

TEST_F(BoardTest, TheUndoAndLuckyButtonsAnswerTaps) {
  open(boardText({{0, 0, 2}, {1, 0, 4}, {3, 3, 5}}));
  SoundPlayer::getInstance()->clearPlayedEffects();
  auto tap = [this](const Vec2& at) {
    pushFinger(SDL_FINGERDOWN, 7, at);
    frames(1);
    pushFinger(SDL_FINGERUP, 7, at);
    frames(1);
  };
  // Undo with no history: a click and nothing else.
  tap(Vec2(920, 1560));
  EXPECT_EQ(SoundPlayer::getInstance()->playedEffects(), std::vector<std::string>{SoundPlayer::kClick});
  EXPECT_EQ(layer->getUndoCount(), 10);

  // Lucky: one spent at once, the button shows two left, the dots move 3 s later.
  tap(Vec2(780, 380));
  EXPECT_EQ(layer->getLuckyCount(), 2);
  auto* lucky = dynamic_cast<MenuItemImage*>(
      layer->getChildByTag(GameLayer::kBottomMenuTag)->getChildByTag(GameLayer::kLuckyButtonTag));
  ASSERT_NE(lucky, nullptr);
  auto* normal = dynamic_cast<Sprite*>(lucky->getNormalImage());
  ASSERT_NE(normal, nullptr);
  EXPECT_TRUE(normal->getTextureRect().equals(
      SpriteFrameCache::getInstance()->getSpriteFrameByName("game_lucky_2_nor.png")->getRect()));
  // The 4 goes to a random cell, the 5 beside it, the 2 to the first free cell.
  random.expect(0, 24, 12);  // (2, 2)
  random.expect(0, 3, 1);    // its right-hand neighbour (3, 2)
  random.expect(0, 22, 0);   // (0, 0)
  Node* four = dotAt(1, 0);
  frames(230);
  EXPECT_EQ(value(1, 0), 4);  // not yet
  EXPECT_TRUE(runUntil([this] { return value(2, 2) == 4; }, 20));
  EXPECT_TRUE(random.finished()) << random.problems();
  EXPECT_EQ(value(3, 2), 5);
  EXPECT_EQ(value(0, 0), 2);
  EXPECT_EQ(value(1, 0), 0);
  EXPECT_EQ(value(3, 3), 0);
  EXPECT_EQ(dotAt(2, 2), four);
  frames(45);
  EXPECT_TRUE(four->getPosition().equals(centreOf(2, 2)));
  EXPECT_TRUE(layer->isInputEnabled());
}

// Every numbered cell has its dot drawn on the cell's centre, and no other
// cell has a dot or marker.
void expectEveryDotOnItsCell(const GameLayer* layer) {
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      SCOPED_TRACE(testing::Message() << "cell (" << x << ", " << y << ")");
      const Node* dot = layer->getChildByTag(GameLayer::dotTag(cell(x, y)));
      if (layer->getBoard()[x][y] == 0) {
        EXPECT_EQ(dot, nullptr);
        continue;
      }
      ASSERT_NE(dot, nullptr);
      EXPECT_NEAR(dot->getPosition().x, centreOf(x, y).x, 0.01f);
      EXPECT_NEAR(dot->getPosition().y, centreOf(x, y).y, 0.01f);
    }
  }
}

// The reshuffle's dots travel for 0.5 s with input on, so a path can start
// on a dot still on its way. The hop takes the dot on from where it is: it
// lands on the path's last cell, the other dot still lands on its own, and
// input stays off until the path's new numbers are in.
TEST_F(BoardTest, APathDrawnWhileTheReshuffledDotsTravelLeavesEveryDotOnItsCell) {
  open(boardText({{0, 0, 2}, {4, 4, 7}}));
  tapAt(Vec2(780, 380));  // lucky
  // No pair: the 2 crosses to (4, 0), the 7 to (0, 4).
  random.expect(0, 24, 20);
  random.expect(0, 23, 4);
  ASSERT_TRUE(runUntil([this] { return value(4, 0) == 2; }, 300)) << "the reshuffle never came";
  Node* two = dotAt(4, 0);
  ASSERT_NE(two, nullptr);
  frames(8);  // a tenth of a second into the travel
  ASSERT_GT(std::fabs(two->getPosition().x - centreOf(4, 0).x), 100.0f) << "the 2 should still be on its way";

  // The path's two new numbers: a 1 at (0, 0), then a 1 at (0, 1).
  random.expect(0, 22, 0);
  random.expect(0, 99, 0);
  random.expect(0, 21, 0);
  random.expect(0, 99, 0);
  random.expect(0, 1, 0);
  drag({{4, 0}, {4, 1}, {4, 2}});
  EXPECT_FALSE(layer->getPath().empty());
  // Well past the end of the travel, the new numbers are still coming in.
  frames(32);
  EXPECT_FALSE(layer->isInputEnabled());
  settle();
  frames(40);
  EXPECT_TRUE(random.finished()) << random.problems();
  EXPECT_EQ(value(4, 2), 2);
  EXPECT_EQ(value(0, 4), 7);
  EXPECT_EQ(dotAt(4, 2), two);
  expectEveryDotOnItsCell(layer);
  // The moved dot answers where it is drawn.
  random.expect(0, 20, 0);
  random.expect(0, 99, 0);
  random.expect(0, 2, 0);
  random.expect(0, 19, 0);
  random.expect(0, 99, 0);
  random.expect(0, 3, 0);
  drag({{4, 2}, {3, 2}});
  settle();
  EXPECT_EQ(value(3, 2), 2);
  frames(40);
  expectEveryDotOnItsCell(layer);
}

TEST_F(BoardTest, AMissingFrameIsSkippedAndTheCellCountsAsWithoutANode) {
  open(boardText({{0, 0, 3}, {1, 0, 4}, {4, 4, 1}}));
  // The merged 5 has no picture.
  ValueMap frames;
  frames["m5.png"] = DataValue(ValueMap());
  ValueMap sheet;
  sheet["frames"] = DataValue(frames);
  SpriteFrameCache::getInstance()->removeSpriteFramesFromDictionary(sheet);
  ASSERT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("m5.png"), nullptr);
  random.expect(1, 2, 1);
  random.expect(0, 22, 0);
  drag({{0, 0}, {1, 0}});
  settle();
  EXPECT_EQ(value(1, 0), 5);
  EXPECT_EQ(dotAt(1, 0), nullptr);
  // A path from the 5 still moves it, though nothing shows it.
  random.expect(0, 21, 0);
  random.expect(0, 1, 0);
  random.expect(0, 20, 0);
  random.expect(0, 2, 0);
  drag({{1, 0}, {1, 1}, {1, 2}});
  settle();
  EXPECT_EQ(value(1, 0), 0);
  EXPECT_EQ(value(1, 2), 5);
  EXPECT_EQ(dotAt(1, 2), nullptr);
  EXPECT_EQ(layer->getMovesInRound(), 2);
  EXPECT_TRUE(random.finished()) << random.problems();
}

// A damaged preferences file: what can be read of the saved board is
// restored, the rest is empty, the score and counts stay, one line of log
// says what was dropped, and the round saved next holds what was read.
TEST_F(BoardTest, ADamagedSavedRoundKeepsWhatCanBeReadAndItsScoreAndCounts) {
  const std::vector<Dot> dots = {{0, 1, 3}, {1, 2, 4}, {3, 0, 9}};
  const std::string whole = boardText(dots);
  auto piece = [](int k) { return 2 * k; };  // where piece k starts in a text of one-digit pieces
  struct Case {
    const char* name;
    std::string text;
    std::string log;  // the one line, after "the saved round's board is damaged: "
    bool newNumbers;  // nothing readable: six new numbers
  };
  const Case cases[] = {
      {"a 21 and five pieces short", "21" + whole.substr(1, piece(20) - 2),
       "1 value past 20 and 5 missing pieces read as empty cells", false},
      {"letters, and a piece too many", whole.substr(0, piece(24)) + "x-5",
       "1 unreadable piece read as empty cells; 1 piece past the 25th ignored", false},
      {"nothing readable", "abc",
       "1 unreadable piece and 24 missing pieces read as empty cells; no dot was left, so six new numbers are placed",
       true},
  };
  UserDataStore* store = UserDataStore::getInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store->saveRound(c.text, 50, 2, 5);
    if (c.newNumbers) scriptNewRound();
    scriptDecorations();
    testing::internal::CaptureStdout();
    show();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(random.finished()) << random.problems();

    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.find("saved round") != std::string::npos) lines.push_back(line);
    }
    EXPECT_EQ(lines, std::vector<std::string>{"vane: the saved round's board is damaged: " + c.log +
                                              "; the score and counts are kept"});
    const std::string expected =
        c.newNumbers ? boardText({{0, 0, 1}, {0, 1, 2}, {0, 2, 1}, {0, 3, 1}, {0, 4, 2}, {1, 0, 2}}) : whole;
    EXPECT_EQ(BoardRules::boardToString(layer->getBoard()), expected);
    EXPECT_EQ(layer->getScore(), 50);
    EXPECT_EQ(layer->getLuckyCount(), 2);
    EXPECT_EQ(layer->getUndoCount(), 5);
    expectEveryDotOnItsCell(layer);

    layer->saveRound();
    EXPECT_EQ(store->getRoundMapString(), expected);
    EXPECT_EQ(store->getRoundScore(), 50);
    EXPECT_EQ(store->getRoundLuckyCount(), 2);
    EXPECT_EQ(store->getRoundUndoCount(), 5);
  }
}

}  // namespace
}  // namespace test
}  // namespace vane

namespace vane {
namespace test {
namespace {

TEST_F(BoardTest, AQuickPathLeavesItsDotAtFullSize) {
  open(boardText({{0, 0, 2}, {4, 4, 1}}));
  random.expect(0, 22, 0);
  random.expect(0, 1, 0);
  random.expect(0, 21, 0);
  random.expect(0, 2, 0);
  // Lifted on the third frame, well inside the dot's 0.2 s grow.
  drag({{0, 0}, {0, 1}});
  settle();
  frames(80);
  Node* moved = dotAt(0, 1);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(value(0, 1), 2);
  EXPECT_FLOAT_EQ(moved->getScale(), 1.0f);
}

TEST_F(BoardTest, DecorationsDriftOnThroughARestart) {
  open(boardText({{0, 0, 2}, {4, 4, 1}}));
  auto decorations = [this] {
    std::vector<Node*> found;
    for (Node* child : layer->getChildren()) {
      if (child->getName() == GameLayer::kDecorationName) found.push_back(child);
    }
    return found;
  };
  const std::vector<Node*> before = decorations();
  ASSERT_EQ(before.size(), 5u);
  scriptNewRound();
  layer->restartRound();
  EXPECT_EQ(decorations(), before);
  EXPECT_FALSE(UserDataStore::getInstance()->hasSavedRound());
  ASSERT_TRUE(runUntil([this] { return layer->isInputEnabled(); }, 400));
  expectFreshRound();
  EXPECT_EQ(decorations(), before);
  // One set of bars and one board: the round before left nothing behind.
  int menus = 0;
  for (Node* child : layer->getChildren()) menus += child->getTag() == GameLayer::kTopMenuTag ? 1 : 0;
  EXPECT_EQ(menus, 1);
}

TEST_F(BoardTest, LongNumbersEndBeforeTheirBadges) {
  // The longest score there can be stays between the badge and the buttons.
  open(boardText({{0, 0, 19}, {4, 4, 1}}), 1999999999);
  frames(100);  // the bars are in
  Node* label = layer->getChildByTag(GameLayer::kScoreLabelTag);
  Node* badge = layer->getChildByTag(GameLayer::kBestBadgeTag);
  Node* setting = layer->getChildByTag(GameLayer::kTopMenuTag)->getChildren().at(1);
  ASSERT_TRUE(label && badge && setting);
  EXPECT_GT(LabelFit::leftEdge(label), LabelFit::rightEdge(badge));
  EXPECT_LT(LabelFit::rightEdge(label), LabelFit::leftEdge(setting));

  auto* result = ResultDialog::create(123468, 14, 9999999, 20);
  ASSERT_NE(result, nullptr);
  layer->openDialog(result, DialogLayer::kResultTag);
  frames(80);  // dropped in
  const std::pair<int, int> numberAndBadge[] = {{ResultDialog::kScoreLabelTag, ResultDialog::kHighestBadgeTag},
                                                {ResultDialog::kBestLabelTag, ResultDialog::kBestBadgeTag}};
  for (const auto& pair : numberAndBadge) {
    Node* number = result->getChildByTag(pair.first);
    Node* numberBadge = result->getChildByTag(pair.second);
    ASSERT_TRUE(number && numberBadge) << pair.first;
    EXPECT_LT(LabelFit::rightEdge(number), LabelFit::leftEdge(numberBadge)) << pair.first;
    EXPECT_GT(number->getScale(), 0.3f) << pair.first;  // smaller, still readable
  }
  // A short number keeps its size.
  auto* shortScores = ResultDialog::create(12, 3, 40, 4);
  layer->openDialog(shortScores, DialogLayer::kResultTag);
  frames(80);
  EXPECT_FLOAT_EQ(shortScores->getChildByTag(ResultDialog::kScoreLabelTag)->getScale(), 1.0f);
  EXPECT_FLOAT_EQ(shortScores->getChildByTag(ResultDialog::kBestLabelTag)->getScale(), 1.0f);
}

TEST(LabelFit, ScalesDownOnlyAsFarAsTheRoomAsks) {
  struct Case {
    float width, anchor, x, preferred, left, right, expected;
  };
  const float none = LabelFit::kNoLimit;
  for (const Case& c : {
           Case{100, 0.5f, 500, 1.0f, -none, 600, 1.0f},   // fits
           Case{400, 0.5f, 500, 1.0f, -none, 600, 0.5f},   // right half 200, room 100
           Case{400, 0.5f, 500, 0.75f, 400, none, 0.5f},   // left half 200, room 100
           Case{400, 0.0f, 500, 1.0f, 480, 700, 0.5f},     // all of it to the right
           Case{400, 0.5f, 500, 1.0f, 450, 700, 0.25f},    // the tighter side wins
           Case{0, 0.5f, 500, 0.75f, 499, 501, 0.75f},     // nothing to fit
       }) {
    EXPECT_FLOAT_EQ(LabelFit::scaleWithin(c.width, c.anchor, c.x, c.preferred, c.left, c.right), c.expected)
        << c.width << " " << c.anchor << " " << c.left << " " << c.right;
  }
}

}  // namespace
// The lucky notice takes the board from a finger drawing a path: the path is
// dropped (its lift later applies nothing), so the reshuffle paid for always
// finds the board free at the notice's end and no spent reshuffle is lost.
TEST_F(BoardTest, ALuckyTappedUnderAHeldPathDropsThePathAndStillReshuffles) {
  open(boardText({{0, 0, 2}, {4, 4, 7}}));
  down(0, 0);
  move(0, 1);
  tapAt(Vec2(780, 380));  // lucky, by another finger
  ASSERT_EQ(layer->getLuckyCount(), 2);
  frames(100);
  EXPECT_TRUE(layer->getPath().empty());
  up();  // the dropped path's finger
  EXPECT_EQ(layer->getMovesInRound(), 0);
  EXPECT_EQ(value(0, 0), 2);
  // No pair: the 2 to (4, 0), the 7 to (0, 4).
  random.expect(0, 24, 20);
  random.expect(0, 23, 4);
  EXPECT_TRUE(runUntil([this] { return value(4, 0) == 2; }, 200)) << "the reshuffle paid for never came";
  EXPECT_TRUE(random.finished()) << random.problems();
  EXPECT_EQ(layer->getLuckyCount(), 2);
  frames(60);
  expectEveryDotOnItsCell(layer);
  EXPECT_TRUE(layer->isInputEnabled());
}

}  // namespace test
}  // namespace vane
