#pragma once
// The board on a headless 270x480 screen showing the 1080x1920 design (one
// pixel is four design units), stepped 80 frames a second so that a hop of
// 0.075 s is six frames. Fingers go in through SDL's event queue, which the
// GL view drains each frame, so touches take the platform's path. Random
// draws are scripted; preferences live in a scratch folder per test.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/platform/host/AnalyticsKit.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/NotificationCenter.h"
#include "engine/platform/host/Paths.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/UserDefault.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Scene.h"
#include "game/AnalyticsClient.h"
#include "game/AppDelegate.h"
#include "game/BoardRules.h"
#include "game/GameLayer.h"
#include "game/RandomSource.h"
#include "game/UserDataStore.h"
#include "support/FrameDriver.h"
#include "support/ScratchDir.h"

namespace vane {
namespace test {

struct Dot {
  int x;
  int y;
  int v;
};

// The board text of a board holding just `dots`.
inline std::string boardText(const std::vector<Dot>& dots) {
  BoardRules::Board board = BoardRules::makeEmptyBoard();
  for (const Dot& d : dots) board[d.x][d.y] = d.v;
  return BoardRules::boardToString(board);
}

// 10s and 12s, no two alike side by side, and (4, 4) empty: moving the 12
// at (4, 3) into the corner ends the round (the freed cell gets a 1).
inline std::vector<Dot> checkerboardWithOneEmptyCorner() {
  std::vector<Dot> dots;
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      if (x == 4 && y == 4) continue;
      dots.push_back({x, y, (x + y) % 2 == 0 ? 10 : 12});
    }
  }
  return dots;
}

inline BoardRules::Cell cell(int x, int y) { return BoardRules::Cell(static_cast<float>(x), static_cast<float>(y)); }

// Design coordinates of a cell's centre on the 1080x1920 screen (class 0).
inline Vec2 centreOf(int x, int y) { return Vec2(200.0f + 170.0f * x, 680.0f + 170.0f * y); }

// The analytics events logged from construction on, as "name<TAB>label"
// (the kit's own session lines included).
class LoggedEvents {
 public:
  LoggedEvents() {
    AnalyticsClient::getInstance()->start("", AnalyticsClient::kChannel);
    _from = slurp(host::AnalyticsKit::shared()->logFile()).size();
  }
  std::vector<std::string> since() const {
    std::vector<std::string> out;
    std::istringstream in(slurp(host::AnalyticsKit::shared()->logFile()).substr(_from));
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find('\t') + 1));
    return out;
  }

 private:
  size_t _from = 0;
};

// Counts the posts of one notification while it lives; `answer` runs inside each post.
class PostCounter {
 public:
  explicit PostCounter(const char* name, std::function<void()> answer = nullptr) {
    _token = host::NotificationCenter::defaultCenter()->addObserver(name, [this, answer](const host::Notification&) {
      ++count;
      if (answer) answer();
    });
  }
  ~PostCounter() { host::NotificationCenter::defaultCenter()->removeObserver(_token); }
  int count = 0;

 private:
  int _token = 0;
};

// Brings a remote "latest_revision" into force, as a refresh answered by the
// service would. The revision is process-wide: tests that change it put 1 back.
inline void setLatestRevision(int revision) {
  host::AnalyticsKit* kit = host::AnalyticsKit::shared();
  const std::string file = kit->parametersFile();
  ASSERT_TRUE(host::Paths::makeDirs(file.substr(0, file.rfind('/'))));
  std::ofstream(file) << "<plist><dict><key>latest_revision</key><integer>" << revision << "</integer></dict></plist>";
  kit->updateConfig(AnalyticsClient::getInstance(), 0);
  kit->tick(0);
  std::remove(file.c_str());
  ASSERT_EQ(AnalyticsClient::getInstance()->getLatestRevision(), revision);
}

class BoardTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 270;
  static constexpr int kHeight = 480;
  static constexpr float kDelta = 1.0f / 80;

  static FrameDriver* sharedDriver() {
    // One director and view for the process, as the other drawing tests do.
    static FrameDriver* driver = [] {
      auto* d = new FrameDriver(kDelta, kWidth, kHeight);
      AppDelegate::configureView(d->view(), ApplicationProtocol::Platform::IPHONE);
      AppDelegate::addSearchPaths(DisplayLanguage::ENGLISH);
      return d;
    }();
    return driver;
  }

  void SetUp() override {
    _configEnv = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", _config.at("config").c_str());
    _cacheEnv = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", cacheHome().path().c_str());
    UserDefault::destroyInstance();
    driver = sharedDriver();
    driver->view()->makeCurrent();
    host::EventSource::shared()->reset();
    ASSERT_TRUE(host::EventSource::shared()->start(nullptr));
    _random = std::make_unique<ScopedRandomSource>(random);
  }

  // The old preferences file's path is fixed once per process, so its folder
  // lives as long as the process.
  static const ScratchDir& cacheHome() {
    static ScratchDir dir;
    return dir;
  }

  void TearDown() override {
    // Lift every finger still down, then leave the board: its listeners,
    // sheet and images go with it.
    for (SDL_FingerID id : _down) pushFinger(SDL_FINGERUP, id, Vec2(0, 0));
    _down.clear();
    driver->director()->replaceScene(Scene::create());
    driver->runFrames(2);
    layer = nullptr;
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    host::EventSource::shared()->reset();
    _random.reset();
    UserDefault::destroyInstance();
  }

  // Five decorations, drawn after the round is set up.
  void scriptDecorations() {
    random.expect(5, 10, 5);
    for (int i = 0; i < 5; ++i) {
      random.expect(1, 1080, 100 + i);
      random.expect(1, 510, 100);
      random.expect(1410, 1920, 1500);
      random.expect(1, 1080, 500);
      random.expect(1, 1920, 900);
      random.expect(1, 16, 1 + i);
    }
  }

  // The draws of a fresh round's six numbers: column 0 from the bottom gets
  // 1, 2, 1, 1, 2 and (1, 0) a 2.
  struct RoundDraw {
    int min;
    int max;
    int value;
  };
  void scriptNewRound() {
    const RoundDraw draws[] = {{0, 24, 0}, {1, 2, 1}, {0, 23, 0}, {0, 22, 0}, {0, 1, 0},
                          {0, 21, 0}, {0, 2, 0}, {0, 20, 0}, {0, 3, 3}, {0, 19, 0}, {0, 4, 4}};
    for (const RoundDraw& d : draws) random.expect(d.min, d.max, d.value);
  }
  void expectFreshRound() {
    EXPECT_TRUE(random.finished()) << random.problems();
    EXPECT_EQ(layer->getScore(), 0);
    EXPECT_EQ(layer->getLuckyCount(), 3);
    EXPECT_EQ(layer->getUndoCount(), 10);
    EXPECT_FALSE(layer->isRoundOver());
    EXPECT_TRUE(layer->getBoardHistory().empty());
    EXPECT_EQ(BoardRules::boardToString(layer->getBoard()),
              boardText({{0, 0, 1}, {0, 1, 2}, {0, 2, 1}, {0, 3, 1}, {0, 4, 2}, {1, 0, 2}}));
  }
  // Shows the board on a saved round and runs until its dots are in and
  // input is on.
  GameLayer* open(const std::string& text, int score = 0, int lucky = 3, int undo = 10) {
    UserDataStore::getInstance()->saveRound(text, score, lucky, undo);
    scriptDecorations();
    return show();
  }

  // Makes `scene` the running scene.
  void present(Scene* scene) {
    if (driver->director()->getRunningScene()) {
      driver->director()->replaceScene(scene);
    } else {
      driver->director()->runWithScene(scene);
    }
  }

  GameLayer* show() {
    Scene* scene = GameLayer::createScene();
    layer = static_cast<GameLayer*>(scene->getChildByTag(GameLayer::kSceneTag));
    present(scene);
    // A full board's entrance alone takes some 470 frames, and the sheet and
    // images load on the texture cache's thread, which a busy machine (a
    // sanitizer build beside other tests) may take many frames over.
    EXPECT_TRUE(runUntil([this] { return layer->isInputEnabled(); }, 2000)) << "the board never took input";
    return layer;
  }

  // Runs frames until `done` holds (checked after each); false after `limit`
  // frames. Frames run while textures are still loading on the loader thread
  // do not count: on a busy machine a load can outlast any number of frames.
  bool runUntil(const std::function<bool()>& done, int limit) {
    TextureCache* cache = driver->director()->getTextureCache();
    for (int i = 0, waited = 0; i < limit && waited < kLoadingFrames;) {
      driver->runFrames(1);
      if (done()) return true;
      if (cache->getPendingAsyncCount() > 0) {
        ++waited;
        std::this_thread::yield();
      } else {
        ++i;
      }
    }
    return false;
  }
  static constexpr int kLoadingFrames = 200000;

  void frames(int n) { driver->runFrames(n); }

  // A finger event at a design position, into SDL's queue.
  static void pushFinger(Uint32 type, SDL_FingerID id, const Vec2& design) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = design.x / 1080.0f;
    e.tfinger.y = 1.0f - design.y / 1920.0f;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  // A finger down and up at a design position, a frame after each.
  void tapAt(const Vec2& at) {
    pushFinger(SDL_FINGERDOWN, 7, at);
    frames(1);
    pushFinger(SDL_FINGERUP, 7, at);
    frames(1);
  }

  void down(int x, int y, SDL_FingerID id = 1) {
    pushFinger(SDL_FINGERDOWN, id, centreOf(x, y));
    _down.push_back(id);
    frames(1);
  }
  void move(int x, int y, SDL_FingerID id = 1) {
    pushFinger(SDL_FINGERMOTION, id, centreOf(x, y));
    frames(1);
  }
  void up(SDL_FingerID id = 1) {
    pushFinger(SDL_FINGERUP, id, Vec2(0, 0));
    for (auto it = _down.begin(); it != _down.end(); ++it) {
      if (*it == id) {
        _down.erase(it);
        break;
      }
    }
    frames(1);
  }
  // Down on the first cell, through the others, and up: one drawn path.
  void drag(std::initializer_list<std::pair<int, int>> cells) {
    bool first = true;
    for (const auto& c : cells) {
      if (first) {
        down(c.first, c.second);
        first = false;
      } else {
        move(c.first, c.second);
      }
    }
    up();
  }
  // Waits until the board takes input again after a path.
  void settle() { ASSERT_TRUE(runUntil([this] { return layer->isInputEnabled(); }, 400)); }

  int value(int x, int y) const { return layer->getBoard()[x][y]; }
  Node* dotAt(int x, int y) const { return layer->getChildByTag(GameLayer::dotTag(cell(x, y))); }

  FrameDriver* driver = nullptr;
  GameLayer* layer = nullptr;
  ScriptedRandomSource random;

 private:
  ScratchDir _config;
  std::unique_ptr<ScopedEnv> _configEnv;
  std::unique_ptr<ScopedEnv> _cacheEnv;
  std::unique_ptr<ScopedRandomSource> _random;
  std::vector<SDL_FingerID> _down;
};

}  // namespace test
}  // namespace vane
