#pragma once
// Sees touches one at a time. A touch it claims on began (onTouchBegan
// returns true) comes back to it as it moves, ends or is cancelled; with
// swallowing on, a claimed touch is withheld from the listeners behind it.
#include <functional>
#include <vector>

#include "engine/foundation/EventListener.h"

namespace vane {

class Touch;

class EventListenerTouchOneByOne : public EventListener {
 public:
  static const std::string LISTENER_ID;

  using BeganCallback = std::function<bool(Touch*, Event*)>;
  using TouchCallback = std::function<void(Touch*, Event*)>;

  // Autoreleased, with no callbacks; assign them before adding it.
  static EventListenerTouchOneByOne* create();

  void setSwallowTouches(bool needSwallow) { _needSwallow = needSwallow; }
  bool isSwallowTouches() const { return _needSwallow; }

  // Available once onTouchBegan is set; the other three are optional.
  bool checkAvailable() override;
  EventListenerTouchOneByOne* clone() override;

  BeganCallback onTouchBegan;
  TouchCallback onTouchMoved;
  TouchCallback onTouchEnded;
  TouchCallback onTouchCancelled;
  // Told when a claim ends with its touch unheard (the dispatcher was off,
  // the listener paused or disabled), with a null event: what the listener
  // tracked for the touch ends too.
  TouchCallback onClaimEndedUnheard;

  // The touches this listener claimed and that have not ended, each
  // retained while claimed. A claim ends when its touch ends or is
  // cancelled, also while the listener is paused or disabled, and when the
  // listener is unregistered.
  const std::vector<Touch*>& getClaimedTouches() const { return _claimedTouches; }

 protected:
  friend class EventDispatcher;
  EventListenerTouchOneByOne() = default;
  ~EventListenerTouchOneByOne() override;
  bool init();
  void claim(Touch* touch);
  bool hasClaimed(Touch* touch) const;
  // Whether there was a claim to drop.
  bool dropClaim(Touch* touch);
  void dropAllClaims();

  std::vector<Touch*> _claimedTouches;
  bool _needSwallow = false;
};

}  // namespace vane
