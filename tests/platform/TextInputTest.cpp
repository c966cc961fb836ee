// Keyboard text through SDL to the engine's text delegates and to the
// edit-box field being edited, the view's keyboard notifications and slide,
// the edit-box field's length rule and the accelerometer's axes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerAcceleration.h"
#include "engine/foundation/TextInputDispatcher.h"
#include "engine/platform/host/Clock.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNAccelerometerDispatcher.h"
#include "engine/platform/linux/VNCustomUITextField.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"
#include "engine/platform/linux/VNEditBoxImplLinux.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "support/FrameDriver.h"
#include "support/ScopedEnv.h"

namespace vane {
namespace {

using host::EventSource;

class Typist : public TextInputDelegate {
 public:
  bool canAttachWithIME() override { return true; }
  bool canDetachWithIME() override { return true; }
  void insertText(const char* text, size_t length) override { log.push_back("insert " + std::string(text, length)); }
  void deleteBackward() override { log.push_back("delete"); }
  void keyboardWillShow(KeyboardNotificationInfo& info) override { notes.push_back("willShow"), last = info; }
  void keyboardDidShow(KeyboardNotificationInfo& info) override { notes.push_back("didShow"), last = info; }
  void keyboardWillHide(KeyboardNotificationInfo& info) override { notes.push_back("willHide"), last = info; }
  void keyboardDidHide(KeyboardNotificationInfo& info) override { notes.push_back("didHide"), last = info; }
  std::vector<std::string> log;
  std::vector<std::string> notes;
  KeyboardNotificationInfo last;
};

class TextInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EventSource::shared()->reset();
    ASSERT_TRUE(EventSource::shared()->start(nullptr));
    driver.show(Scene::create());
    TextInputDispatcher::getInstance()->addDelegate(&typist);
  }
  void TearDown() override {
    typist.detachWithIME();
    EventSource::shared()->reset();
  }
  VNEAGLView* view() { return driver.view()->getEAGLView(); }

