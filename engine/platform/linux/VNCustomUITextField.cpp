#include "engine/platform/linux/VNCustomUITextField.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/platform/linux/GLView.h"
#include "engine/platform/linux/VNEAGLView.h"

namespace vane {

VNCustomUITextField::~VNCustomUITextField() {
  _liveness.end();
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
  if (_resigning) {
    // Asked from the owner's end-of-editing hook: the editing starts again
    // once the one ending has finished.
    _reopen = true;
    return true;
  }
  if (_firstResponder) return true;
  // Asked again from the begin hook: the begin under way carries on.
  if (_beginning) {
    _cancelBegin = false;
    return true;
  }
  const LivenessToken::Watch alive = _liveness.watch();
  _beginning = true;
  _cancelBegin = false;
  _viewWentWhileBeginning = false;
  // Each hook is called as a copy: it may replace itself.
  const bool allowed = !shouldBeginEditing || std::function<bool()>(shouldBeginEditing)();
  if (!alive.alive()) return false;
  // One field edits at a time: the one editing is asked to end first, and
  // one that refuses keeps the keyboard.
  bool handedOver = true;
  if (allowed && !_cancelBegin && _superview) {
    handedOver = _superview->othersGiveUpEditingFor(this);
    if (!alive.alive()) return false;
  }
  _beginning = false;
  // Given up from the owner's begin hook: the editing never starts.
  if (!allowed) return false;
  // The view went meanwhile (an owner let it go as its field ended, or from
  // the begin hook): its end said editingDropped, and there is no view to
  // edit in.
  if (_viewWentWhileBeginning) return false;
  if (_cancelBegin || !handedOver) {
    // The keyboard, kept up while the editing changed hands, follows whoever holds it.
    if (_superview) _superview->textFieldDidResignFirstResponder(this);
    if (!alive.alive()) return false;
    if (const std::function<void()> dropped = editingDropped) dropped();
    return false;
  }
  _firstResponder = true;
  if (_superview) _superview->textFieldDidBecomeFirstResponder(this);
  return alive.alive() && _firstResponder;
}

bool VNCustomUITextField::resignFirstResponder() {
  if (_beginning) {
    _cancelBegin = true;
    return true;
  }
  // Asked again while the owner hears of the end: that one finishes it, and
  // a reopening asked for meanwhile is off.
  if (_resigning) {
    _reopen = false;
    return true;
  }
  if (!_firstResponder) return true;
  const LivenessToken::Watch alive = _liveness.watch();
  _resigning = true;
  _reopen = false;
  const bool allowed = !shouldEndEditing || std::function<bool()>(shouldEndEditing)();
  if (!alive.alive()) return true;
  _resigning = false;
  const bool reopen = _reopen;
  _reopen = false;
  if (!allowed) return false;
  _firstResponder = false;
  // Reopened by the owner while it heard of the end: a new editing starts,
  // and the keyboard stays up when it does.
  if (reopen && becomeFirstResponder()) return true;
  if (!alive.alive()) return true;
  if (_superview) _superview->textFieldDidResignFirstResponder(this);
  return true;
}

void VNCustomUITextField::viewGone() {
  _superview = nullptr;
  _firstResponder = false;
  if (_beginning) _viewWentWhileBeginning = true;
  if (const std::function<void()> dropped = editingDropped) dropped();
}

size_t VNCustomUITextField::lengthOf(const std::string& text) {
  // Each U+0000 counts as one character, and so does the text on either side.
  size_t length = 0;
  size_t start = 0;
  for (;;) {
    const size_t nul = text.find('\0', start);
    const std::string piece = text.substr(start, nul == std::string::npos ? std::string::npos : nul - start);
    std::u16string utf16;
    length += utf8ToUtf16(piece, utf16) ? utf16.size() : piece.size();
    if (nul == std::string::npos) return length;
    ++length;
    start = nul + 1;
  }
}

bool VNCustomUITextField::replaceEnd(size_t cutBytes, const std::string& replacement) {
  const std::string asked = _text;
  const std::string removed = _text.substr(_text.size() - cutBytes);
  const size_t removedLength = lengthOf(removed);
  const size_t length = lengthOf(_text);
  const size_t start = length >= removedLength ? length - removedLength : 0;
  const LivenessToken::Watch alive = _liveness.watch();
  if (shouldChangeCharacters && !decltype(shouldChangeCharacters)(shouldChangeCharacters)(start, removedLength, replacement)) {
    return false;
  }
  if (!alive.alive()) return false;
  // The hook changed the text itself: the change it allowed was asked about
  // another text, so the hook's text stands.
  if (_text != asked) return false;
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
  // Characters are counted against the owner's limit: text that is not
  // UTF-8 cannot be, and is refused whole.
  std::u16string check;
  if (!utf8ToUtf16(text, check)) return;
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    // Line breaks never become part of the single line, nor a U+0000, which
    // would hide the rest of the text from whoever reads it as a C string.
    if (c != '\n' && c != '\r' && c != '\0') line += c;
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
