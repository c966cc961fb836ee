#pragma once
// Sets environment variables for one test and restores them afterwards.
#include <cstdlib>
#include <map>
#include <string>

namespace vane {
namespace test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  // One variable set (or, for a null value, unset) for the scope.
  ScopedEnv(const std::string& name, const char* value) { set(name, value); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, old] : _saved) {
      if (old.first) {
        setenv(name.c_str(), old.second.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  // A null value removes the variable.
  void set(const std::string& name, const char* value) {
    if (!_saved.count(name)) {
      const char* old = std::getenv(name.c_str());
      _saved[name] = {old != nullptr, old ? old : ""};
    }
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::pair<bool, std::string>> _saved;
};

}  // namespace test
}  // namespace vane