  static void typed(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void composing(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::strncpy(e.edit.text, text, sizeof e.edit.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  static void key(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  test::FrameDriver driver{1.0f / 60, 90, 160};
  Typist typist;
};

TEST_F(TextInputTest, TypedTextReachesTheDelegateHoldingTheKeyboard) {
  typed("lost");  // nobody holds the keyboard: text input is off
  driver.runFrames(1);
  EXPECT_TRUE(typist.log.empty());

  ASSERT_TRUE(typist.attachWithIME());
  EXPECT_TRUE(view()->isFirstResponder());
  EXPECT_TRUE(EventSource::shared()->isTextInputActive());
  EXPECT_EQ(typist.notes, (std::vector<std::string>{"willShow", "didShow"}));
  EXPECT_TRUE(view()->isKeyboardShown());

  typed("hé");
  key(SDLK_BACKSPACE);
  key(SDLK_ESCAPE);  // not a text key
  key(SDLK_RETURN);
  composing("k");
  composing("ka");
  typed("か");  // the composition ends in its text: only that arrives
  driver.runFrames(1);
  EXPECT_EQ(typist.log, (std::vector<std::string>{"insert hé", "delete", "insert \n", "insert か"}));
  EXPECT_FALSE(view()->hasMarkedText());

  ASSERT_TRUE(typist.detachWithIME());
  EXPECT_FALSE(view()->isFirstResponder());
  EXPECT_FALSE(view()->isKeyboardShown());
  EXPECT_EQ(typist.notes.back(), "didHide");
  typed("after");
  driver.runFrames(1);
  EXPECT_EQ(typist.log.size(), 4u);
}

TEST_F(TextInputTest, MarkedTextIsHeldUntilUnmarkedOrReplaced) {
  ASSERT_TRUE(typist.attachWithIME());
  view()->setMarkedText("ni");
  EXPECT_TRUE(typist.log.empty());
  view()->unmarkText();
  view()->unmarkText();  // nothing left to give
  view()->setMarkedText("ho");
  view()->insertText("x");
  view()->unmarkText();
  view()->setMarkedText("y");
  view()->deleteBackward();
  EXPECT_FALSE(view()->hasMarkedText());
  EXPECT_EQ(typist.log, (std::vector<std::string>{"insert ni", "insert x", "delete"}));
}

TEST_F(TextInputTest, KeyboardFramesTurnIntoDesignUnitsByOrientation) {
  // A 90x160 view showing a 180x320 design: one point is two design units.
  driver.view()->setDesignResolutionSize(180, 320, ResolutionPolicy::SHOW_ALL);
  struct Case {
    InterfaceOrientation orientation;
    Rect expected;
  };
  // A keyboard 40 high across the bottom of the view, in view points.
  const Rect frame(0, 120, 90, 40);
  const Case cases[] = {
      {InterfaceOrientation::Portrait, Rect(0, 0, 180, 80)},
      {InterfaceOrientation::PortraitUpsideDown, Rect(0, 240, 180, 80)},
      {InterfaceOrientation::LandscapeRight, Rect(240, 0, 80, 180)},
      {InterfaceOrientation::LandscapeLeft, Rect(240, 0, 80, 180)},
      {InterfaceOrientation::Unknown, Rect(0, 240, 180, 80)},
  };
  for (const Case& c : cases) {
    KeyboardNotification n;
    n.kind = KeyboardNotification::Kind::WillShow;
    n.beginFrame = frame;
    n.endFrame = frame;
    n.duration = 0.25f;
    view()->onUIKeyboardNotification(n, c.orientation);
    EXPECT_TRUE(typist.last.end.equals(c.expected))
        << int(c.orientation) << ": " << typist.last.end.origin.x << "," << typist.last.end.origin.y << " "
        << typist.last.end.size.width << "x" << typist.last.end.size.height;
    EXPECT_FLOAT_EQ(typist.last.duration, 0.25f);
  }
  KeyboardNotification did;
  did.kind = KeyboardNotification::Kind::DidShow;
  did.endFrame = frame;
  view()->onUIKeyboardNotification(did, InterfaceOrientation::Portrait);
  EXPECT_TRUE(view()->isKeyboardShown());
  EXPECT_FLOAT_EQ(view()->caretRect().origin.y, 160 - (0 + 80 + 12));
  EXPECT_FLOAT_EQ(view()->caretRect().size.height, 0);

  // Another field tapped: the stored will-show goes out again.
  typist.notes.clear();
  view()->doAnimationWhenAnotherEditBeClicked();
  EXPECT_EQ(typist.notes, (std::vector<std::string>{"willShow"}));
}

TEST_F(TextInputTest, TheViewSlidesAboveTheKeyboardAndBack) {
  driver.view()->setDesignResolutionSize(180, 320, ResolutionPolicy::SHOW_ALL);  // scale 0.5
  const Rect original = view()->originalRect();
  struct Case {
    InterfaceOrientation orientation;
    float distance;
    Vec2 origin;
  };
  const Case cases[] = {
      {InterfaceOrientation::Portrait, 40, Vec2(original.origin.x, original.origin.y - 20)},
      {InterfaceOrientation::PortraitUpsideDown, 40, Vec2(original.origin.x, original.origin.y + 20)},
      {InterfaceOrientation::LandscapeRight, 40, Vec2(original.origin.x + 20, original.origin.y)},
      {InterfaceOrientation::LandscapeLeft, 40, Vec2(original.origin.x - 20, original.origin.y)},
      {InterfaceOrientation::Portrait, -5, original.origin},
  };
  for (const Case& c : cases) {
    view()->doAnimationWhenKeyboardMoveWithDuration(0.2f, c.distance, c.orientation);
    EXPECT_EQ(view()->getBounds().origin, c.origin) << int(c.orientation);
    EXPECT_EQ(view()->getBounds().size, original.size);
  }
  view()->doAnimationWhenKeyboardMoveWithDuration(0.2f, 40, InterfaceOrientation::Portrait);
  view()->doAnimationWhenKeyboardMoveWithDuration(0.2f, 40, InterfaceOrientation::Unknown);  // stays
  EXPECT_EQ(view()->getBounds().origin, Vec2(original.origin.x, original.origin.y - 20));
  view()->doAnimationWhenKeyboardMoveWithDuration(0.2f, 0, InterfaceOrientation::Portrait);
}

class Box : public EditBoxPartner {
 public:
  explicit Box(int max) : max(max) {}
  int getMaxLength() const override { return max; }
  void editBoxEditingDidBegin() override { log.push_back("began"); }
  void editBoxEditingDidEnd() override { log.push_back("ended"); }
  void editBoxReturn() override {
    log.push_back("return");
    if (onReturn) onReturn();
  }
  void editBoxTextChanged(const std::string& text) override { log.push_back("changed " + text); }
  int max;
  std::vector<std::string> log;
  std::function<void()> onReturn;
};

TEST_F(TextInputTest, EditBoxFieldKeepsItsLengthAndReportsEditing) {
  struct Case {
    int max;
    const char* current;
    size_t replaced;
    const char* replacement;
    bool allowed;
  };
  const Case cases[] = {
      {-1, "anything", 0, "more and more", true}, {5, "abc", 0, "de", true},  {5, "abc", 0, "def", false},
      {5, "abcde", 1, "x", true},                 {5, "abcde", 0, "", true},   {3, "日本", 0, "語", true},
      {3, "日本語", 0, "a", false},               {0, "", 0, "a", false},
  };
  for (const Case& c : cases) {
    Box box(c.max);
    VNEditBoxImplLinux edit(Rect(0, 0, 60, 30), &box);
    edit.textField()->setText(c.current);
    EXPECT_EQ(edit.shouldChangeCharacters(0, c.replaced, c.replacement), c.allowed)
        << c.max << " '" << c.current << "' +'" << c.replacement << "'";
  }

  Box box(10);
  {
    VNEditBoxImplLinux edit(Rect(0, 0, 60, 30), &box);
    EXPECT_FLOAT_EQ(edit.textField()->fontSize(), 20);
    EXPECT_TRUE(edit.textField()->isHidden());
    const Rect inner = edit.textField()->textRectForBounds(Rect(0, 0, 60, 30));
    EXPECT_TRUE(inner.equals(Rect(5, 5, 50, 20)));
    edit.openKeyboard();
    EXPECT_TRUE(edit.isEditState());
    edit.textField()->setText("hi");
    edit.textChanged();
    // A touch on the view while the keyboard shows ends the editing.
    view()->onUIKeyboardNotification(KeyboardNotification{KeyboardNotification::Kind::DidShow, {}, {}, 0});
    view()->handleTouchesAfterKeyboardShow();
    EXPECT_FALSE(edit.isEditState());
    EXPECT_FALSE(edit.textField()->isFirstResponder());
    edit.openKeyboard();
    EXPECT_FALSE(edit.textFieldShouldReturn());
  }
  EXPECT_EQ(box.log, (std::vector<std::string>{"began", "changed hi", "ended", "return", "began", "ended", "return"}));
}

// Keys typed while a box edits go to its field, through the same SDL events
// and frames as the delegates' text: the length rule holds, each change is
// reported, the return key ends the editing. The delegates get the keyboard
// back afterwards.
TEST_F(TextInputTest, KeysTypedWhileABoxEditsReachItsField) {
  ASSERT_TRUE(typist.attachWithIME());
  typed("a");
  driver.runFrames(1);
  ASSERT_EQ(typist.log, (std::vector<std::string>{"insert a"}));

  Box box(5);
  VNEditBoxImplLinux edit(Rect(0, 0, 60, 30), &box);
  typist.notes.clear();
  edit.openKeyboard();
  EXPECT_EQ(view()->editingTextField(), edit.textField());
  EXPECT_FALSE(view()->isFirstResponder()) << "the field holds the keyboard now";
  EXPECT_TRUE(EventSource::shared()->isTextInputActive());
  EXPECT_TRUE(typist.notes.empty()) << "the keyboard stayed up";

  typed("ab");
  typed("cd");
  typed("ef");  // 6 > 5: refused whole
  key(SDLK_BACKSPACE);
  typed("日本");
  composing("x");  // the input method shows its composition itself
  key(SDLK_BACKSPACE);
  key(SDLK_RETURN);
  typed("zz");  // after the return: nobody holds the keyboard
  driver.runFrames(1);
  EXPECT_EQ(edit.textField()->text(), "abc日");
  EXPECT_EQ(box.log, (std::vector<std::string>{"began", "changed ab", "changed abcd", "changed abc", "changed abc日本",
                                               "changed abc日", "ended", "return"}));
  EXPECT_EQ(typist.log.size(), 1u);
  EXPECT_FALSE(edit.isEditState());
  EXPECT_EQ(view()->editingTextField(), nullptr);
  EXPECT_FALSE(EventSource::shared()->isTextInputActive());
  EXPECT_EQ(typist.notes, (std::vector<std::string>{"willHide", "didHide"}));

  // A second box taking the keyboard ends the first one's editing.
  Box other(-1);
  VNEditBoxImplLinux second(Rect(0, 40, 60, 30), &other);
  box.log.clear();
  edit.openKeyboard();
  second.openKeyboard();
  EXPECT_EQ(view()->editingTextField(), second.textField());
  typed("q");
  driver.runFrames(1);
  EXPECT_EQ(box.log, (std::vector<std::string>{"began", "ended", "return"}));
  EXPECT_EQ(other.log, (std::vector<std::string>{"began", "changed q"}));

  // A delegate taking the keyboard ends the field's editing and gets the text.
  ASSERT_TRUE(typist.attachWithIME());
  EXPECT_FALSE(second.isEditState());
  EXPECT_TRUE(EventSource::shared()->isTextInputActive());
  typed("b");
  driver.runFrames(1);
  EXPECT_EQ(typist.log, (std::vector<std::string>{"insert a", "insert b"}));
  EXPECT_EQ(second.textField()->text(), "q");
}

// The length rule is asked in characters; backspace takes a whole
// character, a pair of UTF-16 units for one outside the basic plane.
TEST_F(TextInputTest, FieldAsksBeforeEachChangeInCharacters) {
  struct Case {
    const char* text;
    const char* typed;  // null: backspace
    size_t start, length;
    const char* replacement;
    const char* after;  // when allowed
  } const cases[] = {
      {"ab", "cd", 2, 0, "cd", "abcd"},    {"日", "本", 1, 0, "本", "日本"},    {"a😀", nullptr, 1, 2, "", "a"},
      {"aé", nullptr, 1, 1, "", "a"},       {"x", "a\rb\nc", 1, 0, "abc", "xabc"},
  };
  for (const Case& c : cases) {
    for (bool allow : {true, false}) {
      VNCustomUITextField field(Rect(0, 0, 60, 30));
      field.setText(c.text);
      std::vector<std::string> calls;
      field.shouldChangeCharacters = [&](size_t start, size_t length, const std::string& replacement) {
        calls.push_back(std::to_string(start) + "+" + std::to_string(length) + " " + replacement);
        return allow;
      };
      int changed = 0;
      field.editingChanged = [&] { ++changed; };
      if (c.typed) field.insertText(c.typed);
      else field.deleteBackward();
      const std::string expected = std::to_string(c.start) + "+" + std::to_string(c.length) + " " + c.replacement;
      EXPECT_EQ(calls, std::vector<std::string>{expected}) << c.text;
      EXPECT_EQ(field.text(), allow ? c.after : c.text) << c.text;
      EXPECT_EQ(changed, allow ? 1 : 0) << c.text;
    }
  }
  VNCustomUITextField empty(Rect(0, 0, 60, 30));
  bool asked = false;
  empty.shouldChangeCharacters = [&](size_t, size_t, const std::string&) { return asked = true; };
  empty.deleteBackward();
  empty.insertText("");
  EXPECT_FALSE(asked) << "nothing to change";
}

// A partner may throw the box away when editing returns.
TEST_F(TextInputTest, BoxDestroyedByItsPartnerOnReturnFromTheKeyboard) {
  Box box(-1);
  auto* edit = new VNEditBoxImplLinux(Rect(0, 0, 60, 30), &box);
  box.onReturn = [&] {
    delete edit;
    edit = nullptr;
  };
  edit->openKeyboard();
  typed("hi");
  key(SDLK_RETURN);
  typed("more");
  driver.runFrames(1);
  EXPECT_EQ(edit, nullptr);
  EXPECT_EQ(box.log, (std::vector<std::string>{"began", "changed hi", "ended", "return"}));
  EXPECT_EQ(view()->editingTextField(), nullptr);
  EXPECT_FALSE(EventSource::shared()->isTextInputActive());
}

// The box's keyboard calls reach the view: the slide at once, the keyboard
// shown again for a second field only at the next turn of the main loop.
TEST_F(TextInputTest, EditBoxForwardsTheKeyboardAnimationsToTheView) {
  host::FixedStepClock clock;
  host::RunLoop loop(&clock);
  VNDirectorCaller::setRunLoop(&loop);
  driver.view()->setDesignResolutionSize(180, 320, ResolutionPolicy::SHOW_ALL);  // scale 0.5
  const Rect original = view()->originalRect();
  Box box(-1);
  {
    VNEditBoxImplLinux first(Rect(0, 0, 60, 30), &box);
    VNEditBoxImplLinux second(Rect(0, 40, 60, 30), &box);
    first.doAnimationWhenKeyboardMoveWithDuration(0.2f, 40);
    EXPECT_EQ(view()->getBounds().origin, Vec2(original.origin.x, original.origin.y - 20));
    first.doAnimationWhenKeyboardMoveWithDuration(0.2f, 0);
    EXPECT_EQ(view()->getBounds().origin, original.origin);

    first.openKeyboard();
    EXPECT_EQ(loop.pendingCount(), 0u) << "no keyboard shown yet: nothing to move for";
    const Rect keyboard(0, 120, 90, 40);
    view()->onUIKeyboardNotification(KeyboardNotification{KeyboardNotification::Kind::WillShow, keyboard, keyboard, 0});
    view()->onUIKeyboardNotification(KeyboardNotification{KeyboardNotification::Kind::DidShow, keyboard, keyboard, 0});
    typist.notes.clear();
    second.openKeyboard();
    EXPECT_TRUE(typist.notes.empty()) << "not at once";
    loop.runOnce();
    EXPECT_EQ(typist.notes, (std::vector<std::string>{"willShow"}));
    loop.runOnce();
    EXPECT_EQ(typist.notes.size(), 1u) << "once";

    // Asked for, then the box is gone (the keyboard hides with it): the view
    // still gets it, nothing dangles.
    {
      VNEditBoxImplLinux third(Rect(0, 80, 60, 30), &box);
      third.openKeyboard();
    }
    loop.runOnce();
    EXPECT_EQ(typist.notes, (std::vector<std::string>{"willShow", "willHide", "didHide", "willShow"}));
  }
  VNDirectorCaller::setRunLoop(nullptr);
}

TEST_F(TextInputTest, AccelerometerAxesFollowTheOrientationAndReachLayers) {
  struct Case {
    InterfaceOrientation orientation;
    double x, y;
  };
  const Case cases[] = {
      {InterfaceOrientation::Portrait, 0.25, 0.5},
      {InterfaceOrientation::LandscapeRight, -0.5, 0.25},
      {InterfaceOrientation::LandscapeLeft, 0.5, -0.25},
      {InterfaceOrientation::PortraitUpsideDown, -0.25, -0.5},
      {InterfaceOrientation::Unknown, 0.25, 0.5},  // as portrait, no failure
  };
  auto* layer = Layer::create();
  driver.director()->getRunningScene()->addChild(layer);
  std::vector<std::pair<double, double>> seen;
  auto* listener = EventListenerAcceleration::create(
      [&](Acceleration* a, Event*) { seen.emplace_back(a->x, a->y); });
  driver.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, layer);

  // No device, whatever the machine has (reading one: AccelerometerTest).
  test::ScopedEnv noDevice("VANE_IIO_ROOT", "/nonexistent");
  VNAccelerometerDispatcher* accelerometer = VNAccelerometerDispatcher::sharedAccelerometerDispatcher();
  layer->setAccelerometerEnabled(true);
  layer->setAccelerometerInterval(0.5);
  EXPECT_TRUE(accelerometer->isEnabled());
  EXPECT_FLOAT_EQ(accelerometer->interval(), 0.5f);
  EXPECT_FALSE(VNAccelerometerDispatcher::isAvailable());
  EXPECT_FALSE(accelerometer->isReading());

  Acceleration sample;
  sample.x = 0.25;
  sample.y = 0.5;
  sample.z = -1;
  for (const Case& c : cases) {
    seen.clear();
    accelerometer->accelerometer(sample, c.orientation);
    ASSERT_EQ(seen.size(), 1u) << int(c.orientation);
    EXPECT_DOUBLE_EQ(seen[0].first, c.x) << int(c.orientation);
    EXPECT_DOUBLE_EQ(seen[0].second, c.y) << int(c.orientation);
    EXPECT_DOUBLE_EQ(accelerometer->latest().z, -1);
  }
  layer->setAccelerometerEnabled(false);
  EXPECT_FALSE(accelerometer->isEnabled());
  accelerometer->setAccelerometerInterval(VNAccelerometerDispatcher::kDefaultInterval);
}

}  // namespace
}  // namespace vane
