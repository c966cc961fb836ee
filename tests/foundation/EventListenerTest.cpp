// Listener kinds: when each may be registered, what a clone carries, and
// how keyboard, acceleration and custom listeners call their callbacks.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "engine/foundation/EventAcceleration.h"
#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventKeyboard.h"
#include "engine/foundation/EventListenerAcceleration.h"
#include "engine/foundation/EventListenerCustom.h"
#include "engine/foundation/EventListenerKeyboard.h"
#include "engine/foundation/EventListenerTouchAllAtOnce.h"
#include "engine/foundation/EventListenerTouchOneByOne.h"
#include "engine/foundation/EventTouch.h"
#include "engine/foundation/Touch.h"

namespace vane {
namespace {

// Each case builds one listener kind and checks that checkAvailable matches the expected flag,
// that every kind starts paused, enabled and unregistered whatever callbacks it has, and that a
// fresh dispatcher registers it only when it is available.
TEST(EventListener, AvailabilityOfEachKind) {
  const struct {
    const char* what;
    std::function<EventListener*()> make;
    bool available;
  } cases[] = {
      {"one-by-one without began", [] {
         auto* l = EventListenerTouchOneByOne::create();
         // Every touch callback except began is set, so moved, ended and cancelled together still
         // leave a one-by-one listener unavailable.
         l->onTouchMoved = l->onTouchEnded = l->onTouchCancelled = [](Touch*, Event*) {};
         return l;
       }, false},
      {"one-by-one with began", [] {
         auto* l = EventListenerTouchOneByOne::create();
         l->onTouchBegan = [](Touch*, Event*) { return true; };
         return l;
       }, true},
      {"all-at-once without callbacks", [] { return EventListenerTouchAllAtOnce::create(); }, false},
      {"all-at-once with only cancelled", [] {
         auto* l = EventListenerTouchAllAtOnce::create();
         // A single all-at-once callback is enough, even if it is only the cancelled one.
         l->onTouchesCancelled = [](const std::vector<Touch*>&, Event*) {};
         return l;
       }, true},
      {"keyboard without callbacks", [] { return EventListenerKeyboard::create(); }, false},
      {"keyboard with only released", [] {
         auto* l = EventListenerKeyboard::create();
         l->onKeyReleased = [](EventKeyboard::KeyCode, Event*) {};
         return l;
       }, true},
      {"acceleration without callback", [] { return EventListenerAcceleration::create(nullptr); }, false},
      {"acceleration with callback", [] { return EventListenerAcceleration::create([](Acceleration*, Event*) {}); },
       true},
      {"custom without callback", [] { return EventListenerCustom::create("e", nullptr); }, false},
      {"custom with callback", [] { return EventListenerCustom::create("e", [](EventCustom*) {}); }, true},
  };
  for (const auto& c : cases) {
    EventListener* listener = c.make();
    ASSERT_NE(listener, nullptr) << c.what;
    EXPECT_EQ(listener->checkAvailable(), c.available) << c.what;
    EXPECT_TRUE(listener->isPaused()) << c.what;
    EXPECT_TRUE(listener->isEnabled()) << c.what;
    EXPECT_FALSE(listener->isRegistered()) << c.what;
    // An unavailable listener is refused without a word.
    auto* dispatcher = new EventDispatcher();
    // This dispatcher is never enabled; registering does not need it, because nothing is
    // dispatched here.
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    EXPECT_EQ(listener->isRegistered(), c.available) << c.what;
    // The id lookup follows availability too, so a refused listener leaves no record under its id.
    EXPECT_EQ(dispatcher->hasEventListener(listener->getListenerID()), c.available) << c.what;
    dispatcher->release();
  }
}

// The original claims two touches and is registered at priority -1; the clone must carry the
// swallow flag and the began callback, but none of the claims, registration, node or priority.
TEST(EventListener, AOneByOneCloneKeepsSwallowingButStartsUnregisteredWithNoClaims) {
  auto* listener = EventListenerTouchOneByOne::create();
  int began = 0;
  // Returning ++began > 0 is true on every call, so each touch is claimed, and began counts the
  // calls: 2 after the loop below.
  listener->onTouchBegan = [&](Touch*, Event*) { return ++began > 0; };
  listener->setSwallowTouches(true);
  auto* dispatcher = new EventDispatcher();
  dispatcher->setEnabled(true);
  dispatcher->addEventListenerWithFixedPriority(listener, -1);
  Touch a, b;
  // Each touch goes out in an event of its own, so onTouchBegan runs once per touch.
  for (Touch* t : {&a, &b}) {
    EventTouch event;
    event.addTouch(t);
    dispatcher->dispatchEvent(&event);
  }
  ASSERT_EQ(listener->getClaimedTouches().size(), 2u);
  EventListenerTouchOneByOne* copy = listener->clone();
  // An unregistered copy would never hear those touches end.
  EXPECT_TRUE(copy->getClaimedTouches().empty());
  EXPECT_TRUE(copy->isSwallowTouches());
  EXPECT_FALSE(copy->isRegistered());
  EXPECT_TRUE(copy->isPaused());
  EXPECT_EQ(copy->getAssociatedNode(), nullptr);
  // The priority is back to 0 even though the original was added with -1.
  EXPECT_EQ(copy->getFixedPriority(), 0);
  EXPECT_EQ(copy->getListenerID(), "__vn_touch_one_by_one");
  // The copied callback closes over the same counter, so calling it moves began from 2 to 3.
  EXPECT_TRUE(copy->onTouchBegan(&a, nullptr));
  EXPECT_EQ(began, 3);
  dispatcher->release();
}

// The seen string records the order of calls: the key release, then the acceleration's x, then
// only the custom listener whose name matches exactly.
TEST(EventListener, KeyboardAccelerationAndCustomCallbacks) {
  auto* dispatcher = new EventDispatcher();
  dispatcher->setEnabled(true);
  std::string seen;
  auto* keys = EventListenerKeyboard::create();
  keys->onKeyReleased = [&](EventKeyboard::KeyCode code, Event*) { seen += "released" + std::to_string(int(code)) + ";"; };
  dispatcher->addEventListenerWithFixedPriority(keys, 1);
  EventKeyboard pressed(EventKeyboard::KeyCode::KEY_BACK, true), released(EventKeyboard::KeyCode::KEY_BACK, false);
  dispatcher->dispatchEvent(&pressed);  // no onKeyPressed: ignored
  dispatcher->dispatchEvent(&released);

  // x is cut to an int, so the sample's 2 appends "x2;".
  auto* acc = EventListenerAcceleration::create([&](Acceleration* a, Event*) { seen += "x" + std::to_string(int(a->x)) + ";"; });
  dispatcher->addEventListenerWithFixedPriority(acc, 1);
  Acceleration sample;
  sample.x = 2;
  EventAcceleration accEvent(sample);
  dispatcher->dispatchEvent(&accEvent);

  dispatcher->addCustomEventListener("Name", [&](EventCustom* e) { seen += e->getEventName() + ";"; });
  // The listener was added under "Name", so this lower-case dispatch reaches nothing and adds
  // nothing to seen.
  dispatcher->dispatchCustomEvent("name");  // names compare exactly
  dispatcher->dispatchCustomEvent("Name");
  EXPECT_EQ(seen, "released6;x2;Name;");
  // listenerIdForEvent maps an acceleration event to the acceleration listener id; the expectation
  // below gives a touch event an empty id.
  EXPECT_EQ(listenerIdForEvent(&accEvent), "__vn_acceleration");
  EventTouch touch;
  EXPECT_EQ(listenerIdForEvent(&touch), "");
  dispatcher->release();
}

// Each handler assigns a new handler to its own slot while it is still running, and then goes on
// to use its captured tag. The test checks that the running call completes and that the new
// handler takes over on the next dispatch.
TEST(EventListener, AHandlerThatReplacesItselfFinishesItsCall) {
  auto* dispatcher = new EventDispatcher();
  dispatcher->setEnabled(true);
  std::string seen;
  // Captures too big for the callback's inline buffer: each closure lives on
  // the heap, and replacing the handler frees it.
  const std::string pressedTag(64, 'p'), releasedTag(64, 'r'), accTag(64, 'a');
  auto* keys = EventListenerKeyboard::create();
  keys->onKeyPressed = [&, pressedTag](EventKeyboard::KeyCode, Event*) {
    keys->onKeyPressed = [&](EventKeyboard::KeyCode, Event*) { seen += "pressed again;"; };
    // This reads pressedTag after the slot has been reassigned; substr(60) of the 64-character tag
    // leaves its last four characters, "pppp".
    seen += pressedTag.substr(60) + ";";
  };
  keys->onKeyReleased = [&, releasedTag](EventKeyboard::KeyCode, Event*) {
    keys->onKeyReleased = [&](EventKeyboard::KeyCode, Event*) { seen += "released again;"; };
    seen += releasedTag.substr(60) + ";";
  };
  dispatcher->addEventListenerWithFixedPriority(keys, 1);
  EventListenerAcceleration* acc = nullptr;
  acc = EventListenerAcceleration::create([&, accTag](Acceleration*, Event*) {
    // acc is captured by reference and has been assigned before any dispatch, so the callback
    // finds the listener set.
    acc->onAccelerationEvent = [&](Acceleration*, Event*) { seen += "moved again;"; };
    seen += accTag.substr(60) + ";";
  });
  dispatcher->addEventListenerWithFixedPriority(acc, 1);

  EventKeyboard pressed(EventKeyboard::KeyCode::KEY_BACK, true), released(EventKeyboard::KeyCode::KEY_BACK, false);
  EventAcceleration moved{Acceleration()};
  // In the first round the original handlers run and install their replacements; in the second
  // round only the replacements run, giving the three "again" entries.
  for (int round = 0; round < 2; ++round) {
    for (Event* event : std::initializer_list<Event*>{&pressed, &released, &moved}) dispatcher->dispatchEvent(event);
  }
  EXPECT_EQ(seen, "pppp;rrrr;aaaa;pressed again;released again;moved again;");
  dispatcher->release();
}

// removeAllEventListeners drops the user's "mine" listener but keeps the one under
// "event_come_to_foreground".
TEST(EventListener, RemovingAllKeepsTheInternalIds) {
  auto* dispatcher = new EventDispatcher();
  dispatcher->setEnabled(true);
  int calls = 0;
  dispatcher->addCustomEventListener("event_come_to_foreground", [&](EventCustom*) { ++calls; });
  dispatcher->addCustomEventListener("mine", [&](EventCustom*) { ++calls; });
  dispatcher->removeAllEventListeners();
  EXPECT_TRUE(dispatcher->hasEventListener("event_come_to_foreground"));
  EXPECT_FALSE(dispatcher->hasEventListener("mine"));
  // calls ends at 1 because only the kept listener hears this dispatch.
  dispatcher->dispatchCustomEvent("event_come_to_foreground");
  EXPECT_EQ(calls, 1);
  dispatcher->release();
}

}  // namespace
}  // namespace vane
