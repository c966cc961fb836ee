#include "game/Utils.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/foundation/Log.h"
#include "game/GameAssert.h"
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

void Utils::alert(const std::string& message) {
  if (alertHandler()) {
    alertHandler()(message);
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
