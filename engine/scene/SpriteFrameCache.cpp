/*
 * Turns sprite-sheet dictionaries into named SpriteFrames that all share the sheet's texture, and
 * answers lookups by name or by alias. A sheet loaded from a file is remembered by the name it was
 * given and is not read again until it is removed. Frames keep the first definition of a name;
 * format 3 sheets also map alias names to frame names, and a lookup tries the frame name before
 * the alias table. One lazily made instance serves the program and is released at the director's
 * teardown.
 */
#include "engine/scene/SpriteFrameCache.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/TeardownHooks.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureCache.h"

namespace vane {

namespace {

// A missing key yields one shared default value held for the program's lifetime, so the returned
// reference stays valid whether or not the key is found.
const DataValue& field(const ValueMap& map, const char* key) {
  static const DataValue none;
  auto it = map.find(key);
  return it == map.end() ? none : it->second;
}

// The texture a sheet names, or the sheet's own name ending in ".png".
std::string texturePathFor(const std::string& plist, const ValueMap& dictionary) {
  const ValueMap& metadata = field(dictionary, "metadata").asValueMap();
  const std::string textureFile = field(metadata, "textureFileName").asString();
  if (!textureFile.empty()) return FileUtils::getInstance()->fullPathFromRelativeFile(textureFile, plist);
  // Only a dot after the last slash starts an ending; a name without one gets ".png" added.
  const size_t slash = plist.find_last_of('/');
  const size_t dot = plist.find_last_of('.');
  // For example, "sheets/hero.plist" gives "sheets/hero.png", while "dir.v2/sheet" has its only
  // dot before the last slash and gives "dir.v2/sheet.png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return plist + ".png";
  return plist.substr(0, dot) + ".png";
}

}  // namespace

SpriteFrameCache* SpriteFrameCache::s_instance = nullptr;

SpriteFrameCache* SpriteFrameCache::getInstance() {
  if (!s_instance) s_instance = new SpriteFrameCache();
  return s_instance;
}

namespace {
// Dropped when the director is purged.
const TeardownHook kTeardown(TeardownStage::kSpriteFrames, [] { SpriteFrameCache::destroyInstance(); });
}  // namespace

void SpriteFrameCache::destroyInstance() {
  // Cleared after the release so the next getInstance builds a fresh cache.
  safeRelease(s_instance);
  s_instance = nullptr;
}

// Both tables start sized for 20 entries.
SpriteFrameCache::SpriteFrameCache() : _spriteFrames(20) {
  _spriteFramesAliases.max_load_factor(1.0f);
  _spriteFramesAliases.reserve(20);
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
  // The check is on the name as passed, not the full path, so one sheet named two ways is read
  // twice; its frames are then skipped by name.
  if (_loadedFileNames.count(plist)) return;
  const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plist);
  const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(fullPath);
  const std::string texturePath = texturePathFor(plist, dictionary);
  TextureCache* cache = TextureCache::current("sprite frames", texturePath);
  if (!cache) return;
  Texture2D* texture = cache->addImage(texturePath);
  if (!texture) {
    log("sprite frames: no texture \"%s\" for sheet \"%s\"; nothing loaded", texturePath.c_str(), plist.c_str());
    return;
  }
  addSpriteFramesWithDictionary(dictionary, texture);
  // Recorded only after the texture loaded, so a failed load is tried again on the next call.
  _loadedFileNames.insert(plist);
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
  if (!texture) {
    log("sprite frames: sheet \"%s\" given no texture; nothing loaded", plist.c_str());
    return;
  }
  // The texture is checked before the loaded set, so a null texture is logged even for a sheet
  // already loaded.
  if (_loadedFileNames.count(plist)) return;
  const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plist);
  addSpriteFramesWithDictionary(FileUtils::getInstance()->getValueMapFromFile(fullPath), texture);
  _loadedFileNames.insert(plist);
}

void SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture) {
  // Frames without a texture would hold their names against the real sheet.
  if (!texture) {
    log("sprite frames: a sheet given no texture; nothing loaded");
    return;
  }
  const ValueMap& frames = field(dictionary, "frames").asValueMap();
  auto meta = dictionary.find("metadata");
  // A sheet without metadata is read as format 0.
  const int format = meta != dictionary.end() ? field(meta->second.asValueMap(), "format").asInt() : 0;
  if (format < 0 || format > 3) {
    log("sprite frames: sheet format %d is not one of 0 to 3; no frames added", format);
    return;
  }

  for (const auto& entry : frames) {
    const std::string& name = entry.first;
    // A name already present keeps its earlier frame, even if it came from another sheet.
    if (_spriteFrames.contains(name)) continue;
    const ValueMap& d = entry.second.asValueMap();
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size untrimmed;
    switch (format) {
      case 0:
        rect = Rect(field(d, "x").asFloat(), field(d, "y").asFloat(), field(d, "width").asFloat(),
                    field(d, "height").asFloat());
        offset = Vec2(field(d, "offsetX").asFloat(), field(d, "offsetY").asFloat());
        // In a wider type: the lowest int has no int absolute value.
        untrimmed = Size(static_cast<float>(std::llabs(field(d, "originalWidth").asInt())),
                         static_cast<float>(std::llabs(field(d, "originalHeight").asInt())));
        break;
      case 1:
      case 2:
        rect = rectFromString(field(d, "frame").asString());
        // Format 1 has no rotation entry; only format 2 reads it.
        rotated = format == 2 && field(d, "rotated").asBool();
        offset = pointFromString(field(d, "offset").asString());
        untrimmed = sizeFromString(field(d, "sourceSize").asString());
        break;
      default: {
        const Size spriteSize = sizeFromString(field(d, "spriteSize").asString());
        const Rect textureRect = rectFromString(field(d, "textureRect").asString());
        // The texture rect gives only the origin; its size comes from spriteSize.
        rect = Rect(textureRect.origin, spriteSize);
        rotated = field(d, "textureRotated").asBool();
        offset = pointFromString(field(d, "spriteOffset").asString());
        untrimmed = sizeFromString(field(d, "spriteSourceSize").asString());
        for (const DataValue& alias : field(d, "aliases").asValueVector()) {
          // A later alias of the same name overwrites an earlier one, and aliases are stored even
          // when the frame itself was skipped as a duplicate name.
          _spriteFramesAliases[alias.asString()] = DataValue(name);
        }
        break;
      }
    }
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, rect, rotated, offset, untrimmed);
    if (frame) _spriteFrames.insert(name, frame);
  }
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
  if (frame) _spriteFrames.insert(name, frame);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
  const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plist);
  const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(fullPath);
  // An unreadable or empty sheet leaves both the frames and the loaded-name record untouched, so a
  // later add still counts it as loaded.
  if (dictionary.empty()) return;
  removeSpriteFramesFromDictionary(dictionary);
  _loadedFileNames.erase(plist);
}

void SpriteFrameCache::removeSpriteFramesFromDictionary(const ValueMap& dictionary) {
  std::vector<std::string> doomed;
  // Frames are removed by name alone, whichever sheet or call added them.
  for (const auto& entry : field(dictionary, "frames").asValueMap()) {
    if (_spriteFrames.contains(entry.first)) doomed.push_back(entry.first);
  }
  for (const std::string& name : doomed) _spriteFrames.erase(name);
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
  // A frame name wins over an alias of the same spelling.
  if (SpriteFrame* frame = _spriteFrames.at(name)) return frame;
  auto alias = _spriteFramesAliases.find(name);
  if (alias == _spriteFramesAliases.end()) return nullptr;
  const std::string target = alias->second.asString();
  // An alias whose target is empty or no longer cached yields null.
  return target.empty() ? nullptr : _spriteFrames.at(target);
}

}  // namespace vane
