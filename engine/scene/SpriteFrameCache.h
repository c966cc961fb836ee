#pragma once
// Sprite frames by name, read from sprite-sheet property lists (formats 0 to
// 3, the last with aliases). Screens load their sheets when they open and
// remove them when they close; a frame lives while the cache or a sprite
// holds it. Main thread only.
#include <string>
#include <unordered_set>

#include "engine/foundation/DataValue.h"
#include "engine/foundation/Map.h"
#include "engine/foundation/Ref.h"
#include "engine/scene/SpriteFrame.h"

namespace vane {

class Texture2D;

class SpriteFrameCache : public Ref {
 public:
  static SpriteFrameCache* getInstance();
  static void destroyInstance();

  // Loads the sheet and its texture: the metadata's "textureFileName" next to
  // the sheet, else the sheet's name ending in ".png". Nothing when the sheet
  // is already loaded; a texture that cannot be loaded adds nothing and the
  // sheet can be tried again.
  void addSpriteFramesWithFile(const std::string& plist);
  // The same with a texture of the caller's (null is refused).
  void addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
  // Frames of a sheet already read; names the cache holds are kept. A null
  // texture is refused, as above.
  void addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture);
  void addSpriteFrame(SpriteFrame* frame, const std::string& name);

  // Removes the cache's frames under the sheet's frame names (whichever
  // sheet they came from); aliases stay. An unreadable sheet changes nothing.
  void removeSpriteFramesFromFile(const std::string& plist);
  void removeSpriteFramesFromDictionary(const ValueMap& dictionary);

  // The frame under `name`, else under the name the alias `name` stands for; null when neither.
  SpriteFrame* getSpriteFrameByName(const std::string& name) const;

  bool isSpriteFramesWithFileLoaded(const std::string& plist) const { return _loadedFileNames.count(plist) != 0; }
  size_t getSpriteFrameCount() const { return _spriteFrames.size(); }

 private:
  SpriteFrameCache();
  ~SpriteFrameCache() override = default;

  static SpriteFrameCache* s_instance;

  Map<std::string, SpriteFrame*> _spriteFrames;
  ValueMap _spriteFramesAliases;
  std::unordered_set<std::string> _loadedFileNames;
};

}  // namespace vane
