// dotvane-screens: draws one picture of the game headless and writes it to a
// PNG, for the gallery in docs/screens/ (scripts/screens runs every entry).
//
//   dotvane-screens --list          the names of the pictures, one a line
//   dotvane-screens NAME OUT.png    draws picture NAME into OUT.png
//
// A picture is a screen, optionally with a dialog opened over it once the
// screen takes input, or with touches replayed from a script (its frame
// numbers count from the start). Add a row to kPictures to add a picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/scene/Scene.h"
#include "game/AppDelegate.h"
#include "game/DialogLayer.h"
#include "game/DialogStack.h"
#include "game/GameLayer.h"
#include "game/GuideLayer.h"
#include "game/LaunchLayer.h"
#include "game/LuckyDialog.h"
#include "game/PauseDialog.h"
#include "game/QuitDialog.h"
#include "game/RandomSource.h"
#include "game/RatingDialog.h"
#include "game/ResultDialog.h"
#include "game/SettingDialog.h"
#include "game/StartLayer.h"
#include "game/UndoDialog.h"
#include "game/UpgradeDialog.h"

namespace {

// Frames drawn (at 60 a second) before the picture is taken, unless a row
// says otherwise: the board's entrance, then a dialog's drop and its buttons'
// growth.
constexpr int kFrames = 300;

struct Picture {
  const char* name;
  std::function<vane::Scene*()> screen;
  // The dialog to open over the screen and its tag; none when `dialog` is empty.
  std::function<vane::Node*()> dialog = nullptr;
  int tag = 0;
  int frames = kFrames;
  // Touches to replay (a file relative to the source root), or none.
  const char* touches = nullptr;
};

const Picture kPictures[] = {
    // The brand splash once its picture has dropped in (it hands over to the
    // start screen after ~5 s), and the start screen with its buttons grown.
    {"splash", LaunchLayer::createScene, nullptr, 0, 200},
    {"start", StartLayer::createScene},
    {"board", GameLayer::createScene},
    // The guide played through by docs/screens/guide.touch: each step's hints, then its end dialog.
    {"guide-step1", GuideLayer::createScene, nullptr, 0, 190, "docs/screens/guide.touch"},
    {"guide-step2", GuideLayer::createScene, nullptr, 0, 490, "docs/screens/guide.touch"},
    {"guide-step3", GuideLayer::createScene, nullptr, 0, 790, "docs/screens/guide.touch"},
    {"guide-done", GuideLayer::createScene, nullptr, 0, 1100, "docs/screens/guide.touch"},
    {"dialog-pause", GameLayer::createScene, [] { return PauseDialog::create(); }, DialogLayer::kPauseTag},
    {"dialog-undo", GameLayer::createScene, [] { return UndoDialog::create(); }, DialogLayer::kUndoTag},
    {"dialog-lucky-reshuffle", GameLayer::createScene, [] { return LuckyDialog::create(0); }, DialogLayer::kLuckyTag},
    {"dialog-lucky-none-left", GameLayer::createScene, [] { return LuckyDialog::create(3); }, DialogLayer::kLuckyTag},
    {"dialog-result", GameLayer::createScene, [] { return ResultDialog::create(1234, 12, 5000, 15); },
     DialogLayer::kResultTag},
    {"dialog-rating", GameLayer::createScene, [] { return RatingDialog::create(); }, DialogLayer::kBoardRatingTag},
    // The start screen's dialogs, over the start screen once its buttons are there.
    {"dialog-settings", StartLayer::createScene, [] { return SettingDialog::create(); }, DialogLayer::kSettingTag},
    {"dialog-quit", StartLayer::createScene, [] { return QuitDialog::create(); }, DialogLayer::kQuitTag},
    {"dialog-upgrade", StartLayer::createScene, [] { return UpgradeDialog::create(); }, DialogLayer::kUpgradeTag},
};

class ScreensApp : public AppDelegate {
 public:
  explicit ScreensApp(const Picture& picture) : _picture(picture) {}

  bool applicationDidFinishLaunching() override {
    vane::Director* director = vane::Director::getInstance();
    vane::GLView* view = director->getOpenGLView();
    if (!view) return false;
    // The same pictures on every run: a fixed seed and the default language.
    seedRandomSource(1);
    std::srand(1);
    configureView(view, getTargetPlatform());
    addSearchPaths(vane::DisplayLanguage::ENGLISH);
    director->setAnimationInterval(1.0 / 60);
    director->setDisplayStats(false);
    director->runWithScene(_picture.screen());
    if (_picture.dialog) {
      director->getScheduler()->scheduleCallback([this](float) { openDialogWhenReady(); }, this, 0.0f, false,
                                                 "open_dialog");
    }
    return true;
  }

 private:
  void openDialogWhenReady() {
    vane::Director* director = vane::Director::getInstance();
    vane::Scene* scene = director->getRunningScene();
    if (!scene) return;
    auto* board = dynamic_cast<GameLayer*>(scene->getChildByTag(GameLayer::kSceneTag));
    auto* start = dynamic_cast<StartLayer*>(scene->getChildByTag(StartLayer::kSceneTag));
    if (board && !board->isInputEnabled()) return;  // still coming in
    if (start && !start->buttonsShown()) return;
    director->getScheduler()->unscheduleCallback("open_dialog", this);
    if (board) {
      board->openDialog(_picture.dialog(), _picture.tag);
    } else if (start) {
      start->openDialog(_picture.dialog(), _picture.tag);
    } else {
      scene->addChild(_picture.dialog(), DialogStack::kDialogZOrder, _picture.tag);
    }
  }

  const Picture& _picture;
};

const Picture* find(const char* name) {
  for (const Picture& p : kPictures) {
    if (std::strcmp(p.name, name) == 0) return &p;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const Picture& p : kPictures) std::printf("%s\n", p.name);
    return 0;
  }
  const Picture* picture = argc == 3 ? find(argv[1]) : nullptr;
  if (!picture) {
    std::fprintf(stderr, "usage: dotvane-screens --list | NAME OUT.png (%s is not a picture)\n",
                 argc >= 2 ? argv[1] : "nothing");
    return 2;
  }
  setenv("DOTVANE_VIDEO", "headless", 1);
  setenv("DOTVANE_SCREEN", argv[2], 1);
  setenv("DOTVANE_FRAMES", std::to_string(picture->frames).c_str(), 1);
  if (picture->touches) setenv("DOTVANE_TOUCH_SCRIPT", picture->touches, 1);
  vane::host::SurfaceSettings settings;
  std::string error;
  if (!vane::host::GLSurface::settingsFromEnvironment(&settings, &error)) {
    std::fprintf(stderr, "dotvane-screens: %s\n", error.c_str());
    return 1;
  }
  vane::VNEAGLView::setSurfaceSettings(settings);
  ScreensApp app(*picture);
  vane::VNEAGLView* eagl = vane::VNEAGLView::viewWithFrame(vane::GLView::mainScreenBounds(), vane::kEAGLColorFormatRGBA8,
                                                           vane::kDepthFormat24Stencil8);
  vane::Director::getInstance()->setOpenGLView(vane::GLView::createWithEAGLView(eagl));
  const int code = app.run();
  // Purging the director closes the surface, which writes the picture.
  vane::Director* director = vane::Director::getInstance();
  director->end();
  director->mainLoop();
  return code;
}
