// The text-input half of the view: first responder, typed and marked text,
// keyboard notifications and the view's slide above the keyboard.
#include <algorithm>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/TextInputDispatcher.h"
#include "engine/platform/host/EventSource.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNCustomUITextField.h"
#include "engine/platform/linux/VNEAGLView.h"

namespace vane {

namespace {
// The platform's small system font size, kept clear below the caret.
constexpr float kSmallSystemFontSize = 12;

GLView* directorView() {
  Director* director = Director::peekInstance();
  return director ? director->getOpenGLView() : nullptr;
}

Rect scaled(const Rect& r, float factor) {
  return Rect(r.origin.x * factor, r.origin.y * factor, r.size.width * factor, r.size.height * factor);
}
enum class TouchCall { Begin, Move, End, Cancel };

// Hands at most kMaxTouchesPerEvent touches, in the order given, to the
// director's GL view; the rest are ignored.
void handOn(const std::vector<host::TouchPoint>& touches, TouchCall call) {
  GLView* view = directorView();
  if (!view) return;
  // A listener may replace the director's view while it is told.
  RefHold hold(view);
  intptr_t ids[VNEAGLView::kMaxTouchesPerEvent];
  float xs[VNEAGLView::kMaxTouchesPerEvent];
  float ys[VNEAGLView::kMaxTouchesPerEvent];
  int count = 0;
  for (const host::TouchPoint& touch : touches) {
    if (count == VNEAGLView::kMaxTouchesPerEvent) break;
    ids[count] = touch.id;
    xs[count] = touch.x;
    ys[count] = touch.y;
    ++count;
  }
  switch (call) {
    case TouchCall::Begin: view->handleTouchesBegin(count, ids, xs, ys); break;
    case TouchCall::Move: view->handleTouchesMove(count, ids, xs, ys); break;
    case TouchCall::End: view->handleTouchesEnd(count, ids, xs, ys); break;
    case TouchCall::Cancel: view->handleTouchesCancel(count, ids, xs, ys); break;
  }
}

}  // namespace

void VNEAGLView::touchesBegan(const std::vector<host::TouchPoint>& touches) {
  if (_isKeyboardShown) handleTouchesAfterKeyboardShow();
  handOn(touches, TouchCall::Begin);
}

void VNEAGLView::touchesMoved(const std::vector<host::TouchPoint>& touches) { handOn(touches, TouchCall::Move); }
void VNEAGLView::touchesEnded(const std::vector<host::TouchPoint>& touches) { handOn(touches, TouchCall::End); }

void VNEAGLView::touchesCancelled(const std::vector<host::TouchPoint>& touches) {
  handOn(touches, TouchCall::Cancel);
}

bool VNEAGLView::canBecomeFirstResponder() {
  _hasMarkedText = false;
  _markedText.clear();
  return !_isUseUITextField;
}

bool VNEAGLView::becomeFirstResponder() {
  // The field's owner, told that its editing ends, may release this view.
  RefHold hold(this);
  _isUseUITextField = false;
  // One responder at a time: the field editing gives the keyboard up.
  if (VNCustomUITextField* field = editingTextField()) field->resignFirstResponder();
  // A field that kept it (its owner refused to end the editing, or opened a
  // field again) keeps it alone: the view is refused.
  if (editingTextField()) _isUseUITextField = true;
  // Whoever holds the keyboard now (the owner may also have resigned the
  // view) decides whether it shows.
  updateKeyboard();
  return isFirstResponder();
}

bool VNEAGLView::resignFirstResponder() {
  _isUseUITextField = true;
  updateKeyboard();
  return true;
}

void VNEAGLView::showKeyboard(bool shown) {
  host::EventSource* source = host::EventSource::shared();
  if (shown == source->isTextInputActive()) return;
  RefHold hold(this);
  const Rect keyboard(0, _bounds.size.height, _bounds.size.width, 0);
  auto notify = [&](KeyboardNotification::Kind kind) {
    KeyboardNotification notification;
    notification.kind = kind;
    notification.beginFrame = keyboard;
    notification.endFrame = keyboard;
    onUIKeyboardNotification(notification);
  };
  if (shown) source->startTextInput();
  else source->stopTextInput();
  notify(shown ? KeyboardNotification::Kind::WillShow : KeyboardNotification::Kind::WillHide);
  // A listener that switched the keyboard back has sent its own pair of
  // notifications: the second half of this one would contradict them.
  if (source->isTextInputActive() != shown) return;
  notify(shown ? KeyboardNotification::Kind::DidShow : KeyboardNotification::Kind::DidHide);
}

void VNEAGLView::insertText(const std::string& text) {
  _hasMarkedText = false;
  _markedText.clear();
  TextInputDispatcher::getInstance()->dispatchInsertText(text.c_str(), text.size());
}

void VNEAGLView::deleteBackward() {
  _hasMarkedText = false;
  _markedText.clear();
  TextInputDispatcher::getInstance()->dispatchDeleteBackward();
}

void VNEAGLView::setMarkedText(const std::string& text) {
  _markedText = text;
  _hasMarkedText = true;
}

void VNEAGLView::unmarkText() {
  if (!_hasMarkedText) return;
  const std::string text = _markedText;
  _hasMarkedText = false;
  _markedText.clear();
  TextInputDispatcher::getInstance()->dispatchInsertText(text.c_str(), text.size());
}

void VNEAGLView::onUIKeyboardNotification(const KeyboardNotification& notification) {
  onUIKeyboardNotification(notification, statusBarOrientation());
}

void VNEAGLView::onUIKeyboardNotification(const KeyboardNotification& notification,
                                          InterfaceOrientation orientation) {
  Rect begin = notification.beginFrame;
  Rect end = notification.endFrame;
  const float viewWidth = _bounds.size.width;
  float viewHeight = _bounds.size.height;
  // y grows upward from the bottom edge of the unrotated view.
  auto reorient = [&](Rect& r) {
    switch (orientation) {
      case InterfaceOrientation::Portrait:
        r.origin.y = viewHeight - r.origin.y - r.size.height;
        break;
      case InterfaceOrientation::PortraitUpsideDown:
        r.origin.x = viewWidth - (r.origin.x + r.size.width);
        break;
      case InterfaceOrientation::LandscapeRight:
        std::swap(r.origin.x, r.origin.y);
        std::swap(r.size.width, r.size.height);
        break;
      case InterfaceOrientation::LandscapeLeft: {
        const float x = r.origin.x;
        r.origin.x = r.origin.y;
        r.origin.y = viewWidth - x - r.size.width;
        std::swap(r.size.width, r.size.height);
        break;
      }
      default:
        break;
    }
  };
  reorient(begin);
  reorient(end);
  if (orientation == InterfaceOrientation::LandscapeRight || orientation == InterfaceOrientation::LandscapeLeft) {
    viewHeight = viewWidth;
  }
  if (_contentScaleFactor == 2.0f) {
    begin = scaled(begin, 2);
    end = scaled(end, 2);
  }
  GLView* view = directorView();
  if (view) {
    const float v = view->getViewPortRect().origin.y;
    if (v < 0) {
      begin.origin.y += v;
      begin.size.height -= v;
      end.size.height -= v;
    }
    const float sx = view->getScaleX() != 0 ? view->getScaleX() : 1;
    const float sy = view->getScaleY() != 0 ? view->getScaleY() : 1;
    begin = Rect(begin.origin.x / sx, begin.origin.y / sy, begin.size.width / sx, begin.size.height / sy);
    end = Rect(end.origin.x / sx, end.origin.y / sy, end.size.width / sx, end.size.height / sy);
  }
  KeyboardNotificationInfo info;
  info.begin = begin;
  info.end = end;
  info.duration = notification.duration;
  TextInputDispatcher* dispatcher = TextInputDispatcher::getInstance();
  switch (notification.kind) {
    case KeyboardNotification::Kind::WillShow:
      _keyboardShowNotification = notification;
      _hasKeyboardShowNotification = true;
      dispatcher->dispatchKeyboardWillShow(info);
      break;
    // The view's own state first: a listener may switch the keyboard again
    // and must find it up to date, not have it overwritten afterwards.
    case KeyboardNotification::Kind::DidShow:
      _caretRect = Rect(end.origin.x, viewHeight - (end.origin.y + end.size.height + kSmallSystemFontSize),
                        end.size.width, 0);
      _isKeyboardShown = true;
      dispatcher->dispatchKeyboardDidShow(info);
      break;
    case KeyboardNotification::Kind::WillHide:
      dispatcher->dispatchKeyboardWillHide(info);
      break;
    case KeyboardNotification::Kind::DidHide:
      _caretRect = Rect();
      _isKeyboardShown = false;
      dispatcher->dispatchKeyboardDidHide(info);
      break;
  }
}

void VNEAGLView::doAnimationWhenKeyboardMoveWithDuration(float duration, float distance) {
  doAnimationWhenKeyboardMoveWithDuration(duration, distance, statusBarOrientation());
}

void VNEAGLView::doAnimationWhenKeyboardMoveWithDuration(float, float distance, InterfaceOrientation orientation) {
  // The window shows the view at once: there is no animation to run.
  GLView* view = directorView();
  float d = std::max(distance, 0.0f) * (view ? view->getScaleY() : 1.0f);
  if (_contentScaleFactor == 2.0f) d /= 2;
  Rect frame = _originalRect;
  switch (orientation) {
    case InterfaceOrientation::Portrait: frame.origin.y -= d; break;
    case InterfaceOrientation::PortraitUpsideDown: frame.origin.y += d; break;
    case InterfaceOrientation::LandscapeRight: frame.origin.x += d; break;
    case InterfaceOrientation::LandscapeLeft: frame.origin.x -= d; break;
    default: return;
  }
  _bounds = frame;
}

void VNEAGLView::doAnimationWhenAnotherEditBeClicked() {
  // A copy: a listener's own will-show replaces the stored one.
  if (_hasKeyboardShowNotification) onUIKeyboardNotification(KeyboardNotification(_keyboardShowNotification));
}

void VNEAGLView::addTextField(VNCustomUITextField* field) {
  if (!field || field->superview() == this) return;
  if (_goingAway) {
    log("a text field added to a view being destroyed was refused");
    return;
  }
  // The keyboard of the view the field leaves may hide, and a listener may
  // let go of this view or of the field, or place the field elsewhere.
  RefHold hold(this);
  if (VNEAGLView* other = field->superview()) {
    const LivenessToken::Watch fieldAlive = field->watch();
    other->removeTextField(field);
    if (!fieldAlive.alive() || field->superview()) return;
  }
  _textFields.push_back(field);
  field->setSuperview(this);
  if (field->isFirstResponder()) textFieldDidBecomeFirstResponder(field);
}

void VNEAGLView::removeTextField(VNCustomUITextField* field) {
  auto it = std::find(_textFields.begin(), _textFields.end(), field);
  if (it == _textFields.end()) return;
  _textFields.erase(it);
  field->setSuperview(nullptr);
  if (!_goingAway) updateKeyboard();
}

VNCustomUITextField* VNEAGLView::editingTextField() const {
  for (VNCustomUITextField* field : _textFields) {
    if (field->isFirstResponder()) return field;
  }
  return nullptr;
}

bool VNEAGLView::othersGiveUpEditingFor(VNCustomUITextField* field) {
  if (_goingAway) return false;
  RefHold hold(this);
  // The keyboard stays up while the editing changes hands.
  ++_handovers;
  // Their owners may remove or destroy fields meanwhile: a field no longer
  // listed is not touched.
  const std::vector<VNCustomUITextField*> fields = _textFields;
  for (VNCustomUITextField* other : fields) {
    if (other == field || std::find(_textFields.begin(), _textFields.end(), other) == _textFields.end()) continue;
    if (other->isFirstResponder()) other->resignFirstResponder();
  }
  --_handovers;
  // The asking field itself went (deleted or removed by an owner): nothing
  // changes hands, and the keyboard follows whoever holds it.
  if (std::find(_textFields.begin(), _textFields.end(), field) == _textFields.end()) {
    updateKeyboard();
    return false;
  }
  // Asked again: one that refused, or one opened meanwhile, keeps editing.
  for (VNCustomUITextField* other : _textFields) {
    if (other != field && other->isFirstResponder()) return false;
  }
  return true;
}

void VNEAGLView::textFieldDidBecomeFirstResponder(VNCustomUITextField* field) {
  RefHold hold(this);
  _isUseUITextField = true;
  // The others end their editing; their owners may remove or destroy fields
  // meanwhile: a field no longer listed is not touched (not even asked).
  const std::vector<VNCustomUITextField*> fields = _textFields;
  for (VNCustomUITextField* other : fields) {
    if (other == field || std::find(_textFields.begin(), _textFields.end(), other) == _textFields.end()) continue;
    if (other->isFirstResponder()) other->resignFirstResponder();
  }
  updateKeyboard();
}

void VNEAGLView::textFieldDidResignFirstResponder(VNCustomUITextField*) { updateKeyboard(); }

void VNEAGLView::handleTouchesAfterKeyboardShow() {
  for (VNCustomUITextField* field : _textFields) {
    if (field->isFirstResponder()) {
      field->resignFirstResponder();
      return;
    }
  }
}

}  // namespace vane
