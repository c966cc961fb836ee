#include "engine/scene/Layer.h"

#include <functional>

#include "engine/rendering/Device.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/EventListenerAcceleration.h"
#include "engine/foundation/EventListenerKeyboard.h"
#include "engine/foundation/EventListenerTouchAllAtOnce.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"

namespace vane {

namespace {
// A listener's callback that runs the layer's handler with the layer held: a
// game's handler may close its layer (the last reference) and go on in it.
template <class R, class... Args>
std::function<R(Args...)> heldHandler(Layer* layer, R (Layer::*handler)(Args...)) {
  return [layer, handler](Args... args) {
    RefHold hold(layer);
    return (layer->*handler)(args...);
  };
}
}  // namespace

Layer::Layer() {
  _ignoreAnchorPointForPosition = true;
  setAnchorPoint(Vec2(0.5f, 0.5f));
}

Layer::~Layer() {
  // The node's own teardown unregisters them; only our references go here.
  safeRelease(_touchListener);
  safeRelease(_keyboardListener);
  safeRelease(_accelerationListener);
}

void Layer::dropListener(EventListener*& listener) {
  // Cleared before it goes: removing it may run code that asks again.
  EventListener* old = listener;
  listener = nullptr;
  if (!old) return;
  _eventDispatcher->removeEventListener(old);
  old->release();
}

bool Layer::isHeld(const EventListener* listener) { return listener && listener->isRegistered(); }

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
  if (isTouchEnabled()) {
    setTouchEnabled(false);
    setTouchEnabled(true);
  }
}

void Layer::setSwallowsTouches(bool swallows) {
  if (swallows == _swallowsTouches) return;
  _swallowsTouches = swallows;
  if (isTouchEnabled()) {
    setTouchEnabled(false);
    setTouchEnabled(true);
  }
}

void Layer::setTouchEnabled(bool enabled) {
  if (enabled && isTouchEnabled()) return;
  // A listener the dispatcher let go of is dropped (and built anew).
  dropListener(_touchListener);
  if (!enabled) return;
  if (_touchMode == ONE_BY_ONE) {
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(_swallowsTouches);
    listener->onTouchBegan = heldHandler(this, &Layer::onTouchBegan);
    listener->onTouchMoved = heldHandler(this, &Layer::onTouchMoved);
    listener->onTouchEnded = heldHandler(this, &Layer::onTouchEnded);
    listener->onTouchCancelled = heldHandler(this, &Layer::onTouchCancelled);
    listener->retain();
    _touchListener = listener;
  } else {
    auto* listener = EventListenerTouchAllAtOnce::create();
    listener->onTouchesBegan = heldHandler(this, &Layer::onTouchesBegan);
    listener->onTouchesMoved = heldHandler(this, &Layer::onTouchesMoved);
    listener->onTouchesEnded = heldHandler(this, &Layer::onTouchesEnded);
    listener->onTouchesCancelled = heldHandler(this, &Layer::onTouchesCancelled);
    listener->retain();
    _touchListener = listener;
  }
  _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
}

void Layer::setAccelerometerEnabled(bool enabled) {
  if (enabled == isAccelerometerEnabled() && enabled == (_accelerationListener != nullptr)) return;
  Device::setAccelerometerEnabled(enabled);
  dropListener(_accelerationListener);
  if (!enabled) return;
  _accelerationListener = EventListenerAcceleration::create(heldHandler(this, &Layer::onAcceleration));
  _accelerationListener->retain();
  _eventDispatcher->addEventListenerWithSceneGraphPriority(_accelerationListener, this);
}

void Layer::setAccelerometerInterval(double seconds) {
  if (isAccelerometerEnabled() && isRunning()) Device::setAccelerometerInterval(static_cast<float>(seconds));
}

void Layer::setKeyboardEnabled(bool enabled) {
  if (enabled && isKeyboardEnabled()) return;
  dropListener(_keyboardListener);
  if (!enabled) return;
  auto* listener = EventListenerKeyboard::create();
  listener->onKeyPressed = heldHandler(this, &Layer::onKeyPressed);
  listener->onKeyReleased = heldHandler(this, &Layer::onKeyReleased);
  listener->retain();
  _keyboardListener = listener;
  _eventDispatcher->addEventListenerWithSceneGraphPriority(_keyboardListener, this);
}

}  // namespace vane
