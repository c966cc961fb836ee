// The board's use of the services: the analytics events of a round, the
// leaderboard reports of new records, the share button and its label, and
// saved rounds that cannot be played on.
#include "game/BoardTestSupport.h"

#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>

#include "engine/foundation/DataValue.h"
#include "engine/platform/host/AnalyticsKit.h"
#include "engine/platform/host/NotificationCenter.h"
#include "game/AnalyticsClient.h"
#include "game/DialogLayer.h"
#include "game/Utils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/host/SocialShare.h"
#include "support/PngFile.h"

namespace vane {
namespace test {
namespace {

const Vec2 kLuckyButton(780, 380);
const Vec2 kShareButton(300, 370);
const Vec2 kLuckyOk(540, 680);
const Vec2 kSettingButton(920, 1720);

class BoardServicesTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    AnalyticsClient::getInstance()->start("", AnalyticsClient::kChannel);
    _logSize = slurp(host::AnalyticsKit::shared()->logFile()).size();
    for (const char* name : {"GAME_CENTER_REPORT_BEST_SCORE", "GAME_CENTER_REPORT_MAX_NUMBER"}) {
      _tokens.push_back(host::NotificationCenter::defaultCenter()->addObserver(name, [this](const host::Notification& n) {
        const bool best = n.name == "GAME_CENTER_REPORT_BEST_SCORE";
        reports.push_back((best ? "best " : "max ") + n.userInfo.at(best ? "best" : "max").asString());
      }));
    }
  }
  void TearDown() override {
    for (int token : _tokens) host::NotificationCenter::defaultCenter()->removeObserver(token);
    BoardTest::TearDown();
  }
  // The events logged since the test began, as "name<TAB>label".
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    std::istringstream in(slurp(host::AnalyticsKit::shared()->logFile()).substr(_logSize));
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find('\t') + 1));
    return out;
  }
  void tap(const Vec2& at) {
    pushFinger(SDL_FINGERDOWN, 7, at);
    frames(1);
    pushFinger(SDL_FINGERUP, 7, at);
    frames(1);
  }
  Node* dialog(int tag) const { return driver->director()->getRunningScene()->getChildByTag(tag); }

  std::vector<std::string> reports;

 private:
  size_t _logSize = 0;
  std::vector<int> _tokens;
};

TEST_F(BoardServicesTest, ARoundSendsItsEventsInOrder) {
  open(boardText(checkerboardWithOneEmptyCorner()), 50, 0);
  tap(kLuckyButton);  // none left: the notice, no reshuffle
  ASSERT_NE(dialog(DialogLayer::kLuckyTag), nullptr);
  frames(50);
  tap(kLuckyOk);
  ASSERT_TRUE(runUntil([this] { return dialog(DialogLayer::kLuckyTag) == nullptr; }, 100));
  random.expect(100, 500, 237);  // the screenshot's number
  tap(kShareButton);
  random.expect(0, 99, 0);
  random.expect(1, 2, 1);
  down(4, 3);
  move(4, 4);
  up();
  ASSERT_TRUE(runUntil([this] { return dialog(DialogLayer::kResultTag) != nullptr; }, 400));
  EXPECT_EQ(events(), (std::vector<std::string>{"game_newround\t", "game_luck_v2\tclick", "game_share\t",
                                                "game_result\tshow"}));
  EXPECT_TRUE(random.finished()) << random.problems();
}

TEST_F(BoardServicesTest, OnlyNewRecordsAreReportedToTheLeaderboards) {
  open(boardText({{0, 0, 12}, {1, 0, 3}}), 62);
  ASSERT_EQ(layer->getShownHighest(), 12);
  struct Case {
    int best;
    int max;
    std::vector<std::string> reported;
  };
  const Case cases[] = {
      {100, 20, {}},                    // neither beaten
      {61, 20, {"best 62"}},            // the score beats the best
      {100, 11, {"max 12"}},            // the highest number beats the best number
      {0, 0, {"best 62", "max 12"}},    // first records
      {62, 12, {}},                     // equal is no record
  };
  UserDataStore* store = UserDataStore::getInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.best << "/" << c.max);
    reports.clear();
    store->setBestScore(c.best);
    store->setMaxNumber(c.max);
    tap(kSettingButton);  // the records are kept as the pause dialog opens
    ASSERT_NE(dialog(DialogLayer::kPauseTag), nullptr);
    layer->closeDialog(DialogLayer::kPauseTag);
    EXPECT_EQ(reports, c.reported);
    EXPECT_EQ(store->getBestScore(), std::max(c.best, 62));
    EXPECT_EQ(store->getMaxNumber(), std::max(c.max, 12));
  }
}

