/*
 * Starts SDL's game-controller subsystem on the first observerConnection call and registers a
 * static event watch with this object as its user data. SDL passes each event it adds to watch,
 * which forwards controller added and removed events to the stored blocks and ignores the rest.
 * destroyInstance deletes the single instance. The destructor removes the watch and quits the
 * subsystem only if they were started, so a failed start leaves nothing to undo.
 */
#include "engine/platform/linux/GCControllerConnectionEventHandler.h"

#include <SDL.h>

#include <utility>

#include "engine/foundation/Log.h"

namespace vane {

namespace {
GCControllerConnectionEventHandler* g_instance = nullptr;
}  // namespace

GCControllerConnectionEventHandler* GCControllerConnectionEventHandler::getInstance() {
  if (!g_instance) g_instance = new GCControllerConnectionEventHandler();
  return g_instance;
}

void GCControllerConnectionEventHandler::destroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

GCControllerConnectionEventHandler::~GCControllerConnectionEventHandler() {
  // The watch goes before the object does; otherwise SDL would keep calling it with a dangling
  // pointer.
  if (_watching) SDL_DelEventWatch(&GCControllerConnectionEventHandler::watch, this);
  if (_subsystemStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void GCControllerConnectionEventHandler::observerConnection(Block connection, Block disconnection) {
  _connectionBlock = std::move(connection);
  _disconnectionBlock = std::move(disconnection);
  // Already watching: only the blocks change, and the subsystem is not started twice.
  if (_watching) return;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    // Without the subsystem no controller is ever reported; the blocks stay unused.
    vane::log("game controllers: not available (%s)", SDL_GetError());
    return;
  }
  _subsystemStarted = true;
  SDL_AddEventWatch(&GCControllerConnectionEventHandler::watch, this);
  _watching = true;
}

void GCControllerConnectionEventHandler::onControllerConnected(int controller) {
  if (!_connectionBlock) return;
  const Block block = _connectionBlock;  // a copy: it may replace itself
  block(controller);
}

void GCControllerConnectionEventHandler::onControllerDisconnected(int controller) {
  if (!_disconnectionBlock) return;
  const Block block = _disconnectionBlock;
  block(controller);
}

int GCControllerConnectionEventHandler::watch(void* self, SDL_Event* event) {
  auto* handler = static_cast<GCControllerConnectionEventHandler*>(self);
  if (event->type == SDL_CONTROLLERDEVICEADDED) {
    handler->onControllerConnected(event->cdevice.which);
  } else if (event->type == SDL_CONTROLLERDEVICEREMOVED) {
    handler->onControllerDisconnected(event->cdevice.which);
  }
  return 0;
}

}  // namespace vane
