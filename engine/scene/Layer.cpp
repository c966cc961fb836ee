/*
 * Implements Layer's input switches. Each setter drops the old listener through dropListener, then
 * builds one of the right kind with handlers bound to the layer's virtual methods through
 * heldMethod, retains it and registers it with scene-graph priority on the layer. Whether a switch
 * is on is read from the dispatcher's registration, so a listener removed elsewhere is rebuilt on
 * the next enable. Changing touch mode or swallowing while touch is on rebuilds the listener by
 * turning touch off and on.
 */
#include "engine/scene/Layer.h"

#include "engine/rendering/Device.h"

#include "engine/foundation/CallAsCopy.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/EventListenerAcceleration.h"
#include "engine/foundation/EventListenerKeyboard.h"
#include "engine/foundation/EventListenerTouchAllAtOnce.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"

namespace vane {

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

// Takes the member by reference so the layer's own pointer is cleared; the dispatcher is told to
// remove the listener, then the layer's retain is given back.
void Layer::dropListener(EventListener*& listener) {
  // Cleared before it goes: removing it may run code that asks again.
  EventListener* old = listener;
  listener = nullptr;
  if (!old) return;
  _eventDispatcher->removeEventListener(old);
  old->release();
}

// Null means never built or already dropped; a listener the dispatcher has removed reads as not
// held even though the pointer remains.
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

// Claims every touch by default, so a one-by-one listener goes on to report its moves and end.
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

// Rebuilds only while touch is on; any mode other than ONE_BY_ONE builds the all-at-once kind.
void Layer::setTouchMode(int mode) {
  if (mode == _touchMode) return;
  _touchMode = mode;
  if (isTouchEnabled()) {
    setTouchEnabled(false);
    setTouchEnabled(true);
  }
}

// Only the one-by-one listener reads it, but the listener is rebuilt in either mode.
void Layer::setSwallowsTouches(bool swallows) {
  if (swallows == _swallowsTouches) return;
  _swallowsTouches = swallows;
  if (isTouchEnabled()) {
    setTouchEnabled(false);
    setTouchEnabled(true);
  }
}

void Layer::setTouchEnabled(bool enabled) {
  // Returns only when asked on and still registered; otherwise the old listener is dropped first,
  // including one the dispatcher removed, so enabling again builds a fresh one.
  if (enabled && isTouchEnabled()) return;
  // A listener the dispatcher let go of is dropped (and built anew).
  dropListener(_touchListener);
  if (!enabled) return;
  if (_touchMode == ONE_BY_ONE) {
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(_swallowsTouches);
    listener->onTouchBegan = heldMethod(this, &Layer::onTouchBegan);
    listener->onTouchMoved = heldMethod(this, &Layer::onTouchMoved);
    listener->onTouchEnded = heldMethod(this, &Layer::onTouchEnded);
    listener->onTouchCancelled = heldMethod(this, &Layer::onTouchCancelled);
    // A touch that ended unheard (input off, the layer paused) ends as a cancel.
    listener->onClaimEndedUnheard = heldMethod(this, &Layer::onTouchCancelled);
    // The layer's own reference, kept even after the dispatcher lets the listener go.
    listener->retain();
    _touchListener = listener;
  } else {
    auto* listener = EventListenerTouchAllAtOnce::create();
    listener->onTouchesBegan = heldMethod(this, &Layer::onTouchesBegan);
    listener->onTouchesMoved = heldMethod(this, &Layer::onTouchesMoved);
    listener->onTouchesEnded = heldMethod(this, &Layer::onTouchesEnded);
    listener->onTouchesCancelled = heldMethod(this, &Layer::onTouchesCancelled);
    listener->retain();
    _touchListener = listener;
  }
  _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
}

void Layer::setAccelerometerEnabled(bool enabled) {
  // Skips when both the registration and the stored pointer already match the request; asking off
  // while a listener removed elsewhere is still stored goes on and drops it. The device switch is
  // set before the listener changes.
  if (enabled == isAccelerometerEnabled() && enabled == (_accelerationListener != nullptr)) return;
  Device::setAccelerometerEnabled(enabled);
  dropListener(_accelerationListener);
  if (!enabled) return;
  _accelerationListener = EventListenerAcceleration::create(heldMethod(this, &Layer::onAcceleration));
  _accelerationListener->retain();
  _eventDispatcher->addEventListenerWithSceneGraphPriority(_accelerationListener, this);
}

void Layer::setAccelerometerInterval(double seconds) {
  // Ignored, not stored, while the accelerometer is off or the layer is not running.
  if (isAccelerometerEnabled() && isRunning()) Device::setAccelerometerInterval(static_cast<float>(seconds));
}

void Layer::setKeyboardEnabled(bool enabled) {
  if (enabled && isKeyboardEnabled()) return;
  dropListener(_keyboardListener);
  if (!enabled) return;
  auto* listener = EventListenerKeyboard::create();
  listener->onKeyPressed = heldMethod(this, &Layer::onKeyPressed);
  listener->onKeyReleased = heldMethod(this, &Layer::onKeyReleased);
  listener->retain();
  _keyboardListener = listener;
  _eventDispatcher->addEventListenerWithSceneGraphPriority(_keyboardListener, this);
}

}  // namespace vane
