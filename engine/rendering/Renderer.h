#pragma once
// Turns one frame's render commands into GLES 2.0 calls. Nodes record
// commands during the visit; render() sorts them by global order, merges
// consecutive quad commands of one material into as few draws as possible
// through one shared vertex buffer, runs the other commands in place, and
// forgets every command of the frame. What a queued command points to is
// held until it has been drawn (addCommand). Main thread (the GL context's) only.
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Size.h"
#include "engine/gl/GLExtensions.h"
#include "engine/rendering/RenderTypes.h"

namespace vane {

class Ref;
class RenderCommand;
class QuadCommand;
class MeshCommand;
class GroupCommandManager;

// Who opened a group and closes it again (a render texture's begin and end).
// A group still open when the frame ends is closed through it, so that the
// frames after it reach the window.
class GroupCloser {
 public:
  // Closes the innermost group this object opened: queues what ends it and
  // pops it (Renderer::popGroup with its own queue).
  virtual void closeGroupLeftOpen() = 0;

 protected:
  ~GroupCloser() = default;
};

// Commands of one queue, split by the sign of their global order. Negative
// and positive orders are sorted; the zero list keeps the order of the visit.
class RenderQueue {
 public:
  void push(RenderCommand* command);
  ssize_t size() const;
  void sort();
  // Flat index over the negative, zero and positive lists; null past the end.
  RenderCommand* at(ssize_t index) const;
  // Calls visit(command) for the negative, zero and positive lists in turn,
  // without the flat index's per-command search. Commands added meanwhile
  // wait for the next frame (Renderer::addCommand).
  template <typename Visit>
  void forEach(Visit&& visit) const {
    for (const std::vector<RenderCommand*>* list : {&_queueNegZ, &_queue0, &_queuePosZ}) {
      const size_t size = list->size();
      for (size_t i = 0; i < size; ++i) visit((*list)[i]);
    }
  }
  void clear();

 private:
  std::vector<RenderCommand*> _queueNegZ;
  std::vector<RenderCommand*> _queue0;
  std::vector<RenderCommand*> _queuePosZ;
};

class Renderer {
 public:
  // Quads the shared vertex buffer holds: the most one 16-bit index buffer
  // of six indices per quad can address.
  static constexpr int VBO_SIZE = 10922;
  static constexpr int INDEX_VBO_SIZE = VBO_SIZE * 6;

  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Creates the GL buffers (a GL context must be current). Until then,
  // render() draws nothing but still forgets the frame's commands.
  void initGLView();

  // Queues `command` in the current group. Until the command has been drawn
  // (or forgotten by clean), the renderer holds `owner`, the object the
  // command lives in and whose data it reads, and what the command itself
  // points to: a quad command's texture, program state and atlas, a batch
  // command's atlas and program, a mesh command's program state. A node
  // removed, or a texture or program state replaced, between the visit and
  // the render is still there when the frame is drawn. Nodes pass themselves.
  // A command added while render() runs (from a command's callback) is
  // drawn, and its owner held, in the next frame.
  void addCommand(RenderCommand* command, Ref* owner);
  // A command no reference-counted object owns: whoever owns it keeps it
  // (and what it reads) alive until it is drawn. Its texture, program state
  // and atlas are still held.
  void addCommand(RenderCommand* command) { addCommand(command, nullptr); }
  // `closer`, when given, is asked to close the group should the frame end
  // with it still open; it must stay alive while the group is open (a
  // render texture is: the renderer holds it for its queued commands).
  void pushGroup(int renderQueueID, GroupCloser* closer = nullptr);
  // Pops the group its owner pushed for `renderQueueID`, wherever it sits.
  // Groups begun inside it and still open (a begin without its end) are
  // closed through their closers first, so they end with the group that
  // holds them. A queue with no open group is refused with one line.
  void popGroup(int renderQueueID);
  // Closes the groups begun inside the open group of `renderQueueID`, so that
  // what its owner queues next lands in its own queue (done by popGroup too).
  void closeGroupsInside(int renderQueueID);
  // Groups pushed and not yet popped (0 between frames).
  size_t getOpenGroupCount() const { return _openGroups.size() - 1; }
  int createRenderQueue();

  // Clears the colour and depth buffers.
  void clear();
  // Refused (logged) when called from a command while the frame is drawn:
  // the frame under way would lose what it is walking.
  void render();
  // For a frame the window cannot show (no size, no complete framebuffer):
  // draws only what goes into render textures (their passes and saves,
  // wherever they were queued) and forgets the rest.
  void renderOffscreen();
  // Forgets the queued commands without drawing them (render does it too),
  // and lets go of what they held; that may destroy nodes. Refused while the
  // frame is drawn, like render.
  void clean();
  // Calls `hook` once the commands added so far are drawn or dropped, after
  // the queues are emptied and before their owners are let go. For requests
  // that must hear back once whatever becomes of their frame (a save that
  // was never drawn is told so). Added while the frame is drawn: after the
  // next frame.
  void callWhenFrameForgotten(std::function<void()> hook);
  // Commands waiting in all queues.
  size_t getQueuedCommandCount() const;
  // The frame a command added now is drawn in (frames count the times the
  // queues were emptied, by render or clean).
  uint64_t getFrameToDraw() const { return _framesEmptied + (_isRendering ? 1 : 0); }
  // Whether the commands added in `frame` are all drawn or dropped, so that
  // their owner may use them again.
  bool isFrameForgotten(uint64_t frame) const { return _framesEmptied > frame; }

