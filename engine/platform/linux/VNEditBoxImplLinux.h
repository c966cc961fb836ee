#pragma once
// The platform half of an edit box: the text field it shows over the view,
// the keyboard opening and closing, the length rule on typed text, and the
// editing notifications back to the engine-side edit box.
#include <memory>
#include <string>

#include "engine/foundation/LivenessToken.h"
#include "engine/foundation/Rect.h"
#include "engine/platform/linux/VNCustomUITextField.h"

namespace vane {

// What the glue needs of the engine-side edit box.
class EditBoxPartner {
 public:
  virtual ~EditBoxPartner() = default;
  virtual void editBoxEditingDidBegin() {}
  virtual void editBoxEditingDidEnd() {}
  virtual void editBoxReturn() {}
  virtual void editBoxTextChanged(const std::string& /*text*/) {}
  // A negative maximum means no limit.
  virtual int getMaxLength() const { return -1; }
  // The script handler for script events, 0 when none.
  virtual int getScriptEditBoxHandler() const { return 0; }
};

class VNEditBoxImplLinux {
 public:
  VNEditBoxImplLinux(const Rect& frame, EditBoxPartner* editBox);
  ~VNEditBoxImplLinux();
  VNEditBoxImplLinux(const VNEditBoxImplLinux&) = delete;
  VNEditBoxImplLinux& operator=(const VNEditBoxImplLinux&) = delete;

  void setPosition(float x, float y);
  void setContentSize(float width, float height);
  void visit() {}

  // Shows the field over the director's view and gives it the keyboard.
  void openKeyboard();
  void closeKeyboard();

  // The length rule: whether replacing `replacedLength` characters with
  // `replacement` keeps the text within the maximum length.
  bool shouldChangeCharacters(size_t replacedStart, size_t replacedLength, const std::string& replacement) const;
  // The field's text changed (typed, pasted, deleted).
  void textChanged();
  // The return key: the field gives up the keyboard; never a line break.
  bool textFieldShouldReturn();
  // The field asks the three above itself for the keyboard's text, which
  // reaches it through the view while it edits (VNEAGLView::editingTextField).

  // The view's keyboard animations: sliding the view by `distance` design
  // units, and the keyboard shown again for another field.
  void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance);
  static void animationSelector();

  bool isEditState() const { return _editState; }
  VNCustomUITextField* textField() const { return _textField.get(); }

 private:
  bool textFieldShouldBeginEditing();
  bool textFieldShouldEndEditing();
  void scriptEvent(const char* name);

  std::unique_ptr<VNCustomUITextField> _textField;
  EditBoxPartner* _editBox = nullptr;
  bool _editState = false;
  LivenessToken _liveness;
};

}  // namespace vane
