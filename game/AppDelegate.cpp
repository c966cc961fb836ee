/*
 * Starts the game: it makes the view if the director has none, seeds the C library from the clock
 * and picks the game's random source, sets the design resolution and the language's search paths,
 * then starts analytics and runs the launch scene. Helpers for design size, search paths, missing
 * images, seeds and the environment seed are static, so they can be called without an application
 * object. Going to the background stops animation and saves the running round; coming back
 * restarts animation and resumes the flow.
 */
#include "game/AppDelegate.h"

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/Log.h"
#include "engine/platform/host/ServiceSettings.h"
#include "engine/platform/linux/GLView.h"
#include "engine/scene/Scene.h"
#include "game/AnalyticsClient.h"
#include "game/GameFlow.h"
#include "game/LaunchLayer.h"
#include "game/RandomSource.h"
#include "game/Utils.h"

namespace {
const char* const kDefaultImages = "default/images";
}  // namespace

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

// For German the result is default/effect, default/fonts, default/music, de/images,
// default/images. The default images folder is added once, never twice.
std::vector<std::string> AppDelegate::searchPathsFor(vane::DisplayLanguage language) {
  const char* images = kDefaultImages;
  switch (language) {
    case vane::DisplayLanguage::CHINESE: images = "cn/images"; break;
    case vane::DisplayLanguage::GERMAN: images = "de/images"; break;
    case vane::DisplayLanguage::SPANISH: images = "es/images"; break;
    case vane::DisplayLanguage::KOREAN: images = "ko/images"; break;
    case vane::DisplayLanguage::JAPANESE: images = "jp/images"; break;
    default: break;
  }
  std::vector<std::string> paths = {"default/effect", "default/fonts", "default/music", images};
  if (paths.back() != kDefaultImages) paths.push_back(kDefaultImages);
  return paths;
}

std::vector<std::string> AppDelegate::missingImagesFor(const std::string& root, vane::DisplayLanguage language) {
  const std::vector<std::string> paths = searchPathsFor(language);
  std::vector<std::string> missing;
  // Index 3 is always the language's image folder, since searchPathsFor builds four entries before
  // any fifth.
  const std::string own = paths[3];  // the language's image folder
  if (own == kDefaultImages) return missing;
  namespace fs = std::filesystem;
  std::error_code error;
  // A filesystem error ends the scan quietly and keeps the names found so far.
  for (fs::directory_iterator it(fs::path(root) / kDefaultImages, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string name = it->path().filename().string();
    if (!fs::exists(fs::path(root) / own / name, error)) missing.push_back(name);
  }
  std::sort(missing.begin(), missing.end());
  return missing;
}

void AppDelegate::addSearchPaths(vane::DisplayLanguage language) {
  vane::FileUtils* files = vane::FileUtils::getInstance();
  for (const std::string& path : searchPathsFor(language)) files->addSearchPath(path, false);
  // A damaged install still runs on the default pictures; say which.
  for (const std::string& name : missingImagesFor(files->getDefaultResourceRootPath(), language)) {
    vane::log("resources: %s is missing from the language's images; the default one is used", name.c_str());
  }
}

void AppDelegate::setGameSeed(uint32_t seed) {
  _seedGiven = true;
  _gameSeed = seed;
}

bool AppDelegate::gameSeedFromEnvironment(uint32_t* seed, bool* given, std::string* error) {
  const char* text = std::getenv("DOTVANE_SEED");
  *given = text != nullptr;
  if (!text) return true;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // The first-character test rejects what strtoull would accept, such as leading blanks, signs and
  // an empty string. "12x" fails on the leftover 'x', and "4294967296" fails the range test.
  if (*text < '0' || *text > '9' || *end != '\0' || errno == ERANGE || value > 0xffffffffULL) {
    *error = std::string("DOTVANE_SEED must be a whole number from 0 to 4294967295, not \"") + text + "\"";
    return false;
  }
  *seed = static_cast<uint32_t>(value);
  return true;
}

uint32_t AppDelegate::seedFor(long long seconds) {
  // For example, 2000 seconds give 2000 * 1000 + 2 = 2000002.
  return static_cast<uint32_t>(static_cast<unsigned long long>(seconds * 1000 + seconds / 1000));
}

vane::Scene* AppDelegate::createFirstScene() { return LaunchLayer::createScene(); }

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
  // The C library is always seeded from the clock, whether or not a game seed is given.
  std::srand(seedFor(now.tv_sec));
  // The game's draws come from the system's generator, so two launches never
  // open on the same board; a given seed makes a run repeatable instead.
  if (_seedGiven) {
    seedRandomSource(_gameSeed);
  } else {
    useSystemRandomSource();
  }

  // The view exists by now, since the branch above either found or made one.
  configureView(view, getTargetPlatform());
  addSearchPaths(getCurrentLanguage());
  director->setAnimationInterval(1.0 / 60);
  vane::Scene* first = createFirstScene();
  // Off for players; DOTVANE_STATS=1 shows frame rate, draw calls and vertices.
  const char* stats = std::getenv("DOTVANE_STATS");
  // Only the exact text "1" turns the stats on; "true" or "01" leave them off.
  director->setDisplayStats(stats && std::string(stats) == "1");
  AnalyticsClient::getInstance()->setLogEnabled(false);
  AnalyticsClient::getInstance()->start(vane::host::ServiceSettings::get().getString("AnalyticsAppKey"),
                                        AnalyticsClient::kChannel);
  // Analytics is started before the first scene runs, and the flow resumes after it.
  director->runWithScene(first);
  GameFlow::getInstance()->resume();
  GameFlow::getInstance()->recordInstallDate();
  return true;
}

void AppDelegate::applicationDidEnterBackground() {
  // Animation stops before the round is saved.
  vane::Director::getInstance()->stopAnimation();
  AnalyticsClient::getInstance()->onEnterBackground();
  GameFlow::getInstance()->saveRunningRound();
}

void AppDelegate::applicationWillEnterForeground() {
  vane::Director::getInstance()->startAnimation();
  AnalyticsClient::getInstance()->onEnterForeground();
  GameFlow::getInstance()->resume();
}
