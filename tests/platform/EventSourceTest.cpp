// Platform input: SDL events pushed on the headless backend and the touch
// script both reach listeners as touches in design units.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerTouchAllAtOnce.h"
#include "engine/foundation/GLViewProtocol.h"
#include "engine/foundation/Touch.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/linux/Application.h"
#include "engine/platform/linux/GLView.h"
#include "engine/scene/Scene.h"
#include "support/FifoWriterGuard.h"
#include "support/FrameDriver.h"
#include "support/ScratchDir.h"

namespace vane {
namespace {

using host::EventSource;

TEST(EventSourceScript, MalformedLinesAreNamed) {
  const struct {
    const char* text;
    const char* expected;  // empty: accepted
  } cases[] = {
      {"# a tap\n\n0 down 1 10 20\n2 move 1 11.5 20\r\n3 up 1 11 20\n", ""},
      {"0 down 1 10 20\n0 down 2 1 1\n1 cancel 1 0 0\n1 up 2 0 0\n", ""},
      {"0 down 1 10 20\n0 tap 1 10 20\n", "line 2: unknown action \"tap\""},
      {"0 down 1 10\n", "line 1: five fields needed, 4 found"},
      {"x down 1 10 20\n", "line 1: the frame is not a whole number"},
      {"-1 down 1 10 20\n", "line 1: the frame is not a whole number"},
      {"0 down one 10 20\n", "line 1: the touch id is not a whole number"},
      {"0 down 1 10 nan\n", "line 1: a position is not a number"},
      {"0 down 1 10 20px\n", "line 1: a position is not a number"},
      {"5 down 1 10 20\n4 up 1 10 20\n", "line 2: the frame goes back"},
      {"0 down 1 10 20\n1 down 1 10 20\n", "line 2: touch 1 is already down"},
      {"\n\n0 move 3 10 20\n", "line 3: touch 3 is not down"},
  };
  for (const auto& c : cases) {
    std::vector<host::ScriptedTouch> events;
    std::string error;
    const bool ok = EventSource::parseScript(c.text, "taps.txt", &events, &error);
    // expected is a C string, so an empty literal is detected by its first character rather than
    // by a string compare.
    if (*c.expected == '\0') {
      EXPECT_TRUE(ok) << c.text << error;
    } else {
      EXPECT_FALSE(ok) << c.text;
      // find rather than equality, so the error may carry more text around the named message.
      EXPECT_NE(error.find(std::string("touch script taps.txt ") + c.expected), std::string::npos) << error;
    }
  }
}

// The script reaches the run through DOTVANE_TOUCH_SCRIPT; a bad second line makes
// Application::run return 1 before applicationDidFinishLaunching is ever called, and stdout names
// the script's path with the failing line.
TEST(EventSourceScript, AMalformedScriptStopsTheRunBeforeLaunching) {
  test::ScratchDir dir;
  const std::string path = dir.write("bad.txt", "0 down 1 10 20\n1 hop 1 10 20\n");
  test::ScopedEnv env("DOTVANE_TOUCH_SCRIPT", path.c_str());
  struct App : Application {
    int launches = 0;
    bool applicationDidFinishLaunching() override {
      ++launches;
      // Returning false would abort a launch on its own, so the launch count of 0 is what shows
      // the script check comes first.
      return false;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
  } app;
  testing::internal::CaptureStdout();
  EXPECT_EQ(app.run(), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(app.launches, 0);
  EXPECT_NE(out.find(path + " line 2"), std::string::npos) << out;
  // EventSource is one shared instance for the process, so each test resets it to keep loaded
  // scripts or touches out of later tests.
  EventSource::shared()->reset();
}

// A missing path, a directory and a FIFO are all refused, each with "cannot read the touch script
// <path>".
TEST(EventSourceScript, AScriptThatIsNoFileIsRefused) {
  test::ScratchDir dir;
  const std::string fifo = dir.at("fifo.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: a read that opened it would wait for good
  // The guard lives across the loop; its stop() result at the end tells whether loadScript's read
  // waited for a writer on the FIFO.
  test::FifoWriterGuard guard(fifo);
  for (const std::string& path : {dir.at("missing.txt"), dir.mkdir("folder.txt"), fifo}) {
    std::string error;
    EXPECT_FALSE(EventSource::shared()->loadScript(path, &error)) << path;
    EXPECT_NE(error.find("cannot read the touch script " + path), std::string::npos) << error;
  }
  EXPECT_FALSE(guard.stop()) << "the script's read waited for a writer";
  EventSource::shared()->reset();
}

// A 108x192 headless screen showing a 1080x1920 design: one pixel is ten
// design units.
class PlatformInputTest : public ::testing::Test {
 protected:
  // The shared source is reset before the scene is shown, so no touch from a previous test is
  // live. SHOW_ALL on the 108x192 view maps each pixel to ten design units. One all-at-once
  // listener logs each phase as a single entry.
  void SetUp() override {
    EventSource::shared()->reset();
    scene = Scene::create();
    driver.show(scene);
    driver.view()->setDesignResolutionSize(1080, 1920, ResolutionPolicy::SHOW_ALL);
    auto* listener = EventListenerTouchAllAtOnce::create();
    // An entry is the phase name then "id@x,y" per touch, with the view location cut to int. Ids
    // are engine touch ids, not SDL finger ids: fingers 10 and 11 show up as 0 and 1.
    auto note = [this](const char* code) {
      return [this, code](const std::vector<Touch*>& touches, Event*) {
        std::string entry = code;
        for (Touch* t : touches) {
          const Vec2 p = t->getLocationInView();
          entry += " " + std::to_string(t->getID()) + "@" + std::to_string(static_cast<int>(p.x)) + "," +
                   std::to_string(static_cast<int>(p.y));
        }
        log.push_back(entry);
      };
    };
    listener->onTouchesBegan = note("began");
    listener->onTouchesMoved = note("moved");
    listener->onTouchesEnded = note("ended");
    listener->onTouchesCancelled = note("cancelled");
    driver.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
  }
  void TearDown() override {
    // Any touch that began without an end or cancel would leave a live touch and a bit set in
    // touchSlotMask, so both must be zero after every test.
    EXPECT_EQ(EventSource::shared()->liveTouchCount(), 0u);
    EXPECT_EQ(touchSlotMask, 0u);
    EventSource::shared()->reset();
  }

  // Finger positions are fractions of the window: 0.5, 0.25 on 108x192 is pixel (54, 48), logged
  // as design (540, 480).
  static void finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  static void mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.which = 0;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  static void mouseMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = 0;
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  static void window(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  // One driver frame drains everything pushed since the last frame.
  void frame() { ASSERT_EQ(driver.runFrames(1), 1); }

  test::FrameDriver driver{1.0f / 60, 108, 192};
  Scene* scene = nullptr;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// Two downs in one drain arrive as one began entry. Two motions of finger 10 give one moved entry
// at the later 0.75, 0.5, which is pixel (81, 96) and design (810, 960).
TEST_F(PlatformInputTest, FingersOfOneDrainArriveTogetherInDesignUnits) {
  ASSERT_TRUE(EventSource::shared()->start(nullptr));
  finger(SDL_FINGERDOWN, 10, 0.5f, 0.25f);   // pixel (54, 48)
  finger(SDL_FINGERDOWN, 11, 0.25f, 0.5f);   // pixel (27, 96)
  frame();
  EXPECT_EQ(log, (Log{"began 0@540,480 1@270,960"}));
  finger(SDL_FINGERMOTION, 10, 0.5f, 0.5f);
  finger(SDL_FINGERMOTION, 10, 0.75f, 0.5f);  // the drain's latest position counts
  finger(SDL_FINGERUP, 11, 0.25f, 0.5f);
  frame();
  EXPECT_EQ(log, (Log{"began 0@540,480 1@270,960", "moved 0@810,960", "ended 1@270,960"}));
  finger(SDL_FINGERUP, 10, 0.75f, 0.5f);
  frame();
  EXPECT_EQ(log.back(), "ended 0@810,960");
}

// A right button press and motion with no button make no touch. The left button begins touch 0 at
// pixel (10, 20), logged as (100, 200), and its release ends the touch at the release position,
// (31, 41) giving (310, 410).
TEST_F(PlatformInputTest, TheMouseIsOneTouchWhileItsLeftButtonIsDown) {
  ASSERT_TRUE(EventSource::shared()->start(nullptr));
  mouseMotion(5, 5);  // no button: no touch
  mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20, SDL_BUTTON_RIGHT);
  frame();
  EXPECT_TRUE(log.empty());
  mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20);
  frame();
  mouseMotion(30, 40);
  mouseButton(SDL_MOUSEBUTTONUP, 31, 41);
  mouseMotion(50, 50);  // after the release: nothing
  frame();
  EXPECT_EQ(log, (Log{"began 0@100,200", "moved 0@300,400", "ended 0@310,410"}));
}

// The finger and the mouse begin together in one entry; focus loss then cancels both in one
// cancelled entry, so the log holds exactly two entries.
TEST_F(PlatformInputTest, LosingFocusOrMinimisingCancelsEveryLiveTouch) {
  ASSERT_TRUE(EventSource::shared()->start(nullptr));
  finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f);
  mouseButton(SDL_MOUSEBUTTONDOWN, 50, 60);
  frame();
  window(SDL_WINDOWEVENT_FOCUS_LOST);
  finger(SDL_FINGERUP, 1, 0.1f, 0.1f);  // already cancelled: nothing
  frame();
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(log.back().substr(0, 9), "cancelled");
  EXPECT_NE(log.back().find(" 0@"), std::string::npos);
  EXPECT_NE(log.back().find(" 1@"), std::string::npos);

  log.clear();
  // Finger 2 at 0.2, 0.2 is pixel (21.6, 38.4), logged as (216, 384). Its id is 0 again because
  // the cancel freed every slot, and it begins and is cancelled in the same frame because the
  // minimise follows it in the same drain.
  finger(SDL_FINGERDOWN, 2, 0.2f, 0.2f);
  window(SDL_WINDOWEVENT_MINIMIZED);
  frame();
  EXPECT_EQ(log, (Log{"began 0@216,384", "cancelled 0@216,384"}));
  EXPECT_EQ(EventSource::shared()->takeWindowEvents(),
            (std::vector<host::WindowEvent>{host::WindowEvent::FocusLost, host::WindowEvent::Minimized}))
      << "the run loop still hears of the minimise";
}

// Key events are drained but produce neither touches nor window events. SDL_PeepEvents with
// SDL_PEEKEVENT and no array only counts what is still queued.
TEST_F(PlatformInputTest, KeysNeverReachTheEngine) {
  ASSERT_TRUE(EventSource::shared()->start(nullptr));
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
  frame();
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(EventSource::shared()->takeWindowEvents().empty());
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0) << "drained, not left";
}

// Script frames are absolute director frame numbers, so they are built from the current total.
// Coordinates are pixels (10, 20 becomes 100, 200). Nothing plays on the frame between, and the
// ended entry lists script touch 7 (engine id 1) first, in script order.
TEST_F(PlatformInputTest, TheScriptPlaysAtTheStartOfItsFrames) {
  test::ScratchDir dir;
  const unsigned now = driver.director()->getTotalFrames();
  const std::string f0 = std::to_string(now), f2 = std::to_string(now + 2);
  const std::string path = dir.write("taps.txt", f0 + " down 1 10 20\n" + f0 + " down 7 30 40\n" + f2 +
                                                     " move 1 11 21\n" + f2 + " up 7 30 40\n" + f2 + " up 1 11 21\n");
  std::string error;
  ASSERT_TRUE(EventSource::shared()->loadScript(path, &error)) << error;
  frame();
  EXPECT_EQ(log, (Log{"began 0@100,200 1@300,400"}));
  frame();
  EXPECT_EQ(log.size(), 1u);
  frame();
  EXPECT_EQ(log, (Log{"began 0@100,200 1@300,400", "moved 0@110,210", "ended 1@300,400 0@110,210"}));
}

// Keys typed into an old window a holder keeps open (it has the keyboard
// focus) are not the shown view's: they never reach the field it edits.
// Typing with no window named (no focus known) still counts.
TEST(EventSourceWindows, TypingIntoAnotherWindowIsLeftOut) {
  EventSource* source = EventSource::shared();
  source->reset();
  ASSERT_TRUE(source->start(nullptr));
  source->startTextInput();
  // Events for window 7 must be dropped, those for window 9 (the one passed to pump) kept, and id
  // 0 counts as no window named.
  const Uint32 shown = 9, old = 7;
  auto text = [](Uint32 type, Uint32 window, const char* what) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT) {
      e.text.windowID = window;
      std::snprintf(e.text.text, sizeof e.text.text, "%s", what);
    } else {
      e.edit.windowID = window;
      std::snprintf(e.edit.text, sizeof e.edit.text, "%s", what);
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  };
  auto key = [](Uint32 window, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  };
  text(SDL_TEXTEDITING, old, "o");
  text(SDL_TEXTINPUT, old, "old");
  key(old, SDLK_BACKSPACE);
  key(old, SDLK_RETURN);
  text(SDL_TEXTINPUT, shown, "A");
  text(SDL_TEXTINPUT, 0, "B");
  key(shown, SDLK_BACKSPACE);
  // pump drains the SDL queue, taking 9 as the id of the shown window.
  source->pump(shown);
  std::string got;
  // Inserts are written as they are, compositions in brackets and a backward delete as "<"; only
  // "A", "B" and the shown window's backspace should survive.
  for (const host::TextInput& input : source->takeTextInput()) {
    switch (input.kind) {
      case host::TextInput::Kind::Insert: got += input.text; break;
      case host::TextInput::Kind::Compose: got += "[" + input.text + "]"; break;
      case host::TextInput::Kind::DeleteBackward: got += "<"; break;
    }
  }
  EXPECT_EQ(got, "AB<") << "text typed into another window reached the game";
  source->reset();
}

}  // namespace
}  // namespace vane
