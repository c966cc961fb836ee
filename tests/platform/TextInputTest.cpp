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

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerAcceleration.h"
#include "engine/foundation/ReleasePool.h"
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
  void editBoxEditingDidBegin() override {
    log.push_back("began");
    if (onBegan) onBegan();
  }
  void editBoxEditingDidEnd() override {
    log.push_back("ended");
    if (onEnded) onEnded();
  }
  void editBoxReturn() override {
    log.push_back("return");
    if (onReturn) onReturn();
  }
  void editBoxTextChanged(const std::string& text) override {
    log.push_back("changed " + text);
    if (onChanged) onChanged();
  }
  int max;
  std::vector<std::string> log;
  std::function<void()> onBegan;
  std::function<void()> onEnded;
  std::function<void()> onReturn;
  std::function<void()> onChanged;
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

// After any of the calls below the books agree: at most one field edits,
// the view holds the keyboard only when none does, and the keyboard is up
// exactly while one of them holds it.
void expectKeyboardBooks(VNEAGLView* view) {
  const bool fieldEdits = view->editingTextField() != nullptr;
  EXPECT_FALSE(fieldEdits && view->isFirstResponder());
  EXPECT_EQ(EventSource::shared()->isTextInputActive(), fieldEdits || view->isFirstResponder());
  EXPECT_EQ(view->isKeyboardShown(), EventSource::shared()->isTextInputActive());
}

