#include "game/Utils.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/gl/GLExtensions.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "game/GameAssert.h"
#include "game/GameLayer.h"
#include "game/RandomSource.h"
#include "game/platform/LinuxHelperBridge.h"

int generate_random_in_range(int min, int max) {
  GAME_ASSERT(min >= 0, "generate_random_in_range", "Classes/Utils", 83);
  GAME_ASSERT(max >= 0 && max > min, "generate_random_in_range", "Classes/Utils", 84);
  return currentRandomSource().nextInRange(min, max);
}

namespace {

Utils::VisibleSizeSource& visibleSizeSource() {
  static Utils::VisibleSizeSource source;
  return source;
}

GameLayer* boardIn(vane::Scene* scene) {
  return scene ? dynamic_cast<GameLayer*>(scene->getChildByTag(GameLayer::kSceneTag)) : nullptr;
}

Utils::AlertHandler& alertHandler() {
  static Utils::AlertHandler handler;
  return handler;
}

}  // namespace

Utils::Utils() = default;
Utils::~Utils() = default;

Utils* Utils::getInstance() {
  static Utils* instance = new Utils();
  return instance;
}

int Utils::deviceClassForVisibleSize(float width, float height) {
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  if (w == 1080) {
    if (h == 1620) return 1;
    if (h == 1632) return 2;
    if (h == 1728 || h == 1776 || h == 1800) return 3;
  }
  if (w == 1536 && h == 2048) return 4;
  return 0;
}

void Utils::setVisibleSizeSource(VisibleSizeSource source) { visibleSizeSource() = std::move(source); }

int Utils::getDeviceClass() {
  float width = 0.0f;
  float height = 0.0f;
  if (visibleSizeSource()) visibleSizeSource()(width, height);
  return deviceClassForVisibleSize(width, height);
}

bool Utils::isFileExist(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  // A directory opens for reading on Linux, so the regular-file test comes first.
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream file(path, std::ios::binary);
  return file.is_open();
}

bool Utils::saveScreenshot(const ScreenshotCallback& callback) {
  using vane::Director;
  using vane::RenderTexture;
  Director* director = Director::getInstance();
  vane::Scene* scene = director->getRunningScene();
  vane::Scheduler* scheduler = scene ? scene->getScheduler() : director->getScheduler();
  // A second capture under the same key would only restart the first one's
  // timer: its label would stay on the board, its file in the folder and its
  // caller would never hear back. One at a time.
  if (scheduler->isScheduled(kScreenshotKey, getInstance())) {
    vane::log("screenshot: one is still being taken; this request is refused");
    return false;
  }
  const std::string fileName = to_string(generate_random_in_range(100, 500)) + ".png";
  const std::string folder = vane::FileUtils::getInstance()->getWritablePath();
  const std::string fullPath = folder + fileName;
  // With the old file gone, a file there afterwards is this capture. With no
  // folder the name alone would point into the folder the game started from.
  if (!folder.empty() && isFileExist(fullPath)) std::remove(fullPath.c_str());

  auto written = std::make_shared<bool>(false);
  // The board's screenshot carries its share label while it is captured.
  if (GameLayer* board = boardIn(scene)) board->addShareLabel(board);
  // Held until the callback, so the capture outlives the frame that renders it
  // whatever happens to the release pool meanwhile.
  std::shared_ptr<RenderTexture> capture;
  if (scene) {
    const vane::Size window = director->getWinSize();
    RenderTexture* texture = RenderTexture::create(static_cast<int>(window.width), static_cast<int>(window.height),
                                                   vane::Texture2D::PixelFormat::RGBA8888, GL_DEPTH24_STENCIL8_OES);
    if (texture) {
      texture->retain();
      capture.reset(texture, [](RenderTexture* t) { t->release(); });
      texture->beginWithClear(0, 0, 0, 0);
      scene->visit();
      texture->end();
      // Saved without alpha: the screen is opaque, but a dialog's dim layer
      // leaves the captured alpha below 1, which would make the shared
      // picture see-through where the screen is dimmed.
      texture->saveToFile(fileName, vane::Image::Format::PNG, false,
                          [written](bool ok, const std::string&) { *written = ok; });
    } else {
      vane::log("screenshot: no render texture of %d x %d", static_cast<int>(window.width),
                static_cast<int>(window.height));
    }
  }

  // A timer's first update only starts it, so this runs in the second frame,
  // after the first has rendered the capture and written the file.
  scheduler->scheduleCallback(
      [callback, fullPath, written, capture](float) {
        if (GameLayer* board = boardIn(Director::getInstance()->getRunningScene())) board->removeShareLabel(board);
        if (callback) callback(*written, fullPath);
      },
      getInstance(), 0.0f, 0, 0.0f, false, kScreenshotKey);
  return true;
}

void Utils::alert(const std::string& message) {
  // A copy: a one-shot handler may clear or replace itself while it runs.
  if (const AlertHandler handler = alertHandler()) {
    handler(message);
    return;
  }
  LinuxHelperBridge::getInstance()->alert(message);
}

void Utils::setAlertHandler(AlertHandler handler) { alertHandler() = std::move(handler); }

std::string Utils::to_string(int value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
