#include "engine/platform/linux/Application.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/host/AudioSession.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/host/Screen.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"

namespace vane {

Application* Application::s_sharedApplication = nullptr;

// The script engine goes first: objects the pools still hold are released
// without an engine to tell.
ApplicationProtocol::~ApplicationProtocol() {
  ScriptEngineManager::destroyInstance();
  ReleasePoolStack::destroyInstance();
}

Application::Application() { s_sharedApplication = this; }

Application::~Application() {
  if (s_sharedApplication == this) s_sharedApplication = nullptr;
}

Application* Application::getInstance() { return s_sharedApplication; }

namespace {
bool s_running = false;  // a run is under way
}  // namespace

int Application::run() {
  // A run from inside a run (a launch or a tick calling it) would turn the
  // loop under the frame under way and past its frame limit.
  host::RunLoop* turning = VNDirectorCaller::getRunLoop();
  if (s_running || turning->isTurning()) {
    log("application: run called while the frames already run (from a callback); refused");
    return 1;
  }
  s_running = true;
  struct Done {
    ~Done() { s_running = false; }
  } done;
  // A touch script that cannot be played stops the run before it starts.
  std::string scriptError;
  if (!host::EventSource::shared()->loadScriptFromEnvironment(&scriptError)) {
    log("%s", scriptError.c_str());
    return 1;
  }
  if (!applicationDidFinishLaunching()) return 0;
  VNDirectorCaller::sharedDirectorCaller()->startMainLoop();
  host::RunLoop* loop = VNDirectorCaller::getRunLoop();
  // Out of sight the platform's audio session silences the application's
  // players, after the delegate's own step; they come back before the
  // delegate's step on the way back. A run starts in sight.
  host::AudioSession* session = host::AudioSession::shared();
  session->setInBackground(false);
  loop->onEnterBackground = [this, session] {
    applicationDidEnterBackground();
    session->setInBackground(true);
  };
  loop->onEnterForeground = [this, session] {
    session->setInBackground(false);
    applicationWillEnterForeground();
  };
  // The director's view of the moment: a callback may switch views or end
  // the director, which frees the surface the loop saw before.
  loop->setSurfaceSource([]() -> host::GLSurface* {
    Director* director = Director::peekInstance();
    GLView* view = director ? director->getOpenGLView() : nullptr;
    VNEAGLView* eagl = view ? view->getEAGLView() : nullptr;
    return eagl ? eagl->surface() : nullptr;
  });
  // What the run calls may delete a loop of the game's own: nothing is
  // written to it afterwards.
  const LivenessToken::Watch loopAlive = loop->liveness();
  const int code = loop->run();
  if (!loopAlive.alive()) return code;
  loop->onEnterBackground = nullptr;
  loop->onEnterForeground = nullptr;
  loop->setSurfaceSource(nullptr);
  return code;
}

void Application::setAnimationInterval(double interval) {
  VNDirectorCaller::sharedDirectorCaller()->setAnimationInterval(interval);
}

std::string Application::languageCodeOf(const std::string& locale) {
  std::string code;
  for (char c : locale) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (code.size() < 2 || code.size() > 3 || locale == "C" || locale == "POSIX") return "en";
  return code;
}

DisplayLanguage Application::languageOfCode(const std::string& code) {
  static const char* const kCodes[] = {"en", "zh", "fr", "it", "de", "es", "nl", "ru",
                                       "ko", "ja", "hu", "pt", "ar", "nb", "pl"};
  for (size_t i = 0; i < sizeof kCodes / sizeof kCodes[0]; ++i) {
    if (code == kCodes[i]) return static_cast<DisplayLanguage>(i);
  }
  return DisplayLanguage::ENGLISH;
}

namespace {
// The first preferred language: LANGUAGE's first entry, then the locale.
std::string preferredLocale() {
  if (const char* language = std::getenv("LANGUAGE"); language && *language) {
    const char* colon = std::strchr(language, ':');
    return colon ? std::string(language, colon) : std::string(language);
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return "en";
}
}  // namespace

DisplayLanguage Application::getCurrentLanguage() { return languageOfCode(languageCodeOf(preferredLocale())); }

const char* Application::getCurrentLanguageCode() {
  static char code[3] = {0, 0, 0};
  const std::string lang = languageCodeOf(preferredLocale());
  code[0] = lang[0];
  code[1] = lang[1];
  code[2] = '\0';
  return code;
}

Application::Platform Application::getTargetPlatform() {
  return host::Screen::idiom() == host::Screen::Idiom::Tablet ? Platform::IPAD : Platform::IPHONE;
}

void Application::applicationScreenSizeChanged(int, int) {}

}  // namespace vane
