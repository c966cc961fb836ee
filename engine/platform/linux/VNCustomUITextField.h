#pragma once
// The text field an edit box shows over the view while it is edited: its
// frame, text and look, and whether it holds the keyboard. Its text
// rectangle is inset from its bounds so the text keeps clear of the edges.
#include <functional>
#include <string>

#include "engine/foundation/Color.h"
#include "engine/foundation/Rect.h"

namespace vane {

class VNCustomUITextField {
 public:
  explicit VNCustomUITextField(const Rect& frame) : _frame(frame) {}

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

  // Taking and giving up the keyboard, with the owner's say on each.
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool isFirstResponder() const { return _firstResponder; }

  std::function<bool()> shouldBeginEditing;
  std::function<bool()> shouldEndEditing;

 private:
  Rect _frame;
  std::string _text;
  bool _hidden = false;
  float _fontSize = 12;
  Color3B _textColor = Color3B(255, 255, 255);
  bool _firstResponder = false;
};

}  // namespace vane
