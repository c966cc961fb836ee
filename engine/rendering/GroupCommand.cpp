/*
 * Keeps a table of render-queue ids and whether each is in use, so group commands reuse queues the
 * renderer already made; a new queue is created only when the table has no free id. A GroupCommand
 * retains the manager and holds one id until destruction, when the id is marked free and the
 * manager released. Without a renderer a command keeps id -1.
 */
#include "engine/rendering/GroupCommand.h"

#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/Renderer.h"

namespace vane {

GroupCommandManager::GroupCommandManager(Renderer* renderer) : _renderer(renderer) {
  _groupMapping.max_load_factor(1.0f);
}

GroupCommandManager::~GroupCommandManager() = default;

int GroupCommandManager::acquireGroupID() {
  for (auto& entry : _groupMapping) {
    if (!entry.second) {
      entry.second = true;
      return entry.first;
    }
  }
  // After detachRenderer no queue can be made, so only freed ids are handed out.
  if (!_renderer) return -1;
  const int id = _renderer->createRenderQueue();
  _groupMapping[id] = true;
  return id;
}

void GroupCommandManager::releaseGroupID(int groupID) {
  auto it = _groupMapping.find(groupID);
  if (it != _groupMapping.end()) it->second = false;
}

GroupCommand::GroupCommand() {
  _type = Type::GROUP_COMMAND;
  if (Renderer* renderer = DirectorLink::get().getRenderer()) {
    // Held so that a command that outlives its renderer still has a manager
    // to give its id back to.
    _manager = renderer->getGroupCommandManager();
    _manager->retain();
    _renderQueueID = _manager->acquireGroupID();
  }
}

GroupCommand::~GroupCommand() {
  if (_manager) {
    _manager->releaseGroupID(_renderQueueID);
    _manager->release();
  }
}

void GroupCommand::init(float globalOrder) {
  _globalOrder = globalOrder;
  if (!_manager) {
    Renderer* renderer = DirectorLink::get().getRenderer();
    if (!renderer) return;
    _manager = renderer->getGroupCommandManager();
    _manager->retain();
  } else {
    _manager->releaseGroupID(_renderQueueID);
  }
  _renderQueueID = _manager->acquireGroupID();
}

}  // namespace vane
