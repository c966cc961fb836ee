/*
 * Pushes controller-added and controller-removed events through SDL's queue and checks that the
 * connection handler singleton hands each device index to the matching callback. It also checks
 * that once the instance is destroyed, later events reach no callback. The test is skipped when
 * the game controller subsystem is not initialised after the callbacks are registered.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/platform/linux/GCControllerConnectionEventHandler.h"

using vane::GCControllerConnectionEventHandler;

namespace {

void push(Uint32 type, int which) {
  SDL_Event event{};
  event.type = type;
  event.cdevice.which = which;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

}  // namespace

TEST(GameControllerTest, ConnectionsAndDisconnectionsReachTheirBlocksUntilTheWatcherGoes) {
  std::vector<int> connected, disconnected;
  GCControllerConnectionEventHandler::getInstance()->observerConnection(
      [&](int c) { connected.push_back(c); }, [&](int c) { disconnected.push_back(c); });
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) GTEST_SKIP() << "no game controller subsystem here";

  // The checks right after these pushes rely on the handler seeing each event as it is pushed, not
  // when the queue is later polled.
  push(SDL_CONTROLLERDEVICEADDED, 3);
  push(SDL_CONTROLLERDEVICEREMOVED, 7);
  EXPECT_EQ(connected, std::vector<int>({3}));
  EXPECT_EQ(disconnected, std::vector<int>({7}));

  // Gone: nothing calls into the freed watcher.
  GCControllerConnectionEventHandler::destroyInstance();
  // The events subsystem is started again so the next push has a queue to land in; flushing and
  // quitting below leaves nothing queued for later tests.
  SDL_InitSubSystem(SDL_INIT_EVENTS);
  push(SDL_CONTROLLERDEVICEADDED, 4);
  EXPECT_EQ(connected, std::vector<int>({3}));
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
