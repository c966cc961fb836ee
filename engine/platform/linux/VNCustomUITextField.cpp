#include "engine/platform/linux/VNCustomUITextField.h"

#include "engine/foundation/Director.h"
#include "engine/platform/linux/GLView.h"

namespace vane {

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
  if (shouldBeginEditing && !shouldBeginEditing()) return false;
  _firstResponder = true;
  return true;
}

bool VNCustomUITextField::resignFirstResponder() {
  if (!_firstResponder) return true;
  if (shouldEndEditing && !shouldEndEditing()) return false;
  _firstResponder = false;
  return true;
}

}  // namespace vane
