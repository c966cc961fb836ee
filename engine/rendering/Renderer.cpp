#include "engine/rendering/Renderer.h"

#include <algorithm>

#include "engine/rendering/CustomCommand.h"
#include "engine/rendering/RenderCommand.h"

namespace vane {

void RenderQueue::push(RenderCommand* command) {
  const float z = command->getGlobalOrder();
  if (z < 0) {
    _negative.push_back(command);
  } else if (z > 0) {
    _positive.push_back(command);
  } else {
    _zero.push_back(command);
  }
}

void RenderQueue::sort() {
  auto byOrder = [](const RenderCommand* a, const RenderCommand* b) { return a->getGlobalOrder() < b->getGlobalOrder(); };
  std::sort(_negative.begin(), _negative.end(), byOrder);
  std::sort(_positive.begin(), _positive.end(), byOrder);
}

RenderCommand* RenderQueue::at(size_t index) const {
  if (index < _negative.size()) return _negative[index];
  index -= _negative.size();
  if (index < _zero.size()) return _zero[index];
  index -= _zero.size();
  if (index < _positive.size()) return _positive[index];
  return nullptr;
}

void RenderQueue::clear() {
  _negative.clear();
  _zero.clear();
  _positive.clear();
}

Renderer::Renderer() {
  _commandGroupStack.push_back(0);
  _renderGroups.emplace_back();
}

Renderer::~Renderer() = default;

void Renderer::initGLView() { _glViewAssigned = true; }

void Renderer::addCommand(RenderCommand* command) {
  if (!command) return;
  _renderGroups[static_cast<size_t>(_commandGroupStack.back())].push(command);
}

void Renderer::pushGroup(int renderQueueID) {
  if (renderQueueID >= 0 && static_cast<size_t>(renderQueueID) < _renderGroups.size()) {
    _commandGroupStack.push_back(renderQueueID);
  }
}

void Renderer::popGroup() {
  if (_commandGroupStack.size() > 1) _commandGroupStack.pop_back();
}

int Renderer::createRenderQueue() {
  _renderGroups.emplace_back();
  return static_cast<int>(_renderGroups.size() - 1);
}

size_t Renderer::getQueuedCommandCount() const {
  size_t n = 0;
  for (const RenderQueue& queue : _renderGroups) n += queue.size();
  return n;
}

void Renderer::render() {
  _isRendering = true;
  if (_glViewAssigned) {
    _drawnBatches = 0;
    _drawnVertices = 0;
    for (RenderQueue& queue : _renderGroups) queue.sort();
    processRenderQueue(_renderGroups[0]);
  }
  clean();
  _isRendering = false;
}

void Renderer::processRenderQueue(RenderQueue& queue) {
  const size_t count = queue.size();
  for (size_t i = 0; i < count; ++i) {
    RenderCommand* command = queue.at(i);
    if (!command) break;
    switch (command->getType()) {
      case RenderCommand::Type::CUSTOM_COMMAND:
        static_cast<CustomCommand*>(command)->execute();
        break;
      default:
        break;  // other kinds have no drawing code yet
    }
  }
}

void Renderer::clean() {
  for (RenderQueue& queue : _renderGroups) queue.clear();
}

}  // namespace vane
