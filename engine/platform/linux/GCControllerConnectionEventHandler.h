#pragma once
// Watches game controllers come and go and hands each change to the blocks
// given to observerConnection. Controllers reach Linux through SDL's game
// controller events; nothing in the game creates this watcher.
#include <functional>

union SDL_Event;

namespace vane {

class GCControllerConnectionEventHandler {
 public:
  // The controller as SDL names it: the device index on connection, the
  // joystick instance id on disconnection.
  using Block = std::function<void(int controller)>;

  static GCControllerConnectionEventHandler* getInstance();
  static void destroyInstance();

  // Keeps both blocks and starts watching; a second call replaces them.
  void observerConnection(Block connection, Block disconnection);

  void onControllerConnected(int controller);
  void onControllerDisconnected(int controller);

 private:
  GCControllerConnectionEventHandler() = default;
  ~GCControllerConnectionEventHandler();
  static int watch(void* self, SDL_Event* event);

  Block _connectionBlock;
  Block _disconnectionBlock;
  bool _watching = false;
  bool _subsystemStarted = false;
};

}  // namespace vane
