#include "engine/scene/Layer.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"

namespace vane {

Layer::Layer() {
  _ignoreAnchorPointForPosition = true;
  setAnchorPoint(Vec2(0.5f, 0.5f));
}

Layer::~Layer() = default;

Layer* Layer::create() {
  auto* layer = new Layer();
  if (layer->init()) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

bool Layer::init() {
  setContentSize(Director::getInstance()->getWinSize());
  return true;
}

std::string Layer::description() const { return formatText("<Layer | Tag = %d>", _tag); }

bool Layer::onTouchBegan(Touch*, Event*) { return true; }
void Layer::onTouchMoved(Touch*, Event*) {}
void Layer::onTouchEnded(Touch*, Event*) {}
void Layer::onTouchCancelled(Touch*, Event*) {}
void Layer::onTouchesBegan(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesMoved(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesEnded(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesCancelled(const std::vector<Touch*>&, Event*) {}
void Layer::onAcceleration(Acceleration*, Event*) {}
void Layer::onKeyPressed(KeyCode, Event*) {}
void Layer::onKeyReleased(KeyCode, Event*) {}

void Layer::setTouchMode(int mode) {
  if (mode == _touchMode) return;
  _touchMode = mode;
  if (_touchEnabled) {
    setTouchEnabled(false);
    setTouchEnabled(true);
  }
}

void Layer::setSwallowsTouches(bool swallows) {
  if (swallows == _swallowsTouches) return;
  _swallowsTouches = swallows;
  if (_touchEnabled) {
    setTouchEnabled(false);
    setTouchEnabled(true);
  }
}

void Layer::setTouchEnabled(bool enabled) {
  if (enabled == _touchEnabled) return;
  _touchEnabled = enabled;
}

void Layer::setAccelerometerEnabled(bool enabled) {
  if (enabled == _accelerometerEnabled) return;
  _accelerometerEnabled = enabled;
}

void Layer::setAccelerometerInterval(double) {}

void Layer::setKeyboardEnabled(bool enabled) {
  if (enabled == _keyboardEnabled) return;
  _keyboardEnabled = enabled;
}

}  // namespace vane