TEST_F(BoardServicesTest, TheShareLabelGoesOnTheResultDialogWhenOneIsShown) {
  open(boardText({{0, 0, 1}}));
  Node* target = Node::create();
  layer->addShareLabel(target);
  Node* label = target->getChildByTag(GameLayer::kShareLabelTag);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getLocalZOrder(), 26);
  EXPECT_TRUE(label->getAnchorPoint().equals(Vec2(0.5f, 0)));
  EXPECT_TRUE(label->getPosition().equals(Vec2(540, 130)));  // a tall phone, class 0
  layer->removeShareLabel(target);
  EXPECT_EQ(target->getChildByTag(GameLayer::kShareLabelTag), nullptr);

  Node* result = Node::create();
  driver->director()->getRunningScene()->addChild(result, 100, DialogLayer::kResultTag);
  layer->addShareLabel(target);
  EXPECT_EQ(target->getChildByTag(GameLayer::kShareLabelTag), nullptr);
  label = result->getChildByTag(GameLayer::kShareLabelTag);
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->getPosition().equals(Vec2(540, 50)));
  layer->removeShareLabel(target);
  EXPECT_EQ(result->getChildByTag(GameLayer::kShareLabelTag), nullptr);
  result->removeFromParent();
}

// Nothing could be dragged on a saved board without a dot: it gets a new
// round's six numbers, and the round keeps its score and counts.
TEST_F(BoardServicesTest, ASavedBoardWithoutADotGetsNewNumbersAndKeepsItsScoreAndCounts) {
  UserDataStore::getInstance()->saveRound(boardText({}), 40, 1, 2);
  scriptNewRound();
  scriptDecorations();
  show();
  EXPECT_TRUE(random.finished()) << random.problems();
  EXPECT_EQ(BoardRules::boardToString(layer->getBoard()),
            boardText({{0, 0, 1}, {0, 1, 2}, {0, 2, 1}, {0, 3, 1}, {0, 4, 2}, {1, 0, 2}}));
  EXPECT_EQ(layer->getScore(), 40);
  EXPECT_EQ(layer->getLuckyCount(), 1);
  EXPECT_EQ(layer->getUndoCount(), 2);
}

TEST_F(BoardServicesTest, ASavedBoardThatIsAlreadyOverEndsTheRound) {
  std::vector<Dot> full = checkerboardWithOneEmptyCorner();
  full.push_back({4, 4, 10});
  UserDataStore::getInstance()->saveRound(boardText(full), 70, 2, 3);
  scriptDecorations();
  Scene* scene = GameLayer::createScene();
  layer = static_cast<GameLayer*>(scene->getChildByTag(GameLayer::kSceneTag));
  driver->director()->replaceScene(scene);
  // The whole board's entrance first (see show()).
  ASSERT_TRUE(runUntil([this] { return layer->isRoundOver(); }, 2000));
  EXPECT_FALSE(layer->isInputEnabled());
  EXPECT_FALSE(UserDataStore::getInstance()->hasSavedRound());
  ASSERT_TRUE(runUntil([this] { return dialog(DialogLayer::kResultTag) != nullptr; }, 400));
  EXPECT_EQ(UserDataStore::getInstance()->getBestScore(), 70);
  EXPECT_EQ(events().back(), "game_result\tshow");
}

