#include "engine/foundation/TextInputDispatcher.h"

#include <algorithm>


namespace vane {

struct TextInputDispatcher::Impl {
  std::list<TextInputDelegate*> delegates;
  TextInputDelegate* holder = nullptr;
  std::function<void(bool)> keyboardSwitch;

  bool has(TextInputDelegate* delegate) const {
    return std::find(delegates.begin(), delegates.end(), delegate) != delegates.end();
  }
};

namespace {
// Set while the dispatcher lives, so that delegates outliving it (statics
// torn down after it) leave nothing behind.
TextInputDispatcher* s_live = nullptr;
}  // namespace

TextInputDelegate::TextInputDelegate() = default;

TextInputDelegate::~TextInputDelegate() {
  _liveness.end();
  // A holder going away takes the keyboard down with it.
  if (s_live) s_live->removeDelegate(this);
}

bool TextInputDelegate::attachWithIME() {
  const LivenessToken::Watch alive = _liveness.watch();
  TextInputDispatcher* dispatcher = TextInputDispatcher::getInstance();
  if (!dispatcher->attachDelegateWithIME(this)) return false;
  dispatcher->switchKeyboard(true);
  // Showing the keyboard ends a field's editing and notifies every delegate:
  // any of them may have taken the keyboard or let it go meanwhile.
  return alive.alive() && dispatcher->keyboardHolder() == this;
}

bool TextInputDelegate::detachWithIME() {
  TextInputDispatcher* dispatcher = TextInputDispatcher::getInstance();
  if (!dispatcher->detachDelegateWithIME(this)) return false;
  // didDetachWithIME may have given the keyboard to another delegate.
  dispatcher->switchKeyboard(dispatcher->keyboardHolder() != nullptr);
  return true;
}

TextInputDispatcher* TextInputDispatcher::getInstance() {
  static TextInputDispatcher instance;
  return &instance;
}

TextInputDispatcher::TextInputDispatcher() : _impl(new Impl) { s_live = this; }

TextInputDispatcher::~TextInputDispatcher() {
  s_live = nullptr;
  _impl->delegates.clear();
}

void TextInputDispatcher::addDelegate(TextInputDelegate* delegate) {
  if (!delegate || _impl->has(delegate)) return;
  _impl->delegates.push_back(delegate);
}

void TextInputDispatcher::removeDelegate(TextInputDelegate* delegate) {
  if (!delegate) return;
  _impl->delegates.remove(delegate);
  if (_impl->holder != delegate) return;
  _impl->holder = nullptr;
  // Nobody is left to take the keyboard's text: it goes down.
  switchKeyboard(false);
}

// Every question and notice below may add, remove or destroy delegates or
// move the keyboard (re-entering these calls): the books are read again
// after each, and the answer says who holds the keyboard in the end.
bool TextInputDispatcher::attachDelegateWithIME(TextInputDelegate* delegate) {
  if (!delegate || !_impl->has(delegate)) return false;
  if (_impl->holder == delegate) return true;
  TextInputDelegate* old = _impl->holder;
  if (old && !old->canDetachWithIME()) return false;
  if (!_impl->has(delegate) || _impl->holder != old) return _impl->holder == delegate;
  if (!delegate->canAttachWithIME()) return false;
  if (!_impl->has(delegate) || _impl->holder != old) return _impl->holder == delegate;
  _impl->holder = delegate;
  // `old` still held the keyboard a moment ago, so it is still registered.
  if (old) old->didDetachWithIME();
  // A delegate removed meanwhile is no longer the holder (removeDelegate).
  if (_impl->holder != delegate) return false;
  delegate->didAttachWithIME();
  return _impl->holder == delegate;
}

bool TextInputDispatcher::detachDelegateWithIME(TextInputDelegate* delegate) {
  if (!delegate || _impl->holder != delegate) return false;
  if (!delegate->canDetachWithIME()) return false;
  if (_impl->holder != delegate) return false;
  _impl->holder = nullptr;
  delegate->didDetachWithIME();
  return true;
}

void TextInputDispatcher::dispatchInsertText(const char* text, size_t length) {
  if (!text || length == 0 || !_impl->holder) return;
  _impl->holder->insertText(text, length);
}

void TextInputDispatcher::dispatchDeleteBackward() {
  if (_impl->holder) _impl->holder->deleteBackward();
}

namespace {
template <typename Call>
void toEvery(std::list<TextInputDelegate*>& delegates, Call call) {
  // A copy: a delegate may remove itself while it is told.
  const std::list<TextInputDelegate*> snapshot = delegates;
  for (TextInputDelegate* delegate : snapshot) {
    if (delegate && std::find(delegates.begin(), delegates.end(), delegate) != delegates.end()) call(delegate);
  }
}
}  // namespace

void TextInputDispatcher::dispatchKeyboardWillShow(KeyboardNotificationInfo& info) {
  toEvery(_impl->delegates, [&](TextInputDelegate* d) { d->keyboardWillShow(info); });
}
void TextInputDispatcher::dispatchKeyboardDidShow(KeyboardNotificationInfo& info) {
  toEvery(_impl->delegates, [&](TextInputDelegate* d) { d->keyboardDidShow(info); });
}
void TextInputDispatcher::dispatchKeyboardWillHide(KeyboardNotificationInfo& info) {
  toEvery(_impl->delegates, [&](TextInputDelegate* d) { d->keyboardWillHide(info); });
}
void TextInputDispatcher::dispatchKeyboardDidHide(KeyboardNotificationInfo& info) {
  toEvery(_impl->delegates, [&](TextInputDelegate* d) { d->keyboardDidHide(info); });
}

void TextInputDispatcher::setKeyboardSwitch(std::function<void(bool)> keyboardSwitch) {
  _impl->keyboardSwitch = std::move(keyboardSwitch);
}

void TextInputDispatcher::switchKeyboard(bool open) {
  // A copy: the switch may replace itself.
  if (std::function<void(bool)> keyboardSwitch = _impl->keyboardSwitch) keyboardSwitch(open);
}

const char* TextInputDispatcher::getContentText() {
  return _impl->holder ? _impl->holder->getContentText() : "";
}

TextInputDelegate* TextInputDispatcher::keyboardHolder() const { return _impl->holder; }
size_t TextInputDispatcher::delegateCount() const { return _impl->delegates.size(); }

}  // namespace vane
