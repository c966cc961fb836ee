#pragma once
// Where the game may write on Linux: its data, preferences and cache folders,
// each a "dotvane" folder under the matching XDG base folder. Without an
// absolute XDG value and without a home folder, or when the folder cannot be
// made (said once per folder), there is none: the getters answer an empty
// path and nothing is kept there.
#include <string>

namespace vane {
namespace host {

class Paths {
 public:
  // $XDG_DATA_HOME/dotvane/ (else ~/.local/share/dotvane/), created 0700.
  static std::string writableDir();
  // $XDG_CONFIG_HOME/dotvane/ (else ~/.config/dotvane/), created 0700.
  static std::string preferencesDir();
  // $XDG_CACHE_HOME/dotvane/ (else ~/.cache/dotvane/), created 0700.
  static std::string cacheDir();
  // $XDG_STATE_HOME/dotvane/ (else ~/.local/state/dotvane/), created 0700.
  static std::string stateDir();
  // The user's pictures folder, without a trailing '/': $XDG_PICTURES_DIR,
  // else its line in the user-dirs file of the config folder, else
  // ~/Pictures; created when missing. Empty when none can be named.
  static std::string picturesDir();

  // The user's home folder: $HOME, else the password database; empty when
  // neither names an absolute path.
  static std::string homeDir();

  // `dir` + `name`, or empty when `dir` is: a file name alone would land in
  // whatever folder the program was started from.
  static std::string fileIn(const std::string& dir, const std::string& name);

  // Creates the folder and any missing parents with the given mode; true
  // when the folder exists afterwards.
  static bool makeDirs(const std::string& path, unsigned mode = 0700);

 private:
  // `outcome` says what the player loses when the folder cannot be made.
  static std::string xdgDir(const char* variable, const char* fallbackUnderHome, const char* outcome);
};

}  // namespace host
}  // namespace vane
