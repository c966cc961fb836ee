#include "engine/platform/linux/VNCustomUITextField.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"

namespace vane {

VNCustomUITextField::~VNCustomUITextField() {
  *_alive = false;
  // Gone without a word to the owner: the view only stops sending it text.
  _firstResponder = false;
  if (_superview) _superview->removeTextField(this);
}

Rect VNCustomUITextField::textRectForBounds(const Rect& bounds) const {
  Director* director = Director::peekInstance();
  GLView* view = director ? director->getOpenGLView() : nullptr;
  const float scaleX = view ? view->getScaleX() : 1.0f;
  const float contentScale = view && view->getContentScaleFactor() > 0 ? view->getContentScaleFactor() : 1.0f;
  const float e = 5 * scaleX / contentScale;
  return Rect(bounds.origin.x + e, bounds.origin.y + e, bounds.size.width - 2 * e, bounds.size.height - 2 * e);
}

bool VNCustomUITextField::becomeFirstResponder() {
  if (_firstResponder) return true;
  std::shared_ptr<bool> alive = _alive;
  // Each hook is called as a copy: it may replace itself.
  if (shouldBeginEditing && !std::function<bool()>(shouldBeginEditing)()) return false;
  if (!*alive) return false;
  _firstResponder = true;
  if (_superview) _superview->textFieldDidBecomeFirstResponder(this);
  return true;
}

bool VNCustomUITextField::resignFirstResponder() {
  if (!_firstResponder) return true;
  std::shared_ptr<bool> alive = _alive;
  if (shouldEndEditing && !std::function<bool()>(shouldEndEditing)()) return false;
  if (!*alive) return true;
  _firstResponder = false;
  if (_superview) _superview->textFieldDidResignFirstResponder(this);
  return true;
}

size_t VNCustomUITextField::lengthOf(const std::string& text) {
  std::u16string utf16;
  return utf8ToUtf16(text, utf16) ? utf16.size() : text.size();
}

bool VNCustomUITextField::replaceEnd(size_t cutBytes, const std::string& replacement) {
  const std::string removed = _text.substr(_text.size() - cutBytes);
  const size_t removedLength = lengthOf(removed);
  const size_t length = lengthOf(_text);
  const size_t start = length >= removedLength ? length - removedLength : 0;
  std::shared_ptr<bool> alive = _alive;
  if (shouldChangeCharacters && !decltype(shouldChangeCharacters)(shouldChangeCharacters)(start, removedLength, replacement)) {
    return false;
  }
  if (!*alive) return false;
  _text.erase(_text.size() - cutBytes);
  _text += replacement;
  if (editingChanged) {
    const auto hook = editingChanged;
    hook();
  }
  return true;
}

void VNCustomUITextField::insertText(const std::string& text) {
  if (text == "\n") {
    if (shouldReturn) {
      const auto hook = shouldReturn;
      hook();
    }
    return;
  }
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    if (c != '\n' && c != '\r') line += c;
  }
  if (!line.empty()) replaceEnd(0, line);
}

void VNCustomUITextField::deleteBackward() {
  if (_text.empty()) return;
  // Back to the first byte of the last UTF-8 sequence.
  size_t cut = _text.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(_text[cut]) & 0xC0) == 0x80) --cut;
  replaceEnd(_text.size() - cut, "");
}

}  // namespace vane
