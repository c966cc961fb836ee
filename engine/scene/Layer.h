#pragma once
// A window-sized node that takes input through its own handlers: it can
// build a touch listener (one by one or all at once), a keyboard listener
// and an accelerometer listener bound to them. Screens, dialogs and menus
// derive from it.
#include <string>
#include <vector>

#include "engine/foundation/EventKeyboard.h"
#include "engine/scene/Node.h"

namespace vane {

class Acceleration;
class Event;
class EventListener;
class Touch;

class Layer : public Node {
 public:
  enum TouchMode { ALL_AT_ONCE = 0, ONE_BY_ONE = 1 };
  // This platform produces no key events.
  using KeyCode = EventKeyboard::KeyCode;

  static Layer* create();

  bool init() override;
  std::string description() const override;

  // Legacy hooks, kept empty; nothing calls them.
  virtual bool legacyTouchBegan(Touch*, Event*) { return false; }
  virtual void legacyTouchMoved(Touch*, Event*) {}
  virtual void legacyTouchEnded(Touch*, Event*) {}
  virtual void legacyTouchCancelled(Touch*, Event*) {}
  virtual void legacyTouchesBegan(const std::vector<Touch*>&, Event*) {}
  virtual void legacyTouchesMoved(const std::vector<Touch*>&, Event*) {}
  virtual void legacyTouchesEnded(const std::vector<Touch*>&, Event*) {}
  virtual void legacyTouchesCancelled(const std::vector<Touch*>&, Event*) {}

  // Touch handlers the layer's own listener calls.
  virtual bool onTouchBegan(Touch* touch, Event* event);
  virtual void onTouchMoved(Touch* touch, Event* event);
  virtual void onTouchEnded(Touch* touch, Event* event);
  virtual void onTouchCancelled(Touch* touch, Event* event);
  virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
  virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
  virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
  virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);

  virtual void legacyAccelerate(Acceleration*) {}
  virtual void onAcceleration(Acceleration* acceleration, Event* event);
  virtual void legacyAccelerateEnd(Acceleration*) {}

  virtual void setTouchMode(int mode);
  virtual int getTouchMode() const { return _touchMode; }
  virtual void setSwallowsTouches(bool swallows);
  virtual bool isSwallowsTouches() const { return _swallowsTouches; }

  // Each switch reads what the dispatcher holds: a listener removed by
  // anyone (removeEventListenersForTarget) turns its switch off.
  virtual bool isAccelerometerEnabled() const { return isHeld(_accelerationListener); }
  virtual void setAccelerometerEnabled(bool enabled);
  virtual void setAccelerometerInterval(double seconds);

  virtual bool isKeyboardEnabled() const { return isHeld(_keyboardListener); }
  virtual void setKeyboardEnabled(bool enabled);
  virtual void legacyKeyPressed(KeyCode) {}
  virtual void legacyKeyReleased(KeyCode) {}
  virtual void onKeyPressed(KeyCode keyCode, Event* event);
  virtual void onKeyReleased(KeyCode keyCode, Event* event);

  virtual bool isKeypadEnabled() const { return isKeyboardEnabled(); }
  virtual void setKeypadEnabled(bool enabled) { setKeyboardEnabled(enabled); }
  virtual void legacyKeyBack() {}
  virtual void legacyKeyMenu() {}

  // Builds or drops the touch listener of the current mode.
  void setTouchEnabled(bool enabled);
  bool isTouchEnabled() const { return isHeld(_touchListener); }
  // The listener setTouchEnabled built, or null.
  EventListener* getTouchListener() const { return _touchListener; }

 protected:
  Layer();
  ~Layer() override;
  // Unregisters and lets go of one of the listeners above, leaving it null.
  void dropListener(EventListener*& listener);
  // Whether the dispatcher still holds one of the listeners above.
  static bool isHeld(const EventListener* listener);

  // Retained: the dispatcher lets go of them whenever anyone removes the
  // layer's listeners, and these calls still reach them afterwards.
  EventListener* _touchListener = nullptr;
  EventListener* _keyboardListener = nullptr;
  EventListener* _accelerationListener = nullptr;
  int _touchMode = ALL_AT_ONCE;
  bool _swallowsTouches = true;
};

}  // namespace vane
