#pragma once
// One shared program state per program; every node drawing with a built-in
// program gets the same state object.
#include <unordered_map>

namespace vane {

class GLProgram;
class GLProgramState;

class GLProgramStateCache {
 public:
  static GLProgramStateCache* getInstance();
  static void destroyInstance();

  // The cached state of `program`, created on first request; null for a
  // null program or when the state cannot be made.
  GLProgramState* getProgramState(GLProgram* program);

 private:
  GLProgramStateCache() = default;
  ~GLProgramStateCache();

  static GLProgramStateCache* s_instance;
  std::unordered_map<GLProgram*, GLProgramState*> _states;
};

}  // namespace vane
