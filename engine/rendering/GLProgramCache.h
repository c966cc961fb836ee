#pragma once
// The built-in programs, built once on first use and handed out by name.
#include <string>
#include <unordered_map>

#include "engine/foundation/Ref.h"

namespace vane {

class GLProgram;

class GLProgramCache : public Ref {
 public:
  // Creates the cache and builds the eighteen built-in programs; a built-in
  // program that fails to compile or link ends the process with the reason.
  static GLProgramCache* getInstance();
  static void destroyInstance();

  // The program registered under `name`, or null.
  GLProgram* getProgram(const std::string& name) const;
  // Registers `program` under `name` (retained); an existing entry stays.
  void addGLProgram(GLProgram* program, const std::string& name);

  void loadDefaultPrograms();
  // Builds one built-in program of type 0 to 17; false when the type is
  // unknown or the program fails to compile or link.
  bool loadDefaultProgram(GLProgram* program, int type);

 private:
  GLProgramCache();
  ~GLProgramCache() override;

  static GLProgramCache* s_instance;
  std::unordered_map<std::string, GLProgram*> _programs;
};

}  // namespace vane
