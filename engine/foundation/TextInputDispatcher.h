#pragma once
// The relay between the platform's keyboard and engine objects that take
// typed text: typed text and backspace go to the one delegate holding the
// keyboard, keyboard notifications to every registered delegate. Main
// thread only.
#include <cstddef>
#include <functional>
#include <list>
#include <memory>

#include "engine/foundation/LivenessToken.h"
#include "engine/foundation/Rect.h"

namespace vane {

// Where the keyboard is at the start and the end of its animation, in
// design units, and how long the animation takes (seconds).
struct KeyboardNotificationInfo {
  Rect begin;
  Rect end;
  float duration = 0;
};

class TextInputDelegate {
 public:
  TextInputDelegate();
  // A delegate leaves the dispatcher when it goes.
  virtual ~TextInputDelegate();
  TextInputDelegate(const TextInputDelegate&) = delete;
  TextInputDelegate& operator=(const TextInputDelegate&) = delete;

  // Whether the delegate takes or gives up the keyboard when asked.
  virtual bool canAttachWithIME() { return false; }
  virtual void didAttachWithIME() {}
  virtual bool canDetachWithIME() { return false; }
  virtual void didDetachWithIME() {}

  // `length` bytes of UTF-8.
  virtual void insertText(const char* /*text*/, size_t /*length*/) {}
  virtual void deleteBackward() {}
  // The text the delegate holds so far.
  virtual const char* getContentText() { return ""; }

  virtual void keyboardWillShow(KeyboardNotificationInfo&) {}
  virtual void keyboardDidShow(KeyboardNotificationInfo&) {}
  virtual void keyboardWillHide(KeyboardNotificationInfo&) {}
  virtual void keyboardDidHide(KeyboardNotificationInfo&) {}

  // Asks the dispatcher to make this delegate the keyboard holder (and the
  // platform view to show its keyboard); false when the delegate is not
  // registered or either side refuses.
  // Both answer what happened, whatever the delegates' notifications did
  // meanwhile: attach is true only when this delegate holds the keyboard at
  // the end. The keyboard shows exactly while a delegate holds it.
  virtual bool attachWithIME();
  virtual bool detachWithIME();

 private:
  // Cleared by the destructor: the calls above survive a notification that
  // destroys this delegate.
  LivenessToken _liveness;
};

class TextInputDispatcher {
 public:
  static TextInputDispatcher* getInstance();

  TextInputDispatcher(const TextInputDispatcher&) = delete;
  TextInputDispatcher& operator=(const TextInputDispatcher&) = delete;

  // Registration; adding twice keeps one entry, removing the holder (or
  // destroying it) leaves the keyboard without one and hides it.
  void addDelegate(TextInputDelegate* delegate);
  void removeDelegate(TextInputDelegate* delegate);
  // The holder changes only when both the old holder lets go and the new
  // one accepts; answers whether `delegate` holds the keyboard afterwards.
  bool attachDelegateWithIME(TextInputDelegate* delegate);
  // Answers whether `delegate` held the keyboard and gave it up.
  bool detachDelegateWithIME(TextInputDelegate* delegate);

  void dispatchInsertText(const char* text, size_t length);
  void dispatchDeleteBackward();
  void dispatchKeyboardWillShow(KeyboardNotificationInfo& info);
  void dispatchKeyboardDidShow(KeyboardNotificationInfo& info);
  void dispatchKeyboardWillHide(KeyboardNotificationInfo& info);
  void dispatchKeyboardDidHide(KeyboardNotificationInfo& info);

  // How the platform view shows and hides its keyboard (set by the view);
  // called when a delegate attaches or detaches through its own calls.
  void setKeyboardSwitch(std::function<void(bool open)> keyboardSwitch);
  void switchKeyboard(bool open);

  // The holder's text, "" without a holder.
  const char* getContentText();
  TextInputDelegate* keyboardHolder() const;
  size_t delegateCount() const;

 private:
  TextInputDispatcher();
  ~TextInputDispatcher();
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace vane
