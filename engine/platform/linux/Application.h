#pragma once
// The application object: the game's delegate derives from it. run()
// finishes launching and then drives the frames from the main run loop;
// the window's minimise, restore and close reach the delegate's background
// and foreground steps.
#include <string>

namespace vane {

enum class DisplayLanguage {
  ENGLISH = 0, CHINESE, FRENCH, ITALIAN, GERMAN, SPANISH, DUTCH, RUSSIAN, KOREAN, JAPANESE, HUNGARIAN,
  PORTUGUESE, ARABIC, NORWEGIAN, POLISH
};

class ApplicationProtocol {
 public:
  // Of the platforms the engine knows, this one answers only phone or tablet.
  enum class Platform { IPHONE = 4, IPAD = 5 };

  virtual ~ApplicationProtocol();
  virtual bool applicationDidFinishLaunching() = 0;
  virtual void applicationDidEnterBackground() = 0;
  virtual void applicationWillEnterForeground() = 0;
  virtual void setAnimationInterval(double interval) = 0;
  virtual DisplayLanguage getCurrentLanguage() = 0;
  virtual const char* getCurrentLanguageCode() = 0;
  virtual Platform getTargetPlatform() = 0;
};

class Application : public ApplicationProtocol {
 public:
  Application();
  ~Application() override;

  // The single instance; null before construction and after destruction.
  static Application* getInstance();

  // Launches; when that succeeds, runs the frames until the program is asked
  // to end (window closed, frame limit reached) and returns the exit code.
  // A failed launch draws nothing and returns 0. A touch script
  // (DOTVANE_TOUCH_SCRIPT) that cannot be read or has a malformed line
  // stops the run before launching: the message names the line, and the
  // result is 1. A run asked for while one is under way (from the launch or
  // a frame) is refused with one line and returns 1.
  int run();

  void setAnimationInterval(double interval) override;
  DisplayLanguage getCurrentLanguage() override;
  const char* getCurrentLanguageCode() override;
  Platform getTargetPlatform() override;
  virtual void applicationScreenSizeChanged(int newWidth, int newHeight);

  // The language code ("en", "zh", ...) of a locale name such as
  // "pt_BR.UTF-8"; "en" for C, POSIX and anything unreadable.
  static std::string languageCodeOf(const std::string& locale);
  static DisplayLanguage languageOfCode(const std::string& code);

 private:
  static Application* s_sharedApplication;
};

}  // namespace vane
