/*
 * Runs a screen's two-stage asynchronous load, first sheets and then images, and calls the screen
 * back once. Each load's name sits in `_pending` from request to callback. settle removes it when
 * the callback arrives, and unload unbinds whatever is still there. A counter per stage, not
 * callback order, decides when the stage is done. A failed texture is logged and still counted.
 */
#include "game/ScreenResources.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/widgets/ArmatureDataManager.h"

ScreenResources::ScreenResources(std::vector<Sheet> sheets, std::vector<std::string> images,
                                 std::vector<std::string> configFiles)
    : _sheets(std::move(sheets)), _images(std::move(images)), _configFiles(std::move(configFiles)) {}

void ScreenResources::load(std::function<void()> loaded) {
  _onLoaded = std::move(loaded);
  // The flags and counters are reset, so load can be called again after an unload.
  _loaded = false;
  _sheetsLoaded = 0;
  // With no sheets, the chain goes straight to images.
  if (_sheets.empty()) {
    loadImages();
    return;
  }
  vane::TextureCache* cache = vane::Director::getInstance()->getTextureCache();
  for (const Sheet& sheet : _sheets) {
    // The name is pushed before the request, so settle can find it even if the callback comes at
    // once.
    _pending.push_back(sheet.texture);
    // The sheet is captured by value; the loop variable does not outlive the loop.
    cache->addImageAsync(sheet.texture, [this, sheet](vane::Texture2D* texture) {
      settle(sheet.texture);
      if (texture) {
        vane::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet.plist, texture);
      } else {
        // The screen still builds; every frame of the sheet is then missing and skipped.
        vane::log("screen: the sheet texture of %s could not be loaded", sheet.plist.c_str());
      }
      // Images start only after the last sheet answers, whether or not it loaded.
      if (++_sheetsLoaded == _sheets.size()) loadImages();
    });
  }
}

void ScreenResources::loadImages() {
  _imagesLoaded = 0;
  // With nothing to load, `loaded` runs from inside this call rather than later.
  if (_images.empty()) {
    _loaded = true;
    if (_onLoaded) _onLoaded();
    return;
  }
  vane::TextureCache* cache = vane::Director::getInstance()->getTextureCache();
  for (const std::string& image : _images) {
    _pending.push_back(image);
    cache->addImageAsync(image, [this, image](vane::Texture2D* texture) {
      settle(image);
      if (!texture) vane::log("screen: the image %s could not be loaded", image.c_str());
      if (++_imagesLoaded == _images.size()) {
        _loaded = true;
        if (_onLoaded) _onLoaded();
      }
    });
  }
}

void ScreenResources::settle(const std::string& name) {
  // Only the first match is removed, so a name requested twice keeps one entry per outstanding
  // load.
  for (auto it = _pending.begin(); it != _pending.end(); ++it) {
    if (*it == name) {
      _pending.erase(it);
      return;
    }
  }
}

void ScreenResources::unload() {
  // Only the frames are dropped here; the sheet textures are left in the texture cache.
  for (const Sheet& sheet : _sheets) vane::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(sheet.plist);
  vane::TextureCache* cache = vane::Director::getInstance()->getTextureCache();
  // A load still in flight must not call back into a screen that has left.
  for (const std::string& path : _pending) cache->unbindImageAsync(path);
  _pending.clear();
  for (const std::string& image : _images) cache->removeTextureForKey(image);
  if (editordata::ArmatureDataManager* armatures = editordata::ArmatureDataManager::getInstance()) {
    for (const std::string& file : _configFiles) armatures->removeArmatureFileInfo(file);
  }
}

vane::Sprite* ScreenResources::spriteFromFrame(const std::string& name) {
  // The frame is looked up first, so a missing one gives null and a log line instead of a sprite.
  if (!vane::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
    vane::log("screen: no sprite frame \"%s\"; skipped", name.c_str());
    return nullptr;
  }
  return vane::Sprite::createWithSpriteFrameName(name);
}
