#include "game/AppDelegate.h"

#include <cstdlib>
#include <sys/time.h>

#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/platform/linux/GLView.h"
#include "engine/scene/Scene.h"
#include "game/GameFlow.h"
#include "game/GameLayer.h"
#include "game/RandomSource.h"
#include "game/Utils.h"

void AppDelegate::designSizeFor(Platform platform, float* width, float* height) {
  if (platform == Platform::IPAD) {
    *width = 1536;
    *height = 2048;
  } else {
    *width = 1080;
    *height = 1920;
  }
}

void AppDelegate::configureView(vane::GLView* view, Platform platform) {
  float width = 0;
  float height = 0;
  designSizeFor(platform, &width, &height);
  view->setDesignResolutionSize(width, height, vane::ResolutionPolicy::NO_BORDER);
  Utils::setVisibleSizeSource([](float& w, float& h) {
    const vane::Size visible = vane::Director::getInstance()->getVisibleSize();
    w = visible.width;
    h = visible.height;
  });
}

std::vector<std::string> AppDelegate::searchPathsFor(vane::DisplayLanguage language) {
  const char* images = "default/images";
  switch (language) {
    case vane::DisplayLanguage::CHINESE: images = "cn/images"; break;
    case vane::DisplayLanguage::GERMAN: images = "de/images"; break;
    case vane::DisplayLanguage::SPANISH: images = "es/images"; break;
    case vane::DisplayLanguage::KOREAN: images = "ko/images"; break;
    case vane::DisplayLanguage::JAPANESE: images = "jp/images"; break;
    default: break;
  }
  return {"default/effect", "default/fonts", "default/music", images};
}

void AppDelegate::addSearchPaths(vane::DisplayLanguage language) {
  vane::FileUtils* files = vane::FileUtils::getInstance();
  for (const std::string& path : searchPathsFor(language)) files->addSearchPath(path, false);
}

uint32_t AppDelegate::seedFor(long long seconds) {
  return static_cast<uint32_t>(static_cast<unsigned long long>(seconds * 1000 + seconds / 1000));
}

vane::Scene* AppDelegate::createFirstScene() { return GameLayer::createScene(); }

bool AppDelegate::applicationDidFinishLaunching() {
  vane::Director* director = vane::Director::getInstance();
  vane::GLView* view = director->getOpenGLView();
  if (!view) {
    view = vane::GLView::create("Dotvane");
    if (!view) return false;
    director->setOpenGLView(view);
  }
  timeval now{};
  gettimeofday(&now, nullptr);
  const uint32_t seed = seedFor(now.tv_sec);
  std::srand(seed);
  // The game's draws come from its own source, seeded the same way.
  seedRandomSource(seed);

  configureView(view, getTargetPlatform());
  addSearchPaths(getCurrentLanguage());
  director->setAnimationInterval(1.0 / 60);
  vane::Scene* first = createFirstScene();
  // Off for players; DOTVANE_STATS=1 shows frame rate, draw calls and vertices.
  const char* stats = std::getenv("DOTVANE_STATS");
  director->setDisplayStats(stats && std::string(stats) == "1");
  director->runWithScene(first);
  GameFlow::getInstance()->resume();
  GameFlow::getInstance()->recordInstallDate();
  return true;
}

void AppDelegate::applicationDidEnterBackground() {
  vane::Director::getInstance()->stopAnimation();
  GameFlow::getInstance()->saveRunningRound();
}

void AppDelegate::applicationWillEnterForeground() {
  vane::Director::getInstance()->startAnimation();
  GameFlow::getInstance()->resume();
}
