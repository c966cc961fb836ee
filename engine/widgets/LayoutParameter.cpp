/*
 * Creates layout parameters and copies them. clone asks the object's own class for a new instance,
 * then calls copyProperties on it. Each subclass copies the base margin first, then its own
 * fields, but only when the model is of its own kind.
 */
#include "engine/widgets/LayoutParameter.h"

namespace vane {
namespace ui {

LayoutParameter* LayoutParameter::create() {
  auto* parameter = new LayoutParameter();
  parameter->autorelease();
  return parameter;
}

LayoutParameter* LayoutParameter::createCloneInstance() { return create(); }

void LayoutParameter::copyProperties(LayoutParameter* model) {
  // A null model leaves the margin at its defaults.
  if (model) _margin = model->_margin;
}

LayoutParameter* LayoutParameter::clone() {
  LayoutParameter* copy = createCloneInstance();
  copy->copyProperties(this);
  return copy;
}

LinearLayoutParameter* LinearLayoutParameter::create() {
  auto* parameter = new LinearLayoutParameter();
  parameter->autorelease();
  return parameter;
}

LayoutParameter* LinearLayoutParameter::createCloneInstance() { return create(); }

void LinearLayoutParameter::copyProperties(LayoutParameter* model) {
  LayoutParameter::copyProperties(model);
  // A model of another kind passes on only its margin; the gravity stays as it was.
  if (auto* linear = dynamic_cast<LinearLayoutParameter*>(model)) _linearGravity = linear->_linearGravity;
}

RelativeLayoutParameter* RelativeLayoutParameter::create() {
  auto* parameter = new RelativeLayoutParameter();
  parameter->autorelease();
  return parameter;
}

LayoutParameter* RelativeLayoutParameter::createCloneInstance() { return create(); }

void RelativeLayoutParameter::copyProperties(LayoutParameter* model) {
  LayoutParameter::copyProperties(model);
  // The placed flag is not copied, so a clone starts unplaced.
  if (auto* relative = dynamic_cast<RelativeLayoutParameter*>(model)) {
    _relativeAlign = relative->_relativeAlign;
    _relativeWidgetName = relative->_relativeWidgetName;
    _relativeLayoutName = relative->_relativeLayoutName;
  }
}

}  // namespace ui
}  // namespace vane
