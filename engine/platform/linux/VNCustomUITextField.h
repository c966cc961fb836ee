#pragma once
// The text field an edit box shows over the view while it is edited: its
// frame, text and look, whether it holds the keyboard, and the keyboard's
// text while it does. Its text rectangle is inset from its bounds so the
// text keeps clear of the edges.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/Color.h"
#include "engine/foundation/LivenessToken.h"
#include "engine/foundation/Rect.h"

namespace vane {

class VNEAGLView;

class VNCustomUITextField {
 public:
  explicit VNCustomUITextField(const Rect& frame) : _frame(frame) {}
  ~VNCustomUITextField();
  VNCustomUITextField(const VNCustomUITextField&) = delete;
  VNCustomUITextField& operator=(const VNCustomUITextField&) = delete;

  // The bounds inset by 5 x the GL view's horizontal scale / the view's
  // content scale factor on every side.
  Rect textRectForBounds(const Rect& bounds) const;
  Rect editingRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }

  const Rect& frame() const { return _frame; }
  void setFrame(const Rect& frame) { _frame = frame; }
  const std::string& text() const { return _text; }
  void setText(const std::string& text) { _text = text; }
  bool isHidden() const { return _hidden; }
  void setHidden(bool hidden) { _hidden = hidden; }
  float fontSize() const { return _fontSize; }
  void setFontSize(float size) { _fontSize = size; }
  Color3B textColor() const { return _textColor; }
  void setTextColor(const Color3B& color) { _textColor = color; }

  // Taking and giving up the keyboard, with the owner's say on each. The
  // view the field is shown in hears of both: it shows the keyboard while a
  // field of it holds it, and sends it the typed text. Asked from the
  // owner's hooks: giving up while the editing begins cancels the begin;
  // taking while it ends starts a new editing once the end is complete;
  // giving up while it ends changes nothing. One field of a view edits at a
  // time: taking while another field's owner refuses to end its editing is
  // refused (after shouldBeginEditing, so editingDropped is said).
  bool becomeFirstResponder();
  bool resignFirstResponder();
  // The view the field was shown in is gone: the field is in none and its
  // editing has ended, with only editingDropped said.
  void viewGone();
  bool isFirstResponder() const { return _firstResponder; }
  // Set by VNEAGLView::addTextField / removeTextField.
  VNEAGLView* superview() const { return _superview; }
  // Tells a caller whether the field outlived a call-out.
  LivenessToken::Watch watch() const { return _liveness.watch(); }
  void setSuperview(VNEAGLView* view) { _superview = view; }

  // The keyboard's text. The caret stays at the end of the text (no key
  // that moves it reaches the engine). Typed text goes in when
  // shouldChangeCharacters lets it, and editingChanged follows; a line feed
  // on its own is the return key (shouldReturn), and line breaks and U+0000
  // never become part of the single line; text that is not UTF-8 is refused.
  // Backspace takes the last character out on the same terms. Either does
  // nothing when the owner says no, or when the hook set the text itself.
  void insertText(const std::string& text);
  void deleteBackward();

  // Characters as the field counts them, in UTF-16 units, a U+0000 as one
  // (text that is not UTF-8 counts its bytes).
  static size_t lengthOf(const std::string& text);

  // The owner's say. Each may destroy the field; it is not touched after.
  std::function<bool()> shouldBeginEditing;
  std::function<bool()> shouldEndEditing;
  // Replacing `length` characters from `start` with `replacement`.
  std::function<bool(size_t start, size_t length, const std::string& replacement)> shouldChangeCharacters;
  std::function<void()> editingChanged;
  std::function<bool()> shouldReturn;
  // The editing ended without shouldEndEditing: the view went (viewGone),
  // the owner gave the keyboard up from its own begin hook, or another field
  // kept the keyboard.
  std::function<void()> editingDropped;

 private:
  bool replaceEnd(size_t cutBytes, const std::string& replacement);

  Rect _frame;
  std::string _text;
  bool _hidden = false;
  float _fontSize = 12;
  Color3B _textColor = Color3B(255, 255, 255);
  bool _firstResponder = false;
  // Inside the begin or end hook, and what the owner asked meanwhile.
  bool _beginning = false;
  bool _cancelBegin = false;
  bool _resigning = false;
  bool _reopen = false;
  bool _viewWentWhileBeginning = false;
  VNEAGLView* _superview = nullptr;
  LivenessToken _liveness;
};

}  // namespace vane
