#include "engine/platform/linux/VNEditBoxImplLinux.h"

#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/host/RunLoop.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNDirectorCaller.h"
#include "engine/platform/linux/VNEAGLView.h"

namespace vane {

VNEditBoxImplLinux::VNEditBoxImplLinux(const Rect& frame, EditBoxPartner* editBox)
    : _textField(new VNCustomUITextField(frame)), _editBox(editBox) {
  _textField->setTextColor(Color3B(255, 255, 255));
  _textField->setFontSize(frame.size.height * 2 / 3);
  _textField->setHidden(true);
  _textField->shouldBeginEditing = [this] { return textFieldShouldBeginEditing(); };
  _textField->shouldEndEditing = [this] { return textFieldShouldEndEditing(); };
  _textField->shouldChangeCharacters = [this](size_t start, size_t length, const std::string& replacement) {
    return shouldChangeCharacters(start, length, replacement);
  };
  _textField->editingChanged = [this] { textChanged(); };
  _textField->shouldReturn = [this] { return textFieldShouldReturn(); };
  _textField->editingDropped = [this] { _editState = false; };
}

VNEditBoxImplLinux::~VNEditBoxImplLinux() {
  _liveness.end();
  // Going away ends the editing without a word to the partner.
  _textField->shouldEndEditing = nullptr;
  _textField->shouldChangeCharacters = nullptr;
  _textField->editingChanged = nullptr;
  _textField->shouldReturn = nullptr;
  _textField->editingDropped = nullptr;
  _textField->resignFirstResponder();
  if (VNEAGLView* view = _textField->superview()) view->removeTextField(_textField.get());
}

void VNEditBoxImplLinux::setPosition(float x, float y) {
  Rect frame = _textField->frame();
  frame.origin = Vec2(x, y);
  _textField->setFrame(frame);
}

void VNEditBoxImplLinux::setContentSize(float width, float height) {
  Rect frame = _textField->frame();
  frame.size = Size(width, height);
  _textField->setFrame(frame);
}

// The partner may destroy the box from any notification these send (adding
// the field may end another field's editing, whose partner may do the same).
void VNEditBoxImplLinux::openKeyboard() {
  const LivenessToken::Watch alive = _liveness.watch();
  if (VNEAGLView* view = GLView::directorEAGLView()) view->addTextField(_textField.get());
  if (alive.alive()) _textField->becomeFirstResponder();
}

void VNEditBoxImplLinux::closeKeyboard() {
  const LivenessToken::Watch alive = _liveness.watch();
  _textField->resignFirstResponder();
  if (!alive.alive()) return;
  // Reopened by the partner as the editing ended: the field stays shown.
  if (_textField->isFirstResponder()) return;
  if (VNEAGLView* view = _textField->superview()) view->removeTextField(_textField.get());
}

bool VNEditBoxImplLinux::textFieldShouldBeginEditing() {
  _editState = true;
  VNEAGLView* view = GLView::directorEAGLView();
  // Another field was being edited: the view moves for this one once the
  // focus change has finished, at the next turn of the main loop.
  if (view && view->isKeyboardShown()) VNDirectorCaller::getRunLoop()->performOnNextTurn(&animationSelector);
  const LivenessToken::Watch alive = _liveness.watch();
  if (_editBox) _editBox->editBoxEditingDidBegin();
  if (alive.alive()) scriptEvent("began");
  return true;
}

bool VNEditBoxImplLinux::textFieldShouldEndEditing() {
  _editState = false;
  // The partner may destroy the box from any of these.
  const LivenessToken::Watch alive = _liveness.watch();
  if (_editBox) _editBox->editBoxEditingDidEnd();
  if (alive.alive() && _editBox) _editBox->editBoxReturn();
  if (alive.alive()) scriptEvent("ended");
  if (alive.alive()) scriptEvent("return");
  return true;
}

bool VNEditBoxImplLinux::shouldChangeCharacters(size_t, size_t replacedLength, const std::string& replacement) const {
  // Characters, not bytes, count towards the maximum length. Counted before
  // the partner is asked: nothing of the box is read after it answers.
  const long newLength = static_cast<long>(VNCustomUITextField::lengthOf(_textField->text())) +
                         static_cast<long>(VNCustomUITextField::lengthOf(replacement)) -
                         static_cast<long>(replacedLength);
  const int maxLength = _editBox ? _editBox->getMaxLength() : -1;
  return maxLength < 0 || newLength <= maxLength;
}

void VNEditBoxImplLinux::doAnimationWhenKeyboardMoveWithDuration(float duration, float distance) {
  if (VNEAGLView* view = GLView::directorEAGLView()) view->doAnimationWhenKeyboardMoveWithDuration(duration, distance);
}

// Looks the view up when it runs: the box that asked may be gone by then.
void VNEditBoxImplLinux::animationSelector() {
  if (VNEAGLView* view = GLView::directorEAGLView()) view->doAnimationWhenAnotherEditBeClicked();
}

void VNEditBoxImplLinux::textChanged() {
  const LivenessToken::Watch alive = _liveness.watch();
  if (_editBox) _editBox->editBoxTextChanged(_textField->text());
  if (alive.alive()) scriptEvent("changed");
}

bool VNEditBoxImplLinux::textFieldShouldReturn() {
  _textField->resignFirstResponder();
  return false;
}

void VNEditBoxImplLinux::scriptEvent(const char* name) {
  const int handler = _editBox ? _editBox->getScriptEditBoxHandler() : 0;
  if (!handler) return;
  ScriptEngineProtocol* engine = ScriptEngineManager::currentEngine();
  if (!engine) return;
  CommonScriptData data{handler, name, _editBox};
  ScriptEvent event(kCommonEvent, &data);
  engine->sendEvent(&event);
}

}  // namespace vane
