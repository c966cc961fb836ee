#pragma once
// A place in one render queue where a whole other queue is drawn: render
// textures and clipping layouts record their children into a queue of their
// own and put a group command where that queue belongs.
#include <unordered_map>

#include "engine/foundation/Ref.h"
#include "engine/rendering/RenderCommand.h"

namespace vane {

class Renderer;

// Hands out render-queue ids; a free id is reused before a new queue is made.
class GroupCommandManager : public Ref {
 public:
  explicit GroupCommandManager(Renderer* renderer);
  ~GroupCommandManager() override;

  // A free queue id, marked in use; -1 when there is no renderer to make one.
  int acquireGroupID();
  void releaseGroupID(int groupID);

  // The renderer forgets itself here when it goes.
  void detachRenderer() { _renderer = nullptr; }

 private:
  Renderer* _renderer;
  std::unordered_map<int, bool> _groupMapping;
};

class GroupCommand : public RenderCommand {
 public:
  // Takes a queue id from the renderer of the director.
  GroupCommand();
  ~GroupCommand() override;
  GroupCommand(const GroupCommand&) = delete;
  GroupCommand& operator=(const GroupCommand&) = delete;

  void init(float globalOrder);
  int getRenderQueueID() const { return _renderQueueID; }

 private:
  GroupCommandManager* _manager = nullptr;
  int _renderQueueID = -1;
};

}  // namespace vane