// A partner may destroy its box from any notification, on every path that
// sends one: the box is not touched afterwards and the keyboard follows.
TEST_F(TextInputTest, PartnersMayDestroyTheBoxFromEveryNotification) {
  enum class Hook { Began, Ended, Changed };
  struct Case {
    const char* path;
    Hook hook;
    bool openFirst;
    std::function<void(VNEditBoxImplLinux*)> trigger;
  };
  const Case cases[] = {
      {"closing", Hook::Ended, true, [](VNEditBoxImplLinux* box) { box->closeKeyboard(); }},
      {"opening", Hook::Began, false, [](VNEditBoxImplLinux* box) { box->openKeyboard(); }},
      {"typing", Hook::Changed, true,
       [this](VNEditBoxImplLinux*) {
         typed("x");
         typed("y");
         driver.runFrames(1);
       }},
      {"a touch", Hook::Ended, true,
       [this](VNEditBoxImplLinux*) { view()->touchesBegan({host::TouchPoint{1, 5, 5}}); }},
      {"a delegate attaching", Hook::Ended, true,
       [this](VNEditBoxImplLinux*) { EXPECT_TRUE(typist.attachWithIME()); }},
      {"the view taking the keyboard", Hook::Ended, true,
       [this](VNEditBoxImplLinux*) { view()->becomeFirstResponder(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Box partner(-1);
    auto* box = new VNEditBoxImplLinux(Rect(0, 0, 60, 30), &partner);
    if (c.openFirst) box->openKeyboard();
    const std::function<void()> destroy = [&] {
      delete box;
      box = nullptr;
    };
    (c.hook == Hook::Began ? partner.onBegan : c.hook == Hook::Ended ? partner.onEnded : partner.onChanged) = destroy;
    c.trigger(box);
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(view()->editingTextField(), nullptr);
    expectKeyboardBooks(view());
    delete box;
    typist.detachWithIME();
  }
}

// A form drops an optional field when another loses focus: the view's walk
// over its fields does not ask the dropped one anything.
TEST_F(TextInputTest, AFieldDestroyedWhileAnotherEndsItsEditingIsNotAsked) {
  Box pa(-1), pb(-1), pc(-1);
  VNEditBoxImplLinux a(Rect(0, 0, 60, 30), &pa);
  auto* b = new VNEditBoxImplLinux(Rect(0, 40, 60, 30), &pb);
  VNEditBoxImplLinux c(Rect(0, 80, 60, 30), &pc);
  a.openKeyboard();
  b->openKeyboard();
  a.openKeyboard();  // b is listed, a edits
  pa.onEnded = [&] {
    delete b;
    b = nullptr;
  };
  c.openKeyboard();
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(view()->editingTextField(), c.textField());
  EXPECT_FALSE(a.isEditState());
  EXPECT_TRUE(c.isEditState());
  expectKeyboardBooks(view());
}

// The keyboard's state is the view's own before any listener hears of it,
// and a listener switching the keyboard again is not overruled.
TEST_F(TextInputTest, ListenersSwitchingTheKeyboardFindTheViewUpToDate) {
  class Switcher : public Typist {
   public:
    void didAttachWithIME() override {
      if (onAttach) onAttach();
    }
    void keyboardDidShow(KeyboardNotificationInfo&) override {
      if (onDidShow) onDidShow();
    }
    void keyboardDidHide(KeyboardNotificationInfo&) override {
      if (onDidHide) onDidHide();
    }
    std::function<void()> onAttach, onDidShow, onDidHide;
  };
  Switcher switcher;
  TextInputDispatcher::getInstance()->addDelegate(&switcher);

  // Letting go of the keyboard from inside its own attach.
  switcher.onAttach = [&] { EXPECT_TRUE(switcher.detachWithIME()); };
  EXPECT_FALSE(switcher.attachWithIME());
  EXPECT_EQ(TextInputDispatcher::getInstance()->keyboardHolder(), nullptr);
  EXPECT_FALSE(view()->isFirstResponder());
  expectKeyboardBooks(view());
  EXPECT_FALSE(switcher.detachWithIME());
  switcher.onAttach = nullptr;

  // Letting go as the keyboard has shown, taking it again as it has hidden.
  switcher.onDidShow = [&] {
    switcher.onDidShow = nullptr;
    EXPECT_TRUE(switcher.detachWithIME());
  };
  EXPECT_FALSE(switcher.attachWithIME()) << "it let go as the keyboard showed";
  EXPECT_FALSE(view()->isKeyboardShown());
  expectKeyboardBooks(view());
  ASSERT_TRUE(switcher.attachWithIME());
  switcher.onDidHide = [&] {
    switcher.onDidHide = nullptr;
    EXPECT_TRUE(switcher.attachWithIME());
  };
  EXPECT_TRUE(switcher.detachWithIME());
  EXPECT_TRUE(view()->isKeyboardShown());
  expectKeyboardBooks(view());
  // A touch while it shows still ends a field's editing.
  Box partner(-1);
  VNEditBoxImplLinux box(Rect(0, 0, 60, 30), &partner);
  box.openKeyboard();
  view()->touchesBegan({host::TouchPoint{1, 5, 5}});
  EXPECT_FALSE(box.isEditState());
  switcher.detachWithIME();
  expectKeyboardBooks(view());
}

// Reopened from its own return notification, the box edits on.
TEST_F(TextInputTest, ABoxReopenedAsItsEditingEndsEditsOn) {
  Box partner(-1);
  VNEditBoxImplLinux box(Rect(0, 0, 60, 30), &partner);
  partner.onReturn = [&] { box.openKeyboard(); };
  box.openKeyboard();
  typed("hi");
  key(SDLK_RETURN);
  typed("!");
  driver.runFrames(1);
  EXPECT_TRUE(box.isEditState());
  EXPECT_EQ(view()->editingTextField(), box.textField());
  EXPECT_EQ(box.textField()->text(), "hi!");
  EXPECT_EQ(partner.log,
            (std::vector<std::string>{"began", "changed hi", "ended", "return", "began", "changed hi!"}));
  expectKeyboardBooks(view());
  partner.onReturn = nullptr;
  box.closeKeyboard();
  expectKeyboardBooks(view());
}

// A change hook that sets the text itself: the change it was asked about
// was for another text, so the hook's text stands.
TEST(TextField, AChangeHookThatSetsTheTextHasTheLastWord) {
  struct Case {
    const char* text;
    const char* typed;  // null: backspace
    const char* setByHook;
  } const cases[] = {
      {"abc", nullptr, ""}, {"a😀", nullptr, "b"}, {"abc", "d", ""}, {"", "xyz", "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VNCustomUITextField field(Rect(0, 0, 60, 30));
    field.setText(c.text);
    field.shouldChangeCharacters = [&](size_t, size_t, const std::string&) {
      field.setText(c.setByHook);
      return true;
    };
    int changed = 0;
    field.editingChanged = [&] { ++changed; };
    if (c.typed) field.insertText(c.typed);
    else field.deleteBackward();
    EXPECT_EQ(field.text(), c.setByHook);
    EXPECT_EQ(changed, 0);
  }
}

// Every character counts toward the limit, U+0000 too; typed text keeps no
// U+0000 and is refused whole when it is not UTF-8.
TEST(TextField, CountsEveryCharacterAndTakesOnlyUtf8) {
  using namespace std::string_literals;
  struct Count {
    std::string text;
    size_t length;
  } const counts[] = {{"a\0b"s, 3}, {"\0\0"s, 2}, {"日\0😀"s, 4}, {"\xff\0"s, 2}};
  for (const Count& c : counts) EXPECT_EQ(VNCustomUITextField::lengthOf(c.text), c.length) << c.text.size();

  struct Typed {
    std::string typed;
    std::string after;
  } const typedCases[] = {
      {"a\0b"s, "xab"},     {"\0"s, "x"},          {"\xed\xa0\x80"s, "x"},  // a UTF-16 surrogate
      {"ok\xff"s, "x"},     {"\xc3"s, "x"},        {"é"s, "xé"},
  };
  for (const Typed& c : typedCases) {
    VNCustomUITextField field(Rect(0, 0, 60, 30));
    field.setText("x");
    field.insertText(c.typed);
    EXPECT_EQ(field.text(), c.after) << c.typed.size();
  }
  // Through an edit box with a limit of 3: the U+0000 no longer slips past.
  Box partner(3);
  VNEditBoxImplLinux box(Rect(0, 0, 60, 30), &partner);
  box.textField()->setText("a\0b"s);
  EXPECT_FALSE(box.shouldChangeCharacters(3, 0, "c"));
}

// A field whose owner refuses to end its editing (its text does not
// validate) keeps the keyboard: another field, and the view itself, are
// refused while it does, and typed text reaches it alone.
TEST_F(TextInputTest, AFieldThatRefusesToEndKeepsTheKeyboardAlone) {
  VNCustomUITextField a(Rect(0, 0, 60, 30)), b(Rect(0, 40, 60, 30));
  bool valid = false;
  int bDropped = 0;
  a.shouldEndEditing = [&] { return valid; };
  b.editingDropped = [&] { ++bDropped; };
  view()->addTextField(&a);
  view()->addTextField(&b);
  ASSERT_TRUE(a.becomeFirstResponder());
  EXPECT_FALSE(b.becomeFirstResponder());
  EXPECT_EQ(bDropped, 1) << "its owner, told it may begin, hears that it did not";
  EXPECT_FALSE(view()->becomeFirstResponder());
  EXPECT_TRUE(a.isFirstResponder());
  EXPECT_FALSE(b.isFirstResponder());
  EXPECT_FALSE(view()->isFirstResponder());
  EXPECT_EQ(view()->editingTextField(), &a);
  expectKeyboardBooks(view());
  typed("x");
  driver.runFrames(1);
  EXPECT_EQ(a.text(), "x");
  EXPECT_EQ(b.text(), "");
  EXPECT_TRUE(typist.log.empty());

  valid = true;
  EXPECT_TRUE(b.becomeFirstResponder());
  EXPECT_FALSE(a.isFirstResponder());
  EXPECT_EQ(view()->editingTextField(), &b);
  expectKeyboardBooks(view());
  view()->removeTextField(&a);
  view()->removeTextField(&b);
}

// A field moved from the view where it edits to another: the first view's
// keyboard hides, and a listener hearing it may let go of the field or of
// the view it moves to. Neither is touched after.
TEST_F(TextInputTest, AFieldMovedAwayWhileEditingMayGoWithTheKeyboard) {
  class Leaver : public Typist {
   public:
    void keyboardWillHide(KeyboardNotificationInfo&) override {
      if (const auto body = onWillHide) body();
    }
    std::function<void()> onWillHide;
  };
  for (const bool dropView : {false, true}) {
    SCOPED_TRACE(dropView ? "the view it moves to goes" : "the field goes");
    VNEAGLView* other = VNEAGLView::viewWithFrame(Rect(0, 0, 90, 160), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
    ASSERT_NE(other, nullptr);
    other->retain();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    driver.view()->makeCurrent();
    auto* field = new VNCustomUITextField(Rect(0, 0, 60, 30));
    view()->addTextField(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(EventSource::shared()->isTextInputActive());
    Leaver leaver;
    bool gone = false;
    leaver.onWillHide = [&] {
      leaver.onWillHide = nullptr;
      gone = true;
      if (dropView) {
        other->release();
        other = nullptr;
      } else {
        delete field;
        field = nullptr;
      }
    };
    TextInputDispatcher::getInstance()->addDelegate(&leaver);
    other->addTextField(field);
    EXPECT_TRUE(gone);
    TextInputDispatcher::getInstance()->removeDelegate(&leaver);
    if (field) {
      // Moved, or dropped with the view it moved to.
      EXPECT_EQ(field->superview(), other);
      if (other) other->removeTextField(field);
      delete field;
    }
    if (other) other->release();
    driver.view()->makeCurrent();
    expectKeyboardBooks(view());
  }
}

// The director given another view lets go of the old one, whose fields'
// owners hear their editing dropped: the director they ask already shows
// the new view.
TEST_F(TextInputTest, FieldsDroppedAsTheDirectorSwitchesViewsFindTheNewView) {
  Director* director = Director::getInstance();
  GLView* shown = driver.view();
  shown->retain();
  VNEAGLView* eagl = VNEAGLView::viewWithFrame(Rect(0, 0, 90, 160), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
  ASSERT_NE(eagl, nullptr);
  director->setOpenGLView(GLView::createWithEAGLView(eagl));
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();  // the director is its only holder
  VNCustomUITextField field(Rect(0, 0, 60, 30));
  eagl->addTextField(&field);
  GLView* seen = nullptr;
  field.editingDropped = [&] { seen = director->getOpenGLView(); };
  director->setOpenGLView(shown);
  EXPECT_EQ(seen, shown);
  EXPECT_EQ(field.superview(), nullptr);
  shown->release();
}

// A form whose fields go with its view: the first field's owner, told its
// editing was dropped, deletes the others. The view does not tell a field
// that is gone, and one added meanwhile is refused.
TEST_F(TextInputTest, AViewGoingAwayTellsOnlyTheFieldsStillThere) {
  VNEAGLView* other = VNEAGLView::viewWithFrame(Rect(0, 0, 90, 160), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
  ASSERT_NE(other, nullptr);
  driver.view()->makeCurrent();
  auto* a = new VNCustomUITextField(Rect(0, 0, 60, 30));
  auto* b = new VNCustomUITextField(Rect(0, 40, 60, 30));
  auto* c = new VNCustomUITextField(Rect(0, 80, 60, 30));
  VNCustomUITextField late(Rect(0, 120, 60, 30));
  std::string heard;
  a->editingDropped = [&] {
    heard += "a";
    delete b;
    delete c;
    other->addTextField(&late);
  };
  b->editingDropped = [&] { heard += "b"; };
  c->editingDropped = [&] { heard += "c"; };
  for (VNCustomUITextField* field : {a, b, c}) other->addTextField(field);
  ASSERT_EQ(other->getReferenceCount(), 1u) << "only the pool holds it";
  ReleasePoolStack::getInstance()->getCurrentPool()->clear();
  EXPECT_EQ(heard, "a");
  EXPECT_EQ(a->superview(), nullptr);
  EXPECT_EQ(late.superview(), nullptr);
  delete a;
}

// A form closed as one of its fields begins: the owner lets go of the view
// as the field editing ends (the other field taking over), or from the new
// field's own begin hook. The field that was beginning does not edit in no
// view, its owner hears once that the editing was dropped, and the keyboard
// the form showed goes with it.
TEST_F(TextInputTest, AFieldBeginningAsItsViewGoesDoesNotEdit) {
  for (const bool fromBeginHook : {false, true}) {
    SCOPED_TRACE(fromBeginHook ? "the begin hook lets the view go" : "the ending field's owner lets the view go");
    VNEAGLView* form = VNEAGLView::viewWithFrame(Rect(0, 0, 90, 160), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8);
    ASSERT_NE(form, nullptr);
    form->retain();
    ReleasePoolStack::getInstance()->getCurrentPool()->clear();
    driver.view()->makeCurrent();
    VNCustomUITextField a(Rect(0, 0, 60, 30)), b(Rect(0, 40, 60, 30));
    bool armed = false;
    auto close = [&] {
      if (!armed) return;
      armed = false;
      form->release();
    };
    int bDropped = 0;
    a.shouldEndEditing = [&] {
      if (!fromBeginHook) close();
      return true;
    };
    b.shouldBeginEditing = [&] {
      if (fromBeginHook) close();
      return true;
    };
    b.editingDropped = [&] { ++bDropped; };
    form->addTextField(&a);
    form->addTextField(&b);
    ASSERT_TRUE(a.becomeFirstResponder());
    armed = true;
    EXPECT_FALSE(b.becomeFirstResponder());
    EXPECT_EQ(b.superview(), nullptr);
    EXPECT_FALSE(b.isFirstResponder()) << "editing in no view";
    EXPECT_EQ(bDropped, 1);
    EXPECT_FALSE(EventSource::shared()->isTextInputActive()) << "the form's keyboard stayed on";
    driver.view()->makeCurrent();
    expectKeyboardBooks(view());
  }
}

// A box editing when its view goes stops editing with it; reopened over the
// next director's view it starts afresh, whatever the other box's partner
// does as that one's editing ends.
TEST(TextInputViews, ABoxOutlivingItsViewReopensOverTheNext) {
  EventSource::shared()->reset();
  ASSERT_TRUE(EventSource::shared()->start(nullptr));
  Box pa(-1), pb(-1);
  VNEditBoxImplLinux* a = nullptr;
  {
    test::FrameDriver first(1.0f / 60, 90, 160);
    first.show(Scene::create());
    a = new VNEditBoxImplLinux(Rect(0, 0, 60, 30), &pa);
    a->openKeyboard();
    ASSERT_TRUE(a->isEditState());
  }
  EXPECT_FALSE(a->isEditState());
  EXPECT_FALSE(a->textField()->isFirstResponder());
  EXPECT_EQ(a->textField()->superview(), nullptr);
  EXPECT_FALSE(EventSource::shared()->isTextInputActive()) << "the keyboard went with its view";
  {
    test::FrameDriver second(1.0f / 60, 90, 160);
    second.show(Scene::create());
    VNEAGLView* view = second.view()->getEAGLView();
    VNEditBoxImplLinux b(Rect(0, 40, 60, 30), &pb);
    b.openKeyboard();
    pb.onEnded = [&] {
      delete a;
      a = nullptr;
    };
    a->openKeyboard();
    EXPECT_EQ(a, nullptr);
    EXPECT_FALSE(b.isEditState());
    EXPECT_EQ(view->editingTextField(), nullptr);
    expectKeyboardBooks(view);
  }
  delete a;
  EventSource::shared()->reset();
}

// The delegate holding the keyboard keeps receiving what is typed when the
// director is given another view, whether the old one is kept or let go;
// the keyboard passes to the new view and goes when the delegate lets go.
TEST_F(TextInputTest, TypingFollowsTheKeyboardAcrossAViewSwitch) {
  for (const bool keepOld : {true, false}) {
    SCOPED_TRACE(keepOld ? "old view kept" : "old view let go");
    typist.log.clear();
    GLView* old = driver.director()->getOpenGLView();
    RefHold holdOld(keepOld ? old : nullptr);
    ASSERT_TRUE(typist.attachWithIME());
    GLView* next = GLView::createWithEAGLView(VNEAGLView::viewWithFrame(Rect(0, 0, 90, 160), kEAGLColorFormatRGBA8,
                                                                        kDepthFormat24Stencil8));
    driver.director()->setOpenGLView(next);
    typed("x");
    driver.runFrames(1);
    EXPECT_EQ(typist.log, (std::vector<std::string>{"insert x"}));
    EXPECT_TRUE(next->getEAGLView()->isFirstResponder()) << "the shown view holds the keyboard now";
    ASSERT_TRUE(typist.detachWithIME());
    EXPECT_EQ(VNEAGLView::firstResponderView(), nullptr) << "no view still holds the keyboard";
    EXPECT_FALSE(EventSource::shared()->isTextInputActive()) << "the keyboard went with the delegate";
  }
}

// A field still editing in a view the game keeps after giving the director
// another holds the keyboard: what is typed reaches it (no delegate is typed
// into), and its return ends the editing and lets the keyboard go.
TEST_F(TextInputTest, TypingReachesAFieldStillEditingInAKeptOldView) {
  GLView* old = driver.view();
  RefHold holdOld(old);
  VNCustomUITextField field(Rect(0, 0, 60, 30));
  field.shouldReturn = [&field] {
    field.resignFirstResponder();
    return false;
  };
  old->getEAGLView()->addTextField(&field);
  ASSERT_TRUE(field.becomeFirstResponder());
  driver.director()->setOpenGLView(GLView::createWithEAGLView(
      VNEAGLView::viewWithFrame(Rect(0, 0, 90, 160), kEAGLColorFormatRGBA8, kDepthFormat24Stencil8)));
  typed("ab");
  key(SDLK_BACKSPACE);
  driver.runFrames(1);
  EXPECT_EQ(field.text(), "a");
  EXPECT_EQ(typist.log, std::vector<std::string>{});
  key(SDLK_RETURN);
  driver.runFrames(1);
  EXPECT_FALSE(field.isFirstResponder());
  EXPECT_FALSE(EventSource::shared()->isTextInputActive()) << "the keyboard went with the editing";
  old->getEAGLView()->removeTextField(&field);
}

}  // namespace
}  // namespace vane