// The share button captures the board with its label and hands the picture
// on: the share sheet's request for most languages, the share panel (which
// saves it into the pictures folder) for simplified Chinese. Once the share
// has its copy the screenshot is removed, so none pile up.
TEST_F(BoardServicesTest, TheShareButtonSharesAPictureOfTheBoardWithItsLabel) {
  ScratchDir pictures;
  ScopedEnv env("XDG_PICTURES_DIR", pictures.path().c_str());
  std::vector<host::Notification> requests;
  // The share sheet's stand-in copies the picture when asked, as the sheet does.
  const std::string copied = pictures.at("copy.png");
  const int token = host::NotificationCenter::defaultCenter()->addObserver(
      "SYSTEM_BUILTIN_SHARE", [&](const host::Notification& n) {
        requests.push_back(n);
        pictures.write("copy.png", slurp(n.userInfo.at("filepath").asString()));
      });

  // Left of its text the label is blue, where the board screen is pale.
  PngPixels label;
  ASSERT_TRUE(readPng(FileUtils::getInstance()->fullPathForFilename("game_label.png"), &label));
  auto blue = [](const uint8_t* p) { return p[2] > p[0] + 60; };
  const int fillX = 50;
  ASSERT_TRUE(blue(label.at(fillX, label.height / 2)));
  auto expectLabelIn = [&](const std::string& path) {
    PngPixels picture;
    ASSERT_TRUE(readPng(path, &picture)) << path;
    ASSERT_EQ(picture.width, 1080);
    // Anchored at its bottom centre, 130 above the bottom of a tall phone's screen.
    const uint8_t* at = picture.at(540 - label.width / 2 + fillX, 1919 - (130 + label.height / 2));
    EXPECT_TRUE(blue(at)) << int(at[0]) << "," << int(at[1]) << "," << int(at[2]);
  };

  open(boardText({{0, 0, 3}, {2, 2, 5}}), 1234);
  ScopedEnv language("LANGUAGE", "en_GB");
  random.expect(100, 500, 237);
  tap(kShareButton);
  frames(3);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].userInfo.at("score").asString(), "1234");  // no best score yet: the round's
  expectLabelIn(copied);
  const std::string screenshot = requests[0].userInfo.at("filepath").asString();
  EXPECT_EQ(screenshot, FileUtils::getInstance()->getWritablePath() + "237.png");
  EXPECT_FALSE(Utils::isFileExist(screenshot)) << "the screenshot outlived the share";
  EXPECT_EQ(layer->getChildByTag(GameLayer::kShareLabelTag), nullptr);  // gone once captured

  UserDataStore::getInstance()->setBestScore(812);
  language.set("LANGUAGE", "zh_CN");
  random.expect(100, 500, 238);
  tap(kShareButton);
  frames(3);
  EXPECT_EQ(requests.size(), 1u);
  const std::string saved = host::SocialShare::shared()->lastSavedPicture();
  EXPECT_EQ(saved.rfind(pictures.path() + "/Dotvane-", 0), 0u) << saved;
  expectLabelIn(saved);
  EXPECT_FALSE(Utils::isFileExist(FileUtils::getInstance()->getWritablePath() + "238.png"));
  EXPECT_EQ(host::SocialShare::shared()->contents().at(4).text, AnalyticsClient::chineseShareText(812));
  host::NotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_TRUE(random.finished()) << random.problems();
}

// Two fingers lift on the share button in consecutive frames: the second
// tap comes while the first share's screenshot is still being taken, and is
// no share at all. One picture is shared, one "game_share" sent, and neither
// the label nor a screenshot file is left behind.
TEST_F(BoardServicesTest, TwoShareTapsInConsecutiveFramesMakeOneShare) {
  std::vector<host::Notification> requests;
  const int token = host::NotificationCenter::defaultCenter()->addObserver(
      "SYSTEM_BUILTIN_SHARE", [&](const host::Notification& n) { requests.push_back(n); });
  open(boardText({{0, 0, 3}, {2, 2, 5}}), 1234);
  ScopedEnv language("LANGUAGE", "en_GB");
  // The pictures in the data folder; earlier cases may have left some.
  auto pictures = [] {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(FileUtils::getInstance()->getWritablePath(), error)) {
      if (entry.path().extension() == ".png") names.insert(entry.path().filename().string());
    }
    return names;
  };
  std::set<std::string> before = pictures();
  before.erase("499.png");       // replaced by the capture, which the share then removes
  random.expect(100, 500, 499);  // one screenshot's number, no more
  pushFinger(SDL_FINGERDOWN, 7, kShareButton);
  frames(1);
  pushFinger(SDL_FINGERUP, 7, kShareButton);
  pushFinger(SDL_FINGERDOWN, 8, kShareButton);
  frames(1);
  pushFinger(SDL_FINGERUP, 8, kShareButton);
  frames(1);
  frames(5);
  EXPECT_TRUE(random.finished()) << random.problems();
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(events(), (std::vector<std::string>{"game_newround\t", "game_share\t"}));
  EXPECT_EQ(layer->getChildByTag(GameLayer::kShareLabelTag), nullptr);
  EXPECT_EQ(pictures(), before) << "a screenshot was left in the data folder";
  host::NotificationCenter::defaultCenter()->removeObserver(token);
}

}  // namespace
}  // namespace test
}  // namespace vane
