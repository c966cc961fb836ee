/*
 * Maps file paths to sound engine buffer ids and loads each file only once; freed ids are reused
 * before new ones are counted.
 */
#include "engine/audio/VSBufferManager.h"

#include "engine/audio/VSSoundEngine.h"

namespace vane {

VSBufferManager::VSBufferManager(VSSoundEngine* engine) : _soundEngine(engine) { _loadedBuffers.reserve(64); }

int VSBufferManager::bufferForFile(const std::string& path, bool create) {
  const auto found = _loadedBuffers.find(path);
  if (found != _loadedBuffers.end()) return found->second;
  if (!create) return -1;
  int id;
  if (!_freedBuffers.empty()) {
    id = _freedBuffers.back();
    _freedBuffers.pop_back();
  } else {
    id = _nextBufferId++;
  }
  if (_soundEngine && _soundEngine->loadBuffer(id, path)) {
    _loadedBuffers[path] = id;
    return id;
  }
  // A failed load, or one with no engine, gives the id back, so the next file takes it before a
  // new id is counted.
  _freedBuffers.push_back(id);
  return -1;
}

void VSBufferManager::releaseBufferForFile(const std::string& path) {
  const int id = bufferForFile(path, false);
  if (id == -1) return;
  _soundEngine->unloadBuffer(id);
  _loadedBuffers.erase(path);
  _freedBuffers.push_back(id);
}

}  // namespace vane
