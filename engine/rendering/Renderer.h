#pragma once
// Turns one frame's render commands into GL calls. Nodes add commands while
// the scene is visited; render() sorts them by global order, executes them
// and forgets them. Not reference-counted: the director owns it.
#include <cstddef>
#include <vector>

namespace vane {

class RenderCommand;

// Commands of one queue in three lists by the sign of their global order.
class RenderQueue {
 public:
  void push(RenderCommand* command);
  size_t size() const { return _negative.size() + _zero.size() + _positive.size(); }
  // Negative and positive ascending by global order; the zero list keeps
  // the order of the visit.
  void sort();
  // Flat index over negative, zero, positive; null past the end.
  RenderCommand* at(size_t index) const;
  void clear();

 private:
  std::vector<RenderCommand*> _negative;
  std::vector<RenderCommand*> _zero;
  std::vector<RenderCommand*> _positive;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Called once the GL view exists; until then render() draws nothing.
  void initGLView();
  bool isGLViewAssigned() const { return _glViewAssigned; }

  // Adds to the queue on top of the group stack.
  void addCommand(RenderCommand* command);
  void pushGroup(int renderQueueID);
  void popGroup();
  int createRenderQueue();

  // Draws every queued command, then empties the queues (also without a GL view).
  void render();
  bool isRendering() const { return _isRendering; }
  // Forgets the queued commands without drawing them.
  void clean();

  // Counters of the last render, read by the statistics display.
  size_t getDrawnBatches() const { return _drawnBatches; }
  size_t getDrawnVertices() const { return _drawnVertices; }
  void addDrawnBatches(size_t n) { _drawnBatches += n; }
  void addDrawnVertices(size_t n) { _drawnVertices += n; }

  size_t getQueuedCommandCount() const;

 private:
  void processRenderQueue(RenderQueue& queue);

  std::vector<int> _commandGroupStack;
  std::vector<RenderQueue> _renderGroups;
  size_t _drawnBatches = 0;
  size_t _drawnVertices = 0;
  bool _glViewAssigned = false;
  bool _isRendering = false;
};

}  // namespace vane
