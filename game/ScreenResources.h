#pragma once
// A screen's loading chain: its sprite sheets' textures (each sheet's frames
// go into the sprite-frame cache with its texture), then its single images,
// all asynchronous; then the screen is told. Unloading removes the frames
// and images and unbinds the loads still in flight, so none calls back into
// a screen that has left; then it has the editor-data manager forget the
// screen's configuration files (none of the game's screens lists one, so
// only the manager comes into being).
#include <functional>
#include <string>
#include <vector>

namespace vane {
class Sprite;
}  // namespace vane

class ScreenResources {
 public:
  struct Sheet {
    std::string plist;
    std::string texture;
  };

  ScreenResources(std::vector<Sheet> sheets, std::vector<std::string> images,
                  std::vector<std::string> configFiles = {});

  // Loads everything and calls `loaded` once the last image is in (a file
  // that fails to load is logged; the screen still builds without it).
  void load(std::function<void()> loaded);
  void unload();
  bool isLoaded() const { return _loaded; }

  // A sprite of a loaded sheet's frame; a missing frame is logged and gives
  // null, so callers skip it instead of adding a hole.
  static vane::Sprite* spriteFromFrame(const std::string& name);

 private:
  void loadImages();
  void settle(const std::string& name);

  std::vector<Sheet> _sheets;
  std::vector<std::string> _images;
  std::vector<std::string> _configFiles;
  std::function<void()> _onLoaded;
  size_t _sheetsLoaded = 0;
  size_t _imagesLoaded = 0;
  bool _loaded = false;
  // Loads still owed a callback.
  std::vector<std::string> _pending;
};
