// The text input dispatcher: typed text and backspace reach only the
// keyboard holder, notifications every delegate, and the holder changes only
// when both sides agree.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/TextInputDispatcher.h"

namespace vane {
namespace {

class Recorder : public TextInputDelegate {
 public:
  explicit Recorder(std::string name, std::vector<std::string>* log, bool attach = true, bool detach = true)
      : _name(std::move(name)), _log(log), _attach(attach), _detach(detach) {}
  bool canAttachWithIME() override { return _attach; }
  bool canDetachWithIME() override { return _detach; }
  void didAttachWithIME() override { note("attached"); }
  void didDetachWithIME() override { note("detached"); }
  void insertText(const char* text, size_t length) override { note("insert " + std::string(text, length)); }
  void deleteBackward() override { note("delete"); }
  void keyboardWillShow(KeyboardNotificationInfo& info) override { note("willShow " + std::to_string(static_cast<int>(info.end.size.height))); }
  void keyboardDidShow(KeyboardNotificationInfo&) override { note("didShow"); }
  void keyboardWillHide(KeyboardNotificationInfo&) override { note("willHide"); }
  void keyboardDidHide(KeyboardNotificationInfo&) override { note("didHide"); }

 private:
  void note(const std::string& what) { _log->push_back(_name + ": " + what); }
  std::string _name;
  std::vector<std::string>* _log;
  bool _attach;
  bool _detach;
};

TextInputDispatcher* dispatcher() { return TextInputDispatcher::getInstance(); }

TEST(TextInputDispatcher, WithoutAHolderNothingArrives) {
  std::vector<std::string> log;
  Recorder a("a", &log);
  dispatcher()->dispatchInsertText("x", 1);  // nobody registered
  dispatcher()->dispatchDeleteBackward();
  dispatcher()->addDelegate(&a);
  dispatcher()->dispatchInsertText("x", 1);  // registered but not holding
  dispatcher()->dispatchDeleteBackward();
  EXPECT_TRUE(log.empty());
  EXPECT_STREQ(dispatcher()->getContentText(), "");
}

TEST(TextInputDispatcher, TextGoesToTheHolderNotificationsToEveryone) {
  std::vector<std::string> log;
  Recorder a("a", &log), b("b", &log);
  dispatcher()->addDelegate(&a);
  dispatcher()->addDelegate(&b);
  dispatcher()->addDelegate(&a);  // once only
  EXPECT_EQ(dispatcher()->delegateCount(), 2u);
  ASSERT_TRUE(dispatcher()->attachDelegateWithIME(&b));
  dispatcher()->dispatchInsertText("héllo", 6);
  dispatcher()->dispatchInsertText("", 0);
  dispatcher()->dispatchInsertText(nullptr, 3);
  dispatcher()->dispatchDeleteBackward();
  KeyboardNotificationInfo info;
  info.end.size.height = 40;
  dispatcher()->dispatchKeyboardWillShow(info);
  dispatcher()->dispatchKeyboardDidHide(info);
  EXPECT_EQ(log, (std::vector<std::string>{"b: attached", "b: insert héllo", "b: delete", "a: willShow 40",
                                           "b: willShow 40", "a: didHide", "b: didHide"}));
}

TEST(TextInputDispatcher, AttachAndDetachRules) {
  std::vector<std::string> log;
  Recorder open("open", &log), clingy("clingy", &log, true, false), shy("shy", &log, false, true);
  Recorder stranger("stranger", &log);
  for (Recorder* r : {&open, &clingy, &shy}) dispatcher()->addDelegate(r);

  EXPECT_FALSE(dispatcher()->attachDelegateWithIME(&stranger));  // not registered
  EXPECT_FALSE(dispatcher()->attachDelegateWithIME(&shy));       // refuses
  EXPECT_TRUE(dispatcher()->attachDelegateWithIME(&clingy));
  EXPECT_FALSE(dispatcher()->attachDelegateWithIME(&open));  // the holder will not let go
  EXPECT_EQ(dispatcher()->keyboardHolder(), &clingy);
  EXPECT_FALSE(dispatcher()->detachDelegateWithIME(&clingy));
  EXPECT_FALSE(dispatcher()->detachDelegateWithIME(&open));  // not the holder

  dispatcher()->removeDelegate(&clingy);  // the holder leaves: nobody holds
  EXPECT_EQ(dispatcher()->keyboardHolder(), nullptr);
  EXPECT_TRUE(dispatcher()->attachDelegateWithIME(&open));
  EXPECT_TRUE(dispatcher()->detachDelegateWithIME(&open));
  EXPECT_EQ(log, (std::vector<std::string>{"clingy: attached", "open: attached", "open: detached"}));
}

TEST(TextInputDispatcher, DelegatesLeaveWhenDestroyedAndSwitchTheKeyboard) {
  std::vector<bool> switched;
  dispatcher()->setKeyboardSwitch([&](bool open) { switched.push_back(open); });
  std::vector<std::string> log;
  {
    Recorder temporary("t", &log);
    dispatcher()->addDelegate(&temporary);
    EXPECT_TRUE(temporary.attachWithIME());
    EXPECT_TRUE(temporary.detachWithIME());
    EXPECT_FALSE(temporary.detachWithIME());
    EXPECT_TRUE(temporary.attachWithIME());
  }
  EXPECT_EQ(dispatcher()->keyboardHolder(), nullptr);
  EXPECT_EQ(dispatcher()->delegateCount(), 0u);
  dispatcher()->dispatchInsertText("x", 1);
  // The holder destroyed takes the keyboard down.
  EXPECT_EQ(switched, (std::vector<bool>{true, false, true, false}));
  dispatcher()->setKeyboardSwitch(nullptr);
}

// A delegate whose notifications run code of the test's choosing.
class Scripted : public Recorder {
 public:
  using Recorder::Recorder;
  void didAttachWithIME() override {
    Recorder::didAttachWithIME();
    if (onAttach) onAttach();
  }
  void didDetachWithIME() override {
    Recorder::didDetachWithIME();
    if (onDetach) onDetach();
  }
  std::function<void()> onAttach;
  std::function<void()> onDetach;
};

// The answers of attach and detach, the holder and the keyboard agree with
// what the notifications did meanwhile, and nobody is told anything after
// it has gone.
TEST(TextInputDispatcher, AnswersAndKeyboardFollowWhatTheNotificationsDid) {
  std::vector<bool> switched;
  dispatcher()->setKeyboardSwitch([&](bool open) { switched.push_back(open); });
  std::vector<std::string> log;

  // The old holder, told that it lost the keyboard, destroys the new one.
  auto* b = new Scripted("b", &log);
  Scripted a("a", &log);
  dispatcher()->addDelegate(&a);
  dispatcher()->addDelegate(b);
  ASSERT_TRUE(a.attachWithIME());
  a.onDetach = [&] { delete b; };
  EXPECT_FALSE(dispatcher()->attachDelegateWithIME(b));
  EXPECT_EQ(dispatcher()->keyboardHolder(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"a: attached", "a: detached"})) << "b is never told it attached";
  EXPECT_EQ(switched, (std::vector<bool>{true, false})) << "the keyboard goes down with its holder";
  a.onDetach = nullptr;