  // Whether a box of `size` placed by `transform` overlaps the window.
  bool checkVisibility(const Mat4& transform, const Size& size);

  ssize_t getDrawnBatches() const { return _drawnBatches; }
  ssize_t getDrawnVertices() const { return _drawnVertices; }
  void addDrawnBatches(ssize_t number) { _drawnBatches += number; }
  void addDrawnVertices(ssize_t number) { _drawnVertices += number; }

  bool isRendering() const { return _isRendering; }
  bool isGLViewAssigned() const { return _glViewAssigned; }
  // Whether the quads go through a vertex-array object (decided by initGLView).
  bool usesVertexArrayObject() const { return _useVAO; }
  GroupCommandManager* getGroupCommandManager() const { return _groupCommandManager; }

 private:
  // One stretch of quads of one command in the shared buffer; a command
  // larger than the buffer is drawn as several stretches.
  struct BatchedQuads {
    QuadCommand* command;
    ssize_t count;
  };
  struct Material {
    GLuint program = 0;
    GLuint texture = 0;
    BlendFunc blend = BlendFunc::DISABLE;
  };

  void setupIndices();
  void setupBuffers();
  // Whether the quad buffers made in an earlier context are this context's too.
  bool buffersSharedWithThisContext() const;
  // With `offscreenOnly`, only commands marked offscreen are drawn (and all
  // of a marked group); other groups are walked for marked commands.
  void visitRenderQueue(const RenderQueue& queue, int depth, bool offscreenOnly);
  void renderFrame(bool offscreenOnly);
  // A group still open at the frame's end is closed (logged) through its
  // closer, or popped.
  void closeOpenGroups();
  void runForgetHooks();
  // Empties the queues, tells the hooks, lets go of what was held.
  void forget();
  struct Recorded {
    int queue;
    RenderCommand* command;
  };
  void addQuads(QuadCommand* command);
  void drawBatchedQuads();
  void flush();
  // One reference on `ref` until the queued commands are forgotten.
  void hold(Ref* ref);
  // hold, unless `ref` is the one `last` already holds (consecutive sprites
  // share their texture and program state).
  void holdOnce(Ref* ref, Ref** last);
  // Moves what the queued commands hold aside for releaseTaken; false when a
  // release of an earlier take is still under way.
  bool takeHeld();
  void releaseTaken();

  struct OpenGroup {
    int queue;              // where its commands go
    int pushedFor;          // the queue its owner pushed it for (and pops it by)
    GroupCloser* closer;    // none for the base group
  };
  // Innermost last; the base group (queue 0) is never popped.
  std::vector<OpenGroup> _openGroups;
  // Index of the innermost open group pushed for `renderQueueID`; 0 for none.
  size_t findOpenGroup(int renderQueueID) const;
  // Closes the innermost open group through its closer, and pops it.
  void closeInnermostGroup();
  std::vector<std::function<void()>> _forgetHooks;
  std::vector<std::function<void()>> _forgetHooksForNextFrame;
  // A deque, so that a queue made while another is walked (a group command
  // built in a save callback) leaves the walked one where it is.
  std::deque<RenderQueue> _renderGroups;
  std::vector<Recorded> _addedWhileRendering;
  uint64_t _framesEmptied = 0;
  uint32_t _lastMaterialID = 0;
  Material _lastMaterial;
  MeshCommand* _lastBatchedMeshCommand = nullptr;
  std::vector<BatchedQuads> _batchedQuadCommands;
  std::vector<PosColorTexQuad> _quads;
  std::vector<GLushort> _indices;
  GLuint _quadVAO = 0;
  GLuint _buffersVBO[2] = {0, 0};
  int _numQuads = 0;
  bool _glViewAssigned = false;
  unsigned _glGeneration = 0;  // the context generation the buffers were made in
  bool _useVAO = false;
  bool _useMapBuffer = false;
  ssize_t _drawnBatches = 0;
  ssize_t _drawnVertices = 0;
  bool _isRendering = false;
  GroupCommandManager* _groupCommandManager = nullptr;
  // What the queued commands point to, one reference each; the second list
  // takes them while they are released, so both keep their room.
  std::vector<Ref*> _held;
  // Held for the commands added while the frame is drawn (see addCommand).
  std::vector<Ref*> _heldForNextFrame;
  std::vector<Ref*> _releasing;
  Ref* _lastHeldTexture = nullptr;
  Ref* _lastHeldProgramState = nullptr;
};

}  // namespace vane
