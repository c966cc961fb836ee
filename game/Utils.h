#pragma once
// The game's small services: the bounded random integer behind every rule,
// the screenshot that sharing sends, the device class that picks a screen
// layout, a file test, a platform alert and the decimal text of an integer.
#include <functional>
#include <string>

#include "engine/foundation/Ref.h"

// A uniformly spread integer in [min, max], both included, drawn from the
// current random source. Needs 0 <= min < max; anything else ends the process.
int generate_random_in_range(int min, int max);

class Utils : public vane::Ref {
 public:
  // Created on first use and kept for the life of the process.
  static Utils* getInstance();

  // Layout class of the screen, from the visible size: 1 for 1080x1620,
  // 2 for 1080x1632, 3 for 1080x1728/1776/1800, 4 for 1536x2048, else 0.
  static int getDeviceClass();
  // The same table over an explicit visible size; both sides are truncated to integers.
  static int deviceClassForVisibleSize(float width, float height);

  // Where getDeviceClass reads the visible size; until a source is set the
  // size is unknown and the class is 0.
  using VisibleSizeSource = std::function<void(float& width, float& height)>;
  static void setVisibleSizeSource(VisibleSizeSource source);

  // Captures the running scene at the design size into "<k>.png" (k from 100
  // to 500, drawn at random) in the writable folder, replacing any file of
  // that name. The file is written when the next frame is rendered; the
  // callback runs once, in the frame after that, with whether the file was
  // written and its full path. One screenshot is taken at a time: a request
  // while one is under way (its callback not yet run) is refused with a log
  // line and false, and captures, writes and calls back nothing.
  using ScreenshotCallback = std::function<void(bool written, const std::string& path)>;
  static bool saveScreenshot(const ScreenshotCallback& callback);
  // The key and target of the screenshot's scheduled callback.
  static constexpr const char* kScreenshotKey = "screenshot";

  // True when `path` names a regular file that can be opened for reading.
  static bool isFileExist(const std::string& path);

  // Shows `message` in the platform's alert (a message box titled
  // "Congratulations!", a log line without a window), unless a handler is set.
  using AlertHandler = std::function<void(const std::string& message)>;
  static void alert(const std::string& message);
  // Null puts the log handler back.
  static void setAlertHandler(AlertHandler handler);

  // Decimal text, with a minus sign for negatives.
  static std::string to_string(int value);

 protected:
  Utils();
  ~Utils() override;
};
