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
  if (s_live) s_live->removeDelegate(this);
}

bool TextInputDelegate::attachWithIME() {
  const bool attached = TextInputDispatcher::getInstance()->attachDelegateWithIME(this);
  if (attached) TextInputDispatcher::getInstance()->switchKeyboard(true);
  return attached;
}

bool TextInputDelegate::detachWithIME() {
  const bool detached = TextInputDispatcher::getInstance()->detachDelegateWithIME(this);
  if (detached) TextInputDispatcher::getInstance()->switchKeyboard(false);
  return detached;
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
  if (_impl->holder == delegate) _impl->holder = nullptr;
}

bool TextInputDispatcher::attachDelegateWithIME(TextInputDelegate* delegate) {
  if (!delegate || !_impl->has(delegate)) return false;
  if (_impl->holder == delegate) return true;
  TextInputDelegate* old = _impl->holder;
  if (old && !old->canDetachWithIME()) return false;
  if (!delegate->canAttachWithIME()) return false;
  _impl->holder = delegate;
  if (old) old->didDetachWithIME();
  delegate->didAttachWithIME();
  return true;
}

bool TextInputDispatcher::detachDelegateWithIME(TextInputDelegate* delegate) {
  if (!delegate || _impl->holder != delegate) return false;
  if (!delegate->canDetachWithIME()) return false;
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
  if (_impl->keyboardSwitch) _impl->keyboardSwitch(open);
}

const char* TextInputDispatcher::getContentText() {
  return _impl->holder ? _impl->holder->getContentText() : "";
}

TextInputDelegate* TextInputDispatcher::keyboardHolder() const { return _impl->holder; }
size_t TextInputDispatcher::delegateCount() const { return _impl->delegates.size(); }

}  // namespace vane
