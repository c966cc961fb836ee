#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/EventCustom.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListenerCustom.h"

namespace vane {
namespace {

class EventDispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dispatcher = new EventDispatcher();
    dispatcher->setEnabled(true);
  }
  void TearDown() override { dispatcher->release(); }
  EventDispatcher* dispatcher = nullptr;
  std::string seen;
};

TEST_F(EventDispatcherTest, CustomEventsReachTheirNameInPriorityOrderUntilStopped) {
  auto* late = EventListenerCustom::create("tick", [&](EventCustom*) { seen += "late;"; });
  dispatcher->addEventListenerWithFixedPriority(late, 5);
  dispatcher->addCustomEventListener("tick", [&](EventCustom* e) {
    seen += "first:" + std::to_string(*static_cast<int*>(e->getUserData())) + ";";
  });
  dispatcher->addCustomEventListener("tock", [&](EventCustom*) { seen += "tock;"; });
  int payload = 7;
  dispatcher->dispatchCustomEvent("tick", &payload);
  EXPECT_EQ(seen, "first:7;late;");

  seen.clear();
  auto* stopper = EventListenerCustom::create("tick", [&](EventCustom* e) {
    seen += "stop;";
    e->stopPropagation();
  });
  dispatcher->addEventListenerWithFixedPriority(stopper, -1);
  dispatcher->dispatchCustomEvent("tick", &payload);
  EXPECT_EQ(seen, "stop;");

  seen.clear();
  dispatcher->setEnabled(false);
  dispatcher->dispatchCustomEvent("tock");
  EXPECT_EQ(seen, "") << "a disabled dispatcher drops events";
}

TEST_F(EventDispatcherTest, ListenersAddedOrRemovedDuringADispatchAreSafe) {
  EventListenerCustom* second = nullptr;
  EventListenerCustom* added = nullptr;
  dispatcher->addCustomEventListener("e", [&](EventCustom*) {
    seen += "a;";
    dispatcher->removeEventListener(second);
    if (!added) added = dispatcher->addCustomEventListener("e", [&](EventCustom*) { seen += "new;"; });
  });
  second = dispatcher->addCustomEventListener("e", [&](EventCustom*) { seen += "b;"; });
  second->retain();
  dispatcher->dispatchCustomEvent("e");
  EXPECT_EQ(seen, "a;") << "removed listeners are skipped, new ones wait for the next dispatch";
  EXPECT_EQ(second->getReferenceCount(), 2u) << "the dispatcher let go: the test and the pool remain";
  second->release();
  seen.clear();
  dispatcher->dispatchCustomEvent("e");
  EXPECT_EQ(seen, "a;new;");
  dispatcher->removeCustomEventListeners("e");
  EXPECT_FALSE(dispatcher->hasEventListener("e"));
  EXPECT_EQ(dispatcher->addCustomEventListener("e", nullptr), nullptr);
}

}  // namespace
}  // namespace vane
