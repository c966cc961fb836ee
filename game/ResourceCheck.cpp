/*
 * Checks that a resource folder holds the files the board screen needs, and turns a failure into
 * one readable line. An empty root is told apart by DOTVANE_RESOURCES: set means the named folder
 * is absent, unset means none was found. Otherwise each core file is checked, and the first
 * missing one is named with a count of the rest.
 */
#include "game/ResourceCheck.h"

#include <sys/stat.h>

#include <cstdlib>

namespace ResourceCheck {

namespace {

// What the board screen, the first one shown, cannot be drawn without.
const char* const kCoreFiles[] = {"default/images/game.plist", "default/images/game.png",
                                  "default/images/game_bg.png", "default/fonts/score_fnt.fnt"};

// Only a regular file counts; a directory or a dangling path under that name counts as missing.
bool isRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string problemWith(const std::string& root) {
  if (root.empty()) {
    const char* env = std::getenv("DOTVANE_RESOURCES");
    if (env && *env) return std::string("the resource folder ") + env + " (DOTVANE_RESOURCES) does not exist";
    return "no resource folder found beside the program or in the source tree; set DOTVANE_RESOURCES";
  }
  // The slash is added only when absent, so "res" and "res/" both give "res/default/...".
  const std::string dir = root.back() == '/' ? root : root + "/";
  int missing = 0;
  std::string first;
  for (const char* file : kCoreFiles) {
    if (isRegularFile(dir + file)) continue;
    // The post-increment is 0 only on the first miss, so `first` keeps the earliest missing file
    // in list order.
    if (missing++ == 0) first = file;
  }
  if (missing == 0) return {};
  std::string line = "the resource folder " + root + " does not hold the game's files (" + first;
  // Two of four missing gives "(default/images/game.png and 1 more missing)".
  if (missing > 1) line += " and " + std::to_string(missing - 1) + " more";
  return line + " missing)";
}

}  // namespace ResourceCheck
