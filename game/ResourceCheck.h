#pragma once
// Whether a resource folder holds the game at all. A single missing or
// damaged file is logged where it is loaded and the screen builds with what
// it has; a folder without the game's core files means a wrong
// DOTVANE_RESOURCES or a damaged install, and the program stops at start.
#include <string>

namespace ResourceCheck {

// Empty when `root` (a folder, "" when none was found) holds the core files;
// otherwise one line that names the folder and what is wrong.
std::string problemWith(const std::string& root);

}  // namespace ResourceCheck
