#pragma once
// Effect file paths to the sound engine's buffer ids: a file is loaded once
// and then answered from the map; ids of failed or released files are reused.
#include <string>
#include <unordered_map>
#include <vector>

namespace vane {

class VSSoundEngine;

class VSBufferManager {
 public:
  explicit VSBufferManager(VSSoundEngine* engine);

  // The file's id; -1 when it is not loaded and `create` is false, or when
  // loading it failed.
  int bufferForFile(const std::string& path, bool create);
  void releaseBufferForFile(const std::string& path);

 private:
  std::unordered_map<std::string, int> _loadedBuffers;
  std::vector<int> _freedBuffers;
  VSSoundEngine* _soundEngine;
  int _nextBufferId = 0;
};

}  // namespace vane