  // Letting go from inside the attach: the answer is no, nobody holds, the
  // keyboard is down, and a later detach has nothing to let go.
  log.clear();
  switched.clear();
  a.onAttach = [&] { EXPECT_TRUE(a.detachWithIME()); };
  EXPECT_FALSE(a.attachWithIME());
  EXPECT_EQ(dispatcher()->keyboardHolder(), nullptr);
  EXPECT_FALSE(a.detachWithIME());
  EXPECT_EQ(log, (std::vector<std::string>{"a: attached", "a: detached"}));
  EXPECT_EQ(switched, (std::vector<bool>{false}));

  // Handing the keyboard on from inside the detach: it stays up, with c.
  switched.clear();
  Scripted c("c", &log);
  dispatcher()->addDelegate(&c);
  a.onAttach = nullptr;
  ASSERT_TRUE(a.attachWithIME());
  a.onDetach = [&] { EXPECT_TRUE(c.attachWithIME()); };
  EXPECT_TRUE(a.detachWithIME());
  EXPECT_EQ(dispatcher()->keyboardHolder(), &c);
  EXPECT_EQ(switched.back(), true);

  // The holder destroyed while it holds: nobody holds, the keyboard goes down.
  switched.clear();
  a.onDetach = nullptr;
  {
    Scripted gone("gone", &log);
    dispatcher()->addDelegate(&gone);
    ASSERT_TRUE(gone.attachWithIME());
  }
  EXPECT_EQ(dispatcher()->keyboardHolder(), nullptr);
  EXPECT_EQ(switched, (std::vector<bool>{true, false}));
  dispatcher()->removeDelegate(&a);
  dispatcher()->removeDelegate(&c);
  dispatcher()->setKeyboardSwitch(nullptr);
}

}  // namespace
}  // namespace vane
